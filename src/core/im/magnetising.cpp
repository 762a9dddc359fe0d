/*
 * Computes the unsaturated magnetising inductance from winding, bore and air gap, and separately
 * the factors by which skin effect raises a rotor bar's resistance and lowers its slot leakage.
 * The two functions share no state; both take their dimensions from the input map, and the caller
 * supplies the winding and Carter factors.
 */
#include "core/im/magnetising.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/im/cage_resistance.hpp"
#include "core/im/context.hpp"
#include "core/im/dimensions.hpp"
#include "core/im/inputs.hpp"

namespace im {

using std::numbers::pi;

Json compute_lm_analytical(const Json& all_data, double k_ws, double k_cs, double k_cr) {
    const Json wg = _get_winding_geometry(all_data);
    const double p = wg["p"].get<double>();
    const double N_eff = wg["N_eff"].get<double>();
    const double L_core = _fget(all_data, "Corelength", 100.0) * 0.001;
    const double D = _fget(all_data, "StatorID", 100.0) * 0.001;
    // Pole pitch at the stator bore: D = 0.1 m with p = 2 gives π·0.1/4 = 0.0785 m.
    const double tau_p = pi * D / (2.0 * p);
    const double g_eff = _get_air_gap_mm(all_data) * k_cs * k_cr;
    double Lm = 0.0;
    if (g_eff > 0.0) {
        const double nk = N_eff * k_ws;
        // (m/2)·(4/π)·μ0·(N·k_w/p)²·τ_p·L/(π·g): three phases, p pole pairs.
        Lm = 6.0 * _MU0 * tau_p * L_core * nk * nk / (pi * pi * p * g_eff);
    }
    Json r = Json::object();
    r["Lm_analytical"] = Lm;
    r["g_eff"] = g_eff;
    r["tau_p"] = tau_p;
    return r;
}

std::pair<double, double> skin_effect_factors(double slip, const Json& all_data) {
    const double f_s = _fget(all_data, "Supply_Frequency_Hz", 50.0);
    // The sign of the slip does not matter: 0.04 and -0.04 at 50 Hz both give 2 Hz in the bars.
    const double f_r = std::abs(slip) * f_s;
    if (f_r < 1e-06) return {1.0, 1.0};
    const double rho = bar_resistivity(all_data);
    const double h_bar = _get_rotor_slot_dims(all_data)["h_bar"].get<double>();
    // ξ is the bar depth over the skin depth sqrt(ρ/(π·μ0·f_r)). A resistivity that is not
    // positive gives 0, which the next test turns into (1, 1).
    const double xi = rho > 0.0 ? h_bar * std::sqrt(pi * _MU0 * f_r / rho) : 0.0;
    if (xi < 0.01) return {1.0, 1.0};
    // Far beyond the skin depth both hyperbolic terms swamp the circular ones (and would
    // overflow): the factors are then ξ and 3/(2ξ) to the last bit.
    if (xi > 20.0) return {std::max(xi, 1.0), std::min(3.0 / (2.0 * xi), 1.0)};
    const double sinh2 = std::sinh(2.0 * xi), sin2 = std::sin(2.0 * xi);
    const double cosh2 = std::cosh(2.0 * xi), cos2 = std::cos(2.0 * xi);
    const double denom = cosh2 - cos2;
    if (std::abs(denom) < 1e-12) return {1.0, 1.0};
    const double k_r = xi * (sinh2 + sin2) / denom;
    const double k_x = 3.0 / (2.0 * xi) * (sinh2 - sin2) / denom;
    // The clamps keep rounding at small ξ, where both factors approach 1, from breaking the
    // promised k_r ≥ 1 and k_x ≤ 1.
    return {std::max(k_r, 1.0), std::min(k_x, 1.0)};
}

}  // namespace im
