// A blank field of the simulation form is the number the engine takes for it, and the
// form names that number: the description's defaults against the engine's own readers.
#include <gtest/gtest.h>

#include "core/infra/progress.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"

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
    EXPECT_EQ(inputs::blank_hint(inputs::pm::speed), "");  // an operating value is never made up

    // A blank default is the form's, whichever study reads it.
    const Json map{{"EfficiencyMap_Enabled", true}, {"Speed_RPM", "3000"},     {"Max Current (A)", "20"},
                   {"DC Bus Voltage (V)", "300"},   {"Current Step", ""},      {"Speed Step", ""},
                   {"Eff_Rotor_Steps", ""},         {"Motor_Temperature", ""}, {"Rotor_Position", ""}};
    EXPECT_EQ(inputs::pm_run_refusals(map), std::vector<std::string>{});
    EXPECT_EQ(inputs::value_of(map, inputs::pm::speed_steps), 50);
    EXPECT_EQ(inputs::value_of(map, inputs::pm::step_current), std::nullopt);  // the engine's tenth of Max Current
}

}  // namespace
