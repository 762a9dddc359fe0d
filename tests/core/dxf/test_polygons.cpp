// Stitching line work into faces: holes and enclosed faces, shared edges, splitting
// lines, slivers, and the face order of GEOS 3.11's polygonize.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/dxf/polygons.hpp"
#include "core/dxf/records.hpp"
#include "dxf_test_folder.hpp"

using namespace dxf;
using dxf_fixture::drawing;
using dxf_fixture::DxfWriter;

namespace {

Geometry line(PointList pts) { return Geometry::line_string(pts); }

}  // namespace

TEST(Stitching, ConcentricCirclesGiveTheAnnulusThenTheDisc) {
    dxf_test::DrawingFolder dir;
    const auto polys =
        load_dxf_polygons(dir.write("rings.dxf", drawing([](DxfWriter& w) { w.circle(0, 0, 50).circle(0, 0, 20); })));
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_EQ(polys[0].hole_count(), 1u);
    EXPECT_EQ(polys[1].hole_count(), 0u);
    EXPECT_NEAR(polys[0].area() + polys[1].area(), 2500 * M_PI, 2500 * M_PI * 2e-3);
    EXPECT_NEAR(polys[1].area(), 400 * M_PI, 400 * M_PI * 5e-3);
    EXPECT_NEAR(polys[0].bounds().maxx, 50, 1e-9);
}

TEST(Stitching, SharedSidesSplittingLinesAndSlivers) {
    // Two rectangles drawn apart share one side, which becomes one edge.
    const auto pair = polygons_from_linework(
        {line({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}), line({{2, 0}, {5, 0}, {5, 1}, {2, 1}, {2, 0}})});
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_DOUBLE_EQ(pair[0].area(), 3.0);
    EXPECT_DOUBLE_EQ(pair[1].area(), 2.0);
    const Geometry shared = pair[0].exterior_ring().intersection(pair[1].exterior_ring());
    EXPECT_DOUBLE_EQ(shared.length(), 1.0);
    // A line across a loop from outside to outside splits it.
    const auto split = polygons_from_linework({line({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}), line({{1, -1}, {1, 5}})});
    ASSERT_EQ(split.size(), 2u);
    EXPECT_DOUBLE_EQ(split[0].area(), 12.0);
    EXPECT_DOUBLE_EQ(split[1].area(), 4.0);
    // A face of 1e-06 mm² or less is dropped; a lone line closes nothing.
    const auto kept = polygons_from_linework(
        {line({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}), line({{5, 5}, {5.0009, 5}, {5.0009, 5.0009}, {5, 5.0009}, {5, 5}})});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_DOUBLE_EQ(kept[0].area(), 1.0);
    EXPECT_THROW(polygons_from_linework({line({{0, 0}, {1, 1}})}), DxfValidationError);
    EXPECT_THROW(polygons_from_linework({}), DxfValidationError);
}

TEST(Stitching, PolygonizeOrderOfGeos311IsKept) {
    // Three unit squares of equal area in a row, drawn right to left: the stable sort keeps
    // the order GEOS 3.11.1's polygonize gives them.
    std::vector<Geometry> lines;
    for (double x : {2.0, 1.0, 0.0}) lines.push_back(line({{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}, {x, 0}}));
    const auto polys = polygons_from_linework(lines);
    ASSERT_EQ(polys.size(), 3u);
    std::vector<double> left;
    for (const auto& p : polys) left.push_back(p.bounds().minx);
    EXPECT_EQ(left, (std::vector<double>{2.0, 1.0, 0.0}));
    // The first face's ring starts where GEOS 3.11 starts it.
    EXPECT_EQ(polys[0].exterior().front(), (Point{2, 1}));
}

TEST(Stitching, EndsARoundingErrorOffASideStillSplitTheFace) {
    // A divider whose ends stop short of (or run past) the square's sides by a rounding
    // error, and one ending inside the side's span of a polyline.
    struct Case {
        double offset;
        bool through_dxf;
    } cases[] = {{1e-6, false}, {1e-5, false}, {1e-4, false}, {-1e-4, false}, {1e-5, true}, {1e-4, true}};
    for (const Case& c : cases) {
        std::vector<Geometry> faces;
        if (c.through_dxf) {
            dxf_test::DrawingFolder dir;
            faces = load_dxf_polygons(dir.write("gap.dxf", drawing([&](DxfWriter& w) {
                w.rectangle(0, 0, 4, 4).line(1.5, c.offset, 1.5, 4 - c.offset);
            })));
        } else {
            faces = polygons_from_linework(
                {line({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}), line({{1.5, c.offset}, {1.5, 4 - c.offset}})});
        }
        ASSERT_EQ(faces.size(), 2u) << c.offset << (c.through_dxf ? " dxf" : "");
        EXPECT_NEAR(faces[0].area(), 10.0, 1e-6);
        EXPECT_NEAR(faces[1].area(), 6.0, 1e-6);
    }
    // Ends well apart from every side stay where they are: the divider closes nothing.
    const auto apart = polygons_from_linework({line({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}), line({{1.5, 0.01}, {1.5, 3.99}})});
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_NEAR(apart[0].area(), 16.0, 1e-9);
}

