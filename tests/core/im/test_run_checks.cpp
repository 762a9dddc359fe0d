// What both induction-motor runs refuse before any stage: each refusal names its field and
// leaves no results file behind, whatever the stages would have done.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/im/run.hpp"
#include "core/im/run_checks.hpp"
#include "core/im/single_phase/run_1ph.hpp"
#include "im_fixture.hpp"
#include "support/engine_folder.hpp"
#include "support/im_motors.hpp"

using namespace im;
using im_test::console_of;
using im_test::error_of;

namespace {

const std::string kStale = "[SimulateIM] The drawn model temp_wdg.FEM is not the motor of the data: ";
const std::string kRebuild = ". Build the geometry and the winding again before simulating.";
const std::string kSynchronous =
    "[SimulateIM] Rated speed must be > 0 and strictly less than synchronous speed (n_sync = 1500 RPM).\nPlease "
    "enter a value between 1 and 1499 RPM.";

struct Refusal {
    const char* what;
    const char* key;
    Json value;
    std::string message;
};

// The message of a run of `data` in the current folder, with every stage left to fail
// loudly should the refusal not come first.
std::string refusal_of(const Json& data) {
    RunStages none;
    none.material_weights = [](const Json&) -> Json { throw std::logic_error("a stage ran"); };
    none.single_phase = [](Json& d, const infra::ProgressCallback& p, const std::string& out,
                           const infra::StopCheck& stop) {
        RunStages1ph s;
        s.material_weights = [](const Json&) -> Json { throw std::logic_error("a stage ran"); };
        return _SimulateIM_1ph(d, p, out, stop, s);
    };
    Json d = data;
    return error_of([&] { console_of([&] { SimulateIM(d, {}, ".", {}, none); }); });
}

}  // namespace

TEST(ImRunChecks, ImpossibleOrStaleInputsEndBeforeAnyStage) {
    test_support::EngineFolder folder("im_checks");
    const Json motor = test_support::im_reference_data();
    test_support::draw_im_motor(motor);  // 24 slots, 28 bars

    const Refusal refusals[] = {
        {"negative voltage", "Line_Voltage_V", "-400",
         "[SimulateIM] Line Voltage, line-to-line RMS (V) must be greater than zero."},
        {"zero frequency", "Supply_Frequency_Hz", "0", "[SimulateIM] Supply Frequency (Hz) must be greater than zero."},
        {"voltage no number", "Line_Voltage_V", "four hundred",
         "[SimulateIM] Line Voltage, line-to-line RMS (V) must be a number, not 'four hundred'."},
        {"below absolute zero", "Motor_Temperature", "-300",
         "[SimulateIM] Operating Temperature (°C) must be greater than -273.15 (absolute zero)."},
        {"synchronous speed", "Rated_Speed_RPM", "1500", kSynchronous},
        {"no speed", "Rated_Speed_RPM", "0", kSynchronous},
        {"unknown bar", "RotorBar", "Brass",
         "[SimulateIM] Rotor bar material 'Brass': the material library holds no conductivity for it, and its name is "
         "neither aluminium nor copper. Choose a conductor of the library for the bars, or add this one with its "
         "conductivity."},
        {"34 bars against 28 drawn", "NumSlots_r", "34", kStale + "it holds 28 rotor bars where NumSlots_r is 34" + kRebuild},
        {"another bore", "StatorID", "91",
         kStale + "it has no circle of diameter 91 mm (StatorID); the nearest is 90.2 mm" + kRebuild},
        {"another slot count", "NumSlots", "36", kStale + "its stator has 24 slots where NumSlots is 36" + kRebuild},
        {"an infinite stack", "Corelength", "Infinity", "[SimulateIM] Corelength must be a finite number, not 'Infinity'."},
        {"a stack past any motor", "Corelength", "1e308", "[SimulateIM] Corelength must not exceed 100000 mm."},
        {"a diameter that is a map", "StatorOD", Json{{"mm", 150}},
         "[SimulateIM] StatorOD must be a number, not \"{'mm': 150}\"."},
        {"no rotor diameter", "RotorOD", nullptr, "[SimulateIM] RotorOD must not be empty."},
        {"half a bar", "NumSlots_r", "28.5", "[SimulateIM] NumSlots_r must be a whole number, not '28.5'."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        Json d = motor;
        d[r.key] = r.value;
        EXPECT_EQ(refusal_of(d), r.message);
        EXPECT_FALSE(std::filesystem::exists("im_simulation_results.json"));
    }

    // A coil table laid out for 4 poles in a 6-pole motor (the rated speed below its 1000 rpm)
    // is named for what it is before any stage, not left to a magnetising sweep that finds
    // no field.
    {
        Json d = motor;
        d["NumPoles"] = "6";
        d["Rated_Speed_RPM"] = "960";
        EXPECT_EQ(refusal_of(d),
                  "[SimulateIM] The coil table does not fit 6 poles: its coils span 6 slots, where 24 slots and 6 "
                  "poles make a pole pitch of 4 slots, and its winding factor at 6 poles is 0.000. It is laid out for "
                  "4 poles (winding factor 0.966).\n\nLay out the coil table for 6 poles on the Winding page, or give "
                  "the motor the 4 poles the table is laid out for.");
        EXPECT_FALSE(std::filesystem::exists("im_simulation_results.json"));
    }

    // The single-phase run refuses the same way: −230 V is not the +230 V answer, and a
    // rated speed at synchronism is no full-load point.
    const Json one_phase = test_support::im_1ph_data();
    for (const auto& [key, value, message] :
         {std::tuple{"Line_Voltage_V", "-230", std::string("[SimulateIM] Supply Voltage, phase RMS (V) must be greater than zero.")},
          std::tuple{"Rated_Speed_RPM", "1500", kSynchronous}}) {
        Json d = one_phase;
        d[key] = value;
        EXPECT_EQ(refusal_of(d), message);
        EXPECT_FALSE(std::filesystem::exists("im_simulation_results.json"));
    }

    // What passes: the drawn motor's own data, and a folder with no model yet (the stages
    // then report it themselves).
    EXPECT_NO_THROW(refuse_unrunnable(motor));
    Json outer = motor;
    outer["Inner_Outer"] = "Outer Rotor";
    EXPECT_NE(error_of([&] { refuse_unrunnable(outer); }).find("slots where NumSlots is 24"), std::string::npos)
        << "an outer-rotor stator's slots open on its outer circle, which this drawing's do not";
    std::filesystem::remove("temp_wdg.FEM");
    Json more_bars = motor;
    more_bars["NumSlots_r"] = "34";
    EXPECT_NO_THROW(refuse_unrunnable(more_bars));
}
