/*
 * Adds up the leakage reactances of stator and cage from slot geometry, end winding, air-gap
 * harmonics and skew. Slot and end parts follow from permeance coefficients, the turns and the
 * frequency, whereas the harmonic and skew parts are fractions of the magnetizing reactance passed
 * in. That reactance must therefore be known before the call; with its default of 0 those parts
 * vanish. Skew is charged to one side, stator or rotor, as the project data says.
 */
#include "core/analytic/im/leakage.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <numbers>
#include <string>

#include "core/analytic/im/inputs.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"

namespace analytic::mec_im {

namespace {

using std::numbers::pi;
using infra::format_fixed;

// The default stands in for an absent key only; a stored empty text stays empty.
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

}  // namespace

double _slot_leakage_permeance(double Hs0, double Hs1, double Hs2, double Bs0, double Bs1, double Bs2) {
    Bs0 = std::max(Bs0, 1e-06);
    Bs1 = std::max(Bs1, 1e-06);
    Bs2 = std::max(Bs2, 1e-06);
    // With Hs0 0.5, Bs0 2.5, Hs1 1, Bs1 5.5, Hs2 18 and Bs2 6.5 the parts are 0.2, 0.25 and 1.0,
    // together 1.45. The body term is depth over three times the mean width, since the current
    // linked grows with depth in a filled slot.
    const double lam_lip = Hs0 / Bs0;
    const double lam_taper = Hs1 / (0.5 * (Bs0 + Bs1));
    const double lam_body = Hs2 / (1.5 * (Bs1 + Bs2));
    return lam_lip + lam_taper + lam_body;
}

double stator_differential_coefficient(std::int64_t num_slots, std::int64_t num_poles, double k_p) {
    // The winding as the winding factor sees it: 60° belts repeating every z slots of a
    // phase (z the numerator of q = Q/(6p) in lowest terms), pitched y pole pitches.
    const std::int64_t Q = std::llabs(num_slots), six_p = 3 * std::llabs(num_poles);
    if (Q == 0 || six_p == 0) return 0.0;
    // 36 slots and 4 poles give 36 / gcd(36, 12) = 3. A fractional winding of 27 slots and 6 poles
    // has q = 3/2 and also gives 3.
    const double z = static_cast<double>(Q / std::gcd(Q, six_p));
    // Inverts k_p = sin(y·π/2): 1 gives full pitch and 0.9659 gives 5/6. The cap at 1 keeps a
    // factor rounded slightly above it inside the domain of asin.
    const double y = 2.0 / pi * std::asin(std::min(1.0, std::fabs(k_p)));
    const auto k = [&](double nu) {
        const double s = std::sin(nu * pi / (6.0 * z));
        const double kd = std::fabs(s) < 1e-12 ? 1.0 : std::sin(nu * pi / 6.0) / (z * s);
        return kd * std::sin(nu * y * pi / 2.0);
    };
    const double k1 = k(1.0);
    // The fundamental factor divides each term below, and a pitch factor of zero would make it
    // vanish.
    if (std::fabs(k1) < 1e-12) return 0.0;
    double sigma = 0.0;
    // Odd orders without the multiples of 3 leave 5, 7, 11, 13 and so on. Terms shrink with the
    // square of the order, so the cut at 20000 drops a negligible rest.
    for (int nu = 5; nu < 20000; nu += 2)
        if (nu % 3 != 0) sigma += std::pow(k(nu) / (nu * k1), 2);
    return sigma;
}

// For 28 bars and 2 pole pairs x is 0.2244 and the result 0.0170, so this leakage is 1.7 % of Xm.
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
    // The coefficient is a ratio of lengths, so the mm sizes can be used as they are beside a
    // stack length in metres.
    const double lam_s = _slot_leakage_permeance(geom.Hs0, geom.Hs1, geom.Hs2, geom.Bs0, geom.Bs1, geom.Bs2);
    const double X1_slot = omega * (MU_0 * N_ph * N_ph * L * lam_s * per_slot);

    const double de_oh = _fget(all_data, "de_overhang", 10.0) / 1000.0;
    const double nde_oh = _fget(all_data, "nde_overhang", 10.0) / 1000.0;
    // One pole pitch plus both overhangs stands for the end turn. With q_s 3, a pitch of 0.08 m,
    // overhangs of 10 mm and a 0.1 m stack, lam_ew is 0.34·3·(0.10 − 0.0512)/0.1 = 0.498. The
    // stack length divided out here is multiplied back in X1_ew and cancels.
    const double l_ew = tau_p + de_oh + nde_oh;
    const double lam_ew = std::max(0.0, 0.34 * q_s * (l_ew - 0.64 * tau_p) / L);
    const double X1_ew = omega * (MU_0 * N_ph * N_ph * lam_ew * L * per_slot);

    const double sigma_d1 = stator_differential_coefficient(geom.NumSlots, geom.NumPoles, k_p);
    const double X1_diff = sigma_d1 * Xm;
    double X1 = X1_slot + X1_ew + X1_diff;

    const double lam_bar = _slot_leakage_permeance(geom.Hs0_r, geom.Hs1_r, geom.Hs2_r, geom.Bs0_r, geom.Bs1_r, geom.Bs2_r);
    const double L_bar = MU_0 * L * lam_bar;
    // Refers one bar to a stator phase: 100 turns, a winding factor of 0.92 and 28 bars give
    // 12·92²/28 = 3627. The rotor resistance is referred with the same factor in
    // compute_im_parameters, and the two must stay alike.
    const double K_e = 12.0 * (N_ph * k_w) * (N_ph * k_w) / Sr;
    const double X2_slot = K_e * omega * L_bar;
    // The cage's end leakage is set at a twentieth of its slot leakage, not computed from the
    // rings. It is part of X2' but has no entry in the printed breakdown.
    const double X2_ew = 0.05 * X2_slot;
    const double X_d_r = rotor_differential_coefficient(geom.NumSlots_r, geom.p_pairs) * Xm;

    double X_skew = 0.0;
    const std::string where = lower_text(member(all_data, "Stator_Rotor"), "rotor skew");
    const bool stator_skew = where.find("stator") != std::string::npos;
    if (on(member(all_data, "SkewCheckbox"))) {
        const double beta_deg = _fget(all_data, "SkewAngle", 0.0);
        // Mechanical degrees become electrical radians: 10° with 2 pole pairs is 0.349. Continuous
        // skew then gives k_skew 0.9949 and X_skew 0.0101·Xm.
        const double sigma_el = beta_deg * pi / 180.0 * p;
        // Besides skipping a zero or negative angle, the threshold keeps the quotients below from
        // becoming 0/0.
        if (sigma_el > 1e-06) {
            const std::string stype = lower_text(member(all_data, "SkewType"), "continuous skew");
            double k_skew;
            if (stype.find("step") != std::string::npos) {
                // At least two slices are assumed, because a single one would make the quotient 1
                // and cancel the skew.
                const double n_sl = static_cast<double>(std::max<std::int64_t>(2, _iget(all_data, "NumSlices", 3)));
                k_skew = std::sin(sigma_el / 2.0) / (n_sl * std::sin(sigma_el / (2.0 * n_sl)));
            } else {
                k_skew = std::sin(sigma_el / 2.0) / (sigma_el / 2.0);
            }
            // The sine turns negative beyond 360° electrical; the clamp keeps X_skew between 0 and
            // Xm for a non-negative Xm.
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
