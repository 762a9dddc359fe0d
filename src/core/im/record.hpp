#pragma once
// The three-phase results record: its opening entries, the stage sections and their
// failure forms, as the run builds them stage by stage.
#include <string>
#include <vector>

#include "core/im/rotor_params.hpp"
#include "core/im/torque_slip.hpp"
#include "core/infra/json/json.hpp"

namespace im {

// schema_version 7, motor_family, solver, simulation_metadata with no completed phase.
Json new_master(const Json& all_data);
// Appends `phase` to simulation_metadata.completed_phases.
void complete_phase(Json& master, const std::string& phase);

// lm_saturation_map of a completed saturation map.
Json saturation_section(const Json& stage2);
// One `table` row: the ten places with R in mΩ, L in µH, and k_r_eff = R_r / R_r_DC.
Json rotor_row(const RotorRow& row, double R_r_DC);
// rotor_params: "complete", or the fallback form with its error text after the status.
Json rotor_section(const std::vector<RotorRow>& rows, double R_r_DC, double L_lr_DC, const std::string& fallback_error = {});
// The equivalent-circuit block: the circuit of `precomp` with the rotor branch the curve
// used at the rated slip (Rr_prime_ohm, Llr_prime_H and L_lr from the curves; R_r_DC stays
// the DC value), slip_rated, the curves' rotor_frequency_table {f_Hz, R_r_ohm, L_lr_H} and
// goodness_of_fit {R2, points}: the curve's torque against the solved points' own torque
// (T_fea), R2 null with fewer than two such points. Throws naming a missing field.
Json equivalent_circuit_block(const Json& precomp, const RotorCurves& curves);
// results of a completed sweep.
Json results_block(const TorqueSlip& ts, const Json& ec);

// {"status": "aborted"}; {"status": "error", "error": text}; {"error": text}.
Json aborted_form();
Json error_form(const std::string& text);
Json bare_error(const std::string& text);
// error_form of a stage that ended the run on a finding about the machine itself (its
// magnetising inductance at rated voltage), not on a fault of the model: "stopped_by" names it.
inline constexpr const char* kStoppedByMagnetising = "magnetising_inductance";
Json stop_form(const std::string& text, const char* stopped_by);

}  // namespace im
