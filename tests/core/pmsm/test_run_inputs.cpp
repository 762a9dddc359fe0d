// A blank field of the simulation form is the number the engine takes for it, and the
// form names that number: the description's defaults against the engine's own readers.
#include <gtest/gtest.h>

#include <cmath>

#include "core/infra/femm/femm.hpp"
#include "core/infra/progress.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/pmsm/excitation.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"
#include "core/pmsm/torque_speed/torque_speed_curve.hpp"
#include "effmap_fixture.hpp"

namespace {

Json with(Json d, const char* key, const char* text) {
    d[key] = text;
    return d;
}

TEST(RunInputs, ABlankSettingIsTheNumberTheEngineTakesAndTheFormNames) {
    // The winding temperature of the copper loss.
    const Json copper{{"phase_resistance", "0.3"}, {"Winding", "Copper"}};
    EXPECT_EQ(pmsm::Resistance_at_temp(with(copper, "Motor_Temperature", "")),
              pmsm::Resistance_at_temp(with(copper, "Motor_Temperature", "20")));
    EXPECT_NE(pmsm::Resistance_at_temp(with(copper, "Motor_Temperature", "")),
              pmsm::Resistance_at_temp(with(copper, "Motor_Temperature", "75")));

    // The step counts the runs solve.
    const struct {
        const char* study;
        const inputs::Field* field;
        const char* as_typed;
    } counts[] = {{"BackEMF_Enabled", &inputs::pm::bemf_steps, "10"},
                  {"TorqueRipple_Enabled", &inputs::pm::ripple_steps, "10"},
                  {"EfficiencyMap_Enabled", &inputs::pm::rotor_sweep, "5"}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.field->label);
        Json d{{c.study, true}, {"Current (A)", "100"}, {"Current Step", "10"}};
        EXPECT_EQ(infra::count_pmsm_femm_runs(with(d, c.field->key, "")),
                  infra::count_pmsm_femm_runs(with(d, c.field->key, c.as_typed)));
        EXPECT_EQ(inputs::blank_hint(*c.field), std::string("blank: ") + c.as_typed);
    }
    EXPECT_EQ(inputs::blank_hint(inputs::pm::temperature), "blank: 20");

    // A blank default is the form's, whichever study reads it.
    const Json map{{"EfficiencyMap_Enabled", true}, {"Speed_RPM", "3000"},     {"Max Current (A)", "20"},
                   {"DC Bus Voltage (V)", "300"},   {"Current Step", ""},      {"Speed Step", ""},
                   {"Eff_Rotor_Steps", ""},         {"Motor_Temperature", ""}, {"Rotor_Position", ""}};
    EXPECT_EQ(inputs::pm_run_refusals(map), std::vector<std::string>{});
    EXPECT_EQ(inputs::value_of(map, inputs::pm::speed_steps), 50);
    EXPECT_EQ(inputs::value_of(map, inputs::pm::step_current), std::nullopt);  // the engine's tenth of Max Current
}

