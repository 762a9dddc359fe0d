// Geometry of the winding-layout diagram: slot angles, bands, arcs, labels and legend.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/winding/winding_layout.h"

namespace {

namespace wl = winding::layout;

// Slots, phase and turns are Json so that a test can pass text, numbers or null. The coil number
// is "1" in each row, so rows differ only in the other cells.
Json row(Json in, Json out, Json phase, Json turns = "10") {
    return Json{{"Coil No.", "1"}, {"in slot", in}, {"Out slot", out}, {"Phase", phase}, {"Turns", turns}};
}

// The slot count defaults to text, not a number; pole count and layer name are left out, so a test
// that needs them sets them itself.
Json project(Json rows, Json slots = "24") {
    return Json{{"NumSlots", slots}, {"WindingTable", rows}};
}

// atan2 returns values from -180 to 180, so a point on the left side may come out with either
// sign.
double angle_of(wl::Point p) { return std::atan2(p.y, p.x) * 180.0 / M_PI; }

TEST(WindingLayout, SlotAnglesBandsAndMarkerRadii) {
    const wl::Layout L = wl::build_layout(project(Json::array({row("1", "7", "Phase A")})));
    // Slot 1 sits at the top and numbering runs clockwise by 360 / 24 = 15 degrees. Angles are not
    // wrapped: slot 24 gives 90 - 345 = -255.
    EXPECT_DOUBLE_EQ(L.slot_angle(1), 90.0);
    EXPECT_DOUBLE_EQ(L.slot_angle(2), 75.0);
    EXPECT_DOUBLE_EQ(L.slot_angle(24), 90.0 - 23 * 15.0);
    const auto [a0, a1] = L.sector_angles(1);
    // Half a pitch is 7.5 degrees and the gap takes 1.3 from each end, so slot 1 spans 83.8 to
    // 96.2.
    EXPECT_DOUBLE_EQ(a0, 90.0 - (7.5 - 1.3));
    EXPECT_DOUBLE_EQ(a1, 90.0 + (7.5 - 1.3));
    // The arguments are the side's index and the number of sides in the slot. A lone side is
    // marked at mid-band, 1.325; with two, that radius divides the band and the marks sit 0.1625
    // either side of it.
    EXPECT_DOUBLE_EQ(wl::Layout::mark_r(0, 1), 1.325);
    EXPECT_DOUBLE_EQ(wl::Layout::mark_r(0, 2), 1.4875);
    EXPECT_DOUBLE_EQ(wl::Layout::mark_r(1, 2), 1.1625);
    EXPECT_DOUBLE_EQ(wl::Layout::mark_r(1, 3), 1.1625);  // every side after the first goes inside
    EXPECT_DOUBLE_EQ(wl::_polar(90.0, 2.0).y, 2.0);
    // The cosine of 90 degrees in floating point is about 6e-17 rather than zero, hence a
    // tolerance here.
    EXPECT_NEAR(wl::_polar(90.0, 2.0).x, 0.0, 1e-15);
}

TEST(WindingLayout, SectorsKeepTheirOrientationAtEverySlotCount) {
    // 138 and 139 straddle the switch. Half a pitch is 1.304 degrees at 138 slots but 1.295 at
    // 139, where a fixed 1.3 gap would put the start angle past the end. From there the gap is a
    // quarter pitch.
    for (int n : {24, 138, 139, 200, 720}) {
        SCOPED_TRACE(n);
        const wl::Layout L = wl::build_layout(project(Json::array({row("1", "2", "A")}), n));
        const auto [a0, a1] = L.sector_angles(1);
        EXPECT_LT(a0, a1);
        EXPECT_DOUBLE_EQ(L.gap(), n < 139 ? 1.3 : 360.0 / n / 4.0);
    }
}

TEST(WindingLayout, HalfRingArcsRunClockwiseOverTheFollowingSlots) {
    const wl::Layout L = wl::build_layout(project(Json::array({row("1", "13", "Phase A"), row("13", "1", "Phase B")})));
    ASSERT_EQ(L.arcs.size(), 2u);
    // 1 -> 13: the control point is at 0 degrees (right side, slots 2-12).
    EXPECT_NEAR(angle_of(L.arcs[0].ctrl), 0.0, 1e-9);
    // 13 -> 1: at 180 degrees (left side, slots 14-24).
    EXPECT_NEAR(std::abs(angle_of(L.arcs[1].ctrl)), 180.0, 1e-9);
    // For a half turn the radius is 1.65 + 0.3 + 180/180 * 1.65 * 0.85 = 3.3525. The next row adds
    // 0.16, which keeps the two arcs apart.
    EXPECT_NEAR(L.arcs[0].ctrl_r, 3.3525, 1e-12);
    EXPECT_NEAR(L.arcs[1].ctrl_r, 3.3525 + 0.16, 1e-12);
    // Each slot holds two sides: the arcs start and end at the markers of the bands.
    EXPECT_NEAR(std::hypot(L.arcs[0].start.x, L.arcs[0].start.y), 1.4875, 1e-12);
    EXPECT_NEAR(std::hypot(L.arcs[0].end.x, L.arcs[0].end.y), 1.4875, 1e-12);
    // Row 2 starts in slot 13, where row 1's out side already took the outer band, so this arc
    // starts at the inner mark.
    EXPECT_NEAR(std::hypot(L.arcs[1].start.x, L.arcs[1].start.y), 1.1625, 1e-12);
    // The view reaches 0.3 beyond the farther control point.
    EXPECT_DOUBLE_EQ(L.view_bound, 3.3525 + 0.16 + 0.3);
}

TEST(WindingLayout, ArcWidthFollowsTurns) {
    // Width is 1 + turns / 30, capped at 3, so 15 gives 1.5 and 90 gives 3 instead of 4. Zero,
    // negative, empty and non-numeric turns count as 1.
    const struct {
        Json turns;
        double width;
    } cases[] = {{"0", 1 + 1 / 30.0}, {"-3", 1 + 1 / 30.0}, {"", 1 + 1 / 30.0}, {"x", 1 + 1 / 30.0},
                 {"15", 1.5},         {"60", 3.0},          {"90", 3.0},       {30, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turns.dump());
        const wl::Layout L = wl::build_layout(project(Json::array({row("1", "7", "A", c.turns)})));
        ASSERT_EQ(L.arcs.size(), 1u);
        EXPECT_DOUBLE_EQ(L.arcs[0].width, c.width);
    }
}

TEST(WindingLayout, LightShadesAndPhaseColours) {
    // Each channel moves toward 255 and the fraction is dropped. The expected values fit a default
    // share of 0.58: 1f is 31, and 31 + 224 * 0.58 = 160.92 becomes 160, or a0.
    EXPECT_EQ(wl::_lighten("#d62728"), "#eda4a4");
    EXPECT_EQ(wl::_lighten("#2ca02c"), "#a6d7a6");
    EXPECT_EQ(wl::_lighten("#1f77b4"), "#a0c5df");
    EXPECT_EQ(wl::_lighten("#888888"), "#cdcdcd");
    EXPECT_EQ(wl::_lighten("#123456", 0.0), "#123456");
    EXPECT_EQ(wl::_lighten("#123456", 1.0), "#ffffff");

    // Letter case matters in part: "a" is recognised, but "phase a" and "main" fall back to grey.
    const struct {
        const char* phase;
        const char* color;
        bool grey_line;
    } cases[] = {{"a", "#d62728", false},       {"A1", "#d62728", false},      {"Main", "#d62728", false},
                 {"Aux", "#1f77b4", false},     {"Phase B", "#2ca02c", false}, {"Phase D", "#888888", true},
                 {"phase a", "#888888", true},  {"main", "#888888", true},     {"", "#888888", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        // Only one stdout capture may be open at a time, so each case closes its own before the
        // next begins.
        testing::internal::CaptureStdout();
        EXPECT_EQ(wl::_color(c.phase), c.color);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.grey_line ? "[winding_diagram] Unrecognised phase '" + std::string(c.phase) +
                                         "', using grey\n"
                                   : std::string());
    }
}

TEST(WindingLayout, GreyLineAtEveryLookup) {
    testing::internal::CaptureStdout();
    wl::build_layout(project(Json::array({row("1", "7", "Phase D")})));
    const std::string out = testing::internal::GetCapturedStdout();
    // Two coil sides, one arc, one legend lookup.
    std::size_t n = 0;
    // Counting occurrences shows that the message is repeated at each lookup and not suppressed
    // after the first.
    for (std::size_t at = out.find("Unrecognised phase 'Phase D'"); at != std::string::npos;
         at = out.find("Unrecognised phase 'Phase D'", at + 1))
        ++n;
    EXPECT_EQ(n, 4u);
}

TEST(WindingLayout, RowAcceptance) {
    const Json rows = Json::array({
        row("0", "5", "A"),       // in-slot below range
        row("3", "25", "A"),      // out-slot past NumSlots
        row("3.0", "5", "A"),     // not a whole number
        row("3", "5", ""),        // no phase
        row("3", "5", "   "),     // blank phase
        row(" 3 ", "9", " B "),   // accepted, blanks stripped
        row("5", "5", "C"),       // same slot: both bands, no arc, takes an index
        row("10", "12", "A"),
        Json{{"in slot", 2}, {"Out slot", 4}, {"Phase", "A"}},  // numbers, no Turns
    });
    const wl::Layout L = wl::build_layout(project(rows));
    ASSERT_EQ(L.valid_rows.size(), 4u);
    EXPECT_EQ(L.valid_rows[0].in_slot, 3);
    EXPECT_EQ(L.valid_rows[0].phase, "B");
    EXPECT_EQ(L.valid_rows[3].turns, 1);
    // Phases are listed in order of first accepted row. The rejected "A" rows at the top leave no
    // trace, or "A" would come first.
    EXPECT_EQ((std::vector<std::string>{"B", "C", "A"}), L.phases_seen);
    EXPECT_EQ(L.n_sides(5), 2);
    EXPECT_EQ(L.valid_rows[1].in_layer, 0);
    EXPECT_EQ(L.valid_rows[1].out_layer, 1);
    ASSERT_EQ(L.arcs.size(), 3u);
    EXPECT_EQ(L.arcs[0].row, 0u);
    // An arc's row is an index into valid_rows, not into the table as given.
    EXPECT_EQ(L.arcs[1].row, 2u);  // the same-slot row took index 1
    // Slots 10 to 12 span 30 degrees. Subtracting the radius for that span leaves only the
    // stagger, two steps of 0.16.
    EXPECT_NEAR(L.arcs[1].ctrl_r - (1.65 + 0.3 + 30.0 / 180.0 * 1.65 * 0.85), 2 * 0.16, 1e-12);
    // Slot 5 shows the in side outside and the out side inside.
    int in_outer = 0, out_inner = 0;
    for (const auto& s : L.sides)
        if (s.sector.slot == 5) {
            // 1.325 is the boundary shared by the two half bands: the outer one begins there and
            // the inner one ends there.
            if (s.mark == wl::IN_MARK && s.sector.r_in == 1.325) ++in_outer;
            if (s.mark == wl::OUT_MARK && s.sector.r_out == 1.325) ++out_inner;
        }
    EXPECT_EQ(in_outer, 1);
    EXPECT_EQ(out_inner, 1);
    EXPECT_EQ(L.ring.size(), 24u);
}

TEST(WindingLayout, EmptyData) {
    const Json one = Json::array({row("1", "7", "A")});
    // The text "24.0" is refused as a slot count although the number 24.0 is accepted below. The
    // last case has a row, but none that passes the range check.
    const Json cases[] = {project(one, "0"),  project(one, "24.0"), project(one, "abc"), project(one, nullptr),
                          Json{{"WindingTable", one}}, project(Json::array()), project(nullptr),
                          Json{{"NumSlots", "24"}}, project(Json::array({row("0", "1", "A")}))};
    for (const Json& c : cases) {
        SCOPED_TRACE(c.dump());
        const wl::Layout L = wl::build_layout(c);
        EXPECT_TRUE(L.empty);
        EXPECT_TRUE(L.ring.empty());
        EXPECT_TRUE(L.arcs.empty());
        EXPECT_TRUE(L.legend.empty());
        EXPECT_TRUE(L.title.empty());
    }
    // A stored real slot count is cut toward zero.
    EXPECT_FALSE(wl::build_layout(project(one, 24.0)).empty);
    EXPECT_EQ(wl::build_layout(project(one, 24.9)).num_slots, 24);
    // A row that is not an object throws, even after a good row, whereas a row with bad cells is
    // merely skipped.
    EXPECT_THROW(wl::build_layout(project(Json::array({row("1", "7", "A"), "not a row"}))), std::invalid_argument);
}

TEST(WindingLayout, CentreLabelTitleAndLegend) {
    Json d = project(Json::array({row("1", "7", "Phase A")}));
    // Without a pole count the centre shows only the slots, and without a layer name the title
    // says single layer.
    EXPECT_EQ(wl::build_layout(d).centre_label, "24 slots");
    EXPECT_EQ(wl::build_layout(d).title, "Winding Layout \u2014 24 Slots  (Single Layer)");
    d["NumPoles"] = "4";
    d["num_layers"] = "Double Layer";
    wl::Layout L = wl::build_layout(d);
    EXPECT_EQ(L.centre_label, "24Q / 4P");
    EXPECT_EQ(L.title, "Winding Layout \u2014 24 Slots  (Double Layer)");
    ASSERT_EQ(L.legend.size(), 2u);
    EXPECT_EQ(L.legend[0].label, "Phase A  \u2295 out");
    EXPECT_EQ(L.legend[0].fill, "#d62728");
    EXPECT_EQ(L.legend[1].label, "Phase A  \u2297 in");
    EXPECT_EQ(L.legend[1].fill, "#eda4a4");
    // One phase: two columns side by side.
    EXPECT_EQ(L.legend_columns, (std::vector<std::vector<std::size_t>>{{0}, {1}}));

    d["WindingTable"] = Json::array({row("1", "7", "Phase A"), row("3", "9", "Phase B"), row("5", "11", "Phase C")});
    L = wl::build_layout(d);
    // Columns hold indices into the legend, which has two entries per phase, out before in. With
    // several phases each gets its own column, so phase B owns entries 2 and 3.
    EXPECT_EQ(L.legend_columns, (std::vector<std::vector<std::size_t>>{{0, 1}, {2, 3}, {4, 5}}));
    EXPECT_EQ(L.legend[2].label, "Phase B  \u2295 out");
}

}  // namespace
