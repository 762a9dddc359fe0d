// The torque-ripple study reaches the waveform back end through its table's two slots.
#include <gtest/gtest.h>

#include "core/infra/json/reader.hpp"
#include "core/pmsm/register.hpp"
#include "core/pmsm/study_table.hpp"

namespace {

// Sends a stored record through the study's own normalising and resampling calls, after
// register_pmsm, and expects the same triangle values at six 36-degree steps as calling the
// waveform functions directly.
TEST(WaveformStudySlots, TheRecordResamplesOntoTheRotorSteps) {
    pmsm::register_pmsm();
    const Json record = infra::read_json(R"({"phases": {
        "Phase A": {"time": [0.0, 1.0, 3.0], "current": [0.0, 10.0, 0.0]},
        "Phase B": {"time": [2.0], "current": [4.0]}}})");
    const Json steps = pmsm::studies::resample_to_steps(pmsm::studies::normalize_payload(record), 6, 4, 36.0);
    ASSERT_EQ(steps.size(), 2u);
    const std::vector<double> want{0, 6, 9, 6, 3, 0};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(steps["Phase A"][i].get<double>(), want[i], 1e-12);
    // One point makes no cycle, so Phase B stays in the result with a zero for each step.
    EXPECT_EQ(steps["Phase B"], Json(std::vector<double>(6, 0.0)));
    EXPECT_THROW(pmsm::studies::normalize_payload(infra::read_json(R"({"phases": null})")), std::invalid_argument);
}

}  // namespace