// An operating value left blank where its readers agree is the number the studies run at,
// on the analytic machine: the MTPA drive's current, the torque-speed curve's current
// limit, the map's largest current and base speed, the bus of both.
TEST(RunInputs, ABlankOperatingValueIsTheNumberTheStudiesRunAt) {
    losstest::DebugSwitch debug(false);
    Json d = efftest::map_data();
    for (const char* key : {"Current (A)", "Max Current (A)", "Speed_RPM", "DC Bus Voltage (V)"}) d[key] = " ";
    d["Drive_Method"] = "MTPA";
    d["Eff_Rotor_Steps"] = "2";
    for (const char* study : {"TorqueRipple_Enabled", "TorqueSpeedCurve_Enabled", "EfficiencyMap_Enabled"})
        d[study] = true;
    EXPECT_EQ(inputs::pm_run_refusals(d), std::vector<std::string>{});

    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    {
        efftest::ScopedAnalyticMachine machine;
        Json scan = d;
        femm::openfemm(1);
        losstest::printed_lines([&] { pmsm::SetCurrent(scan, 0, 0); });
        femm::closefemm();
        EXPECT_NEAR(std::hypot(scan["_Id_best"].get<double>(), scan["_Iq_best"].get<double>()), 1.0, 1e-12);
    }
    {
        efftest::ScopedAnalyticMachine machine;
        Json curve = d;
        femm::openfemm(1);
        Json out;
        losstest::printed_lines([&] { out = pmsm::TorqueSpeedCurve(curve, "temp_TSCurve.FEM"); });
        femm::closefemm();
        EXPECT_EQ(out["simulation_parameters"]["I_max"], 1.0);
        EXPECT_EQ(out["simulation_parameters"]["V_DC"], 300.0);
    }
    const Json map = efftest::run_map(d);
    ASSERT_FALSE(map.contains("error")) << map.dump();
    EXPECT_EQ(map["simulation_parameters"]["I_max"], 100.0);
    EXPECT_EQ(map["simulation_parameters"]["RPM_base"], 1000.0);
    EXPECT_EQ(map["lut"].size(), 109u);  // the 10 A steps of a tenth of 100 A
    EXPECT_EQ(map["simulation_parameters"]["V_DC"], 300.0);
    // A custom drive, which has no bus field, runs its curve and map at 300 V as well.
    Json custom = d;
    custom["Drive_Method"] = "custom";
    custom["TorqueRipple_Enabled"] = false;
    EXPECT_EQ(inputs::pm_run_refusals(custom), std::vector<std::string>{});

    // Where they differ the blank is refused: the on-load study beside a rated speed, the
    // 0deg drive's current.
    Json rated = d;
    rated["Rated_Speed"] = "1500";
    EXPECT_EQ(inputs::pm_run_refusals(rated),
              std::vector<std::string>{"Motor Speed (RPM) must not be empty while the motor page gives a Rated Speed: "
                                       "enter the speed the studies run at."});
    rated["TorqueRipple_Enabled"] = false;
    EXPECT_EQ(inputs::pm_run_refusals(rated), std::vector<std::string>{});
    Json q_axis = d;
    q_axis["Drive_Method"] = "0deg advanced angle";
    EXPECT_EQ(inputs::pm_run_refusals(q_axis), std::vector<std::string>{"Current (A) must not be empty."});

    // What the form's placeholders say of these blanks.
    EXPECT_EQ(inputs::blank_hint(inputs::pm::speed), "blank: 1000");
    EXPECT_EQ(inputs::blank_hint(inputs::pm::drive_current(d)), "blank: 1.0");
    EXPECT_EQ(inputs::blank_hint(inputs::pm::drive_current(q_axis)), "");
    EXPECT_EQ(inputs::blank_hint(inputs::pm::max_current), "blank: 100");
    EXPECT_EQ(inputs::blank_hint(inputs::pm::dc_bus), "blank: 300 V");
}

}  // namespace

// Segment counts no magnet could have are refused by the run checks, naming the field, and
// by the loss itself when it is handed them directly: their product never wraps.
TEST(RunInputs, MagnetSegmentCountsBeyondAnyMagnetAreRefused) {
    const Json base{{"BackEMF_Enabled", true}, {"MagnetEddyLoss_Enabled", true}, {"Speed_RPM", "3000"}};
    EXPECT_EQ(inputs::pm_run_refusals(base), std::vector<std::string>{});
    const Json huge[] = {"3037000500", Json(std::int64_t{3037000500}), Json(std::uint64_t{1} << 32), "4294967296",
                         Json(1e18), "1e18", "10001"};
    for (const Json& count : huge) {
        SCOPED_TRACE(count.dump());
        for (const auto* field : {&inputs::pm::axial_segments, &inputs::pm::radial_segments}) {
            Json d = base;
            d[field->key] = count;
            EXPECT_EQ(inputs::pm_run_refusals(d),
                      std::vector<std::string>{std::string(field->label) + " must be from 1 to 10000."});
        }
        Json both = base;
        both["Magnet_Axial_Segments"] = count;
        both["Magnet_Radial_Segments"] = count;
        EXPECT_EQ(inputs::pm_run_refusals(both).size(), 2u);
    }
    Json most = base;
    most["Magnet_Axial_Segments"] = "10000";
    most["Magnet_Radial_Segments"] = 10000;
    EXPECT_EQ(inputs::pm_run_refusals(most), std::vector<std::string>{});
}
