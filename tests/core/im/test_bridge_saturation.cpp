// The bridge over a closed rotor slot: where it lies, and the permeability a bar current
// leaves its steel, against the B-H curve read by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/im/bridge_saturation.hpp"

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
    const double arc_at_top = 2 * b.half_angle * std::numbers::pi / 180 * b.r_top;
    EXPECT_NEAR(arc_at_top, 0.990535, 1e-6);
    // 28 bars of 1.5 mm openings under a 0.5 mm bridge on 98 mm open 1.756806 degrees.
    const BridgeLayout b98 = bridge_layout(Json{{"NumSlots_r", "28"}, {"RotorOD", "98"}, {"Hs01_r", "0.5"},
                                                {"Bs0_r", "1.5"}, {"Inner_Outer", "Inner Rotor"}});
    EXPECT_NEAR(2 * b98.half_angle, 1.756806, 1e-6);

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
