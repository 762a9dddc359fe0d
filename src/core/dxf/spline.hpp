#pragma once
// Flattening a NURBS curve (a DXF SPLINE) into points whose chords stay within a sagitta.
//
// The curve is evaluated by de Boor's algorithm in homogeneous coordinates over its valid
// domain [t_p, t_n] (p the degree, n the number of control points), so clamped and
// unclamped (periodic) knot vectors both work. Each knot span is subdivided in halves
// until the curve's points at a quarter, the middle and three quarters of a piece lie
// within 3/4 of `sag` of its chord (the margin covers the curve between them), or the piece is 20 halvings deep.
#include <cstddef>
#include <optional>
#include <vector>

#include "core/dxf/geos.hpp"

namespace dxf {

struct Nurbs {
    int degree = 3;
    std::vector<double> knots;
    std::vector<Point> control;
    std::vector<double> weights;  // empty: all 1
    bool closed = false;          // the flattened list ends exactly on its first point
    bool periodic = false;        // knots may carry `degree` more entries; the control polygon wraps
};

// Counts the points a drawing produces and stops it past a limit.
class PointBudget {
public:
    explicit PointBudget(std::size_t limit) : limit_(limit) {}
    // Throws PointBudget::Exceeded when the total passes the limit.
    void take(std::size_t n);
    std::size_t used() const { return used_; }
    std::size_t limit() const { return limit_; }
    struct Exceeded {};

private:
    std::size_t limit_;
    std::size_t used_ = 0;
};

// Highest degree flattened; higher ones are skipped as unusable.
inline constexpr int MAX_SPLINE_DEGREE = 15;

// Whether the curve can be evaluated: a degree from 1 to MAX_SPLINE_DEGREE, at least
// degree + 1 control points, a non-decreasing finite knot vector of the matching length
// with a domain of positive length, and positive finite weights (one per control point).
bool nurbs_usable(const Nurbs& curve);

// The point at parameter t (t within the domain); the curve must be usable.
Point nurbs_point(const Nurbs& curve, double t);

struct CurvePoint {
    double t = 0.0;
    Point p;
};

// The flattened curve from its start to its end with the parameter of each point;
// nothing when the curve is not usable. Points are counted against `budget` when given.
std::optional<std::vector<CurvePoint>> flatten_nurbs(const Nurbs& curve, double sag, PointBudget* budget = nullptr);

}  // namespace dxf
