#pragma once
// Stator and referred rotor leakage reactances at supply frequency: slot, end-winding,
// differential (harmonic) and skew leakage, and the bar-slot share of the rotor's.
#include <cstdint>

#include "core/analytic/im/dimensions.hpp"
#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

struct Leakage {
    double X1, X2_prime, X2_prime_slot;  // Ω per phase; the rotor's at DC (no skin effect)
};

// Permeance coefficient of a slot of opening (Hs0, Bs0), taper Hs1 and a conductor-filled
// body (Hs2, Bs1 to Bs2), all in one length unit; widths floored at 1e-6.
double _slot_leakage_permeance(double Hs0, double Hs1, double Hs2, double Bs0, double Bs1, double Bs2);

// Harmonic (differential) leakage coefficient of the stator, Σ (k_wν/(ν·k_w1))² over the
// orders 6k ± 1 of a 60° belt winding with the slot and pole counts of the winding
// factor and the pitch whose factor is `k_p`. The series of a whole q gives the classic
// 0.0965, 0.0284, 0.0141 for q = 1, 2, 3 at full pitch.
double stator_differential_coefficient(std::int64_t num_slots, std::int64_t num_poles, double k_p);
// The cage's: (x/sin x)² − 1 with x = π·p/Q_r, 0 where sin x vanishes.
double rotor_differential_coefficient(std::int64_t num_bars, std::int64_t p_pairs);

// Prints the skew line (skew on), the stator line and the rotor line.
Leakage _compute_leakage_reactances(const Dimensions& geom, const Json& all_data, double freq, double N_ph, double k_w,
                                    std::int64_t parallel_paths, double Xm = 0.0, double k_p = 1.0);

}  // namespace analytic::mec_im
