/*
 * Decides whether a run may start: it looks for a ticked study first, then gathers the refusals of
 * the form's inputs and of the coil table, and returns the first.
 */
#include "app/simulation/start_checks.hpp"

#include "core/inputs/run_inputs.hpp"
#include "core/pmsm/switches.hpp"

namespace simulation {

std::optional<std::string> start_refusal(FormKind form, const Json& run_data) {
    if (form == FormKind::PermanentMagnet) {
        bool any = false;
        for (const char* study :
             {"BackEMF_Enabled", "TorqueRipple_Enabled", "TorqueSpeedCurve_Enabled", "EfficiencyMap_Enabled"})
            any = any || pmsm::switch_on(run_data, study);
        // Returned before the number checks, so a form with nothing ticked gets this message and
        // not one about a field.
        if (!any)
            return std::string(
                "Nothing to run: no study is ticked under Simulation Options.\n\nTick Back EMF and Cogging Torque, "
                "Torque Ripple Simulation, Torque Speed Curve or Efficiency Map and Loss Calculation.");
    }
    std::vector<std::string> refusals = form == FormKind::PermanentMagnet
                                            ? inputs::pm_run_refusals(run_data)
                                            : inputs::im_run_refusals(run_data, form == FormKind::SinglePhase);
    // A coil table of another pole count is found here, not by a solve that finds no field.
    for (std::string& line : inputs::coil_table_refusals(run_data)) refusals.push_back(std::move(line));
    if (refusals.empty()) return std::nullopt;
    // Input refusals stand ahead of coil table ones, so the coil table is reported only when the
    // inputs raise nothing.
    return refusals.front();
}

}  // namespace simulation
