#include "core/analytic/im/leakage.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/analytic/im/inputs.hpp"
#include "core/analytic/im/winding.hpp"
#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace analytic::mec_im {

namespace {

using std::numbers::pi;
using infra::format_fixed;
using Cx = std::complex<double>;

std::string lower_text(const Json* v, const char* def) {
    std::string s = v ? text_of(*v) : std::string(def);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Truth of a stored value: null, false, 0 and "" are off.
bool on(const Json* v) {
    if (!v || v->is_null()) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0.0;
    if (v->is_string()) return !v->get_ref<const std::string&>().empty();
    return !v->empty();
}

// A coil side as a conductor count at a mechanical angle.
struct Side {
    double turns, angle;
};

// Coil sides of every phase of the table, in order of first appearance.
std::vector<std::vector<Side>> phase_sides(const Json& all_data, std::int64_t num_slots) {
    std::vector<std::string> names;
    std::vector<std::vector<Side>> sides;
    const Json* table = member(all_data, "WindingTable");
    if (!table || !table->is_array()) return sides;
    const double slot_angle = 2.0 * pi / static_cast<double>(num_slots);
    for (const Json& row : *table) {
        const Json* p = member(row, "Phase");
        const std::string ph = p ? text_of(*p) : std::string();
        const auto it = std::find(names.begin(), names.end(), ph);
        const std::size_t k = static_cast<std::size_t>(it - names.begin());
        if (it == names.end()) {
            names.push_back(ph);
            sides.emplace_back();
        }
        const auto cell = [&](const char* key) {
            const Json* v = member(row, key);
            return v ? num::whole_number(*v) : std::int64_t{1};
        };
        const Json* t = member(row, "Turns");
        const double turns = static_cast<double>(t ? std::llabs(num::whole_number(*t)) : 0);
        sides[k].push_back({turns, slot_angle * static_cast<double>(cell("in slot") - 1)});
        sides[k].push_back({-turns, slot_angle * static_cast<double>(cell("Out slot") - 1)});
    }
    return sides;
}

}  // namespace

double _slot_leakage_permeance(double Hs0, double Hs1, double Hs2, double Bs0, double Bs1, double Bs2) {
    Bs0 = std::max(Bs0, 1e-06);
    Bs1 = std::max(Bs1, 1e-06);
    Bs2 = std::max(Bs2, 1e-06);
    const double lam_lip = Hs0 / Bs0;
    const double lam_taper = Hs1 / (0.5 * (Bs0 + Bs1));
    const double lam_body = Hs2 / (1.5 * (Bs1 + Bs2));
    return lam_lip + lam_taper + lam_body;
}

double stator_differential_coefficient(const Json& all_data, std::int64_t num_slots, std::int64_t p_pairs, double q,
                                       double k_p) {
    const double p = static_cast<double>(p_pairs);
    std::vector<std::vector<Side>> phases = phase_sides(all_data, std::max<std::int64_t>(1, num_slots));
    std::erase_if(phases, [](const std::vector<Side>& s) {
        return std::all_of(s.begin(), s.end(), [](const Side& x) { return x.turns == 0.0; });
    });
    if (phases.empty()) {
        // 60° belts of q slots and a pitch of y pole pitches: harmonics 6k ± 1 of the working wave.
        if (!(q > 0.0)) return 0.0;
        const double y = 2.0 / pi * std::asin(std::min(1.0, std::fabs(k_p)));
        const auto k = [&](double nu) {
            const double s = std::sin(nu * pi / (6.0 * q));
            const double kd = std::fabs(s) < 1e-12 ? 1.0 : std::sin(nu * pi / 6.0) / (q * s);
            return kd * std::sin(nu * y * pi / 2.0);
        };
        const double k1 = k(1.0);
        if (std::fabs(k1) < 1e-12) return 0.0;
        double sigma = 0.0;
        for (int nu = 5; nu < 20000; nu += 2)
            if (nu % 3 != 0) sigma += std::pow(k(nu) / (nu * k1), 2);
        return sigma;
    }
    // Three phases fed 120° apart; a table with fewer gets the reference phase turned.
    phases.resize(std::min<std::size_t>(phases.size(), 3));
    while (phases.size() < 3) {
        std::vector<Side> turned = phases.front();
        for (Side& s : turned) s.angle += 2.0 * pi * static_cast<double>(phases.size()) / (3.0 * p);
        phases.push_back(std::move(turned));
    }
    // Mechanical orders n up to 60 slot harmonics; e^{jnθ} of each side by recurrence.
    const std::int64_t n_max = 60 * std::max<std::int64_t>(1, num_slots) + p_pairs;
    std::array<std::vector<Cx>, 3> step, z;
    for (std::size_t k = 0; k < 3; ++k)
        for (const Side& s : phases[k]) {
            step[k].push_back(std::polar(1.0, s.angle));
            z[k].push_back(Cx(1.0, 0.0));
        }
    const Cx a = std::polar(1.0, 2.0 * pi / 3.0);
    double total = 0.0, fwd_p = 0.0, bwd_p = 0.0;
    for (std::int64_t n = 1; n <= n_max; ++n) {
        Cx S[3];
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t i = 0; i < z[k].size(); ++i) {
                z[k][i] *= step[k][i];
                S[k] += phases[k][i].turns * z[k][i];
            }
        }
        const double nn = static_cast<double>(n);
        const double fwd = std::norm(S[0] + S[1] * a + S[2] * a * a) / (nn * nn);
        const double bwd = std::norm(S[0] + S[1] * a * a + S[2] * a) / (nn * nn);
        total += fwd + bwd;
        if (n == p_pairs) {
            fwd_p = fwd;
            bwd_p = bwd;
        }
    }
    const double working = std::max(fwd_p, bwd_p);
    return working > 0.0 ? (total - working) / working : 0.0;
}

