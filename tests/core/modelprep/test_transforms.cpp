/*
 * Checks the dq transforms against hand-worked values, then against each other on random input.
 * Tables fix the convention: the inverse transform for three phases and for other phase counts,
 * the forward one for three phase values, with angles in degrees. The random test sends d and q
 * out through the inverse and back through the forward transform, so a scale or sign on which the
 * two disagree shows there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "core/modelprep/dq/transforms.hpp"

using modelprep::dq::ClarkePark;
using modelprep::dq::InvClarkePark;

namespace {
constexpr double kTol = 1e-12;
}

TEST(Transforms, InverseClarkeParkCases) {
    struct Case {
        double id, iq, angle;
        int phases;
        std::vector<double> want;
    };
    // The q-axis alone at angle 0 gives phase b 10·sin 120° = 8.66 and phase c its negative.
    // Without three phases the expected scale differs: with four, a d of 10 peaks at 10·√2 =
    // 14.14.
    const double h = 10.0 * std::sqrt(3.0) / 2.0;
    const double r2 = 10.0 * std::numbers::sqrt2;
    const Case cases[] = {
        {10, 0, 0, 3, {10, -5, -5}},
        {0, 10, 0, 3, {0, h, -h}},
        {10, 0, 120, 3, {-5, 10, -5}},  // the d-axis on phase b
        {0, 10, 90, 3, {-10, 5, 5}},
        {3, 4, 30, 3, {0.5980762113533160, 4, -4.598076211353316}},
        {10, 0, 0, 2, {10, 0}},
        {10, 0, 0, 0, {}},
        {10, 0, 0, 4, {r2, 0, -r2, 0}},
        {10, 0, 0, 1, {r2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << ", " << c.iq << " at " << c.angle << " with " << c.phases);
        const auto got = InvClarkePark(c.id, c.iq, c.angle, c.phases);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.want[k], kTol) << "entry " << k;
    }
    EXPECT_EQ(InvClarkePark(1, 2, 3).size(), 3u);  // three phases by default
}

TEST(Transforms, ClarkeParkCases) {
    struct Case {
        double a, b, c, angle, d, q;
    };
    // The scaling keeps amplitudes: Ic = 5 alone at 0° gives d = 2/3 · 5 · cos 240° = −5/3.
    const Case cases[] = {
        {10, -5, -5, 0, 10, 0},
        {0.598076211353316, 4, -4.598076211353316, 30, 3, 4},
        {1, 1, 1, 0, 0, 0},                                  // a common part drops out
        {0, 0, 5, 0, -5.0 / 3.0, -5.0 / std::sqrt(3.0)},     // Ic counts like the others
        {0, 3, 0, 90, 3 / std::sqrt(3.0), 1.0},              // Ib alone, turned a quarter
    };
    for (const Case& c : cases) {
        const auto [d, q] = ClarkePark(c.a, c.b, c.c, c.angle);
        EXPECT_NEAR(d, c.d, 1e-12) << c.a << "," << c.b << "," << c.c;
        EXPECT_NEAR(q, c.q, 1e-12) << c.a << "," << c.b << "," << c.c;
    }
}

TEST(Transforms, RoundTripAndBalancedSetOverRandomAngles) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> angle(-720.0, 720.0), value(-50.0, 50.0);
    for (int i = 0; i < 1000; ++i) {
        const double th = angle(rng), id = value(rng), iq = value(rng);
        const auto abc = InvClarkePark(id, iq, th);
        const auto [d, q] = ClarkePark(abc[0], abc[1], abc[2], th);
        EXPECT_NEAR(d, id, kTol);
        EXPECT_NEAR(q, iq, kTol);

        const double I = value(rng), t = th * std::numbers::pi / 180.0;
        const auto [bd, bq] = ClarkePark(I * std::cos(t), I * std::cos(t - 2 * std::numbers::pi / 3),
                                         I * std::cos(t + 2 * std::numbers::pi / 3), th);
        EXPECT_NEAR(bd, I, kTol);
        EXPECT_NEAR(bq, 0.0, kTol);

        // A triplen part, common to the three phases, leaves d and q as they were.
        const double z = value(rng) * std::cos(3 * t) + value(rng);
        const auto [zd, zq] = ClarkePark(abc[0] + z, abc[1] + z, abc[2] + z, th);
        EXPECT_NEAR(zd, id, kTol);
        EXPECT_NEAR(zq, iq, kTol);
    }
}
