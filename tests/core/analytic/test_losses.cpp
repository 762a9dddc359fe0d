// Iron flux densities, the two-term core loss and the magnet eddy-current loss on the
// default machine with the fallback steel and magnet.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "core/analytic/pmsm/iron.hpp"
#include "core/analytic/pmsm/magnet_loss.hpp"
#include "mec_fixture.hpp"

using namespace analytic::mec;
using mec_test::LibraryFolder;
using mec_test::expect_rel;
using mec_test::quiet;

namespace {

TEST(MecIron, DensitiesAndCoreLoss) {
    LibraryFolder folder;
    const IronDensities b = _flux_densities(Json::object(), 0.8);
    // Tooth: one bore slot pitch (26.180 mm) into the tooth at the top of the slot body,
    // π·102/12 − 3 = 23.704 mm; yokes 0.8·0.8·78.540/(2·14) and /(2·24).
    expect_rel(b.Bs_tooth, 0.8 * (M_PI * 100 / 12) / (M_PI * 102 / 12 - 3), 1e-12);
    // The flux of a pole parts to both sides in the yoke, so the divisor is twice the yoke depth:
    // 50.27/28 = 1.795 T in the stator and 50.27/48 = 1.047 T in the rotor.
    expect_rel(b.Bs_yoke, 0.8 * 0.8 * (M_PI * 100 / 4) / 28, 1e-12);
    expect_rel(b.Br_yoke, 0.8 * 0.8 * (M_PI * 100 / 4) / 48, 1e-12);
    // A plain number beside the formula, so a slip made in both the code and the expression above
    // would still show.
    expect_rel(b.Bs_tooth, 0.883579, 1e-6);

    const CoreLoss c = quiet([&] { return _bertotti_core_loss(Json::object(), b.Bs_tooth, b.Bs_yoke, b.Br_yoke, 50.0); });
    expect_rel(c.P_stator_W, 21.924, 1e-4);
    // By hand with the M-19 set at 1.0472 T and 50 Hz: 0.0275 * 50 * B^1.83 = 1.496 and 0.000183 *
    // 2500 * B² = 0.502 W/kg. Their sum times 4.6648 kg gives 9.319 W.
    expect_rel(c.P_rotor_W, 9.3192, 1e-4);
    expect_rel(c.m_stator_kg, 6.9208, 1e-4);
    expect_rel(c.m_rotor_kg, 4.6648, 1e-4);

    // Both loss terms carry the frequency, so they vanish at zero. The masses come from geometry
    // and steel density alone and must not move.
    const CoreLoss still = quiet([&] { return _bertotti_core_loss(Json::object(), 1, 1, 1, 0.0); });
    EXPECT_EQ(still.P_stator_W, 0.0);
    EXPECT_EQ(still.m_rotor_kg, c.m_rotor_kg);

    // Inputs far out of range: each of the three densities stops at exactly 2.5 T.
    const IronDensities capped = _flux_densities(Json{{"Bs1", "30"}, {"Embrace", "1.7"}}, 100.0);
    EXPECT_EQ(capped.Bs_tooth, 2.5);
    EXPECT_EQ(capped.Bs_yoke, 2.5);
    EXPECT_EQ(capped.Br_yoke, 2.5);
    const IronDensities none = _flux_densities(Json::object(), 0.0);
    EXPECT_EQ(none.Bs_tooth + none.Bs_yoke + none.Br_yoke, 0.0);
}

TEST(MecMagnetLoss, ThinPlateWithSegments) {
    LibraryFolder folder;
    struct Case {
        Json d;
        double P;
    };
    // Two axial segments halve the loss, 20.257/2 = 10.129, and two radial ones divide it by
    // eight, 20.257/8 = 2.5322. Counts of 0 and -3 act as one segment.
    const std::vector<Case> cases = {{Json::object(), 20.257}, {Json{{"Magnet_Axial_Segments", "2"}}, 10.129},
                                     {Json{{"Magnet_Radial_Segments", "2"}}, 2.5322},
                                     {Json{{"Magnet_Radial_Segments", "0"}, {"Magnet_Axial_Segments", "-3"}}, 20.257}};
    for (const Case& c : cases) {
        const MagnetLoss m = quiet([&] { return _magnet_eddy_loss(c.d, 0.8, 100.0); });
        expect_rel(m.P_magnet_W, c.P, 1e-4, c.d.dump());
        // The mass is the same in every case, since segmenting takes no material away.
        expect_rel(m.m_magnet_kg, 0.92363, 1e-5, c.d.dump());
    }
    EXPECT_EQ(quiet([] { return _magnet_eddy_loss(Json::object(), 0.8, 0.0); }).P_magnet_W, 0.0);

    // Library conductivities are MS/m; below 1 S/m the loss floors at 1 S/m.
    folder.library(mec_test::lib(Json::array({Json{{"name", "A"}, {"conductivity", 0.667}},
                                              Json{{"name", "B"}, {"conductivity", 6.67e-7}}})));
    // Loss is proportional to conductivity: 20.257 * 667000/625000 = 21.619.
    expect_rel(_magnet_eddy_loss(Json{{"Magnet", "A"}}, 0.8, 100.0).P_magnet_W, 21.619, 1e-4);
    // 6.67e-7 MS/m is 0.667 S/m, which is raised to 1: 20.257/625000 = 3.241e-5. Without the floor
    // it would be about 2.16e-5.
    expect_rel(_magnet_eddy_loss(Json{{"Magnet", "B"}}, 0.8, 100.0).P_magnet_W, 3.2412e-5, 1e-4);
}

TEST(MecLosses, BadInputThrowsAndChangesNothing) {
    LibraryFolder folder;
    const Json zero{{"NumPoles", "0"}};
    EXPECT_THROW(_flux_densities(zero, 0.8), std::domain_error);
    EXPECT_THROW(quiet([&] { return _magnet_eddy_loss(zero, 0.8, 100.0); }), std::domain_error);
    try {
        // The fallback exponent 1.83 has no real result for a negative base, and pow would return
        // NaN. The error must quote the offending density.
        quiet([] { return _bertotti_core_loss(Json::object(), -0.5, -0.5, 1.0, 50.0); });
        ADD_FAILURE();
    } catch (const std::domain_error& e) {
        EXPECT_NE(std::string(e.what()).find("-0.5"), std::string::npos) << e.what();
    }
    // An integral exponent has a real value for a negative density.
    folder.library(mec_test::lib(Json::array(), Json::array({Json{{"name", "S"}, {"kh", 1}, {"kc", 0}, {"n", 2}}})));
    // With kh 1, kc 0, n 2 and 1 Hz the loss per kilogram is just (-0.5)² = 0.25. Both steels are
    // in the library, so no fallback line needs silencing.
    const CoreLoss c = _bertotti_core_loss(Json{{"StatorSteel", "S"}, {"RotorSteel", "S"}}, -0.5, -0.5, 1.0, 1.0);
    EXPECT_NEAR(c.P_stator_W, 0.25 * c.m_stator_kg, 1e-12);
    EXPECT_EQ(zero, (Json{{"NumPoles", "0"}}));
}

}  // namespace