// An outline that does not close loses the face it should bound, or merges it with its
// neighbour: the drawing is refused naming each gap, where and how wide. Ends a grid step
// apart, as rounding leaves them, are joined.
TEST(Stitching, AnOpenOutlineIsRefusedNamingItsGap) {
    const std::string tail = ", in the drawing's coordinates (mm). A region an open outline should bound would be lost "
                             "or merged with its neighbour. Close the outline in the drawing and import it again: the "
                             "import joins only ends a step of its 1e-05 mm snapping grid apart.";
    const std::string head = "The drawing's outlines do not close: ";
    const std::string lost = " no other line: ";
    struct Case {
        const char* what;
        std::function<void(DxfWriter&)> draw;
        std::string refusal;  // empty: imported, `faces` faces
        std::size_t faces = 0;
    };
    const Case cases[] = {
        {"a rotor pocket with half a millimetre of its side missing",
         [](DxfWriter& w) {
             w.circle(0, 0, 20).line(2, 2, 4.5, 2).line(5, 2, 5, 4).line(5, 4, 2, 4).line(2, 4, 2, 2);
         },
         head + "2 line ends meet" + lost + "a gap of 0.5 mm between (4.5, 2) and (5, 2)" + tail},
        {"a gap of three grid steps, nothing closed",
         [](DxfWriter& w) { w.line(0, 0, 10, 0).line(10, 0, 10, 10).line(10, 10, 0, 10).line(0, 10, 0, 0.00003); },
         "Geometry did not close into any polygon. Check that loops are continuous within the 1e-05 mm snapping "
         "tolerance. 2 line ends meet no other line: a gap of 3e-05 mm between (0, 0) and (0, 3e-05), in the "
         "drawing's coordinates (mm)."},
        {"a stray line off a corner",
         [](DxfWriter& w) { w.rectangle(0, 0, 10, 10).line(10, 10, 12, 13); },
         head + "1 line end meets" + lost + "a line ends at (12, 13) touching nothing" + tail},
        {"two outlines open, and a third",
         [](DxfWriter& w) {
             w.circle(0, 0, 50);
             for (double x : {-30.0, 0.0, 30.0}) w.line(x, 0, x + 5, 0).line(x + 5, 0, x + 5, 5).line(x + 5, 5, x + 1, 5);
         },
         head + "6 line ends meet" + lost +
             "a gap of 5.1 mm between (-30, 0) and (-29, 5), a gap of 5.1 mm between (0, 0) and (1, 5) and a gap of "
             "5.1 mm between (30, 0) and (31, 5)" + tail},
        {"ends a grid step apart", [](DxfWriter& w) {
             w.line(0, 0, 10, 0).line(10.00001, 0, 10, 10).line(10, 10, 0, 10.00001).line(0, 10, 0, 0);
         }, "", 1},
    };
    dxf_test::DrawingFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("open.dxf", drawing(c.draw));
        if (c.refusal.empty()) {
            const auto faces = load_dxf_polygons(path);
            EXPECT_EQ(faces.size(), c.faces);
            EXPECT_NEAR(faces.front().area(), 100.0, 1e-3);
            continue;
        }
        try {
            load_dxf_polygons(path);
            ADD_FAILURE() << "imported";
        } catch (const DxfValidationError& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal);
        }
    }
    // The stitching itself still gives the faces that do close, and says where the ends are.
    std::vector<Point> ends;
    const auto faces = polygons_from_linework({line({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}), line({{4, 4}, {6, 6}})},
                                              SNAP_TOL, &ends);
    EXPECT_EQ(faces.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NEAR(ends[0].x, 6, 1e-9);
    EXPECT_NEAR(ends[0].y, 6, 1e-9);
}
