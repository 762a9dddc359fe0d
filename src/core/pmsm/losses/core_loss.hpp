#pragma once
// Iron loss of a stepped run: the Bertotti density integrated over the mesh elements of a
// region, every element at the largest |B| it reached, with a per-step curve beside it,
// and the stator-and-rotor summary the studies store.
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"

namespace pmsm {

// The core-loss record: total_core_loss_W, mass_kg, mean_B_peak_T, max_B_peak_T, kh, kc, n,
// electrical_freq_Hz (RPM·NumPoles/120), lam_fill_factor, core_length_m, num_elements,
// per_step_loss_W. The zero record (no frequency, samples or elements, or samples that
// are no steps × elements table) keeps the coefficients and the element count. A
// coefficient record lacking one of its five numbers throws.
Json calculate_core_loss_mesh(const ElementList& elements, const FieldHistory& B_history, const Json& coeffs,
                              double RPM, double NumPoles, double core_length_m, std::string_view label);

// The summary of a stator and a rotor record over `angles` (degrees).
Json calculate_combined_core_loss(const Json& stator_result, const Json& rotor_result,
                                  const std::vector<double>& angles);

// The loss of one sample at `freq`, in W; 0.0 without elements or for freq <= 0.
double _compute_per_step_core_loss(const ElementList& elements, const FieldSample& B_step, const Json& coeffs,
                                   double freq, double core_length_m);

// The stator's record with its library coefficients and Corelength; its mass_kg is
// moved to a last key stator_mass_kg.
Json calculate_stator_core_loss_mesh(const ElementList& stator_elements, const FieldHistory& B_history,
                                     const Json& all_data, double RPM, double NumPoles);

// Hysteresis and eddy-current parts (W) of one region at its peaks, at frequency `freq`.
struct IronLoss {
    double hysteresis_W = 0.0;
    double eddy_W = 0.0;
};
// (0, 0) without elements or samples, or for samples that are no steps × elements table.
IronLoss iron_loss_at_peaks(const ElementList& elements, const FieldHistory& B_history, const Json& coeffs,
                            double freq, double core_length_m);

}  // namespace pmsm