double rotor_differential_coefficient(std::int64_t num_bars, std::int64_t p_pairs) {
    const double x = pi * static_cast<double>(p_pairs) / static_cast<double>(std::max<std::int64_t>(1, num_bars));
    const double s = std::sin(x);
    if (std::fabs(s) < 1e-09) return 0.0;
    return x * x / (s * s) - 1.0;
}

Leakage _compute_leakage_reactances(const Dimensions& geom, const Json& all_data, double freq, double N_ph, double k_w,
                                    std::int64_t /*parallel_paths*/, double Xm, double k_p) {
    const double omega = 2.0 * pi * freq;
    const double L = geom.L_stk, p = static_cast<double>(geom.p_pairs), tau_p = geom.tau_p;
    const double S = static_cast<double>(geom.NumSlots), Sr = static_cast<double>(geom.NumSlots_r);
    const double q_s = S / (3.0 * static_cast<double>(geom.NumPoles));

    // A phase has S/3 slots of 2·3·N/S conductors in series: 4·m/S of μ0·N²·L·λ.
    const double per_slot = 12.0 / S;
    const double lam_s = _slot_leakage_permeance(geom.Hs0, geom.Hs1, geom.Hs2, geom.Bs0, geom.Bs1, geom.Bs2);
    const double X1_slot = omega * (MU_0 * N_ph * N_ph * L * lam_s * per_slot);

    const double de_oh = _fget(all_data, "de_overhang", 10.0) / 1000.0;
    const double nde_oh = _fget(all_data, "nde_overhang", 10.0) / 1000.0;
    const double l_ew = tau_p + de_oh + nde_oh;
    const double lam_ew = std::max(0.0, 0.34 * q_s * (l_ew - 0.64 * tau_p) / L);
    const double X1_ew = omega * (MU_0 * N_ph * N_ph * lam_ew * L * per_slot);

    const double sigma_d1 = stator_differential_coefficient(all_data, geom.NumSlots, geom.p_pairs, q_s, k_p);
    const double X1_diff = sigma_d1 * Xm;
    double X1 = X1_slot + X1_ew + X1_diff;

    const double lam_bar = _slot_leakage_permeance(geom.Hs0_r, geom.Hs1_r, geom.Hs2_r, geom.Bs0_r, geom.Bs1_r, geom.Bs2_r);
    const double L_bar = MU_0 * L * lam_bar;
    const double K_e = 12.0 * (N_ph * k_w) * (N_ph * k_w) / Sr;
    const double X2_slot = K_e * omega * L_bar;
    const double X2_ew = 0.05 * X2_slot;
    const double X_d_r = rotor_differential_coefficient(geom.NumSlots_r, geom.p_pairs) * Xm;

    double X_skew = 0.0;
    const std::string where = lower_text(member(all_data, "Stator_Rotor"), "rotor skew");
    const bool stator_skew = where.find("stator") != std::string::npos;
    if (on(member(all_data, "SkewCheckbox"))) {
        const double beta_deg = _fget(all_data, "SkewAngle", 0.0);
        const double sigma_el = beta_deg * pi / 180.0 * p;
        if (sigma_el > 1e-06) {
            const std::string stype = lower_text(member(all_data, "SkewType"), "continuous skew");
            double k_skew;
            if (stype.find("step") != std::string::npos) {
                const double n_sl = static_cast<double>(std::max<std::int64_t>(2, _iget(all_data, "NumSlices", 3)));
                k_skew = std::sin(sigma_el / 2.0) / (n_sl * std::sin(sigma_el / (2.0 * n_sl)));
            } else {
                k_skew = std::sin(sigma_el / 2.0) / (sigma_el / 2.0);
            }
            k_skew = std::min(1.0, std::max(0.0, k_skew));
            X_skew = Xm * (1.0 - k_skew * k_skew);
            infra::print_line("[MEC_IM] Skew: \u03b2=" + format_fixed(beta_deg, 2) + "\u00b0, \u03c3_el=" +
                              format_fixed(sigma_el * 180.0 / pi, 2) + "\u00b0, k_skew=" + format_fixed(k_skew, 4) +
                              ", X_skew=" + format_fixed(X_skew, 4) + " \u03a9 (" + (stator_skew ? "stator" : "rotor") +
                              ")");
        }
    }
    double X2 = X2_slot + X2_ew + X_d_r;
    if (stator_skew)
        X1 += X_skew;
    else
        X2 += X_skew;

    infra::print_line("[MEC_IM] Leakage: X1=" + format_fixed(X1, 4) + "\u03a9 (slot=" + format_fixed(X1_slot, 4) +
                      ", ew=" + format_fixed(X1_ew, 4) + ", diff=" + format_fixed(X1_diff, 4) + ")");
    infra::print_line("[MEC_IM] Leakage: X2'=" + format_fixed(X2, 4) + "\u03a9 (slot=" + format_fixed(X2_slot, 4) +
                      ", diff=" + format_fixed(X_d_r, 4) + ", skew=" + format_fixed(X_skew, 4) +
                      "), K_e=" + format_fixed(K_e, 4));
    return {X1, X2, X2_slot};
}

}  // namespace analytic::mec_im
