#include "core/analytic/pmsm/input_checks.hpp"

#include <cmath>
#include <vector>

#include "core/analytic/pmsm/resistance.hpp"
#include "core/builders/check/geometry_check.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/geometry_inputs.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/switches.hpp"

namespace analytic::mec {

namespace {

// The data as the run inputs' checks see the solver's drive: MTPA searches its angle, any
// other method drives the q-axis with Current (A), blank 1.0 A but for the 0deg drive.
Json as_drive_read(const Json& all_data) {
    Json view = all_data;
    const Json* method = modelprep::find_member(all_data, "Drive_Method");
    const bool q_axis = method && method->is_string() && method->get_ref<const std::string&>() == "0deg advanced angle";
    if (view.is_object() && method && !q_axis) view["Drive_Method"] = "MTPA";
    return view;
}

// The phase resistance the on-load studies take: a typed "Phase A: inf", or values whose
// mean overflows, would make every loss of theirs infinite.
void check_resistance(const Json& all_data, std::vector<std::string>& out) {
    const double r = _get_resistance(all_data);
    if (std::isfinite(r) && r >= 0) return;
    const Json* v = modelprep::find_member(all_data, "phase_resistance");
    out.push_back("Resistance (Ohm) must hold finite phase resistances of at least zero, not " +
                  infra::quote_text(v ? inputs::typed_text(*v) : std::string()) + ".");
}

}  // namespace

std::optional<std::string> mec_input_problems(const Json& all_data) {
    std::vector<std::string> out;
    if (const builders::GeometryProblem g = builders::check_model_geometry(all_data)) out.push_back(*g);
    for (std::string& line : inputs::pm_geometry_refusals(all_data)) out.push_back(std::move(line));
    for (std::string& line : inputs::winding_refusals(all_data, false)) out.push_back(std::move(line));
    for (std::string& line : inputs::pm_run_refusals(as_drive_read(all_data))) out.push_back(std::move(line));
    if (::pmsm::switch_on(all_data, "TorqueRipple_Enabled") || ::pmsm::switch_on(all_data, "TorqueSpeedCurve_Enabled") ||
        ::pmsm::switch_on(all_data, "EfficiencyMap_Enabled"))
        check_resistance(all_data, out);
    return inputs::joined(out);
}

Json mec_run_data(const Json& all_data) {
    using namespace inputs::pm;
    Json data = all_data;
    if (!data.is_object()) return data;
    for (const inputs::Field* f : {&speed, &rotor_position, &bemf_steps, &perturbation, &ripple_steps,
                                   &drive_current(all_data), &dc_bus, &max_current, &speed_steps, &rotor_sweep,
                                   &temperature, &axial_segments, &radial_segments, &inputs::winding::de_overhang,
                                   &inputs::winding::nde_overhang})
        inputs::fill_blank_default(data, *f);
    return data;
}

}  // namespace analytic::mec
