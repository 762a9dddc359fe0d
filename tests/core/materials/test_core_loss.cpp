/*
 * Checks the two ways of finding the coefficients of the loss model P = kh·f·B^n + kc·f²·B²: an
 * exact solution from two measurements at one B with n given, and an iterative fit to many points.
 * The fit is fed losses computed from known coefficients, so that its result can be compared with
 * the truth. Failures are compared through the message of the CoreLossError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/materials/core_loss.hpp"

using materials::CoreLossError;
using materials::CoreLossPoint;
using materials::fit_core_loss;
using materials::two_point_core_loss;

namespace {

// By default this gives eight points, two values of B at four frequencies. The second B is what
// makes n recoverable: at a single B, a larger n could be offset exactly by a smaller kh.
std::vector<CoreLossPoint> model_points(double kh, double kc, double n, std::vector<double> bs = {1.0, 1.5}) {
    std::vector<CoreLossPoint> pts;
    for (double b : bs)
        for (double f : {50.0, 100.0, 200.0, 400.0})
            pts.push_back({f, b, kh * f * std::pow(b, n) + kc * f * f * b * b});
    return pts;
}

// Returns a marker text when nothing is thrown. Only CoreLossError is caught, so an exception of
// another type fails the test by itself.
std::string message_of(auto&& fn) {
    try {
        fn();
    } catch (const CoreLossError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(TwoPointCoreLoss, SolvesTheModelExactlyAndChecksItsInputs) {
    // Dividing each loss by its frequency makes the model linear in f: 2.5/50 = 0.05 and 5.8/100 =
    // 0.058. The slope 0.008/50 = 1.6e-4 divided by B² = 2.25 gives kc = 7.111e-5. The rest, 0.05
    // - 0.008 = 0.042, divided by 1.5^1.6 gives kh = 0.02195.
    const auto c = two_point_core_loss(1.5, 2.5, 50, 5.8, 100, 1.6);
    EXPECT_NEAR(c.kh, 0.0219535, 1e-7);
    EXPECT_NEAR(c.kc, 7.11111e-05, 1e-10);
    EXPECT_EQ(c.n, 1.6);
    // The model gives the measured losses back.
    EXPECT_NEAR(c.kh * 50 * std::pow(1.5, 1.6) + c.kc * 2500 * 2.25, 2.5, 1e-12);
    EXPECT_NEAR(c.kh * 100 * std::pow(1.5, 1.6) + c.kc * 10000 * 2.25, 5.8, 1e-12);

    const auto swapped = two_point_core_loss(1.5, 5.8, 100, 2.5, 50, 1.6);
    EXPECT_NEAR(swapped.kh, c.kh, 1e-15);
    EXPECT_NEAR(swapped.kc, c.kc, 1e-18);

    // Here the loss per cycle falls from 0.06 to 0.05, which makes kc negative. The two-point
    // solution reports that as it is, whereas the fit keeps kc at or above zero.
    const auto negative = two_point_core_loss(1.5, 3.0, 50, 5.0, 100, 1.6);
    EXPECT_NEAR(negative.kh, 0.0365891, 1e-7);
    EXPECT_NEAR(negative.kc, -8.88889e-05, 1e-10);

    // Both frequencies are equal and negative, so this also fixes the order of the checks:
    // equality is reported first.
    EXPECT_EQ(message_of([] { two_point_core_loss(1.5, 1, -5, 2, -5, 1.6); }), "f₁ and f₂ must be different.");
    EXPECT_EQ(message_of([] { two_point_core_loss(0, 1, 50, 2, 100, 1.6); }), "B, f₁, and f₂ must be positive.");
    EXPECT_EQ(message_of([] { two_point_core_loss(1.5, 1, 50, 2, -100, 1.6); }), "B, f₁, and f₂ must be positive.");
    // B is positive and passes the sign check, but its square underflows to zero, which leaves kc
    // without a finite solution.
    EXPECT_NE(message_of([] { two_point_core_loss(1e-200, 1, 50, 2, 100, 1.6); }), "no error");
}

TEST(CoreLossFit, RecoversModelCoefficients) {
    const auto c = fit_core_loss(model_points(0.025, 1.2e-4, 1.8), false);
    EXPECT_NEAR(c.kh, 0.025, 0.025 * 1e-4);
    EXPECT_NEAR(c.kc, 1.2e-4, 1.2e-4 * 1e-4);
    EXPECT_NEAR(c.n, 1.8, 1.8 * 1e-4);

    const auto fixed = fit_core_loss(model_points(0.025, 1.2e-4, 1.6), true);
    // A fixed n has to be exactly 1.6, not merely close to it.
    EXPECT_EQ(fixed.n, 1.6);
    EXPECT_NEAR(fixed.kh, 0.025, 0.025 * 1e-4);
    EXPECT_NEAR(fixed.kc, 1.2e-4, 1.2e-4 * 1e-4);
}

TEST(CoreLossFit, KeepsCoefficientsWithinBounds) {
    // The data follow n = 3.4, beyond the upper bound of 3, so the best permitted fit has to end
    // at the bound.
    const auto high_n = fit_core_loss(model_points(0.025, 1.2e-4, 3.4), false);
    EXPECT_LE(high_n.n, 3.0);
    EXPECT_NEAR(high_n.n, 3.0, 1e-3);

    // Loss per cycle falling with frequency: the unbounded best kc is negative.
    std::vector<CoreLossPoint> falling;
    for (double b : {1.0, 1.5})
        for (double f : {50.0, 100.0, 200.0, 400.0})
            falling.push_back({f, b, 0.03 * f * std::pow(b, 1.6) - 2e-5 * f * f * b * b});
    // At B = 1 the loss per cycle drops from 0.029 at 50 Hz to 0.022 at 400 Hz, which pulls kc
    // below zero. The bounds have to hold both with n free and with n fixed.
    for (bool fix_n : {false, true}) {
        const auto c = fit_core_loss(falling, fix_n);
        EXPECT_GE(c.kc, 0.0);
        EXPECT_GE(c.kh, 0.0);
        EXPECT_GE(c.n, 1.0);
        EXPECT_LE(c.n, 3.0);
    }
}

TEST(CoreLossFit, FailsWithoutAResult) {
    const auto pts = model_points(0.025, 1.2e-4, 1.8);
    EXPECT_EQ(message_of([&] { fit_core_loss({pts[0], pts[1]}, false); }),
              "Need at least 3 data points for curve fitting.");
    // The third argument caps the number of model evaluations. Running out of them is an error, so
    // a caller does not get half-converged coefficients.
    EXPECT_EQ(message_of([&] { fit_core_loss(pts, false, 5); }),
              "Curve fit did not converge within 5 model evaluations.");
    EXPECT_EQ(message_of([&] { fit_core_loss(pts, true, 5); }),
              "Curve fit did not converge within 5 model evaluations.");
    auto bad = pts;
    bad[2].p = std::nan("");
    // Just the error type matters for the NaN loss and the overflowing B; the wording of the
    // message is left open.
    EXPECT_NE(message_of([&] { fit_core_loss(bad, false); }), "no error");
    // A start model that overflows: B so large that B^1.6 is infinite.
    auto huge = pts;
    huge[0].b = 1e300;
    EXPECT_NE(message_of([&] { fit_core_loss(huge, false); }), "no error");
}
