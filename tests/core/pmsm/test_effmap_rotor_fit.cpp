// How far the rotor sweeps' quadratic can be trusted, told from the sweeps alone: each held
// out in turn, its miss weighed by how little the others fix the fit there.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "core/pmsm/effmap/rotor_fit.hpp"

namespace {

// The map's sweeps, as shares of I_max (rotor_sweep_plan).
const pmsm::SweepShares kShares = {{0, 0},    {-1, 0},  {0, 1},
                                   {-0.5, 0}, {0, 0.5}, {-std::numbers::sqrt2 / 2, std::numbers::sqrt2 / 2},
                                   {-0.4, 0.4}};

pmsm::SweepLosses column(const std::vector<double>& v) {
    pmsm::SweepLosses m;
    for (double x : v) m.push_back({x});
    return m;
}

std::vector<double> at_shares(const std::function<double(double, double)>& f) {
    std::vector<double> v;
    for (const auto& [x, y] : kShares) v.push_back(f(x, y));
    return v;
}

// Expected figures from refitting without each sweep (a second computation: six equations
// solved anew, not the full fit's residuals and leverages).
TEST(EffMapRotorFit, AQuadraticFieldHoldsAndOneThatRisesAndFallsDoesNot) {
    struct Case {
        const char* what;
        std::vector<double> losses;
        double share, held_out;  // expected; share < 0: none above 1e-9
        int sweep;
    };
    const Case cases[] = {
        {"quadratic", at_shares([](double x, double y) { return 0.3 + 0.5 * x - 0.2 * y + 0.8 * x * x - 0.3 * x * y + 1.1 * y * y; }),
         -1, 0, -1},
        {"constant", std::vector<double>(7, 0.25), -1, 0, -1},
        {"switched off", std::vector<double>(7, 0.0), -1, 0, -1},
        // 1.5 + sin(2π (x² + y²/2)): largest at the current limit's 45°, its dip.
        {"rises and falls",
         at_shares([](double x, double y) { return 1.5 + std::sin(2 * std::numbers::pi * (x * x + 0.5 * y * y)); }), 0.1753,
         0.8235, 5},
        // The magnet loss the engine's sweeps give at 20 A: V magnets (36 slots, 4 poles),
        // missed by a factor at the zero-current sweep, and flat magnets (36 slots, 6
        // poles), within the bound.
        {"V magnets", {0.006517826762679683, 0.013931699287791312, 0.017347463971418998, 0.008788690964718788,
                       0.015977962862809746, 0.03599607213929845, 0.008491305088511902},
         1.2698, 5.2681, 0},
        {"flat magnets", {0.004225658927099088, 0.0030103418047171832, 0.022264023218189866, 0.002517912038174472,
                          0.00682394150876543, 0.013910081349300534, 0.00449121119961574},
         0.1399, 0.3027, 3},
        // The magnet loss of a 12-slot 10-pole interior-magnet motor at 20 A, which the
        // current raises fiftyfold: its zero-current sweep, missed by 150 % of its 0.0019 W,
        // is judged against a tenth of the largest (0.0095 W).
        {"from a fiftieth", {0.001927406490414269, 0.09474274666509795, 0.08311494834181686, 0.022259081734808398,
                             0.02046742166594615, 0.08396149520313714, 0.026008231374685543},
         0.0735, 0.3049, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = pmsm::held_out_misses(kShares, column(c.losses));
        ASSERT_EQ(m.size(), 1u);
        if (c.share < 0) {
            EXPECT_LT(m[0].share, 1e-9);
            continue;
        }
        EXPECT_NEAR(m[0].share, c.share, 1e-3 * c.share);
        EXPECT_NEAR(m[0].held_out, c.held_out, 1e-3 * c.held_out);
        EXPECT_EQ(m[0].sweep, c.sweep);
        EXPECT_EQ(m[0].share > pmsm::kRotorFitTrusted, c.share > 0.15);
    }
    // Six sweeps leave no quadratic to hold one out of.
    EXPECT_TRUE(pmsm::held_out_misses({kShares.begin(), kShares.begin() + 6}, column(std::vector<double>(6, 1.0))).empty());
}

// The fit takes as many terms as its sweeps determine and never goes below 0.
TEST(EffMapRotorFit, TheFitThroughItsSweeps) {
    const auto q = [](double x, double y) { return 0.3 + 0.5 * x - 0.2 * y + 0.8 * x * x - 0.3 * x * y + 1.1 * y * y; };
    const pmsm::RotorFit fit = pmsm::fit_rotor_losses(kShares, column(at_shares(q)));
    EXPECT_EQ(fit.terms, 6);
    EXPECT_NEAR(fit.at(-0.3, 0.6)[0], q(-0.3, 0.6), 1e-12);
    const pmsm::RotorFit plane = pmsm::fit_rotor_losses({{0, 0}, {-1, 0}, {0, 1}}, column({1.0, 3.0, -5.0}));
    EXPECT_EQ(plane.terms, 3);
    EXPECT_NEAR(plane.at(-0.5, 0.0)[0], 2.0, 1e-12);
    EXPECT_EQ(plane.at(0.0, 0.5)[0], 0.0);  // -2 by the plane
}

}  // namespace
