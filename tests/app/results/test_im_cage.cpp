/*
 * Checks the bar, end-ring and conductivity figures of a squirrel cage against values worked out
 * by hand. Both tests start from one reference cage; the second edits a copy of it per case to
 * reach a fallback or a degenerate geometry. The figures build on one another, from areas to
 * resistances to the correction that lowers the bar conductivity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/results/im/cage_figures.hpp"

namespace {

using results::im::cage_figures;
using results::im::CageInputs;

// The slot of the tests: 1 mm and 10 mm high trapezoids over 1.5, 3.5 and 2 mm, a 2 mm
// half circle at the bottom.
CageInputs aluminium_cage() {
    CageInputs in;
    in.Hs1_r = 1, in.Hs2_r = 10, in.Bs0_r = 1.5, in.Bs1_r = 3.5, in.Bs2_r = 2;
    // The ring section follows from these as 10 · 8 = 80 mm², as no derived ring area is set.
    in.ring_height_mm = 10, in.ring_thickness_mm = 8, in.ring_mean_dia_derived_mm = 95;
    in.stack_mm = 100, in.bar_material = "aluminium", in.bars = 28, in.pole_pairs = 2;
    return in;
}

}  // namespace

TEST(CageFigures, BarRingAndCorrectionOfA28BarFourPoleCage) {
    const auto f = cage_figures(aluminium_cage());
    // 1·(1.5+3.5)/2 + 10·(3.5+2)/2 + π·1²/2
    EXPECT_NEAR(f.bar_area_mm2, 2.5 + 27.5 + std::numbers::pi / 2, 1e-12);
    EXPECT_DOUBLE_EQ(f.ring_area_mm2, 80.0);
    EXPECT_DOUBLE_EQ(f.ring_mean_dia_mm, 95.0);
    EXPECT_DOUBLE_EQ(f.sigma_bar_S_per_m, 33.3e6);
    // By hand: R_bar = 0.1 m / (σ·31.5708e-6 m²), one ring segment π·0.095/28 m over 80e-6 m²,
    // shared by two rings through 2·sin²(π·2/28).
    const double rho = 1 / 33.3e6;
    // The factor 1e-6 turns mm² into m², so that the length in metres gives ohms.
    const double R_bar = rho * 0.1 / (f.bar_area_mm2 * 1e-6);
    const double R_ring = rho * (std::numbers::pi * 0.095 / 28) / 80e-6;
    EXPECT_NEAR(f.R_bar_ohm, R_bar, 1e-15);
    EXPECT_NEAR(f.R_ring_ohm, R_ring, 1e-15);
    // The correction is 1 + R_ring / (R_bar · 2·sin²(π·2/28)): about 4.00e-6 / (9.51e-5 · 0.0990)
    // = 0.4248 on top of 1. Dividing 33.3 MS/m by it gives the 23.37 below.
    EXPECT_NEAR(f.correction, 1.424755735908, 1e-9);
    EXPECT_NEAR(f.sigma_eff_S_per_m / 1e6, 23.372427399833, 1e-9);
}

TEST(CageFigures, FallbacksAndDegenerateCages) {
    struct Case {
        const char* what;
        void (*edit)(CageInputs&);
        // A correction of -1 is a marker, not a value: the loop then asks only for a result above
        // 1.
        double bar_area, ring_area, ring_dia, sigma_bar, correction;
    };
    const double bar = 2.5 + 27.5 + std::numbers::pi / 2;
    // Without a ring height the area is 1.2 · 31.5708 = 37.885 mm², and rotor diameters of 124 and
    // 40 mm average to 82. The floor of 1e-6 mm² keeps the bar resistance finite when the slot has
    // no size. Without bars or stack the correction is exactly 1.
    const Case cases[] = {
        {"no ring height: 1.2 bar sections", [](CageInputs& in) { in.ring_height_mm = 0; }, bar, 1.2 * bar, 95,
         33.3e6, -1},
        {"derived ring area wins", [](CageInputs& in) { in.ring_area_derived_mm2 = 96; }, bar, 96, 95, 33.3e6, -1},
        {"no derived diameter: mean of the rotor diameters",
         [](CageInputs& in) { in.ring_mean_dia_derived_mm = 0, in.rotor_od_mm = 124, in.rotor_id_mm = 40; }, bar, 80,
         82, 33.3e6, -1},
        {"copper anywhere in the name", [](CageInputs& in) { in.bar_material = "cast copper alloy"; }, bar, 80, 95,
         58e6, -1},
        {"no slot at all: the floor", [](CageInputs& in) { in.Hs1_r = in.Hs2_r = in.Bs0_r = in.Bs1_r = in.Bs2_r = 0; },
         1e-6, 80, 95, 33.3e6, -1},
        {"no bars: no correction", [](CageInputs& in) { in.bars = 0; }, bar, 80, 95, 33.3e6, 1.0},
        {"no stack: no correction", [](CageInputs& in) { in.stack_mm = 0; }, bar, 80, 95, 33.3e6, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy per case keeps one edit from leaking into the next.
        CageInputs in = aluminium_cage();
        c.edit(in);
        const auto f = cage_figures(in);
        EXPECT_NEAR(f.bar_area_mm2, c.bar_area, 1e-12);
        EXPECT_NEAR(f.ring_area_mm2, c.ring_area, 1e-12);
        EXPECT_DOUBLE_EQ(f.ring_mean_dia_mm, c.ring_dia);
        EXPECT_DOUBLE_EQ(f.sigma_bar_S_per_m, c.sigma_bar);
        if (c.correction > 0) EXPECT_DOUBLE_EQ(f.correction, c.correction);
        else EXPECT_GT(f.correction, 1.0);
        // Holds in the uncorrected cases too, where both conductivities are equal.
        EXPECT_DOUBLE_EQ(f.sigma_eff_S_per_m, f.sigma_bar_S_per_m / f.correction);
    }
}
