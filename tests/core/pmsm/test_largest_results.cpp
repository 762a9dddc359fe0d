// The largest results the simulation form allows, as the engine writes them, saved in a
// project and opened again: what the program writes, it reads.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/infra/femm/femm.hpp"
#include "core/infra/json/reader.hpp"
#include "core/inputs/fields.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/skew.hpp"
#include "core/pmsm/driver.hpp"
#include "core/pmsm/results_file.hpp"
#include "core/project/qvl_io.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"

namespace {

namespace fs = std::filesystem;
using pmsmtest::captured;

// The longest text a double is written as: a sign, 17 digits, a point and a three-digit
// exponent.
constexpr double kLongest = -1.2345678901234567e-100;

Json longest_numbers(Json v) {
    if (v.is_number_float()) return kLongest;
    if (v.is_number()) return v;
    if (v.is_structured())
        for (auto& member : v) member = longest_numbers(std::move(member));
    return v;
}

// `v` with every list of `from` entries given `to`: the new ones copies of the last, each
// number in them as long as a number's text can be.
Json grown(Json v, std::size_t from, std::size_t to) {
    if (!v.is_structured()) return v;
    for (auto& member : v) member = grown(std::move(member), from, to);
    if (v.is_array() && v.size() == from && from > 0) {
        const Json last = longest_numbers(v.back());
        while (v.size() < to) v.push_back(last);
    }
    return v;
}

class LargestResults : public testing::Test {
protected:
    LargestResults() {
        femm::openfemm(1);
        test_support::build_pm_assembly(motor_);
        femm::closefemm();
        data_ = test_support::pm_motor_data(motor_);
        data_.update(Json{{"Rotor_Position", "15"},
                          {"Speed_RPM", "1500"},
                          {"phase_resistance", "Phase A: 0.2, Phase B: 0.2, Phase C: 0.2"},
                          {"BackEMF_Enabled", true},
                          {"TorqueRipple_Enabled", true},
                          {"NVH_Enabled_BEMF", true},
                          {"NVH_Enabled_TorqueSim", true},
                          {"Inductance_NoLoad_Enabled", true},
                          {"CoreLoss_Enabled", true},
                          {"MagnetEddyLoss_Enabled", true},
                          {"Drive_Method", "0deg advanced angle"},
                          {"Current (A)", "10"},
                          {"DC Bus Voltage (V)", "300"},
                          {"Num Steps_BEMF", std::to_string(kBemfSteps)},
                          {"Num Steps_TorqueSim", std::to_string(kRippleSteps)}});
    }
    Json run(Json data) {
        Json r;
        captured([&] { r = pmsm::SimulatePMSM(data, {}, folder_.dir().string()); });
        return r;
    }
    // The record written by the engine's writer, saved with the project and read back.
    void expect_saved_and_reopened(const Json& master, const char* what) {
        SCOPED_TRACE(what);
        captured([&] { pmsm::save_all_results(master, folder_.dir().string()); });
        const auto bytes = fs::file_size(folder_.file(pmsm::kResultsFileName));
        EXPECT_LT(bytes, qvl_io::kMaxJsonMemberBytes);
        const fs::path project = folder_.file("largest.qvl"), opened = folder_.file("opened");
        fs::create_directories(opened);
        captured([&] { qvl_io::write_qvl(project, data_, std::nullopt, folder_.dir()); });
        qvl_io::QvlRead read;
        captured([&] { read = qvl_io::read_qvl(project, opened); });
        ASSERT_TRUE(read.results.has_value());
        EXPECT_EQ((*read.results)["pmsm"], master);
    }

