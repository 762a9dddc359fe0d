#include "core/pmsm/losses/stator_symmetry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "core/modelprep/readers.hpp"

namespace pmsm {

namespace {

// The list with every centroid turned by `deg` about the axis.
ElementList turned(const ElementList& elements, double deg) {
    const double c = std::cos(deg * std::numbers::pi / 180.0), s = std::sin(deg * std::numbers::pi / 180.0);
    ElementList out = elements;
    for (ElementSample& e : out) e = {c * e.cx - s * e.cy, s * e.cx + c * e.cy, e.area, e.nodes};
    return out;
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
    return out;
}

StatorSymmetryReads::StatorSymmetryReads(const ElementList& stator, const FieldSymmetry& symmetry, int solve_places)
    : symmetry_(symmetry), solve_places_(std::max(1, solve_places)) {
    symmetry_.fold = std::max(1, symmetry_.fold);
    places_ = std::lcm(solve_places_, symmetry_.fold);
    for (int t = 0; t < symmetry_.fold; ++t) turned_.push_back(turned(stator, -t * symmetry_.turn_deg));
}

PeriodPlan StatorSymmetryReads::plan(int pole_pairs) const { return period_plan(places_, pole_pairs, pole_pairs); }

void StatorSymmetryReads::read(PeriodHistory& B, long long q) const {
    const long long S = solve_places_, M = places_, fold = symmetry_.fold;
    const long long at = (q % S + S) % S;
    B.step_phase.push_back(static_cast<double>(at) / static_cast<double>(S));
    for (long long t = 0; t < fold; ++t) {
        FluxSample b = sample_B_components(turned_[static_cast<std::size_t>(t)]);
        // The field read at the turned-back centroids, turned forward onto the element.
        const double deg = static_cast<double>(t) * symmetry_.turn_deg;
        const double c = std::cos(deg * std::numbers::pi / 180.0), s = std::sin(deg * std::numbers::pi / 180.0);
        const double sign = symmetry_.flip && t % 2 != 0 ? -1.0 : 1.0;
        for (std::size_t i = 0; i < b.Bx.size(); ++i) {
            const double x = b.Bx[i], y = b.By[i];
            b.Bx[i] = sign * (c * x - s * y);
            b.By[i] = sign * (s * x + c * y);
        }
        B.add_place(static_cast<int>((at * (M / S) + t * (M / fold)) % M), std::move(b.Bx), std::move(b.By));
    }
}

}  // namespace pmsm
