// Reading drawings into line work: chord counts, snapping, polar angles, what model
// space holds and what it does not, mirrored entities, mesh polylines and units.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/dxf/dxf_reader.hpp"
#include "core/dxf/polygons.hpp"
#include "core/dxf/records.hpp"
#include "dxf_test_folder.hpp"

using namespace dxf;
using dxf_fixture::drawing;
using dxf_fixture::DxfWriter;

namespace {

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const DxfValidationError& e) {
        return e.what();
    }
    return "(no DxfValidationError)";
}

// The points as the reader snaps them (3 becomes 300000 x 1e-05 = 3.0000000000000004).
PointList snapped(PointList pts) {
    for (Point& p : pts) p = _snap_pt(p);
    return pts;
}

}  // namespace

TEST(ArcPoints, ChordCountsFollowTheSagRule) {
    const struct {
        double r;
        std::size_t chords;
    } cases[] = {{10, 32}, {50, 71}, {100, 100}, {1000, 315}, {1, 10}, {0.5, 7}, {0.1, 3}, {0.06, 3}, {0.05, 16}};
    for (const auto& c : cases) {
        const PointList pts = _arc_points(0, 0, c.r, 0.0, 360.0);
        EXPECT_EQ(pts.size() - 1, c.chords) << c.r;
        // A full turn starts and ends at angle 0.
        EXPECT_DOUBLE_EQ(pts.front().x, c.r);
        EXPECT_NEAR(pts.back().x, c.r, 1e-12);
        EXPECT_NEAR(pts.back().y, 0.0, 1e-12);
    }
    // 90 -> 0 runs 270 degrees counter-clockwise; equal angles make a full circle.
    EXPECT_EQ(_arc_points(0, 0, 10, 90, 0).size() - 1, 24u);
    EXPECT_EQ(_arc_points(0, 0, 10, 45, 45).size(), 33u);
    EXPECT_EQ(_arc_points(0, 0, 10, 0, 90).size() - 1, 8u);
    EXPECT_EQ(_arc_points(0, 0, 10, 0, 1).size() - 1, 2u);
    EXPECT_EQ(_arc_points(3, 4, 0.0, 0, 90), (PointList{{3, 4}}));
    // Past one turn, only what the angles show: never an arc wound round itself.
    const struct {
        double a0, a1, sweep;
    } turns[] = {{90, 100000, 190}, {100000, 90, 170}, {0, 720, 360}, {-1e6, 0, 280}, {10, 370.5, 0.5}};
    for (const auto& t : turns) {
        const PointList pts = _arc_points(0, 0, 10, t.a0, t.a1);
        const PointList plain = _arc_points(0, 0, 10, 0, t.sweep);
        EXPECT_EQ(pts.size(), plain.size()) << t.a0 << " to " << t.a1;
        EXPECT_NEAR(std::atan2(pts.back().y, pts.back().x), std::atan2(std::sin(t.a1 * M_PI / 180), std::cos(t.a1 * M_PI / 180)),
                    1e-9)
            << t.a0 << " to " << t.a1;
    }
}

TEST(Snap, TiesToEvenAndNonPositiveTolerance) {
    EXPECT_EQ(_snap(2.5e-05), 2e-05);
    EXPECT_EQ(_snap(5e-06), 0.0);
    EXPECT_EQ(_snap(1.5e-05), 2e-05);
    EXPECT_EQ(_snap(1.23456789, 0.0), 1.23456789);
    EXPECT_EQ(_snap(1.23456789, -1.0), 1.23456789);
    EXPECT_EQ(_snap_pt({2.5e-05, 5e-06}), (Point{2e-05, 0.0}));
}

