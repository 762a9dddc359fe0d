// Cycle normalisation and periodic resampling, with the worked example of a 4-pole motor
// stepped 6 times over one electrical period.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/waveform/cycle.hpp"

namespace {

using waveform::Cycle;
using waveform::_interp_periodic_scalar;
using waveform::_to_float;
using waveform::normalize_cycle;
using waveform::resample_phase;
using waveform::resample_to_steps;
using waveform::step_fractions;

// Follows a waveform from raw table cells to values at the rotor steps. Cells are read as numbers
// or nothing, paired samples are sorted and scaled to fractions of one period, and the resulting
// Cycle is interpolated periodically at the fractions given by step_fractions. Expected values are
// worked by hand on a square wave with a vertical edge and a triangle with its peak at one third.
// The last test takes cycles and resampled steps through their JSON forms.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The sizes are asserted first because the loop indexes both lists. A failed ASSERT returns from
// this helper only, so the calling test carries on.
void expect_near_all(const std::vector<double>& got, const std::vector<double>& want, double tol, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

TEST(WaveformCycle, CellValuesReadAsNumbersOrNothing) {
    struct Case {
        Json cell;
        std::optional<double> want;
    };
    const std::vector<Case> cases = {
        {" 2.5 ", 2.5}, {"", {}},         {"   ", {}},    {nullptr, {}},       {"1,5", {}},
        {"abc", {}},    {"0x10", {}},     {"1_000", {}},  {true, {}},          {"2024-03-01", {}},
        {3, 3.0},       {"1e3", 1000.0},  {"+inf", kInf}, {Json::array(), {}}, {"-7", -7.0},
    };
    // Comparing optionals checks presence as well as value: an unreadable cell must give an empty
    // optional, not zero.
    for (const Case& c : cases) EXPECT_EQ(_to_float(c.cell), c.want) << c.cell.dump();
    // NaN equals nothing, itself included, so it cannot sit in the table above. It does count as
    // readable, and it is normalize_cycle that sets it aside.
    const auto nan = _to_float("nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(WaveformCycle, NormalisingSortsStablyAndDropsUnreadableRows) {
    struct Case {
        Json times, currents;
        // The third list in a Cycle holds zero-based input positions of pairs with a non-finite
        // value, counted before any row is dropped or sorted. In the text case below, "x" at
        // position 1 vanishes, yet the bad pairs after it are still 2, 3 and 4.
        Cycle want;
    };
    const std::vector<Case> cases = {
        // Paired up to the shorter list; the blank time drops its row.
        {{2, 1, "", 3, 4}, {20, 10, 5, 30}, {{0.0, 0.5, 1.0}, {10, 20, 30}}},
        // Equal times keep their input order.
        {{3, 1, 2, 1}, {30, 10, 20, 11}, {{0.0, 0.0, 0.5, 1.0}, {10, 11, 20, 30}}},
        {{0, 1, 2, 3}, {1, 2}, {{0.0, 1.0}, {1, 2}}},
        // Text rows leave the cycle; non-finite times and currents leave it named.
        {{"0", "x", "nan", 0.5, "inf", 1}, {"1", 2, 3, kInf, 5, " 6 "}, {{0.0, 1.0}, {1, 6}, {2, 3, 4}}},
        {{0, "inf", 1}, {1, 2, "-inf"}, {{}, {}, {1, 2}}},
        {{5}, {1}, {}},
        {{2.5, 2.5}, {1, 2}, {}},
        {Json::array(), Json::array(), {}},
        // Finite times whose span overflows have no usable spacing.
        {{-1.5e308, 1.5e308}, {1, 2}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_cycle(c.times, c.currents), c.want) << c.times.dump() << " / " << c.currents.dump();
    // A column that is no list at all is refused, whereas an empty list simply gives an empty
    // cycle.
    EXPECT_THROW(normalize_cycle("0,1", Json::array()), std::invalid_argument);
    EXPECT_THROW(normalize_cycle(Json::array(), 5), std::invalid_argument);
}

TEST(WaveformCycle, WorkedExampleAtTheRotorSteps) {
    // With 4 poles one electrical period spans 720 / 4 = 180 mechanical degrees. Five intervals of
    // 36 degrees advance 0.2 each, so the sixth step lands on 1.0 and wraps to 0.
    const std::vector<double> x = step_fractions(6, 4, 720.0 / 4 / 5);
    expect_near_all(x, {0, 0.2, 0.4, 0.6, 0.8, 0}, 1e-12, "fractions");
    EXPECT_EQ(x.back(), 0.0);

    // The two samples at 0.5 form a vertical edge. Their order carries meaning: 10 must stay
    // before -10, which relies on the stable sort.
    const Cycle square = normalize_cycle({0, 0.5, 0.5, 1}, {10, 10, -10, -10});
    const Cycle triangle = normalize_cycle({0, 1, 3}, {0, 10, 0});
    EXPECT_EQ(square.frac, (std::vector<double>{0, 0.5, 0.5, 1}));
    expect_near_all(triangle.frac, {0, 1.0 / 3, 1}, 0, "triangle");
    const auto steps =
        resample_to_steps({{"Phase A", square}, {"Phase B", triangle}, {"Phase C", Cycle{}}}, 6, 4, 36.0);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].first, "Phase A");
    expect_near_all(steps[0].second, {10, 10, 10, -10, -10, 10}, 1e-12, "square");
    // The triangle peaks at 1/3, so 0.2 gives 10 * 0.2 * 3 = 6 on the way up and 0.4 gives 10 *
    // 0.6 / (2/3) = 9 on the way down.
    expect_near_all(steps[1].second, {0, 6, 9, 6, 3, 0}, 1e-12, "triangle");
    EXPECT_EQ(steps[2].second, std::vector<double>(6, 0.0));
    EXPECT_TRUE(resample_to_steps({}, 6, 4, 36.0).empty());
}

TEST(WaveformCycle, InterpolationWrapsAndTakesTheEarlierInterval) {
    const Cycle square = normalize_cycle({0, 0.5, 0.5, 1}, {10, 10, -10, -10});
    const Cycle triangle = normalize_cycle({0, 1, 3}, {0, 10, 0});
    struct Case {
        const Cycle* c;
        double x, want;
    };
    // At the edge itself the earlier interval wins, so 0.5 reads 10 and a hair later reads -10.
    // Position 1.0 wraps to 0 and reads 10, not the closing sample's -10. For the triangle, -0.25
    // and 1.75 both wrap to 0.75.
    const std::vector<Case> cases = {
        {&square, 0.5, 10},       {&square, 0.5 + 1e-9, -10}, {&square, 0.0, 10},    {&square, 1.0, 10},
        {&square, -1.0, 10},      {&triangle, 0.75, 3.75},    {&triangle, -0.25, 3.75}, {&triangle, 1.75, 3.75},
        {&triangle, 0.0, 0},      {&triangle, 1.0, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(_interp_periodic_scalar(c.c->frac, c.c->cur, c.x), c.want, 1e-12) << c.x;

    // Fractions that do not start at 0 close the cycle through the last and first samples.
    const std::vector<double> f{0.25, 0.75}, i{1, 3};
    expect_near_all(resample_phase(f, i, std::vector<double>{0, 0.125, 0.875, 0.5}), {2.0, 1.5, 2.5, 2.0}, 1e-12,
                    "closing");

    const std::vector<double> one{0.0}, seven{7.0};
    // One sample holds everywhere for the scalar call, but resample_phase below returns zeros for
    // it, since a single point makes no cycle.
    EXPECT_EQ(_interp_periodic_scalar(one, seven, 0.3), 7.0);
    EXPECT_EQ(_interp_periodic_scalar({}, {}, 0.3), 0.0);
    EXPECT_EQ(resample_phase(one, seven, std::vector<double>{0.0, 0.5}), (std::vector<double>{0.0, 0.0}));
}

TEST(WaveformCycle, StepFractionsWrapNegativeAnglesAndWholeCycles) {
    // Each step is -30 / 180 = -1/6 of a period, which wraps upwards to 5/6, then 2/3, then 1/2.
    expect_near_all(step_fractions(4, 4, -30), {0, 5.0 / 6, 2.0 / 3, 0.5}, 1e-12, "negative");
    EXPECT_TRUE(step_fractions(0, 4, 36).empty());
    EXPECT_TRUE(step_fractions(-3, 4, 36).empty());
    // 120 / 9 has no exact binary form, yet nine such steps must come to exactly 0 and not to a
    // fraction just beside 0 or 1.
    EXPECT_EQ(step_fractions(10, 6, 120.0 / 9).back(), 0.0);
}

TEST(WaveformCycle, TheStudyTablesJsonFormsRoundTripAndRefuseOtherShapes) {
    const waveform::PhaseNorm norm{{"Phase A", normalize_cycle({0, 1, 2}, {0, 5, 0})}, {"Phase B", Cycle{}}};
    const Json j = waveform::to_json(norm);
    EXPECT_EQ(j, Json::parse(R"({"Phase A": [[0.0, 0.5, 1.0], [0.0, 5.0, 0.0]], "Phase B": [[], []]})"));
    EXPECT_EQ(waveform::phase_norm_from_json(j), norm);
    for (const char* bad : {R"([])", R"({"A": [[0.0]]})", R"({"A": [[0.0], ["x"]]})", R"({"A": [[0.0, 1.0], [1.0]]})"})
        EXPECT_THROW(waveform::phase_norm_from_json(Json::parse(bad)), std::invalid_argument) << bad;
    // Two poles make the period 360 degrees, so 90-degree steps fall at 0, 0.25 and 0.5.
    EXPECT_EQ(waveform::to_json(resample_to_steps(norm, 3, 2, 90.0)),
              Json::parse(R"({"Phase A": [0.0, 2.5, 5.0], "Phase B": [0.0, 0.0, 0.0]})"));
}

}  // namespace
