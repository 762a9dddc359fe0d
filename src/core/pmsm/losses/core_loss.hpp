#pragma once
// Iron loss of a stepped run: the Bertotti density integrated over the mesh elements of a
// region, each element from its own B waveform over the period of the field it sees, and
// the stator-and-rotor summary the studies store.
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/period_history.hpp"

namespace pmsm {

// The core-loss record of one region from its (Bx, By) samples over the field's period:
// each element's waveform in harmonics of that period, harmonic h at h·f0 (f0 the
// period's frequency at RPM) in
//     p = Σ_h kh·(h·f0)·B_h^n + kc·(h·f0)²·B_h²,   B_h = √(|Bx_h|² + |By_h|²)
// (W/kg), so a steady field loses nothing and an alternating one loses each of its
// harmonics. Keys: total_core_loss_W, mass_kg, mean_B_peak_T, max_B_peak_T (of |B| over the
// period), kh, kc, n, electrical_freq_Hz (RPM·NumPoles/120), lam_fill_factor,
// core_length_m, num_elements, per_step_loss_W: at each study step the hysteresis part
// spread evenly plus the eddy part of that instant, kc·|dB/dt|²/(2π²), which average to
// the total. The zero record (no frequency, samples or elements, or samples that are no
// steps × elements table) keeps the coefficients and the element count. Samples marked
// not resolved give a null total, no per-step list and "not_resolved":
// {"total_core_loss_W": the note}. A coefficient
// record lacking one of its five numbers throws.
Json calculate_core_loss_mesh(const ElementList& elements, const PeriodHistory& B, const Json& coeffs, double RPM,
                              double NumPoles, double core_length_m, std::string_view label);

// The summary of a stator and a rotor record over `angles` (degrees). A rotor record whose
// loss is not resolved makes the rotor's and the total figure null, their per-step lists
// empty, and carries its note as "not_resolved": {rotor_core_loss_W, total_core_loss_W}.
Json calculate_combined_core_loss(const Json& stator_result, const Json& rotor_result,
                                  const std::vector<double>& angles);

// The loss of one |B| sample taken as the amplitude at `freq`, in W; 0.0 without
// elements or for freq <= 0. B^n is 1 for n = 0 and 0 for B = 0 otherwise.
double _compute_per_step_core_loss(const ElementList& elements, const FieldSample& B_step, const Json& coeffs,
                                   double freq, double core_length_m);

// The stator's record with its library coefficients and Corelength; its mass_kg is
// moved to a last key stator_mass_kg.
Json calculate_stator_core_loss_mesh(const ElementList& stator_elements, const PeriodHistory& B,
                                     const Json& all_data, double RPM, double NumPoles);

// Hysteresis and eddy-current parts (W) of one region.
struct IronLoss {
    double hysteresis_W = 0.0;
    double eddy_W = 0.0;
    std::vector<double> per_harmonic_W;  // [h]: harmonic h of the field's period (from samples only)
};
// From the samples over the field's period at RPM, as calculate_core_loss_mesh; (0, 0)
// without elements, samples or frequency, or for samples that are no table.
IronLoss iron_loss_parts(const ElementList& elements, const PeriodHistory& B, const Json& coeffs, double RPM,
                         double core_length_m);
// Each element at the largest |B| of the samples taken as the amplitude at `freq` (the
// single-solution variant of the point table); (0, 0) as above.
IronLoss iron_loss_at_peaks(const ElementList& elements, const FieldHistory& B_history, const Json& coeffs,
                            double freq, double core_length_m);

}  // namespace pmsm
