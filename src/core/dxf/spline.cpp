/*
 * Turns a NURBS curve into points whose chords follow it closely. Each entry point first has
 * prepare check the curve and copy its control points, and evaluate then relies on those checks.
 * Flattener halves each knot span piece by piece and stores only a piece's end point, so the list
 * grows in parameter order with each junction stored once. A budget, when given, is charged before
 * a point is stored, so a flattening that goes past the limit ends by exception.
 */
#include "core/dxf/spline.hpp"

#include <algorithm>
#include <cmath>

#include "core/dxf/segments.hpp"

namespace dxf {

// The total is raised before the test, so it stays past the limit after a throw and later calls
// throw too. Landing exactly on the limit is allowed: with a limit of 100 the 101st point throws.
void PointBudget::take(std::size_t n) {
    used_ += n;
    if (used_ > limit_) throw Exceeded{};
}

namespace {

// Bounds the recursion where the sag cannot be met, such as a sag of 0 on a bent span. One knot
// span then gives at most 2^20 pieces.
constexpr int kMaxDepth = 20;

// The control points and weights after wrapping a periodic curve stored without its
// repeated points.
struct Prepared {
    int p = 0;
    // Points into the caller's Nurbs, which must outlive this struct; control and weights are
    // copies because wrapping lengthens them.
    const std::vector<double>* knots = nullptr;
    std::vector<Point> control;
    std::vector<double> weights;
};

std::optional<Prepared> prepare(const Nurbs& c) {
    if (c.degree < 1 || c.degree > MAX_SPLINE_DEGREE) return std::nullopt;
    const std::size_t p = static_cast<std::size_t>(c.degree);
    Prepared out;
    out.p = c.degree;
    out.knots = &c.knots;
    out.control = c.control;
    if (c.weights.empty())
        out.weights.assign(c.control.size(), 1.0);
    else if (c.weights.size() == c.control.size())
        out.weights = c.weights;
    else
        return std::nullopt;
    // A cubic with 6 control points and 13 knots (6 + 2 * 3 + 1) gets its first 3 points again,
    // and the 9 points then pass the length check below (9 + 3 + 1 = 13). The modulo lets a curve
    // with fewer points than its degree wrap more than once.
    if (c.periodic && !out.control.empty() && c.knots.size() == out.control.size() + 2 * p + 1) {
        for (std::size_t i = 0; i < p; ++i) {
            out.control.push_back(out.control[i % c.control.size()]);
            out.weights.push_back(out.weights[i % c.control.size()]);
        }
    }
    const std::size_t n = out.control.size();
    if (n < p + 1 || c.knots.size() != n + p + 1) return std::nullopt;
    for (std::size_t i = 0; i < c.knots.size(); ++i) {
        if (!std::isfinite(c.knots[i])) return std::nullopt;
        if (i > 0 && c.knots[i] < c.knots[i - 1]) return std::nullopt;
    }
    // The negated test also rejects a NaN weight. Positive weights keep the divisor at the end of
    // evaluate above zero.
    for (std::size_t i = 0; i < n; ++i)
        if (!(out.weights[i] > 0.0) || !std::isfinite(out.weights[i]) || !std::isfinite(out.control[i].x) ||
            !std::isfinite(out.control[i].y))
            return std::nullopt;
    if (!(c.knots[n] > c.knots[p])) return std::nullopt;
    return out;
}

Point evaluate(const Prepared& c, double t) {
    const auto& u = *c.knots;
    const std::size_t p = static_cast<std::size_t>(c.p);
    const std::size_t n = c.control.size();
    // The span k with u[k] <= t < u[k+1] inside [p, n-1]; the domain's end takes the last one.
    std::size_t k = static_cast<std::size_t>(std::upper_bound(u.begin() + p, u.begin() + n, t) - u.begin());
    // The search gives the first knot above t, so the span starts one before it. The clamp keeps a
    // t outside the domain on the first or last span: with degree 2 and knots 0 0 0 1 1 1, t = 1
    // gives 3 and then k = 2.
    k = std::clamp<std::size_t>(k == 0 ? 0 : k - 1, p, n - 1);
    while (k > p && !(u[k + 1] > u[k])) --k;
    double d[MAX_SPLINE_DEGREE + 1][3];
    for (std::size_t j = 0; j <= p; ++j) {
        const std::size_t i = k - p + j;
        const double w = c.weights[i];
        d[j][0] = c.control[i].x * w;
        d[j][1] = c.control[i].y * w;
        d[j][2] = w;
    }
    // j runs downwards because each step needs d[j - 1] from the previous round; upwards it would
    // already be overwritten.
    for (std::size_t r = 1; r <= p; ++r)
        for (std::size_t j = p; j >= r; --j) {
            const double lo = u[j + k - p];
            const double hi = u[j + 1 + k - r];
            const double a = hi > lo ? (t - lo) / (hi - lo) : 0.0;
            for (int m = 0; m < 3; ++m) d[j][m] = (1.0 - a) * d[j - 1][m] + a * d[j][m];
        }
    return {d[p][0] / d[p][2], d[p][1] / d[p][2]};
}

struct Flattener {
    const Prepared& c;
    double sag;
    PointBudget* budget;
    std::vector<CurvePoint>& out;

    void emit(double t, Point p) {
        if (budget) budget->take(1);
        out.push_back({t, p});
    }

    // Emits the end of the piece only; its start must already be in the list.
    void piece(double a, Point pa, double b, Point pb, int depth) {
        const double m = 0.5 * (a + b);
        const Point pm = evaluate(c, m);
        if (depth >= kMaxDepth) {
            emit(b, pb);
            return;
        }
        // The quarter points catch an S-shaped piece whose middle happens to lie on the chord.
        const Point q1 = evaluate(c, 0.5 * (a + m));
        const Point q3 = evaluate(c, 0.5 * (m + b));
        // The curve may bow out a little between the samples; a margin keeps it within sag.
        const double limit = 0.75 * sag;
        if (segment_distance(pm, pa, pb) <= limit && segment_distance(q1, pa, pb) <= limit &&
            segment_distance(q3, pa, pb) <= limit) {
            emit(b, pb);
            return;
        }
        piece(a, pa, m, pm, depth + 1);
        piece(m, pm, b, pb, depth + 1);
    }
};

}  // namespace

bool nurbs_usable(const Nurbs& curve) { return prepare(curve).has_value(); }

Point nurbs_point(const Nurbs& curve, double t) {
    const auto c = prepare(curve);
    if (!c) return {0.0, 0.0};
    return evaluate(*c, t);
}

std::optional<std::vector<CurvePoint>> flatten_nurbs(const Nurbs& curve, double sag, PointBudget* budget) {
    const auto c = prepare(curve);
    if (!c) return std::nullopt;
    const auto& u = *c->knots;
    const std::size_t p = static_cast<std::size_t>(c->p);
    const std::size_t n = c->control.size();
    std::vector<CurvePoint> out;
    Flattener f{*c, sag, budget, out};
    double t0 = u[p];
    Point p0 = evaluate(*c, t0);
    f.emit(t0, p0);
    for (std::size_t k = p; k < n; ++k) {
        const double t1 = u[k + 1];
        if (!(t1 > t0)) continue;
        const Point p1 = evaluate(*c, t1);
        f.piece(t0, p0, t1, p1, 0);
        t0 = t1;
        p0 = p1;
    }
    // Rounding can leave the two ends slightly apart, so the last point is replaced by the first;
    // its parameter stays at the domain's end.
    if (curve.closed && out.size() > 1) out.back().p = out.front().p;
    return out;
}

}  // namespace dxf
