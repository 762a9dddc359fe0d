#pragma once
// The magnetic-equivalent-circuit core: the air-gap flux density under a magnet from the
// magnet's load line across the Carter-corrected gap, and the fundamental flux per pole.
#include "core/infra/json/json.hpp"

namespace analytic::mec {

struct AirgapFlux {
    double B_g;       // T, under the magnet
    double Phi_pole;  // Wb, first harmonic per pole
    double g_m;       // m, mechanical gap after its 0.1 mm floor
    double Kc;        // Carter coefficient
};

// Reads StatorID, RotorOD, Corelength, NumPoles, NumSlots, MagThickness, MagReduction,
// Embrace, the magnet and Bs0; prints
// "[MEC] B_g=… T  Φ₁=… Wb  g=… mm  Kc=…  Lm=… mm  Embrace=…".
// NumSlots or NumPoles 0 throws std::domain_error.
AirgapFlux _calc_peak_airgap_flux(const Json& all_data);

// Carter coefficient of a slotted bore: slot pitch τ_s, slot opening b0, gap g (m).
double carter_coefficient(double tau_s, double b0, double g);

}  // namespace analytic::mec
