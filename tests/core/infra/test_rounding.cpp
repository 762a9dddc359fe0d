/*
 * Checks decimal rounding that works from the exact binary value of a double, so a number that
 * merely looks like a tie goes to its true nearer side and a real tie goes to the even digit. Zero
 * keeps its sign, non-finite values pass through, and a negative number of places throws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/infra/rounding.hpp"

using infra::round_half_even;

TEST(RoundHalfEven, ExactBinaryValueDecidesAndTiesGoToEven) {
    struct Case {
        double x;
        int places;
        double want;
    };
    const Case cases[] = {
        {2.675, 2, 2.67},  // 2.67499999... in binary
        {1.005, 2, 1.0},
        {0.285, 2, 0.28},
        {0.125, 2, 0.12},  // exact ties
        {0.375, 2, 0.38},
        {0.5, 0, 0.0},
        {1.5, 0, 2.0},
        {2.5, 0, 2.0},
        {3.5, 0, 4.0},
        {-2.5, 0, -2.0},
        {93.4567, 2, 93.46},
        {0.1 + 0.2, 15, 0.3},
        {1e300, 2, 1e300},
        {5e-324, 2, 0.0},
        {123.0, 0, 123.0},
        {0.1, 400, 0.1},
    };
    // Exact equality is intended: each result must be the double nearest to the rounded decimal,
    // with no tolerance.
    for (const auto& c : cases) EXPECT_EQ(round_half_even(c.x, c.places), c.want) << c.x << " to " << c.places;
}

TEST(RoundHalfEven, SignOfZeroAndNonFiniteKept) {
    // -0.0 equals 0.0, so the sign bit is what tells them apart.
    EXPECT_TRUE(std::signbit(round_half_even(-0.001, 2)));
    EXPECT_TRUE(std::signbit(round_half_even(-0.5, 0)));
    EXPECT_FALSE(std::signbit(round_half_even(0.001, 2)));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(round_half_even(inf, 2), inf);
    EXPECT_EQ(round_half_even(-inf, 2), -inf);
    EXPECT_TRUE(std::isnan(round_half_even(std::numeric_limits<double>::quiet_NaN(), 2)));
}

TEST(RoundHalfEven, NegativePlacesRefused) { EXPECT_THROW(round_half_even(12.0, -1), std::invalid_argument); }
