/*
 * Estimates iron flux densities from the air-gap density and turns them into core loss in watts.
 * _flux_densities sends the gap flux through tooth and yoke widths derived from the geometry; its
 * results go to _bertotti_core_loss, which looks up both steels, takes the masses from iron_masses
 * and multiplies them by specific_loss. Lengths are read in millimetres and converted to metres on
 * reading. Exceptions from the guards and the steel lookup are left to the caller.
 */
#include "core/analytic/pmsm/iron.hpp"

#include <algorithm>
#include <numbers>

#include "core/analytic/pmsm/inputs.hpp"

namespace analytic::mec {

IronDensities _flux_densities(const Json& all_data, double B_g) {
    using std::numbers::pi;
    const double NumSlots = static_cast<double>(_iget(all_data, "NumSlots", 12));
    const double NumPoles = static_cast<double>(_iget(all_data, "NumPoles", 4));
    const double StatorID_m = _fget(all_data, "StatorID", 100.0) / 1000.0;
    const double StatorOD_m = _fget(all_data, "StatorOD", 150.0) / 1000.0;
    const double RotorOD_m = _fget(all_data, "RotorOD", 98.0) / 1000.0;
    const double RotorID_m = _fget(all_data, "RotorID", 40.0) / 1000.0;
    const double Hs0_m = _fget(all_data, "Hs0", 0.5) / 1000.0;
    const double Hs1_m = _fget(all_data, "Hs1", 0.5) / 1000.0;
    const double Hs2_m = _fget(all_data, "Hs2", 10.0) / 1000.0;
    const double Bs1_m = _fget(all_data, "Bs1", 3.0) / 1000.0;
    const double Lm_m = _fget(all_data, "MagThickness", 5.0) / 1000.0;
    const double Embrace = std::max(0.05, std::min(1.0, _fget(all_data, "Embrace", 0.8)));

    const double pole_pitch = pi * StatorID_m / nonzero(NumPoles, "NumPoles");
    // This guard must run before the tooth width below, which divides by NumSlots unguarded.
    const double slot_pitch = pi * StatorID_m / nonzero(NumSlots, "NumSlots");
    // The tooth at the top of the slot body, where the slot starts at its width Bs1: the
    // whole tooth for parallel-sided teeth, the narrowest part for parallel-sided slots.
    const double body_top = StatorID_m + 2.0 * (Hs0_m + Hs1_m);
    // With the defaults body_top is 0.102 m, so the tooth is 26.70 - 3.00 = 23.70 mm wide. The 0.1
    // mm floor keeps slots wider than their pitch from giving a zero or negative width.
    const double Wt = std::max(pi * body_top / NumSlots - Bs1_m, 1e-4);
    const double H_yoke_s = std::max((StatorOD_m - StatorID_m) / 2.0 - (Hs0_m + Hs1_m + Hs2_m), 1e-4);
    // The magnets sit on the rotor surface in this model, so the rotor core ends one magnet
    // thickness below RotorOD / 2.
    const double R_ri_core = RotorOD_m / 2.0 - Lm_m;
    const double H_yoke_r = std::max(R_ri_core - RotorID_m / 2.0, 1e-4);

    // With the defaults and B_g = 0.8 T the tooth gets 0.8 * 26.18 / 23.70 = 0.88 T, the stator
    // yoke 0.8 * 0.8 * 78.54 / 28 = 1.80 T and the rotor yoke 1.05 T. The factor 2 is there
    // because a pole's flux splits both ways in the yoke.
    return IronDensities{std::min(B_g * slot_pitch / Wt, 2.5), std::min(B_g * Embrace * pole_pitch / (2.0 * H_yoke_s), 2.5),
                         std::min(B_g * Embrace * pole_pitch / (2.0 * H_yoke_r), 2.5)};
}

IronMasses iron_masses(const Json& all_data, double dens_s, double lff_s, double dens_r, double lff_r) {
    using std::numbers::pi;
    const double Corelength_m = _fget(all_data, "Corelength", 100.0) / 1000.0;
    // Dividing by 2000 takes a diameter in mm to a radius in m in one step.
    const double R_so = _fget(all_data, "StatorOD", 150.0) / 2000.0;
    const double R_si = _fget(all_data, "StatorID", 100.0) / 2000.0;
    const double R_ro = _fget(all_data, "RotorOD", 98.0) / 2000.0;
    const double R_ri = _fget(all_data, "RotorID", 40.0) / 2000.0;
    return IronMasses{pi * (R_so * R_so - R_si * R_si) * Corelength_m * dens_s * lff_s * 0.95,
                      pi * (R_ro * R_ro - R_ri * R_ri) * Corelength_m * dens_r * lff_r};
}

double specific_loss(double kh, double kc, double n, double f, double B) {
    // The exponent n acts on the hysteresis term only. The fallback steel at 50 Hz and 1 T gives
    // 1.375 + 0.4575 = 1.8325 W/kg.
    return kh * f * real_pow(B, n, "flux density") + kc * f * f * B * B;
}

CoreLoss _bertotti_core_loss(const Json& all_data, double B_tooth, double B_yoke, double B_rotor_yoke, double f) {
    const SteelProps s = _get_steel_props(all_data, "StatorSteel", "Stator");
    const SteelProps r = _get_steel_props(all_data, "RotorSteel", "Rotor");
    // The masses need density and fill factor of each steel, so both lookups come first.
    const IronMasses m = iron_masses(all_data, s.density, s.lam_fill_factor, r.density, r.lam_fill_factor);
    const double B_s = (B_tooth + B_yoke) / 2.0;
    const double P_s = specific_loss(s.kh, s.kc, s.n, f, B_s) * m.m_s;
    const double P_r = specific_loss(r.kh, r.kc, r.n, f, B_rotor_yoke) * m.m_r;
    return CoreLoss{P_s, P_r, m.m_s, m.m_r};
}

}  // namespace analytic::mec
