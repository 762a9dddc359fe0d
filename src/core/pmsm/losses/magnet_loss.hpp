#pragma once
// Eddy-current loss in the magnets (group 21) over one electrical period of a stepped run.
//
// Each harmonic h of the vector potential drives an eddy current −σ·∂A/∂t in every
// magnet element, less the part that would carry a net current through the magnet
// (a free conductor carries none): with c_j the complex amplitude at element j and Ā_h
// its area-weighted mean, J_j = −iσω_h(c_j − Ā_h) and P_h = Σ_j σω_h²|c_j − Ā_h|²/2 · V_j,
// V_j = a_j·L/S with S the axial × radial segment count. Harmonics the sample count
// cannot resolve (above bin ⌈N/2⌉ − 1) give 0.
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"

namespace pmsm {

// {conductivity (S/m; the library's MS/m × 1e6), coercivity, rel_permeability, density,
// axial_segments, radial_segments, name} of the library magnet named by all_data "Magnet",
// else the N42UH fallback. A segment count that is set but not a whole number throws.
Json _get_magnet_coreloss_coeffs(const Json& all_data);

// A (Wb/m) and |B| (T) at every centroid; 0.0 where the point query fails.
FieldSample _sample_A_mesh(const ElementList& elements);
FieldSample _sample_B_mesh_magnet(const ElementList& elements);

// The magnet-loss record of A and B histories spanning one electrical period (first
// position not repeated). Guards print their warning and give the zero record.
Json calculate_magnet_eddy_current_loss(const ElementList& magnet_elements, const FieldHistory& A_history,
                                        const FieldHistory& B_history, const Json& coeffs, double RPM,
                                        double NumPoles, double core_length_m);

ElementList _collect_magnet_elements(std::string_view label);

// Stator, rotor and magnet records joined over `angles` (an empty record counts as missing).
Json calculate_combined_losses_with_magnets(const Json& stator_result, const Json& rotor_result,
                                            const Json& magnet_result, const std::vector<double>& angles);

}  // namespace pmsm
