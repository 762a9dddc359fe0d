/*
 * Turns the solved points into something that can be asked for any torque. The constructor places
 * each point on its grid node, or in a loose list when it fits none, then fills a finer lattice
 * and a sampled quarter circle at the current limit by bilinear interpolation between the nodes.
 * The const queries afterwards only read these stores. A missing node leaves empty the lattice and
 * circle positions that need it, and the queries step over them.
 */
#include "core/pmsm/effmap/operating_points.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/pmsm/effmap/lut_point.hpp"

namespace pmsm {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
// Samples of the current-limit circle per sub-cell side along it.
constexpr int kCircleSamples = 4 * kSubSteps + 1;

// The first axis value within 1e-9·(1 + |v|) of v, so the slack is absolute near zero and relative
// for large currents: about 2e-7 A at 200 A.
std::optional<std::size_t> axis_index(const std::vector<double>& axis, double v) {
    for (std::size_t k = 0; k < axis.size(); ++k)
        if (std::fabs(axis[k] - v) <= 1e-9 * (1.0 + std::fabs(v))) return k;
    return std::nullopt;
}

// not_resolved points into the Json passed in and owns nothing, so the constructor's `lut` must
// outlive, unmoved, this object and the points it hands out.
OperatingPoint point_of(const Json& pt) {
    OperatingPoint p;
    p.torque = pt.at("torque").get<double>();
    p.dq = {pt.at("I_d").get<double>(), pt.at("I_q").get<double>(), pt.at("psi_d").get<double>(),
            pt.at("psi_q").get<double>()};
    p.gamma_deg = pt.at("gamma_deg").get<double>();
    p.base = base_loss_parts(pt.at("base_losses"));
    if (const auto it = pt.find(kRotorSideNotResolved); it != pt.end() && it->is_string()) p.not_resolved = &*it;
    return p;
}

// In degrees from the d-axis: (-10, 10) gives 135. At zero current the direction means nothing,
// and 90 is taken instead.
double gamma_of(double I_d, double I_q) {
    return std::hypot(I_d, I_q) > 1e-09 ? std::atan2(I_q, I_d) / kDeg : 90.0;
}

}  // namespace

OperatingPoint mix(const OperatingPoint& a, const OperatingPoint& b, double s) {
    const auto m = [s](double x, double y) { return x + s * (y - x); };
    OperatingPoint p;
    p.torque = m(a.torque, b.torque);
    p.dq = {m(a.dq.I_d, b.dq.I_d), m(a.dq.I_q, b.dq.I_q), m(a.dq.psi_d, b.dq.psi_d), m(a.dq.psi_q, b.dq.psi_q)};
    // The angle is not linear in s. A quarter of the way from (0, 10) to (-10, 0) the currents are
    // (-2.5, 7.5), at 108.4°, where blending 90 and 180 would give 112.5°. At either end the
    // stored angle is kept.
    p.gamma_deg = s == 0.0 ? a.gamma_deg : s == 1.0 ? b.gamma_deg : gamma_of(p.dq.I_d, p.dq.I_q);
    p.base = {m(a.base.hysteresis, b.base.hysteresis), m(a.base.eddy, b.base.eddy), m(a.base.magnet, b.base.magnet),
              m(a.base.rotor_hysteresis, b.base.rotor_hysteresis), m(a.base.rotor_eddy, b.base.rotor_eddy)};
    // A single end without its rotor side's losses makes the blend incomplete too, so either note
    // is carried on, a's first.
    p.not_resolved = a.not_resolved ? a.not_resolved : b.not_resolved;
    return p;
}

namespace {

// A grid position as a whole index and a fraction, the fraction snapped to 0 near a node.
bool split(double x, std::size_t n, std::size_t& i, double& u) {
    // Rounding on the limit circle needs this snap: I_max·cos(90°) comes out near 1e-14 A instead
    // of 0, which on an axis ending at 0 would fall just outside the grid, and elsewhere would
    // call for a neighbouring node that may be missing.
    const double r = std::round(x);
    if (std::fabs(x - r) <= 1e-9) x = r;
    // Written as a negation so that NaN is refused as well. At the last node i is n - 1 and u is
    // 0, so interpolate never reaches for a node past the end.
    if (!(x >= 0.0) || x > static_cast<double>(n - 1)) return false;
    i = std::min(static_cast<std::size_t>(std::floor(x)), n - 1);
    u = x - static_cast<double>(i);
    return true;
}

}  // namespace

