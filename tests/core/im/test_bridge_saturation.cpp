// The bridge over a closed rotor slot: where it lies, and the permeability a bar current
// leaves its steel, against the B-H curve read by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/builders/cage/cage_rotor.hpp"
#include "core/im/bridge_saturation.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/modelprep/groups.h"
#include "core/modelprep/prepare.hpp"
#include "fem/io/fem_file.hpp"
#include "support/engine_folder.hpp"
#include "support/im_motors.hpp"
#include "support/region_audit.hpp"
#include "support/test_stators.hpp"

using namespace im;

namespace {

constexpr double kMu0 = 4e-7 * std::numbers::pi;

// Two knots: 1 T at 100 A/m, 2 T at 10 kA/m (the solver's curve passes through both and
// continues with slope μ0 beyond the last).
fem::model::Material steel(double fill = 1.0) {
    fem::model::Material m;
    m.name = "steel";
    m.mu_x = m.mu_y = 0;
    m.lam_fill = fill;
    m.bh = {{1.0, 100.0}, {2.0, 10000.0}};
    return m;
}

}  // namespace

TEST(ImBridgeSaturation, PermeabilityOfTheBarCurrentsField) {
    struct Case {
        const char* what;
        fem::model::Material m;
        double I_peak, width_mm, mu_r;
        double tol = 1e-6;  // relative
    };
    const double H_knot = 1e4, H_far = 1e6;
    const Case cases[] = {
        // 10 A over 1 mm: H = 10 kA/m, the second knot.
        {"at a knot", steel(), 10.0, 1.0, 2.0 / (kMu0 * H_knot)},
        // 2000 A over 2 mm: H = 1 MA/m, far up the μ0 continuation.
        {"saturated", steel(), 2000.0, 2.0, (2.0 + kMu0 * (H_far - H_knot)) / (kMu0 * H_far)},
        // The stack of fill 0.5 mixes the steel with air at the same H.
        {"laminated", steel(0.5), 10.0, 1.0, (0.5 * 2.0 + 0.5 * kMu0 * H_knot) / (kMu0 * H_knot)},
        // No current: the initial slope, 1 T per 100 A/m, taken a thousandth of the way up
        // the first segment, where the spline has bent by about that much.
        {"no current", steel(), 0.0, 1.0, 1.0 / (kMu0 * 100.0), 2e-3},
        // The sign of the current does not matter.
        {"negative current", steel(), -10.0, 1.0, 2.0 / (kMu0 * H_knot)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(bridge_permeability(c.m, c.I_peak, c.width_mm), c.mu_r, c.tol * c.mu_r) << c.what;

    fem::model::Material linear;
    linear.mu_x = linear.mu_y = 2500;
    linear.lam_fill = 0.95;
    EXPECT_NEAR(bridge_permeability(linear, 500.0, 1.0), 0.95 * 2500 + 0.05, 1e-9) << "a linear steel does not saturate";
    fem::model::Material empty;
    empty.mu_x = empty.mu_y = 0;
    EXPECT_EQ(bridge_permeability(empty, 10.0, 1.0), 1.0) << "a curve without points";
}

// A profile of two pieces whose flux lands on the curve's knots: Φ = 2 T·mm is 2 T in a
// 1 mm piece (10 kA/m) and 1 T in a 2 mm one (100 A/m), so 10 + 0.1 A drive it; each slice
// takes its own piece's secant.
TEST(ImBridgeSaturation, OneFluxAlongSlicesOfTwoThicknesses) {
    BridgeLayout b;
    b.present = true;
    b.slices = {BridgeSlice{0.0, 1.0, {{1.0, 1.0}}, {}}, BridgeSlice{1.0, 2.0, {{2.0, 1.0}}, {}}};
    const std::vector<double> mu = bridge_permeabilities(steel(), 10.1, b);
    ASSERT_EQ(mu.size(), 2u);
    EXPECT_NEAR(mu[0], 2.0 / (kMu0 * 1e4), 1e-9 * mu[0]);
    EXPECT_NEAR(mu[1], 1.0 / (kMu0 * 100.0), 1e-9 * mu[1]);
    // One slice of both pieces: the MMF-weighted mean, (2·1 + 1·1) T·mm over μ0·10.1 A.
    b.slices = {BridgeSlice{0.0, 2.0, {{1.0, 1.0}, {2.0, 1.0}}, {}}};
    EXPECT_NEAR(bridge_permeabilities(steel(), 10.1, b).front(), 3e-3 / (kMu0 * 10.1), 1e-9 * 3e-3 / (kMu0 * 10.1));
}

// Every closed slot the cage builder draws, with and without an opening: the bridge runs
// from one top corner of the bar body to the other, its slices are drawn on the bar outline
// as the builder left it (each slice a region of its own holding its label), their area is
// the profile's, and their labels are found again after the rotor is turned.
TEST(ImBridgeSaturation, EveryClosedSlotShapeIsDrawnApart) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> set;
        double axis_thickness, corner_thickness;  // mm, by hand
    };
    // The reference rotor: RotorOD 89, 28 bars 4 mm wide under a 1 mm transition; a 0.5 mm
    // bridge, the top at r_top = 44 mm.
    const double r_gap = 44.5, r_top = 44.0;
    const auto corner = [&](double x, double y) { return r_gap - std::hypot(x, y); };
    const Case cases[] = {
        {"opening and neck", {{"Hs0_r", "0.5"}, {"Bs0_r", "1"}}, 0.5, corner(42.5 * std::cos(0.0), 2.0)},
        {"opening, no neck", {{"Hs0_r", "0"}, {"Bs0_r", "1"}}, 0.5, corner(43.0, 2.0)},
        {"pointed top", {{"Hs0_r", "0"}, {"Bs0_r", "0"}}, 0.5, corner(43.0, 2.0)},
        {"flat (rectangular) top", {{"Hs0_r", "0"}, {"Bs0_r", "0"}, {"Hs1_r", "0"}}, 0.5, corner(44.0, 2.0)},
        {"round top", {{"Hs0_r", "0"}, {"Bs0_r", "0"}, {"Hs1_r", "0"}, {"R2_r", "1.8"}}, 0.5, std::nan("")},
        {"pointed top, rounded corners", {{"Hs0_r", "0"}, {"Bs0_r", "0"}, {"R2_r", "0.5"}}, 0.5, std::nan("")},
        {"seam of a closed opening", {{"Hs0_r", "0.5"}, {"Bs0_r", "0"}}, 1.0, corner(42.5, 2.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::EngineFolder folder("bridge_shapes");
        Json d = test_support::im_reference_data();
        d["Hs01_r"] = "0.5";
        for (const auto& [k, v] : c.set) d[k] = v;
        test_support::draw_im_motor(d);
        const BridgeLayout b = bridge_layout(d);
        ASSERT_TRUE(b.present);
        EXPECT_TRUE(closed_slots(d));
        EXPECT_DOUBLE_EQ(b.r_top, r_top);
        ASSERT_FALSE(b.slices.empty());
        EXPECT_EQ(b.slices.front().theta0, 0.0);
        // The profile's first and last samples, half a sample in from the axis and the corner.
        EXPECT_NEAR(b.slices.front().stations.front().thickness, c.axis_thickness, 5e-3);
        if (!std::isnan(c.corner_thickness)) {
            EXPECT_NEAR(b.slices.back().stations.back().thickness, c.corner_thickness, 2e-2);
        }
        for (std::size_t j = 1; j < b.slices.size(); ++j) EXPECT_EQ(b.slices[j].theta0, b.slices[j - 1].theta1);

        const fem::model::Document drawn = fem::io::load_fem("temp_wdg.FEM");
        const std::size_t dangling = test_support::audit_regions(drawn).dangling.size();
        femm::openfemm(1);
        femm::opendocument("temp_wdg.FEM");
        ASSERT_TRUE(draw_bridges(b, drawn));
        femm::mi_saveas("bridged.FEM");
        modelprep::SetInitialAngle(17.0);
        femm::mi_saveas("turned.FEM");
        femm::closefemm();
        const fem::model::Document bridged = fem::io::load_fem("bridged.FEM");
        const auto audit = test_support::audit_regions(bridged);
        EXPECT_EQ(audit.dangling.size(), dangling) << audit.describe();
        EXPECT_TRUE(audit.stray.empty()) << audit.describe();
        // The rotor steel's own region and, per bar, one region per slice piece.
        std::size_t pieces = 0;
        double area = 0.0;
        for (const BridgeSlice& sl : b.slices) {
            pieces += sl.theta0 == 0.0 ? 1 : 2;
            for (const BridgeStation& st : sl.stations) area += st.thickness * st.length;
        }
        const auto steel_faces = audit.faces_with("M-19 Steel");
        double bridge_area = 0.0;
        std::size_t rotor_steel_faces = 0;
        for (const auto* f : steel_faces) {
            EXPECT_EQ(f->labels.size(), 1u) << audit.describe();
            if (f->labels.front().group != modelprep::GROUP_ROTOR) continue;
            ++rotor_steel_faces;
            if (std::hypot(f->inside.x, f->inside.y) > r_top - 3.0) bridge_area += f->area;
        }
        EXPECT_EQ(rotor_steel_faces, 1 + 28 * pieces);
        EXPECT_NEAR(bridge_area, 28 * area, 0.01 * 28 * area);
        for (const char* file : {"bridged.FEM", "turned.FEM"}) {
            const auto labels = bridge_labels(b, fem::io::load_fem(file));
            ASSERT_EQ(labels.size(), b.slices.size());
            for (std::size_t j = 0; j < labels.size(); ++j)
                EXPECT_EQ(labels[j].size(), 28u * (b.slices[j].theta0 == 0.0 ? 1 : 2)) << file << " slice " << j;
        }
    }
}

// A drawing whose bars are not where the slot dimensions put them gets no bridges (the run
// then says they were not found), nor does a slot top the builder could not have drawn.
TEST(ImBridgeSaturation, NoBridgesWhereTheOutlineIsNotTheDrawnOne) {
    test_support::EngineFolder folder("bridge_mismatch");
    Json d = test_support::im_reference_data();
    d["Hs01_r"] = "0.5";
    d["Hs0_r"] = "0";
    d["Bs0_r"] = "0";
    test_support::draw_im_motor(d);
    const fem::model::Document drawn = fem::io::load_fem("temp_wdg.FEM");
    femm::openfemm(1);
    femm::opendocument("temp_wdg.FEM");
    for (const auto& [key, value] : {std::pair{"Hs1_r", "1.2"}, {"Bs1_r", "3.8"}, {"R2_r", "0.4"}}) {
        Json other = d;
        other[key] = value;
        const BridgeLayout b = bridge_layout(other);
        ASSERT_TRUE(b.present) << key;
        EXPECT_FALSE(draw_bridges(b, drawn)) << key << " = " << value;
    }
    femm::mi_saveas("after.FEM");
    femm::closefemm();
    const fem::model::Document after = fem::io::load_fem("after.FEM");
    EXPECT_EQ(after.labels.size(), drawn.labels.size()) << "nothing drawn";
    EXPECT_EQ(after.segments.size(), drawn.segments.size()) << "nothing drawn";
    Json too_round = d;
    too_round["R2_r"] = "4";  // more than the pointed top's flank can take
    EXPECT_FALSE(bridge_layout(too_round).present);
    EXPECT_TRUE(closed_slots(too_round));
}

// An outer rotor's bars grow outwards from its bore: its bridges lie inside the bore's
// surface, over an opening or over a pointed top, drawn apart as an inner rotor's are.
TEST(ImBridgeSaturation, OuterRotorBridgesAreDrawnApart) {
    for (const double Bs0 : {1.5, 0.0}) {
        SCOPED_TRACE(testing::Message() << "Bs0_r " << Bs0);
        const std::string Bs0_r = Bs0 > 0 ? "1.5" : "0";
        test_support::EngineFolder folder("bridge_outer");
        const Json d{{"Inner_Outer", "Outer Rotor"}, {"NumSlots_r", "28"}, {"RotorOD", "140"}, {"RotorID", "100"},
                     {"Hs01_r", "0.5"}, {"Hs0_r", "0.5"}, {"Hs1_r", "1"}, {"Hs2_r", "8"}, {"Bs0_r", Bs0_r},
                     {"Bs1_r", "3.5"}, {"Bs2_r", "2"}};
        testing::internal::CaptureStdout();
        test_support::build_or_test_stator();
        builders::Geo_Rotor_OR_IM(28, 140, 100, 0.5, 0.5, 1, 8, Bs0, 3.5, 2, 0, 0, "Aluminium",
                                  "M-19 Steel");
        femm::closefemm();
        testing::internal::GetCapturedStdout();
        const BridgeLayout b = bridge_layout(d);
        ASSERT_TRUE(b.present);
        EXPECT_DOUBLE_EQ(b.r_top, 50.5);
        EXPECT_NEAR(b.slices.front().stations.front().thickness, Bs0 > 0 ? 0.5 : 1.0, 5e-3);
        EXPECT_GT(b.slices.back().theta1, b.slices.front().theta1);
        const fem::model::Document drawn = fem::io::load_fem("temp_rotor.FEM");
        femm::openfemm(1);
        femm::opendocument("temp_rotor.FEM");
        ASSERT_TRUE(draw_bridges(b, drawn));
        femm::mi_saveas("bridged.FEM");
        femm::closefemm();
        const auto audit = test_support::audit_regions(fem::io::load_fem("bridged.FEM"));
        EXPECT_TRUE(audit.stray.empty()) << audit.describe();
        std::size_t pieces = 0, faces = 0;
        for (const BridgeSlice& sl : b.slices) pieces += sl.theta0 == 0.0 ? 1 : 2;
        for (const auto* f : audit.faces_with("M-19 Steel")) {
            EXPECT_EQ(f->labels.size(), 1u) << audit.describe();
            faces += f->labels.front().group == modelprep::GROUP_ROTOR;
        }
        EXPECT_EQ(faces, 1 + 28 * pieces) << audit.describe();
    }
}

TEST(ImBridgeSaturation, LayoutOfClosedSlotsOnly) {
    const Json closed{{"NumSlots_r", "28"}, {"RotorOD", "89"}, {"Hs01_r", "0.5"}, {"Bs0_r", "1"},
                      {"Inner_Outer", "Inner Rotor"}};
    const BridgeLayout b = bridge_layout(closed);
    ASSERT_TRUE(b.present);
    EXPECT_EQ(b.bars, 28);
    EXPECT_DOUBLE_EQ(b.r_gap, 44.5);
    EXPECT_DOUBLE_EQ(b.r_top, 44.0);
    EXPECT_DOUBLE_EQ(b.pitch, 360.0 / 28);
    // The corners of the builder's nodes 1 and 2: the opening turned into an angle on
    // π·RotorOD − Hs01_r, so the arc between them at the bar tops is a little under 1 mm.
    const double arc_at_top = 2 * b.slices.front().theta1 * std::numbers::pi / 180 * b.r_top;
    EXPECT_NEAR(arc_at_top, 0.990535, 1e-6);
    // 28 bars of 1.5 mm openings under a 0.5 mm bridge on 98 mm open 1.756806 degrees.
    const BridgeLayout b98 = bridge_layout(Json{{"NumSlots_r", "28"}, {"RotorOD", "98"}, {"Hs01_r", "0.5"},
                                                {"Bs0_r", "1.5"}, {"Inner_Outer", "Inner Rotor"}});
    EXPECT_NEAR(2 * b98.slices.front().theta1, 1.756806, 1e-6);

    Json outer = closed;
    outer["Inner_Outer"] = "Outer Rotor";
    outer["RotorID"] = "100";
    const BridgeLayout o = bridge_layout(outer);
    ASSERT_TRUE(o.present);
    EXPECT_DOUBLE_EQ(o.r_gap, 50.0);
    EXPECT_DOUBLE_EQ(o.r_top, 50.5) << "an outer rotor's bars lie outside its bore";

    for (const auto& [key, value] : {std::pair{"Hs01_r", "0"}, {"Bs0_r", "0"}, {"NumSlots_r", "0"},
                                     {"GeometrySource", "custom_dxf"}}) {
        Json d = closed;
        d[key] = value;
        EXPECT_FALSE(bridge_layout(d).present) << key << " = " << value;
    }
}
