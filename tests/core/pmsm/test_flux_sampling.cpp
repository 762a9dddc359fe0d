/*
 * Checks the air-gap and iron flux sampling against fields whose answers are known in closed form,
 * with a scripted FieldSolver in place of a real field solution. Each test sets up a solver with a
 * field function, calls a sampling function, then compares the returned profile and the points and
 * commands the solver recorded. The sampler reaches the solver through the shared default femm
 * client, so the solver must exist before the call. Faults are scripted on the solver too, by
 * point index or by command name, to separate errors that are absorbed from those that reach the
 * caller.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/infra/femm/femm.hpp"
#include "core/pmsm/flux_sampling.hpp"
#include "pmsm_test_support.hpp"

namespace {

using pmsmtest::FieldSolver;

constexpr double kPi = std::numbers::pi;

double radius(const std::pair<double, double>& p) { return std::hypot(p.first, p.second); }
double angle_deg(const std::pair<double, double>& p) {
    double a = std::atan2(p.second, p.first) * 180 / kPi;
    // atan2 answers in -180 to 180 degrees, so -90 becomes 270. The small tolerance keeps a first
    // point that rounds just below zero at about 0 instead of 360.
    return a < -1e-9 ? a + 360 : a;
}

FieldSolver::Field uniform(double bx, double by) {
    return [bx, by](double, double) { return std::pair{bx, by}; };
}

TEST(NeumaierSum, KeepsTheSmallTermsThatAPlainSumLoses) {
    // Added plainly, each 1.0 vanishes into 1e100 and the total is 0; the carried compensation
    // brings back both.
    EXPECT_EQ(pmsm::neumaier_sum({1.0, 1e100, 1.0, -1e100}), 2.0);
    EXPECT_EQ(pmsm::neumaier_sum({}), 0.0);
}

TEST(AirGapSampling, RadiusTable) {
    struct Case {
        Json data;
        double r;
    };
    // The radius lies a third of the gap from the rotor, shifted 0.01 towards it. Inner rotor: 49
    // + (50 - 49)/3 - 0.01 = 49.3233; outer: 51 - 1/3 + 0.01 = 50.6767. Without diameters the gap
    // term is zero around 50, leaving only the shift. The lower-case "inner rotor" gives the
    // outer-rotor result, so the match is case-sensitive, and "98" shows that numeric text is
    // accepted.
    for (const Case& c : {Case{{{"Inner_Outer", "Inner Rotor"}, {"StatorID", 100}, {"RotorOD", "98"}}, 49 + 1.0 / 3 - 0.01},
                          Case{{{"Inner_Outer", "Outer Rotor"}, {"StatorOD", 100}, {"RotorID", 102}}, 51 - 1.0 / 3 + 0.01},
                          Case{{{"Inner_Outer", "Inner Rotor"}}, 49.99},
                          Case{Json::object(), 50.01},
                          Case{{{"Inner_Outer", "inner rotor"}}, 50.01}})
        EXPECT_NEAR(pmsm::airgap_sampling_radius(c.data), c.r, 1e-12) << c.data;
}

TEST(AirGapSampling, ThousandPointsCounterClockwiseAndTheComponentsOfARadialField) {
    const double b0 = 0.8;
    FieldSolver solver([b0](double x, double y) {
        const double r = std::hypot(x, y);
        return std::pair{b0 * x / r, b0 * y / r};
    });
    const Json data = {{"Inner_Outer", "Inner Rotor"}, {"StatorID", 100}, {"RotorOD", 98}};
    const pmsm::AirGapFlux f = pmsm::get_ag_fluxdensity(data, "temp_Bemf.FEM");
    const auto cmds = solver.commands();
    // Stops the test here if fewer commands were recorded, since the next lines index into the
    // list.
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds[1], "open(\"temp_Bemf.FEM\")");
    EXPECT_EQ(cmds[2], "mi_loadsolution()");
    const auto pts = solver.points();
    ASSERT_EQ(pts.size(), 1000u);
    // The stride of 97 spreads the checks round the circle, up to k = 970 at 349.2 degrees;
    // neighbouring points are 360/1000 = 0.36 degrees apart.
    for (std::size_t k = 0; k < pts.size(); k += 97) {
        EXPECT_NEAR(radius(pts[k]), 49 + 1.0 / 3 - 0.01, 1e-9);
        EXPECT_NEAR(angle_deg(pts[k]), 0.36 * k, 1e-9);
    }
    for (std::size_t k = 0; k < 1000; k += 111) {
        EXPECT_NEAR(f.Bn[k], b0, 1e-12);
        EXPECT_NEAR(f.Bt[k], 0.0, 1e-12);
        EXPECT_NEAR(f.Bmag[k], b0, 1e-12);
    }
    EXPECT_NEAR(f.Bn_rms, b0, 1e-12);
    EXPECT_NEAR(f.Bt_rms, 0.0, 1e-12);
    EXPECT_NEAR(f.Bmag_avg, b0, 1e-12);
    EXPECT_NEAR(f.Bmax, b0, 1e-12);
    EXPECT_FALSE(femm::default_client().is_open());
}

// Bt is positive clockwise, from the band's field and from point values alike: a field
// along the counter-clockwise tangent reads -B0 everywhere.
TEST(AirGapSampling, AFieldAlongTheCounterClockwiseTangentReadsMinusB0) {
    const double b0 = 0.5;
    for (const bool band : {true, false}) {
        SCOPED_TRACE(band ? "band" : "points");
        FieldSolver solver([b0](double x, double y) {
            const double r = std::hypot(x, y);
            return std::pair{-b0 * y / r, b0 * x / r};
        });
        // The band answers (normal, counter-clockwise tangential), so this is the same field as
        // the point function above and one set of expectations serves both passes.
        if (band) solver.band([b0](double) { return std::pair{0.0, b0}; });
        const pmsm::AirGapFlux f = pmsm::get_ag_fluxdensity(Json::object(), "m.FEM");
        for (std::size_t k = 0; k < 1000; k += 71) {
            EXPECT_NEAR(f.Bt[k], -b0, 1e-12) << k;
            EXPECT_NEAR(f.Bn[k], 0.0, 1e-12) << k;
            // Composed back into the field itself.
            const double th = 0.36 * k * kPi / 180;
            // With Bn zero, only the tangential part is left: the counter-clockwise unit vector
            // (-sin, cos) times b0. A sign slip between the clockwise Bt and the composed Bx and
            // By would show here.
            EXPECT_NEAR(f.Bx[k], -b0 * std::sin(th), 1e-12) << k;
            EXPECT_NEAR(f.By[k], b0 * std::cos(th), 1e-12) << k;
        }
        EXPECT_NEAR(f.Bt_rms, b0, 1e-12);
    }
}

TEST(AirGapSampling, AFailedPointCountsZero) {
    const double b0 = 0.5;
    FieldSolver solver([b0](double x, double y) {
        const double r = std::hypot(x, y);
        return std::pair{-b0 * y / r, b0 * x / r};
    });
    solver.fail_point(10);
    const pmsm::AirGapFlux f = pmsm::get_ag_fluxdensity(Json::object(), "m.FEM");
    EXPECT_EQ(f.Bmag[10], 0.0);
    EXPECT_EQ(f.Bt[10], 0.0);
    // The failed point stays in the divisor: the mean is 0.5 * 999/1000 = 0.4995, and the rms
    // takes the square root of the same ratio.
    EXPECT_NEAR(f.Bmag_avg, b0 * 999 / 1000, 1e-12);
    EXPECT_NEAR(f.Bt_rms, b0 * std::sqrt(999.0 / 1000), 1e-12);

    // Not one point read: a profile of zeros, the study goes on.
    solver.fail("mo_getpointvalues");
    const pmsm::AirGapFlux none = pmsm::get_ag_fluxdensity(Json::object(), "m.FEM");
    EXPECT_EQ(none.Bmag, std::vector<double>(1000, 0.0));
    EXPECT_EQ(none.Bmax, 0.0);
}

// With a band the profile is the band's own field at the 1000 angles (no point is read),
// its components composed back into Bx and By. The band answers Bt counter-clockwise.
TEST(AirGapSampling, TheBandsFieldWhereTheModelHasOne) {
    // The point field is a decoy: a sample taken from it would read a magnitude of about 12.7, far
    // from the band's 0.8.
    FieldSolver solver(uniform(9, 9));
    solver.band([](double deg) {
        const double th = deg * kPi / 180;
        return std::pair{0.8 * std::cos(2 * th), 0.1 * std::sin(2 * th)};
    });
    const pmsm::AirGapFlux f = pmsm::get_ag_fluxdensity(Json::object(), "m.FEM");
    EXPECT_TRUE(solver.points().empty());
    for (std::size_t k = 0; k < 1000; k += 37) {
        const double th = 0.36 * k * kPi / 180, bn = 0.8 * std::cos(2 * th), ccw = 0.1 * std::sin(2 * th);
        EXPECT_NEAR(f.Bn[k], bn, 1e-12);
        EXPECT_NEAR(f.Bt[k], -ccw, 1e-12);
        EXPECT_NEAR(f.Bx[k], bn * std::cos(th) - ccw * std::sin(th), 1e-12);
        EXPECT_NEAR(f.By[k], bn * std::sin(th) + ccw * std::cos(th), 1e-12);
        EXPECT_NEAR(f.Bmag[k], std::hypot(bn, ccw), 1e-12);
    }
    // cos(2θ) runs through two whole periods over the 1000 angles, so its mean square is 1/2. The
    // peak falls on a sampled angle, k = 0, where the tangential part is zero.
    EXPECT_NEAR(f.Bn_rms, 0.8 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(f.Bmax, 0.8, 1e-9);
}

TEST(IronSampling, ToothLineAndRingsForBothArrangements) {
    struct Case {
        Json data;
        double r_start, r_step, theta, yoke, rotor;
    };
    const Json inner = {{"Inner_Outer", "Inner Rotor"}, {"StatorID", 100}, {"StatorOD", 160}, {"Hs0", 1}, {"Hs1", 2},
                        {"Hs2", 12}, {"NumSlots", "36.9"}, {"RotorOD", 98}, {"RotorID", 30}};
    const Json outer = {{"Inner_Outer", "Outer Rotor"}, {"StatorOD", 100}, {"StatorID", 30}, {"Hs0", 1}, {"Hs1", 2},
                        {"Hs2", 12}, {"NumSlots", 24}, {"RotorID", 102}, {"RotorOD", 130}};
    // Inner: the tooth line starts at 50 and spans 1 + 2 + 12 = 15 in 100 steps of 0.15, at half a
    // slot pitch, 180/36 = 5 degrees, as "36.9" slots truncate to 36. The yoke ring is midway
    // between 65 and 80, the rotor ring midway between 49 and 15. Outer: the line starts at the
    // slot bottom, 50 - 15 = 35, and still runs outwards. Empty data gives a zero slot depth and
    // 1.8 degrees, the half pitch of 100 slots.
    for (const Case& c : {Case{inner, 50, 0.15, 5, 72.5, 32}, Case{outer, 35, 0.15, 7.5, 25, 58},
                          Case{Json::object(), 50, 0, 1.8, 50, 50}}) {
        FieldSolver solver(uniform(0.6, 0.8));
        const pmsm::IronFlux f = pmsm::get_stator_rotor_fluxdensity(c.data, "temp_Bemf.FEM");
        const auto pts = solver.points();
        // The order is fixed: 100 tooth points, then 1000 on the stator yoke ring from index 100,
        // then 1000 on the rotor ring from index 1100.
        ASSERT_EQ(pts.size(), 2100u);
        EXPECT_NEAR(radius(pts[0]), c.r_start, 1e-9) << c.data;
        EXPECT_NEAR(radius(pts[99]), c.r_start + 99 * c.r_step, 1e-9);
        EXPECT_NEAR(angle_deg(pts[99]), c.theta, 1e-9);
        EXPECT_NEAR(radius(pts[100]), c.yoke, 1e-9);
        EXPECT_NEAR(angle_deg(pts[101]), 0.36, 1e-9);
        EXPECT_NEAR(radius(pts[1100]), c.rotor, 1e-9);
        EXPECT_NEAR(f.Bs_tooth, 1.0, 1e-12);
        EXPECT_NEAR(f.Bs_yoke, 1.0, 1e-12);
        EXPECT_NEAR(f.Br_yoke, 1.0, 1e-12);
        EXPECT_FALSE(femm::default_client().is_open());
    }
}

TEST(IronSampling, FailedPointsCountZeroWithTheFixedDivisors) {
    FieldSolver solver(uniform(1.0, 0.0));
    solver.fail_point(0);     // tooth
    solver.fail_point(100);   // stator yoke
    const pmsm::IronFlux f = pmsm::get_stator_rotor_fluxdensity(Json::object(), "m.FEM");
    // The tooth value is a plain mean, 99/100, while the yoke value is an rms, sqrt(999/1000); one
    // lost point therefore weighs differently in each.
    EXPECT_NEAR(f.Bs_tooth, 0.99, 1e-12);
    EXPECT_NEAR(f.Bs_yoke, std::sqrt(0.999), 1e-12);
    EXPECT_NEAR(f.Br_yoke, 1.0, 1e-12);
}

TEST(FluxSampling, OpenOrLoadErrorsReachTheCallerAndLeaveTheConnectionOpen) {
    for (const char* failing : {"open", "mi_loadsolution"}) {
        for (int which = 0; which < 2; ++which) {
            FieldSolver solver(uniform(1, 0));
            solver.fail(failing);
            try {
                if (which == 0)
                    pmsm::get_ag_fluxdensity(Json::object(), "gone.FEM");
                else
                    pmsm::get_stator_rotor_fluxdensity(Json::object(), "gone.FEM");
                ADD_FAILURE() << "nothing raised";
            } catch (const femm::FemmError& e) {
                EXPECT_EQ(std::string(e.what()), std::string("error: ") + failing + " failed here");
            }
            EXPECT_TRUE(solver.points().empty());
            // On this path the sampler does not close the connection, unlike after a successful
            // run, so closing it is left to the caller.
            EXPECT_TRUE(femm::default_client().is_open());
        }
    }
    FieldSolver solver(uniform(1, 0));
    // "0.5" truncates to zero slots, which leaves no slot pitch to place the tooth line by; the
    // error comes before any point is read.
    EXPECT_THROW(pmsm::get_stator_rotor_fluxdensity(Json{{"NumSlots", "0.5"}}, "m.FEM"), std::invalid_argument);
    EXPECT_TRUE(solver.points().empty());
}

}  // namespace
