#include "core/pmsm/losses/stator_symmetry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "core/modelprep/readers.hpp"

namespace pmsm {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// The list with every centroid turned by `deg` about the axis.
ElementList turned(const ElementList& elements, double deg) {
    const double c = std::cos(deg * kDeg), s = std::sin(deg * kDeg);
    ElementList out = elements;
    for (ElementSample& e : out) e = {c * e.cx - s * e.cy, s * e.cx + c * e.cy, e.area, e.nodes};
    return out;
}

// The elements whose centroid lies in [start, start + width) degrees.
ElementList in_sector(const ElementList& elements, double start, double width) {
    ElementList out;
    for (const ElementSample& e : elements) {
        const double a = std::fmod(std::atan2(e.cy, e.cx) / kDeg - start + 720.0, 360.0);
        if (a < width) out.push_back(e);
    }
    return out;
}

double area_of(const ElementList& elements) {
    double a = 0.0;
    for (const ElementSample& e : elements) a += e.area;
    return a;
}

// Of a few sectors a fraction of the width apart, the one whose elements come nearest to
// the share of the whole stator's area they stand for: its edges cut the mesh where the
// elements they take or leave balance, and its loss carries the least error from them.
ElementList best_sector(const ElementList& stator, int images) {
    const double width = 360.0 / images, total = area_of(stator);
    constexpr int kTries = 16;
    ElementList best;
    double miss = -1.0;
    for (int k = 0; k < kTries; ++k) {
        ElementList s = in_sector(stator, width * k / kTries, width);
        const double m = std::fabs(area_of(s) * images - total);
        if (!s.empty() && (miss < 0 || m < miss)) best = std::move(s), miss = m;
    }
    return best;
}

}  // namespace

FieldSymmetry field_symmetry(const Json& all_data, std::int64_t NumPoles, bool loaded) {
    FieldSymmetry out;
    const long long p = std::max<std::int64_t>(1, NumPoles / 2);
    out.span_deg = 360.0 / static_cast<double>(p);
    const std::int64_t slots = modelprep::_iget(all_data, "NumSlots", 0);
    if (slots <= 0 || slots > 100000) return out;
    const long long g = field_orders(all_data, loaded, true).rotor, L = std::lcm(g, 2 * p);
    // a·(L/g) + b·(L/2p) = 1: a turn of a·360/g and b pole pitches make one ripple period.
    const long long u = L / g, v = L / (2 * p);
    long long a = 0;
    while (a < v && (a * u - 1) % v != 0) ++a;
    if (a == v) return out;  // not reached: u and v are coprime
    const long long b = (1 - a * u) / v;
    out.fold = static_cast<int>(L / p);
    out.span_deg = 360.0 / static_cast<double>(L);
    out.turn_deg = 360.0 * static_cast<double>(a % g) / static_cast<double>(g);
    out.flip = b % 2 != 0;
    out.images = a % g == 0 ? 1 : static_cast<int>(g / std::gcd(a % g, g));
    return out;
}

namespace {

// The share of the loss in the harmonics h with h·den > places·num.
double share_above(const std::vector<double>& per_harmonic_W, long long places, long long num, long long den) {
    double total = 0.0, above = 0.0;
    for (std::size_t h = 1; h < per_harmonic_W.size(); ++h) {
        total += per_harmonic_W[h];
        if (den * static_cast<long long>(h) > num * places) above += per_harmonic_W[h];
    }
    return total > 0 ? above / total : 0.0;
}

}  // namespace

double share_above_resolved(const std::vector<double>& per_harmonic_W, int places) {
    return share_above(per_harmonic_W, places, 3, 8);
}

double share_unseen(const std::vector<double>& per_harmonic_W, int places) {
    return share_above(per_harmonic_W, places, 1, 2);
}

int resolving_steps(const std::vector<double>& per_harmonic_W, int fold, int from, int most) {
    for (int n = std::max(1, from); n <= most; ++n)
        if (share_unseen(per_harmonic_W, n * std::max(1, fold)) <= kUnresolvedShare) return n;
    return 0;
}

StatorSymmetryReads::StatorSymmetryReads(const ElementList& stator, const FieldSymmetry& symmetry, int solve_places,
                                         bool every_place_solved)
    : symmetry_(symmetry), solve_places_(std::max(1, solve_places)), every_place_solved_(every_place_solved) {
    symmetry_.fold = std::max(1, symmetry_.fold);
    symmetry_.images = std::max(1, symmetry_.images);
    places_ = std::lcm(solve_places_, symmetry_.fold);
    sector_ = symmetry_.images > 1 ? best_sector(stator, symmetry_.images) : stator;
    // Weighed as the whole stator: the sector's share of its area made exact.
    const double sector_area = area_of(sector_);
    if (sector_area > 0) {
        const double scale = area_of(stator) / sector_area;
        for (ElementSample& e : sector_) e.area *= scale;
    }
    for (int t = 0; t < symmetry_.fold; ++t) turned_.push_back(turned(sector_, -t * symmetry_.turn_deg));
}

PeriodHistory StatorSymmetryReads::history(int pole_pairs) const {
    PeriodHistory B;
    B.plan = period_plan(places_, pole_pairs, pole_pairs);
    B.images = symmetry_.images;
    B.image_shift = 1.0 / symmetry_.fold;
    return B;
}

void StatorSymmetryReads::read(PeriodHistory& B, long long q) const {
    const long long S = solve_places_, M = places_, fold = symmetry_.fold, step = M / S;
    const long long at = (q % S + S) % S;
    B.step_phase.push_back(static_cast<double>(at) / static_cast<double>(S));
    for (long long t = 0; t < fold; ++t) {
        const long long place = (at * step + t * (M / fold)) % M;
        // A place that is some solve's own is read there.
        if (t > 0 && every_place_solved_ && place % step == 0) continue;
        FluxSample b = sample_B_components(turned_[static_cast<std::size_t>(t)]);
        // The field read at the turned-back centroids, turned forward onto the element.
        const double deg = static_cast<double>(t) * symmetry_.turn_deg;
        const double c = std::cos(deg * kDeg), s = std::sin(deg * kDeg);
        const double sign = symmetry_.flip && t % 2 != 0 ? -1.0 : 1.0;
        for (std::size_t i = 0; i < b.Bx.size(); ++i) {
            const double x = b.Bx[i], y = b.By[i];
            b.Bx[i] = sign * (c * x - s * y);
            b.By[i] = sign * (s * x + c * y);
        }
        B.add_place(static_cast<int>(place), std::move(b.Bx), std::move(b.By));
    }
}

}  // namespace pmsm
