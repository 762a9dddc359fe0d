// Flattened curves lie on the exact curve and keep every chord within the sag bound:
// a rational circle, a clamped cubic, a periodic closed spline and polyline bulges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/dxf/dxf_reader.hpp"
#include "core/dxf/polygons.hpp"
#include "dxf_test_folder.hpp"

using namespace dxf;
using dxf_fixture::drawing;
using dxf_fixture::DxfWriter;
using dxf_fixture::SplineSpec;

namespace {

// Cox-de Boor basis functions, independent of the reader's de Boor evaluation.
double basis(const std::vector<double>& u, std::size_t i, int p, double t) {
    if (p == 0) return (u[i] <= t && t < u[i + 1]) ? 1.0 : 0.0;
    double left = 0.0, right = 0.0;
    if (u[i + p] > u[i]) left = (t - u[i]) / (u[i + p] - u[i]) * basis(u, i, p - 1, t);
    if (u[i + p + 1] > u[i + 1]) right = (u[i + p + 1] - t) / (u[i + p + 1] - u[i + 1]) * basis(u, i + 1, p - 1, t);
    return left + right;
}

Point exact(const Nurbs& c, double t) {
    const double end = c.knots[c.control.size()];
    t = std::min(t, std::nextafter(end, -INFINITY));
    double x = 0, y = 0, w = 0;
    for (std::size_t i = 0; i < c.control.size(); ++i) {
        const double wi = c.weights.empty() ? 1.0 : c.weights[i];
        const double b = basis(c.knots, i, c.degree, t) * wi;
        x += b * c.control[i].x;
        y += b * c.control[i].y;
        w += b;
    }
    return {x / w, y / w};
}

double chord_distance(Point q, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    const double s = l2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(q.x - a.x - s * dx, q.y - a.y - s * dy);
}

// Every point on the exact curve; 50 curve points between each pair within the sag.
void expect_on_curve_within_sag(const Nurbs& c) {
    const auto pts = flatten_nurbs(c, ARC_SAG);
    ASSERT_TRUE(pts.has_value());
    ASSERT_GE(pts->size(), 3u);
    double worst = 0;
    for (std::size_t k = 0; k < pts->size(); ++k) {
        const Point e = exact(c, (*pts)[k].t);
        if (!(c.closed && k + 1 == pts->size())) {
            EXPECT_NEAR((*pts)[k].p.x, e.x, 1e-9);
            EXPECT_NEAR((*pts)[k].p.y, e.y, 1e-9);
        }
        if (k == 0) continue;
        const auto& a = (*pts)[k - 1];
        const auto& b = (*pts)[k];
        for (int j = 1; j < 50; ++j)
            worst = std::max(worst, chord_distance(exact(c, a.t + (b.t - a.t) * j / 50.0), a.p, b.p));
    }
    EXPECT_LE(worst, ARC_SAG);
    EXPECT_GT(worst, 0.2 * ARC_SAG);  // not needlessly fine
}

Nurbs rational_circle(double r) {
    const double w = std::sqrt(0.5);
    Nurbs c;
    c.degree = 2;
    c.knots = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    c.control = {{r, 0}, {r, r}, {0, r}, {-r, r}, {-r, 0}, {-r, -r}, {0, -r}, {r, -r}, {r, 0}};
    c.weights = {1, w, 1, w, 1, w, 1, w, 1};
    c.closed = true;
    return c;
}

SplineSpec spec_of(const Nurbs& c, int flags) {
    SplineSpec s;
    s.degree = c.degree;
    s.knots = c.knots;
    for (const Point& p : c.control) s.control.push_back({p.x, p.y});
    s.weights = c.weights;
    s.flags = flags;
    return s;
}

}  // namespace