    static constexpr int kBemfSteps = 6, kRippleSteps = 9, kSlices = 3;
    test_support::EngineFolder folder_{"largest"};
    test_support::PmMotor motor_ = pmsmtest::tooth_coil_motor();
    Json data_;
};

TEST_F(LargestResults, TheLargestResultsTheFormAllowsSaveAndReopen) {
    // Each study run small gives its record's layout; its lists per step, per slice, per
    // map point and per current-grid point are then grown to the largest counts the form
    // takes.
    Json map_run = data_;
    map_run.update(Json{{"BackEMF_Enabled", false},
                        {"TorqueRipple_Enabled", false},
                        {"EfficiencyMap_Enabled", true},
                        {"TorqueSpeedCurve_Enabled", true},
                        {"Drive_Method", "MTPA"},
                        {"Max Current (A)", "20"},
                        {"Current Step", "6.5"},
                        {"Speed Step", "5"},
                        {"Eff_Rotor_Steps", "2"}});
    ASSERT_EQ(inputs::pm_run_refusals(map_run), std::vector<std::string>{});
    const Json small = run(data_), small_map = run(map_run);
    Json skewed_data = data_;
    skewed_data.update(Json{{"Skew", "1"},
                            {"Number of Slices", std::to_string(kSlices)},
                            {"Skew Angle (degrees)", "10"},
                            {"Skew Type", "continuous skew"},
                            {"Stator/Rotor", "rotor skew"}});
    const Json skewed = run(skewed_data);
    for (const Json* r : {&small, &small_map, &skewed})
        for (const auto& [section, record] : r->items()) ASSERT_FALSE(record.contains("error")) << section << record;
    const std::size_t bemf_list = small["back_emf"]["angles_degrees"].size();
    const std::size_t ripple_list = small["torque_ripple"]["angles_degrees"].size();
    ASSERT_EQ(skewed["back_emf"]["slices"].size(), std::size_t(kSlices));

    const auto most_steps = static_cast<std::size_t>(inputs::pm::bemf_steps.highest->value);
    ASSERT_EQ(inputs::pm::ripple_steps.highest->value, inputs::pm::bemf_steps.highest->value);
    const std::size_t map_axis = inputs::kMostMapSpeedSteps, grid_axis = inputs::kMostMapCurrentSteps + 1;
    // The LUT holds the points of the 4 by 4 grid inside the current limit; the largest
    // grid is counted whole.
    const std::size_t lut = small_map["efficiency_map"]["lut"].size();
    ASSERT_TRUE(lut > 5 && lut <= 16) << lut;
    Json map = grown(small_map["efficiency_map"], 5, map_axis);
    map = grown(std::move(map), lut, grid_axis * grid_axis);
    map = grown(std::move(map), 4, grid_axis);  // the flux maps' axes and rows
    ASSERT_EQ(map["efficiency_pct"].size(), map_axis);
    ASSERT_EQ(map["lut"].size(), grid_axis * grid_axis);

    // Unskewed, a study takes the most steps; skewed by the most slices, the fewest.
    const std::int64_t most_slices = modelprep::kMaxSkewSlices;
    const std::int64_t skewed_steps = inputs::kMostStepWeight / (2 + most_slices);
    Json skew_check = skewed_data;
    skew_check["Number of Slices"] = std::to_string(most_slices);
    skew_check["Num Steps_BEMF"] = std::to_string(skewed_steps + 1);
    EXPECT_EQ(inputs::pm_run_refusals(skew_check),
              std::vector<std::string>{"Num Steps_BEMF must not exceed " + std::to_string(skewed_steps) +
                                       " with 100 skew slices (Number of Slices): a project file holds no more of "
                                       "the study's results."});

    for (const bool skew : {false, true}) {
        const Json& base = skew ? skewed : small;
        const std::size_t steps = skew ? static_cast<std::size_t>(skewed_steps) : most_steps;
        Json master = small_map;
        master["material_weights"] = small["material_weights"];
        master["efficiency_map"] = map;
        Json bemf = grown(base["back_emf"], bemf_list, steps + 1);
        Json ripple = grown(base["torque_ripple"], ripple_list, steps + (ripple_list - kRippleSteps));
        if (skew) {
            bemf = grown(std::move(bemf), kSlices, static_cast<std::size_t>(most_slices));
            ripple = grown(std::move(ripple), kSlices, static_cast<std::size_t>(most_slices));
            ASSERT_EQ(bemf["slices"].size(), std::size_t(most_slices));
        }
        ASSERT_EQ(bemf["angles_degrees"].size(), steps + 1);
        master["back_emf"] = std::move(bemf);
        master["torque_ripple"] = std::move(ripple);
        expect_saved_and_reopened(master, skew ? "skewed by the most slices" : "unskewed");
    }
}

}  // namespace
