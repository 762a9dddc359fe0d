#pragma once
// The saturated magnetising reactance from a fixed-point iteration over one pole's
// series magnetic circuit (gap, stator teeth and yoke, rotor teeth and yoke).
#include <cstdint>
#include <numbers>

#include "core/analytic/im/dimensions.hpp"
#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

struct SaturationRecord {
    double B_airgap_peak_T, B_stator_tooth_T, B_stator_yoke_T, B_rotor_tooth_T, B_rotor_yoke_T;
    double saturation_factor_tooth, saturation_factor_yoke;
    double carter_coefficient, effective_airgap_mm;
    double R_pole;  // A/Wb
    double Xm;      // Ω
    double Rc;      // placeholder, 1e8 Ω
    std::int64_t iterations;
    bool converged;
    double Phi_pole;  // Wb
};

// Three phases' fundamental MMF crest (3/π per pole pair) times the mean-to-crest ratio of
// the gap flux (2/π): with it the reluctance method gives the same inductance as the
// analytical formula over the same pole reluctance.
inline constexpr double kReluctancePhaseMult = 6.0 / (std::numbers::pi * std::numbers::pi);

// Prints its report lines. max_iter below 1 throws std::invalid_argument before any line.
SaturationRecord _solve_saturation(const Dimensions& geom, const Json& all_data, double V_phase, double freq,
                                   double N_ph, double k_w, double phase_mult = 1.5, std::int64_t max_iter = 20,
                                   double tol = 0.01);

}  // namespace analytic::mec_im