TEST(Cart2Polar, RadiusAndAngleInRange) {
    EXPECT_EQ(cart2polar(3, 4).first, 5.0);
    EXPECT_DOUBLE_EQ(cart2polar(0, -1).second, 270.0);
    EXPECT_DOUBLE_EQ(cart2polar(-1, 0).second, 180.0);
    EXPECT_EQ(cart2polar(0, 0), (std::pair{0.0, 0.0}));
    // Just below the +x axis the floored modulo lands on 360, which reads 0.
    EXPECT_EQ(cart2polar(1, -1e-300).second, 0.0);
    // A centroid rounded to a negative zero still gives +0.
    EXPECT_FALSE(std::signbit(cart2polar(10, -0.0).second));
    const Point p = polar2cart(2, 90);
    EXPECT_NEAR(p.x, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(p.y, 2.0);
}

TEST(Linework, ModelSpaceOnlyInStoredOrder) {
    dxf_test::DrawingFolder dir;
    DxfWriter w;
    w.header().begin_section("BLOCKS").begin_block("PART").line(0, 0, 100, 100).end_block().end_section();
    w.begin_section("ENTITIES");
    w.line(0, 0, 10, 0);
    w.insert("PART", 5, 5);
    w.line(0, 0, 0, 7, {.paper_space = true, .extrusion = std::nullopt});
    w.circle(0, 0, 10, {.layer = "HIDDEN", .extrusion = std::nullopt});
    w.line(1, 1, 1, 1);  // snaps to one point
    w.arc(0, 0, 0.0, 0, 90);
    w.rectangle(0, 0, 2, 3);
    w.end_section().eof();
    const auto lines = load_dxf_linework(dir.write("model.dxf", w.str()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].coordinates(), (PointList{{0, 0}, {10, 0}}));
    EXPECT_EQ(lines[1].num_points(), 33u);
    EXPECT_EQ(lines[1].coordinates().front(), lines[1].coordinates().back());
    // A closed polyline ends on its first vertex.
    EXPECT_EQ(lines[2].coordinates(), snapped({{0, 0}, {2, 0}, {2, 3}, {0, 3}, {0, 0}}));
    const auto open = load_dxf_linework(dir.write("open.dxf", drawing([](DxfWriter& d) {
        d.lwpolyline({{0, 0}, {2, 0}, {2, 3}}, false);
    })));
    EXPECT_EQ(open[0].coordinates(), snapped({{0, 0}, {2, 0}, {2, 3}}));
}

TEST(Linework, UnsupportedEntitiesAloneAreRefused) {
    dxf_test::DrawingFolder dir;
    for (const auto& [name, body] : std::vector<std::pair<std::string, std::string>>{
             {"ellipse_text.dxf", drawing([](DxfWriter& w) { w.ellipse(0, 0, 10, 0, 0.5).text(0, 0, "A"); })},
             {"empty.dxf", drawing([](DxfWriter&) {})},
             {"insert.dxf", drawing([](DxfWriter& w) { w.insert("NOPE", 0, 0); })},
         }) {
        const std::string path = dir.write(name, body);
        EXPECT_EQ(message_of([&] { load_dxf_linework(path); }),
                  "No LINE/ARC/POLYLINE/CIRCLE entities found in " + path + ".");
    }
}

TEST(Linework, MirroredArcClosesWithItsNeighbours) {
    // A quarter disc about (5, 0): its arc stored with extrusion (0, 0, -1), in the
    // mirrored object frame (centre (-5, 0), 90 to 180 degrees).
    dxf_test::DrawingFolder dir;
    const std::string path = dir.write("mirrored.dxf", drawing([](DxfWriter& w) {
        w.line(5, 0, 15, 0).line(5, 0, 5, 10);
        w.arc(-5, 0, 10, 90, 180, {.extrusion = dxf_fixture::Extrusion{0, 0, -1}});
    }));
    const auto polys = load_dxf_polygons(path);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_NEAR(polys[0].area(), 25 * M_PI, 5 * M_PI * ARC_SAG);  // within arc length x sag
    // A tilted circle projects to an ellipse of half its width.
    const std::string tilted = dir.write("tilted.dxf", drawing([](DxfWriter& w) {
        w.circle(0, 0, 10, {.extrusion = dxf_fixture::Extrusion{1, 0, 1}});
    }));
    const Bounds b = load_dxf_polygons(tilted)[0].bounds();
    EXPECT_NEAR(b.maxx - b.minx, 20 / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(b.maxy - b.miny, 20, 1e-4);
}

TEST(Linework, MeshPolylinesAndFrameVerticesAddNothing) {
    dxf_test::DrawingFolder dir;
    const std::vector<dxf_fixture::Vertex> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const std::string path = dir.write("mesh.dxf", drawing([&](DxfWriter& w) {
        w.polyline(square, 16);  // polygon mesh
        w.polyline(square, 64);  // polyface mesh
        // A spline-fit polyline: frame points (16) far away, fitted points (8) on the square.
        std::vector<dxf_fixture::Vertex> fitted;
        for (auto v : square) fitted.push_back({v.x, v.y, 0.0, 8});
        fitted.insert(fitted.begin() + 2, {100, 100, 0.0, 16});
        w.polyline(fitted, 1 | 4);
    }));
    const auto lines = load_dxf_linework(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].coordinates(), snapped({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}));
}

TEST(Linework, ReportsDrawingUnits) {
    dxf_test::DrawingFolder dir;
    DxfReadInfo inch, none;
    load_dxf_polygons(dir.write("inch.dxf", drawing([](DxfWriter& w) { w.rectangle(0, 0, 1, 1); }, 1)), SNAP_TOL,
                      &inch);
    EXPECT_EQ(inch.insunits, 1);
    load_dxf_linework(dir.write("plain.dxf", drawing([](DxfWriter& w) { w.rectangle(0, 0, 1, 1); })), SNAP_TOL,
                      &none);
    EXPECT_FALSE(none.insunits.has_value());
}