// The order matters: the lattice and the circle are both interpolated from nodes_, which must be
// filled first.
OperatingPoints::OperatingPoints(const std::vector<double>& Id_axis, const std::vector<double>& Iq_axis,
                                 const std::vector<Json>& lut, double I_max)
    : Id_axis_(Id_axis), Iq_axis_(Iq_axis), n_id_(Id_axis.size()), n_iq_(Iq_axis.size()), I_max_(I_max) {
    nodes_.assign(n_id_ * n_iq_, std::nullopt);
    for (const Json& pt : lut) {
        const OperatingPoint p = point_of(pt);
        const auto i = axis_index(Id_axis_, p.dq.I_d), j = axis_index(Iq_axis_, p.dq.I_q);
        // When two points fall on the same node, the later one in `lut` replaces the earlier.
        if (i && j) nodes_[*i * n_iq_ + *j] = p;
        else loose_.push_back(p);
    }
    // A cell needs two values on both axes, and at() reads the second one. Here the lattice and
    // circle stay empty, n_a_ stays 0, and the queries work from the nodes and loose points alone.
    if (n_id_ < 2 || n_iq_ < 2) return;

    // As many sub-cells as make a side at most I_max / kSubSteps.
    const double side = I_max_ > 0 ? I_max_ / kSubSteps : std::numeric_limits<double>::infinity();
    const double d_step = (Id_axis_.back() - Id_axis_.front()) / static_cast<double>(n_id_ - 1);
    const double q_step = (Iq_axis_.back() - Iq_axis_.front()) / static_cast<double>(n_iq_ - 1);
    // For I_max = 200 a side is 2 A, so a 20 A grid step gives 10 sub-cells, and 11 axis values
    // give 101 lattice positions. The 1e-9 taken off below keeps a rounded 10.0000000001 from
    // becoming 11.
    const double cuts = std::max(std::fabs(d_step), std::fabs(q_step)) / side;
    sub_ = std::isfinite(cuts) ? static_cast<std::size_t>(std::clamp(std::ceil(cuts - 1e-9), 1.0, double(kSubSteps)))
                               : 1;
    n_a_ = (n_id_ - 1) * sub_ + 1;
    n_b_ = (n_iq_ - 1) * sub_ + 1;
    lattice_.resize(n_a_ * n_b_);
    const double s = static_cast<double>(sub_);
    for (std::size_t a = 0; a < n_a_; ++a)
        for (std::size_t b = 0; b < n_b_; ++b) {
            // With 10 sub-cells a = 23 is cell 2 at fraction 0.3. The last a lands on the last
            // node with fraction 0.
            const std::size_t i = std::min(a / sub_, n_id_ - 1), j = std::min(b / sub_, n_iq_ - 1);
            lattice_[a * n_b_ + b] = interpolate(i, j, static_cast<double>(a - i * sub_) / s,
                                                 static_cast<double>(b - j * sub_) / s);
        }

    if (I_max_ > 0)
        for (int k = 0; k < kCircleSamples; ++k) {
            const double g = (90.0 + 90.0 * k / (kCircleSamples - 1)) * kDeg;
            circle_.push_back(at(I_max_ * std::cos(g), I_max_ * std::sin(g)));
        }
}

// The exact comparisons with 0 hold because split snaps its fractions and the lattice's are exact
// at a node. They keep the reads inside the grid on its last row and column, and let a solved edge
// serve although the cell beside it misses a corner.
OperatingPoints::Maybe OperatingPoints::interpolate(std::size_t i, std::size_t j, double u, double v) const {
    if (u == 0.0 && v == 0.0) return node(i, j);
    if (u == 0.0) {
        const Maybe &a = node(i, j), &b = node(i, j + 1);
        return a && b ? Maybe(mix(*a, *b, v)) : std::nullopt;
    }
    if (v == 0.0) {
        const Maybe &a = node(i, j), &b = node(i + 1, j);
        return a && b ? Maybe(mix(*a, *b, u)) : std::nullopt;
    }
    const Maybe &p00 = node(i, j), &p10 = node(i + 1, j), &p01 = node(i, j + 1), &p11 = node(i + 1, j + 1);
    if (!p00 || !p10 || !p01 || !p11) return std::nullopt;
    // Torques 10 and 20 at j, 30 and 40 at j + 1, with u = 0.5 and v = 0.25, give 15 and 35, then
    // 20.
    return mix(mix(*p00, *p10, u), mix(*p01, *p11, u), v);
}

// Takes both axes as evenly spaced, since the first step alone turns currents into grid positions.
// Empty outside the grid or where a needed node is missing.
OperatingPoints::Maybe OperatingPoints::at(double I_d, double I_q) const {
    const double x = (I_d - Id_axis_.front()) / (Id_axis_[1] - Id_axis_[0]);
    const double y = (I_q - Iq_axis_.front()) / (Iq_axis_[1] - Iq_axis_[0]);
    std::size_t i = 0, j = 0;
    double u = 0, v = 0;
    if (!split(x, n_id_, i, u) || !split(y, n_iq_, j, v)) return std::nullopt;
    Maybe p = interpolate(i, j, u, v);
    // Exactly these currents, whatever rounding the grid position took.
    if (p && (u != 0.0 || v != 0.0)) {
        p->dq.I_d = I_d;
        p->dq.I_q = I_q;
        p->gamma_deg = gamma_of(I_d, I_q);
    }
    return p;
}

