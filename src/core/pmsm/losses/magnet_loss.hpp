#pragma once
// Eddy-current loss in the magnets (group 21) from their vector potential over the period
// of the field they see (see period_history).
//
// Each harmonic h of the period (frequency h·f0) drives an eddy current −σ·∂A/∂t in every
// magnet element, less the part that would carry a net current through the magnet piece
// (each piece is a conductor of its own and carries none): with c_j the complex amplitude
// at element j and Ā_P the area-weighted mean over its piece, J_j = −iσω_h(c_j − Ā_P) and
// P_h = Σ_j σω_h²|c_j − Ā_P|²/2 · V_j, V_j = a_j·L/S with S the axial × radial segment
// count. Harmonics the places cannot resolve give nothing.
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/period_history.hpp"

namespace pmsm {

// {conductivity (S/m; the library's MS/m × 1e6), coercivity, rel_permeability, density,
// axial_segments, radial_segments, name} of the library magnet named by all_data "Magnet",
// else the N42UH fallback. A segment count that is set but not a whole number throws.
Json _get_magnet_coreloss_coeffs(const Json& all_data);

// A (Wb/m) and |B| (T) at every centroid; 0.0 where the point query fails.
FieldSample _sample_A_mesh(const ElementList& elements);
FieldSample _sample_B_mesh_magnet(const ElementList& elements);

// The magnet-loss record of the potentials over the field's period (pieces from the
// elements' shared nodes). Keys: total_magnet_loss_W (every resolved harmonic),
// magnet_mass_kg, electrical_freq_Hz (RPM·NumPoles/120), core_length_m, num_elements,
// per_harmonic_loss_W and constraint_current_density_A_m2 (harmonics 1 to 20 of the
// period, the latter the area-weighted r.m.s. over the pieces of σ·ω·|Ā_P|/√2),
// per_step_loss_W (the loss of the instant at each study step, averaging to the total),
// conductivity_S_m, axial_segments, radial_segments, segmentation_factor, num_pieces,
// harmonic_base_freq_Hz (f0). Guards print their warning and give the zero record.
// Potentials marked not resolved give a null total, no harmonics or per-step list, and
// "not_resolved": {"total_magnet_loss_W": the note}.
Json calculate_magnet_eddy_current_loss(const ElementList& magnet_elements, const PeriodHistory& A,
                                        const Json& coeffs, double RPM, double NumPoles, double core_length_m);

ElementList _collect_magnet_elements(std::string_view label);

// Stator, rotor and magnet records joined over `angles` (an empty record counts as missing).
Json calculate_combined_losses_with_magnets(const Json& stator_result, const Json& rotor_result,
                                            const Json& magnet_result, const std::vector<double>& angles);

}  // namespace pmsm
