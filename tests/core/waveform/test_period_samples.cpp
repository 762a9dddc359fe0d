#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/waveform/period_samples.hpp"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PeriodSamples, TheRepeatedEndIsCountedOnce) {
    struct Case {
        std::vector<double> closed;
        double mean, rms;
        std::optional<double> finite_mean;
    };
    const Case cases[] = {
        // A sine over four distinct steps and its repeated start.
        {{0, 1, 0, -1, 0}, 0.0, std::sqrt(0.5), 0.0},
        // The end is left out whatever it holds.
        {{3, 5, 100}, 4.0, std::sqrt(17.0), 4.0},
        // A single sample stands for itself.
        {{-2}, -2.0, 2.0, -2.0},
        // Undefined positions take no part in the finite mean; an undefined end none at all.
        {{kNaN, 2, 4, 7}, kNaN, kNaN, 3.0},
        {{1, kNaN}, 1.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        if (std::isnan(c.mean)) {
            EXPECT_TRUE(std::isnan(waveform::period_mean(c.closed, "x")));
        } else {
            EXPECT_DOUBLE_EQ(waveform::period_mean(c.closed, "x"), c.mean) << c.closed.size();
            EXPECT_DOUBLE_EQ(waveform::period_rms(c.closed, "x"), c.rms) << c.closed.size();
        }
        EXPECT_EQ(waveform::period_mean_of_finite(c.closed), c.finite_mean) << c.closed.size();
        EXPECT_EQ(waveform::distinct_samples(c.closed).size(), std::max<std::size_t>(1, c.closed.size() - 1));
    }
    EXPECT_THROW(waveform::period_mean({}, "the torque"), std::invalid_argument);
    EXPECT_THROW(waveform::period_rms({}, "the current"), std::invalid_argument);
    EXPECT_FALSE(waveform::period_mean_of_finite(std::vector<double>{kNaN, kNaN, 5}).has_value());
}

}  // namespace