TEST(SplineFlattening, RationalCircleClampedCubicAndPeriodicSpline) {
    const Nurbs circle = rational_circle(20);
    expect_on_curve_within_sag(circle);
    // Kept in a variable: a range over the dereferenced temporary would outlive it.
    const auto on_circle = flatten_nurbs(circle, ARC_SAG);
    ASSERT_TRUE(on_circle.has_value());
    for (const auto& c : *on_circle) EXPECT_NEAR(std::hypot(c.p.x, c.p.y), 20.0, 1e-9);

    Nurbs cubic;
    cubic.degree = 3;
    cubic.knots = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    cubic.control = {{0, 0}, {10, 25}, {20, -15}, {35, 30}, {50, 5}, {60, 0}};
    expect_on_curve_within_sag(cubic);

    Nurbs periodic;  // uniform, unclamped, its first three control points repeated
    periodic.degree = 3;
    periodic.control = {{20, 0}, {0, 15}, {-25, 0}, {0, -18}, {20, 0}, {0, 15}, {-25, 0}};
    for (int i = 0; i < 11; ++i) periodic.knots.push_back(i);
    periodic.closed = periodic.periodic = true;
    expect_on_curve_within_sag(periodic);
    const auto pts = *flatten_nurbs(periodic, ARC_SAG);
    EXPECT_EQ(pts.front().p, pts.back().p);
}

TEST(SplineFlattening, SplinesReadFromFilesAndTheCircleArea) {
    dxf_test::DrawingFolder dir;
    const Nurbs circle = rational_circle(20);
    const std::string path = dir.write("circle.dxf", drawing([&](DxfWriter& w) { w.spline(spec_of(circle, 8 | 4 | 1)); }));
    const auto entities = read_dxf_entities(path);
    ASSERT_EQ(entities.size(), 1u);
    const Nurbs& read = std::get<SplineEntity>(entities[0]).curve;
    EXPECT_EQ(read.knots, circle.knots);
    EXPECT_EQ(read.weights, circle.weights);
    EXPECT_TRUE(read.closed);
    const auto polys = load_dxf_polygons(path);
    ASSERT_EQ(polys.size(), 1u);
    // The inscribed polygon falls short of the circle by at most perimeter x sag.
    EXPECT_LE(polys[0].area(), 400 * M_PI);
    EXPECT_GE(polys[0].area(), 400 * M_PI - 40 * M_PI * ARC_SAG);

    // dxflib's writer stores no weights: its flavour carries plain splines.
    Nurbs cubic;
    cubic.knots = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    cubic.control = {{0, 0}, {10, 25}, {20, -15}, {35, 30}, {50, 5}};
    dxf_fixture::DxflibShapes shapes;
    shapes.splines.push_back(spec_of(cubic, 8));
    const std::string theirs = dir.path("cubic_dxflib.dxf");
    dxf_fixture::write_with_dxflib(theirs, shapes);
    const auto from_dxflib = read_dxf_entities(theirs);
    ASSERT_EQ(from_dxflib.size(), 1u);
    EXPECT_EQ(std::get<SplineEntity>(from_dxflib[0]).curve.knots, cubic.knots);
    EXPECT_EQ(std::get<SplineEntity>(from_dxflib[0]).curve.control, cubic.control);
    const auto line = load_dxf_linework(theirs);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].coordinates().front(), (Point{0, 0}));
    EXPECT_EQ(line[0].coordinates().back(), _snap_pt({50, 5}));
}

TEST(SplineFlattening, UnusableSplinesAreSkipped) {
    dxf_test::DrawingFolder dir;
    SplineSpec bad_knots = spec_of(rational_circle(5), 8);
    std::swap(bad_knots.knots[3], bad_knots.knots[6]);
    SplineSpec bad_weight = spec_of(rational_circle(5), 12);
    bad_weight.weights[2] = 0.0;
    SplineSpec fit_only;
    fit_only.fit = {{0, 0}, {5, 5}, {10, 0}};
    SplineSpec wrong_count = spec_of(rational_circle(5), 8);
    wrong_count.knots.pop_back();
    const std::string path = dir.write("skipped.dxf", drawing([&](DxfWriter& w) {
        w.spline(bad_knots).spline(bad_weight).spline(fit_only).spline(wrong_count).rectangle(0, 0, 1, 1);
    }));
    EXPECT_EQ(read_dxf_entities(path).size(), 5u);
    EXPECT_EQ(load_dxf_linework(path).size(), 1u);
}

