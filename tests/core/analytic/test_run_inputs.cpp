// What the analytical solver runs on: the inputs the one description refuses are refused
// before anything runs, naming the field as the pages show it, blanks read as the pages
// name them, and what it writes holds only finite numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/analytic/pmsm/driver.hpp"
#include "core/analytic/pmsm/results_file.hpp"
#include "core/infra/json/finite.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/project/qvl_io.hpp"
#include "mec_fixture.hpp"
#include "support/engine_folder.hpp"
#include "support/pm_motors.hpp"

using namespace analytic::mec;
using mec_test::LibraryFolder;
namespace fs = std::filesystem;

namespace {

double num_value(const Json& v) { return v.is_number() ? v.get<double>() : num::parse_real(v.get<std::string>()).value(); }

// The surface-magnet motor as the pages store it, every study ticked.
Json page_motor() {
    Json d = test_support::pm_motor_data(test_support::PmMotor{test_support::PmRotor::Surface});
    d.update(Json{{"Motor_Type", "SPM"},
                  {"MagThickness", "3"},
                  {"MagReduction", "1"},
                  {"Embrace", "0.8"},
                  {"de_overhang", "10"},
                  {"nde_overhang", "10"},
                  {"parallel_paths", "1"},
                  {"wire_size", "0.8"},
                  {"num_wires", "2"},
                  {"BackEMF_Enabled", true},
                  {"TorqueRipple_Enabled", true},
                  {"TorqueSpeedCurve_Enabled", true},
                  {"EfficiencyMap_Enabled", true},
                  {"Drive_Method", "MTPA"},
                  {"Speed_RPM", "3000"},
                  {"Current (A)", "10"},
                  {"DC Bus Voltage (V)", "48"},
                  {"Max Current (A)", "20"},
                  {"Current Step", "5"},
                  {"Speed Step", "20"},
                  {"Num Steps_BEMF", "12"},
                  {"Num Steps_TorqueSim", "12"},
                  {"Motor_Temperature", "20"}});
    return d;
}

class MecRunInputs : public testing::Test {
protected:
    LibraryFolder folder;
    test_support::ScratchDir out{"mec_inputs"};
    fs::path file() const { return out / "pmsm_simulation_results.json"; }

