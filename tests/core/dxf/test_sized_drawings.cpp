// Drawings by their size and spread: entities far from the machine change nothing, and
// the same drawing cut into ten and a hundred times the lines stitches to the same faces.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/dxf/polygons.hpp"
#include "dxf_test_folder.hpp"
#include "support/sized_drawing.hpp"

using namespace dxf;

namespace {

std::size_t segments_of(const std::vector<Geometry>& lines) {
    std::size_t n = 0;
    for (const Geometry& l : lines) n += l.num_points() - 1;
    return n;
}

}  // namespace

// A 16,000-segment stator with short lines far away (10 m, 100 km) or a long one beside it
// stitches to the faces it gives alone, in the same order: the far or long line crowds none
// of its neighbours. A frame around it adds the face between them and changes no other.
TEST(SizedDrawings, EntitiesFarFromTheMachineChangeNoFace) {
    dxf_test::DrawingFolder dir;
    const std::string motor = sized_drawing::stator_drawing(140, 165);
    const auto alone_lines = load_dxf_linework(dir.write("alone.dxf", motor));
    ASSERT_GE(segments_of(alone_lines), 16000u);
    const auto alone = polygons_from_linework(alone_lines);
    ASSERT_EQ(alone.size(), 2u);  // the iron, and the bore with its slots

    using dxf_fixture::DxfWriter;
    const struct {
        const char* name;
        std::function<void(DxfWriter&)> extra;
    } cases[] = {
        {"1 mm line 10 m away", [](DxfWriter& w) { w.line(10000, 0, 10001, 0); }},
        {"lines 100 km and 6 m away", [](DxfWriter& w) { w.line(1e8, 1e8, 1e8 + 1, 1e8).line(-5000, 3000, -5000, 3001); }},
        // a fuzzer's find: one line of 200 km beside the stator
        {"a line 200 km long", [](DxfWriter& w) { w.line(200, -1e8, 200, 1e8); }},
        {"a frame 6 m wide", [](DxfWriter& w) { w.rectangle(-3000, -2000, 3000, 2000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = load_dxf_linework(dir.write("stray.dxf", sized_drawing::stator_drawing(140, 165, c.extra)));
        EXPECT_GT(segments_of(lines), segments_of(alone_lines));
        auto faces = polygons_from_linework(lines);
        if (std::string(c.name) == "a frame 6 m wide") {
            ASSERT_FALSE(faces.empty());
            // the frame less the stator's outline, the two faces of the stator together
            EXPECT_NEAR(faces[0].area(), 6000.0 * 4000.0 - alone[0].area() - alone[1].area(), 1e-3);
            faces.erase(faces.begin());
        }
        ASSERT_EQ(faces.size(), alone.size());
        for (std::size_t i = 0; i < faces.size(); ++i) EXPECT_TRUE(faces[i].equals_exact(alone[i])) << i;
    }
}

// The stator in ten and a hundred times the lines (about 15 KB, 120 KB, 1.2 MB): two faces each, whose areas tend to the
// drawn shapes' as the slot bottoms' chords shorten.
TEST(SizedDrawings, TheSameDrawingInTenAndAHundredTimesTheLines) {
    dxf_test::DrawingFolder dir;
    const double iron_without_slots = sized_drawing::kPi * (100.0 * 100.0 - 62.0 * 62.0);
    double previous_iron = 0;
    for (int scale : {1, 10, 100}) {
        SCOPED_TRACE(scale);
        const std::string bytes = sized_drawing::stator_drawing_scaled(scale);
        const auto faces = load_dxf_polygons(dir.write("stator.dxf", bytes));
        ASSERT_EQ(faces.size(), 2u);
        const double iron = faces[0].area();
        // 36 slots of 3.2 mm by 26 mm and at most a half disc of 1.6 mm at the bottom
        EXPECT_LT(iron, iron_without_slots - 36 * 3.2 * 26.0 + 20.0);
        EXPECT_GT(iron, iron_without_slots - 36 * (3.2 * 26.0 + 4.03) - 20.0);
        if (previous_iron > 0) {
            EXPECT_LT(iron, previous_iron);  // finer chords cut deeper
        }
        previous_iron = iron;
    }
}