TEST(Bulges, ArcsOfPlusMinusOneAndPointThreeLieOnTheirCircles) {
    // From (0, 0) to (10, 0): bulge b spans 4 atan(b) on a circle through both ends.
    for (double b : {1.0, -1.0, 0.3, -0.3}) {
        PolylineEntity p;
        p.vertices = {{0, 0, 0, b}, {10, 0, 0, 0}};
        const PointList pts = _entity_to_polyline(p)[0];
        const double theta = 4 * std::atan(b);
        const double r = 5 / std::sin(std::fabs(theta) / 2);
        const double cy = (theta > 0 ? 1 : -1) * r * std::cos(theta / 2);
        ASSERT_GE(pts.size(), 3u) << b;
        EXPECT_EQ(pts.front(), (Point{0, 0}));
        EXPECT_EQ(pts.back(), (Point{10, 0}));
        double worst = 0;
        for (std::size_t k = 0; k < pts.size(); ++k) {
            EXPECT_NEAR(std::hypot(pts[k].x - 5, pts[k].y - cy), r, 1e-9) << b;
            if (k) worst = std::max(worst, r - std::sqrt(r * r - std::pow(std::hypot(pts[k].x - pts[k - 1].x,
                                                                                      pts[k].y - pts[k - 1].y) / 2, 2)));
        }
        EXPECT_LE(worst, ARC_SAG) << b;
        // A positive bulge turns counter-clockwise: the arc bulges below the chord.
        EXPECT_EQ(pts[pts.size() / 2].y < 0, b > 0) << b;
    }
    // A closed bulged square from dxflib's writer is a rounded shape.
    dxf_test::DrawingFolder dir;
    dxf_fixture::DxflibShapes shapes;
    shapes.polylines.push_back({{{0, 0, 1}, {10, 0}, {10, 10, 1}, {0, 10}}, true});
    const std::string path = dir.path("bulged.dxf");
    dxf_fixture::write_with_dxflib(path, shapes);
    const auto polys = load_dxf_polygons(path);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_NEAR(polys[0].area(), 100 + 25 * M_PI, 10 * M_PI * ARC_SAG);  // two half-discs added outside
}

TEST(Bulges, OneTooFlatToLeaveTheSnappingGridIsItsChordAndFlatOnesLieOnTheirArcs) {
    // A chord of 10 mm, near the origin and far from it; a bulge's arc departs from its
    // chord by its sagitta, |bulge| 10 / 2.
    struct Case {
        double bulge, snap_tol;
        bool chord;  // read as the straight edge
    } cases[] = {
        {1e-30, SNAP_TOL, true},   {-1e-30, SNAP_TOL, true}, {5e-324, SNAP_TOL, true}, {1e-16, SNAP_TOL, true},
        {1e-6, SNAP_TOL, true},  // sagitta 5e-6 mm: half the grid
        {1.2e-6, SNAP_TOL, false}, {1e-3, SNAP_TOL, false},  {-1e-3, SNAP_TOL, false},
        // without a grid every bulge is an arc, however flat
        {1e-30, 0.0, false},       {5e-324, 0.0, false},     {1e-16, 0.0, false},     {-1e-12, 0.0, false},
        {1e-9, 0.0, false},
    };
    for (const Point a : {Point{0, 0}, Point{12345.678, -3}}) {
        const Point b{a.x + 8, a.y + 6};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(a.x) + " bulge " + std::to_string(c.bulge) + " grid " + std::to_string(c.snap_tol));
            PolylineEntity p;
            p.vertices = {{a.x, a.y, 0, c.bulge}, {b.x, b.y, 0, 0}};
            const PointList pts = _entity_to_polyline(p, nullptr, c.snap_tol)[0];
            EXPECT_EQ(pts.front(), a);
            EXPECT_EQ(pts.back(), b);
            if (c.chord) {
                EXPECT_EQ(pts.size(), 2u);
                continue;
            }
            // Two chords, whose middle point lies the sagitta off the chord, to its right
            // for a positive bulge.
            ASSERT_EQ(pts.size(), 3u);
            const double off = ((pts[1].x - a.x) * 6 - (pts[1].y - a.y) * 8) / 10;
            EXPECT_NEAR(off, c.bulge * 5, 1e-11);
            EXPECT_NEAR(std::hypot(pts[1].x - (a.x + b.x) / 2, pts[1].y - (a.y + b.y) / 2), std::fabs(c.bulge) * 5, 1e-11);
        }
    }
    // A square whose side bulges by 1e-30 is the square.
    dxf_test::DrawingFolder dir;
    const auto faces = load_dxf_polygons(dir.write("flat.dxf", drawing([](DxfWriter& w) {
        w.lwpolyline({{0, 0, 1e-30}, {10, 0}, {10, 10}, {0, 10}}, true);
    })));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_DOUBLE_EQ(faces[0].area(), 100.0);
    EXPECT_EQ(faces[0].exterior().size(), 5u);
}