bool OperatingPoints::within_limit(const OperatingPoint& p) const {
    return std::hypot(p.dq.I_d, p.dq.I_q) <= I_max_ * (1 + 1e-9);
}

// The results come as nodes, loose points, contour crossings and limit crossings, without removing
// near-duplicates. A node or loose point keeps its own torque: for T = 50 one making 49.6 is
// returned as 49.6.
std::vector<OperatingPoint> OperatingPoints::making(double T) const {
    std::vector<OperatingPoint> out;
    const auto close = [&](const OperatingPoint& p) {
        if (std::fabs(p.torque - T) <= kTorqueTolerance * T && within_limit(p)) out.push_back(p);
    };
    for (const Maybe& p : nodes_)
        if (p) close(*p);
    for (const OperatingPoint& p : loose_) close(p);

    // Where the contour crosses a sub-cell side: exact, the table being linear along it.
    const auto crossing = [&](const Maybe& a, const Maybe& b) {
        if (!a || !b) return;
        const double ta = a->torque, tb = b->torque;
        // Half open, so a contour running through a lattice point is taken on the side below it
        // and not again on the side above. Equal torques never pass, which keeps the division
        // below from being by zero.
        if (!((ta < T && T <= tb) || (tb < T && T <= ta))) return;
        OperatingPoint p = mix(*a, *b, (T - ta) / (tb - ta));
        p.torque = T;
        if (within_limit(p)) out.push_back(p);
    };
    for (std::size_t a = 0; a < n_a_; ++a)
        for (std::size_t b = 0; b < n_b_; ++b) {
            const Maybe& p = lattice_[a * n_b_ + b];
            if (!p) continue;
            // Looking only towards higher a and higher b visits each side once.
            if (a + 1 < n_a_) crossing(p, lattice_[(a + 1) * n_b_ + b]);
            if (b + 1 < n_b_) crossing(p, lattice_[a * n_b_ + b + 1]);
        }

    // Where it crosses the current limit, found by bisection along the arc.
    const auto on_circle = [&](double g_deg) { return at(I_max_ * std::cos(g_deg * kDeg), I_max_ * std::sin(g_deg * kDeg)); };
    const double dg = 90.0 / (kCircleSamples - 1);
    for (std::size_t k = 0; k + 1 < circle_.size(); ++k) {
        const Maybe &a = circle_[k], &b = circle_[k + 1];
        if (!a || !b) continue;
        if (!((a->torque < T && T <= b->torque) || (b->torque < T && T <= a->torque))) continue;
        // Samples are 0.225° apart, and 40 halvings narrow that to about 2e-13°. `rising` tells
        // which half keeps the crossing, as torque may climb or fall along the arc.
        double lo = 90.0 + dg * static_cast<double>(k), hi = lo + dg;
        const bool rising = a->torque < b->torque;
        Maybe p = b;
        for (int it = 0; it < 40; ++it) {
            const double mid = 0.5 * (lo + hi);
            const Maybe m = on_circle(mid);
            if (!m) break;
            p = m;
            if ((m->torque < T) == rising) lo = mid;
            else hi = mid;
        }
        // Drops a search that ended early on an empty position before its torque had closed in on
        // T.
        if (p && std::fabs(p->torque - T) <= 1e-9 * std::max(1.0, std::fabs(T))) {
            p->torque = T;
            out.push_back(*p);
        }
    }
    return out;
}

// Lattice points beyond the limit are left out, so the circle's samples stand for the edge between
// the lattice points inside it.
double OperatingPoints::largest_torque() const {
    double most = -std::numeric_limits<double>::infinity();
    const auto take = [&](const Maybe& p) {
        if (p && within_limit(*p)) most = std::max(most, p->torque);
    };
    for (const Maybe& p : nodes_) take(p);
    for (const OperatingPoint& p : loose_) take(p);
    for (const Maybe& p : lattice_) take(p);
    for (const Maybe& p : circle_) take(p);
    return most;
}

// Reads the first q-axis column, so Iq_axis must start at 0. Empty positions are kept, and the
// index still tells the place on the d-axis.
std::vector<std::optional<OperatingPoint>> OperatingPoints::idle_line() const {
    std::vector<Maybe> out;
    if (n_a_ > 0)
        for (std::size_t a = 0; a < n_a_; ++a) out.push_back(lattice_[a * n_b_]);
    else
        for (std::size_t i = 0; i < n_id_; ++i) out.push_back(node(i, 0));
    // Whatever small mean torque the solves left on this line is replaced by exactly 0.
    for (Maybe& p : out)
        if (p) p->torque = 0.0;
    return out;
}

}  // namespace pmsm