    Json run(const Json& data) {
        Json copy = data;
        return mec_test::quiet([&] { return SimulateMEC(copy, {}, out.path().string()); });
    }
    // The refusal of a run of `data`, which must neither print nor write anything.
    std::string refusal(const Json& data) {
        Json copy = data;
        testing::internal::CaptureStdout();
        std::string what;
        try {
            SimulateMEC(copy, {}, out.path().string());
        } catch (const std::invalid_argument& e) {
            what = e.what();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(fs::exists(file()));
        return what;
    }
};

TEST_F(MecRunInputs, EachUnusableValueIsRefusedNamingItsField) {
    const Json motor = page_motor();
    ASSERT_NO_THROW(run(motor));
    fs::remove(file());

    const struct {
        const char* key;
        Json value;
        std::string refusal;
    } cases[] = {
        {"Corelength", "Infinity", "Corelength: 'Infinity' is not a number"},
        {"Corelength", "1e308", "Corelength must not exceed 100000 mm."},
        {"Corelength", Json::array(), "Corelength: '[]' is not a number"},
        {"Corelength", "abc", "Corelength: 'abc' is not a number"},
        {"Corelength", "0", "Corelength is 0 mm; it must be greater than 0."},
        {"StatorOD", "inf", "StatorOD: 'inf' is not a number"},
        {"StatorOD", "nan", "StatorOD: 'nan' is not a number"},
        {"StatorOD", "1e308", "StatorOD must not exceed 100000 mm."},
        {"StatorOD", 1e308, "StatorOD must not exceed 100000 mm."},
        {"StatorOD", "abc", "StatorOD: 'abc' is not a number"},
        {"StatorOD", Json{{"mm", 150}}, "StatorOD must be a number, not \"{'mm': 150}\"."},
        {"StatorOD", Json::array({150}), "StatorOD must be a number, not '[150]'."},
        {"StatorOD", nullptr, "StatorOD must not be empty."},
        {"NumPoles", "0", "NumPoles is 0; it must be an even whole number of at least 2."},
        {"Embrace", "1.2", "Embrace must not exceed 1."},
        {"Speed_RPM", "inf", "Motor Speed (RPM) must be a finite number, not 'inf'."},
        {"Current (A)", "abc", "Current (A) must be a number, not 'abc'."},
        {"DC Bus Voltage (V)", "nan", "DC Bus Voltage (V) must be a finite number, not 'nan'."},
        {"Num Steps_BEMF", "1e400", "Num Steps_BEMF must be a finite number, not '1e400'."},
        {"Speed Step", "500", "Speed Step must be from 2 to 200."},
        {"Num Steps_BEMF", "6001", "Num Steps_BEMF must be from 1 to 6000."},
        {"wire_size", "0, 0.8", "Wire Size must hold numbers greater than zero, one or several separated by commas; '0' is not."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        Json d = motor;
        d[c.key] = c.value;
        const std::string why = refusal(d);
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }

    // Data no geometry page wrote runs on the readers' defaults, but a page's key read as
    // another value never does: wrong types are refused even without a configuration.
    for (const Json& od : {Json("abc"), Json(nullptr), Json::object(), Json("Infinity")}) {
        SCOPED_TRACE(od.dump());
        EXPECT_NE(refusal(Json{{"StatorOD", od}}).find("StatorOD must "), std::string::npos);
    }
}

TEST_F(MecRunInputs, AGoodRunWritesOnlyFiniteNumbersWhateverItsSize) {
    // The pages' motor as it is and ten and a hundred times larger, and the readers'
    // defaults of data no page wrote.
    for (const double scale : {1.0, 10.0, 100.0}) {
        SCOPED_TRACE(scale);
        Json d = page_motor();
        for (const char* key : {"StatorOD", "StatorID", "RotorOD", "RotorID", "Corelength", "Hs0", "Hs1", "Hs2",
                                "Bs0", "Bs1", "Bs2", "MagThickness", "MagReduction"})
            d[key] = infra::format_real(num_value(d[key]) * scale);
        const Json result = run(d);
        EXPECT_EQ(infra::first_non_finite(result), std::nullopt);
        for (const char* section : {"back_emf", "torque_ripple", "torque_speed_curve", "efficiency_map"})
            EXPECT_FALSE(result[section].contains("error")) << section << ": " << result[section]["error"];
        EXPECT_EQ(infra::read_json(test_support::file_bytes(file())), result);
    }
    const Json defaults = run(Json{{"BackEMF_Enabled", true}, {"TorqueRipple_Enabled", true},
                                   {"TorqueSpeedCurve_Enabled", true}, {"EfficiencyMap_Enabled", true}});
    EXPECT_EQ(infra::first_non_finite(defaults), std::nullopt);
}

TEST_F(MecRunInputs, ANumberThatIsNotFiniteIsAFaultOfWhatMadeIt) {
    // A resistance near the largest double passes as the number it is, but its copper loss
    // at 100 kA does not: the study that squares the current fails, saying where, and the
    // others keep their results.
    Json d = page_motor();
    d["phase_resistance"] = "Phase A: 1e300, Phase B: 1e300, Phase C: 1e300";
    d["Current (A)"] = "1e5";
    d["EfficiencyMap_Enabled"] = false;
    const Json result = run(d);
    const std::string ripple = result["torque_ripple"].value("error", "");
    EXPECT_EQ(ripple.rfind("the study gave a number that is not finite: ", 0), 0u) << result["torque_ripple"].dump();
    EXPECT_EQ(result["torque_ripple"].size(), 1u);
    EXPECT_FALSE(result["back_emf"].contains("error"));
    EXPECT_FALSE(result["material_weights"].contains("error"));
    EXPECT_EQ(infra::first_non_finite(result), std::nullopt);
    EXPECT_EQ(infra::read_json(test_support::file_bytes(file())), result);

    // The writer itself lets nothing non-finite out, nor leaves a file behind.
    Json bad = result;
    bad["back_emf"]["peak"] = std::numeric_limits<double>::quiet_NaN();
    fs::remove(file());
    testing::internal::CaptureStdout();
    try {
        save_all_results(bad, out.path().string());
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "pmsm_simulation_results.json not written: a result is not a finite number (back_emf.peak is NaN)");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(MecRunInputs, TheLargestRunTheFormAllowsIsSavedAndReopened) {
    Json d = page_motor();
    const auto most = [](const inputs::Field& f) { return std::to_string(static_cast<long long>(f.highest->value)); };
    d["Num Steps_BEMF"] = most(inputs::pm::bemf_steps);
    d["Num Steps_TorqueSim"] = most(inputs::pm::ripple_steps);
    d["Speed Step"] = most(inputs::pm::speed_steps);
    const Json result = run(d);
    EXPECT_EQ(result["efficiency_map"]["speed_rpm_axis"].size(), std::size_t(inputs::kMostMapSpeedSteps));
    EXPECT_LT(fs::file_size(file()), qvl_io::kMaxJsonMemberBytes);
    const fs::path project = out / "largest.qvl", opened = out / "opened";
    fs::create_directories(opened);
    mec_test::quiet([&] {
        qvl_io::write_qvl(project, d, std::nullopt, out.path());
        return 0;
    });
    const qvl_io::QvlRead read = mec_test::quiet([&] { return qvl_io::read_qvl(project, opened); });
    ASSERT_TRUE(read.results.has_value());
    EXPECT_EQ((*read.results)["pmsm"], result);
}

TEST_F(MecRunInputs, BlankRunInputsReadAsThePagesNameThem) {
    // Blank on the form: the placeholders' 10 steps, 300 V and 50 speeds; missing from
    // the data: the studies' own 60 steps and 100 V of the weights.
    Json d = page_motor();
    for (const char* key : {"Num Steps_BEMF", "DC Bus Voltage (V)", "Speed Step", "wire_size", "num_wires"}) d[key] = "";
    const Json blank = run(d);
    EXPECT_EQ(blank["back_emf"]["angles_degrees"].size(), 11u);
    EXPECT_EQ(blank["material_weights"]["dc_bus"], 300.0);
    EXPECT_EQ(blank["efficiency_map"]["speed_rpm_axis"].size(), 50u);

    // A stack length left blank is 100 mm, as earlier versions ran it.
    Json typed = page_motor();
    typed["Corelength"] = "100";
    for (const Json& stack : {Json(""), Json(" "), Json(nullptr)}) {
        Json left = page_motor();
        left["Corelength"] = stack;
        EXPECT_EQ(run(left)["material_weights"], run(typed)["material_weights"]) << stack.dump();
    }

    for (const char* key : {"Num Steps_BEMF", "DC Bus Voltage (V)"}) d.erase(key);
    const Json missing = run(d);
    EXPECT_EQ(missing["back_emf"]["angles_degrees"].size(), 61u);
    EXPECT_EQ(missing["material_weights"]["dc_bus"], 100.0);
}

}  // namespace
