/*
 * Reduces the machine to three constants, Ld, Lq and psi_pm, and evaluates the steady-state d-q
 * equations from them. _calc_inductances does the geometry work and is the part that reads inputs
 * and prints; the remaining functions are pure arithmetic on their arguments, so studies can call
 * them for each operating point. Currents and flux linkage are peak values, which is where the
 * factor 1.5 in the torque comes from.
 */
#include "core/analytic/pmsm/dq_model.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/analytic/pmsm/airgap.hpp"
#include "core/analytic/pmsm/inputs.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"

namespace analytic::mec {

DqParams _calc_inductances(const Json& all_data, double kw, double N_ph_series) {
    using std::numbers::pi;
    const std::int64_t NumPoles = _iget(all_data, "NumPoles", 4);
    const double StatorID = _fget(all_data, "StatorID", 100.0) / 1000.0;
    const double RotorOD = _fget(all_data, "RotorOD", 98.0) / 1000.0;
    const double Corelength = _fget(all_data, "Corelength", 100.0) / 1000.0;
    const double Lm_mag = std::max(_fget(all_data, "MagThickness", 5.0) / 1000.0, 0.0001);
    const double MagRed = _fget(all_data, "MagReduction", 0.0) / 1000.0;
    const double mu_r = _get_magnet_props(all_data).mu_r;
    const double Embrace = std::max(0.05, std::min(1.0, _fget(all_data, "Embrace", 0.8)));

    const double g_mech = std::max((StatorID - RotorOD) / 2.0, 0.0001);
    // nonzero() must see mu_r here first, because the next line divides by it unchecked.
    const double g_d_eff = g_mech + MagRed + Lm_mag / nonzero(mu_r, "mu_r");
    // With a 1 mm gap, 5 mm magnet, mu_r 1.05 and Embrace 0.8, the d gap is 5.76 mm and the q gap
    // 4.81 mm. As Embrace is at most 1, Lq does not fall below Ld for a positive mu_r.
    const double g_q_eff = g_mech + MagRed + Embrace * Lm_mag / mu_r;
    const double mu_0 = 4.0 * pi * 1e-07;
    const double p = static_cast<double>(pole_pairs(NumPoles));
    const double R_si = StatorID / 2.0;
    // (3/2)·(4/π)·µ0·(N·kw)²·R·L / (p²·g): the fundamental MMF of N·kw/(2p) turns per pole
    // over the gap, linked by N·kw over the flux per pole 2·B·R·L/p.
    const double Nkw2 = N_ph_series * N_ph_series * kw * kw;
    const double Lm_d = 1.5 * (4.0 * mu_0 * Nkw2 * R_si * Corelength) / (pi * p * p * nonzero(g_d_eff, "the d-axis gap"));
    const double Lm_q = 1.5 * (4.0 * mu_0 * Nkw2 * R_si * Corelength) / (pi * p * p * nonzero(g_q_eff, "the q-axis gap"));
    // Both axes get the same leakage, so Ld - Lq, and with it the reluctance torque, is unaffected
    // by it.
    const double Ls_leak = 0.12 * Lm_d;
    const double Ld = Lm_d + Ls_leak;
    const double Lq = Lm_q + Ls_leak;

    const double Phi_pole = _calc_peak_airgap_flux(all_data).Phi_pole;
    const double psi_pm = N_ph_series * kw * Phi_pole;
    infra::print_line("[MEC] Ld=" + infra::format_fixed(Ld * 1000.0, 4) + " mH  Lq=" + infra::format_fixed(Lq * 1000.0, 4) +
                      " mH  \u03c8_pm=" + infra::format_fixed(psi_pm, 6) + " Wb");
    return DqParams{Ld, Lq, psi_pm};
}

double _dq_torque(double p, double psi_pm, double Ld, double Lq, double Id, double Iq) {
    // With Ld below Lq, a negative Id makes the second term add to the magnet torque.
    return (1.5 * p) * (psi_pm * Iq + ((Ld - Lq) * Id) * Iq);
}

DqVoltages _dq_voltages(double R, double omega_e, double Ld, double Lq, double psi_pm, double Id, double Iq) {
    return DqVoltages{R * Id - omega_e * Lq * Iq, R * Iq + omega_e * (Ld * Id + psi_pm)};
}

MtpaPoint _mtpa_search(double I_max, double p, double psi_pm, double Ld, double Lq) {
    // The start torque lies far below real values, so the first angle normally replaces it; it
    // would survive if each torque compared as NaN.
    MtpaPoint best{0.0, I_max, -1e9};
    // From 90° upward Id is zero or negative, so the search covers pure q current and field
    // weakening.
    for (int gamma_deg = 90; gamma_deg <= 150; gamma_deg += 2) {
        const double gam = gamma_deg * (std::numbers::pi / 180.0);
        const double Id = I_max * std::cos(gam);
        const double Iq = I_max * std::sin(gam);
        const double T = _dq_torque(p, psi_pm, Ld, Lq, Id, Iq);
        if (T > best.torque) best = MtpaPoint{Id, Iq, T};
    }
    return best;
}

}  // namespace analytic::mec
