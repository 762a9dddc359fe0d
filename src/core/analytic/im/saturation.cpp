/*
 * Finds the flux a phase voltage demands of one pole, the flux density this causes in each iron
 * region, and the magnetising reactance that results. Each pass computes reluctances from the
 * current permeabilities, then flux densities, then new permeabilities for the next pass. The
 * final reluctances give a saturation factor that widens the air gap in a closed formula, and a
 * second, purely reluctance-based reactance serves as fallback. All state is local to the call,
 * apart from the B-H tables cached by the permeability lookup.
 */
#include "core/analytic/im/saturation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/analytic/im/inputs.hpp"
#include "core/analytic/im/permeability.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"

namespace analytic::mec_im {

namespace {

using std::numbers::pi;
using infra::format_fixed;
using infra::format_sci;

// Supplies the permeability for the first pass, taken at 1 T for a nonlinear steel. A linear steel
// gets the same constant that the loop will look up later, so with two linear steels the first
// pass already sees no change and converges.
double initial_mu(const Json& mat_name) {
    const std::shared_ptr<const Json> rec = _find_mat(mat_name, "steel");
    if (!rec) return MU_0 * 2000.0;
    const Json* type = member(*rec, "bh_curve_type");
    if (type && type->is_string() && type->get_ref<const std::string&>() == "Nonlinear B-H Curve")
        return _saturated_permeability(1.0, mat_name);
    return MU_0 * record_number(*rec, "ux", 2000.0);
}

}  // namespace

SaturationRecord _solve_saturation(const Dimensions& geom, const Json& all_data, double V_phase, double freq,
                                   double N_ph, double k_w, double phase_mult, std::int64_t max_iter, double tol) {
    if (max_iter < 1) throw std::invalid_argument("max_iter must be at least 1");
    const double omega = 2.0 * pi * freq;
    const double p = static_cast<double>(geom.p_pairs);
    const Json* s_name = member(all_data, "StatorSteel");
    const Json* r_name = member(all_data, "RotorSteel");
    const Json stator_mat = s_name ? *s_name : Json(""), rotor_mat = r_name ? *r_name : Json("");

    const double k_cs = _carter_coefficient(geom.tau_s, geom.Bs0_m, geom.g);
    const double k_cr = _carter_coefficient(geom.tau_r, geom.Bs0_r_m, geom.g);
    // Slotting on each side of the gap lengthens it separately, and the two factors multiply.
    // Factors of 1.2 and 1.1 turn a 0.5 mm gap into 0.66 mm.
    const double k_c = k_cs * k_cr;
    const double g_eff = geom.g * k_c;

    const double h_ts_mm = geom.h_ts * 1000.0, h_sy_mm = geom.h_sy * 1000.0, h_ry_mm = geom.h_ry * 1000.0;
    // The radii are in millimetres, unlike the heights in geom, which are in metres. The stator
    // yoke lies outside the gap when is_ir is set and the rotor yoke does otherwise, so the
    // half-height is added or subtracted to reach mid-yoke.
    const double r_s_yoke_mean = geom.is_ir ? geom.r_s_ag + h_ts_mm + h_sy_mm * 0.5 : geom.r_s_far + h_sy_mm * 0.5;
    const double r_r_yoke_mean = geom.is_ir ? geom.r_r_far + h_ry_mm * 0.5 : geom.r_r_far - h_ry_mm * 0.5;
    // One pole pitch along the mean yoke circle, converted to metres: a radius of 80 mm with p = 2
    // gives π·80/2000 = 0.126 m.
    const double path_sy = pi * r_s_yoke_mean / (1000.0 * p);
    const double path_ry = pi * r_r_yoke_mean / (1000.0 * p);

    double coeff_emf = 4.44 * freq * N_ph * k_w;
    // Zero frequency, turns or winding factor would divide by zero below, so the coefficient
    // becomes 1.
    if (coeff_emf <= 0.0) coeff_emf = 1.0;
    // The voltage alone fixes this flux, so the flux densities computed in the loop are the same
    // on every pass and only the permeabilities and reluctances move.
    const double Phi_pole = V_phase / coeff_emf;

    double mu_sy = initial_mu(stator_mat), mu_ts = initial_mu(stator_mat);
    double mu_ry = initial_mu(rotor_mat), mu_tr = initial_mu(rotor_mat);
    double B_gap = 0.0, B_ts = 0.0, B_sy = 0.0, B_tr = 0.0, B_ry = 0.0;
    double R_gap = 0.0, R_ts = 0.0, R_sy = 0.0, R_tr = 0.0, R_ry = 0.0, R_pole = 0.0;
    bool converged = false;
    std::int64_t iterations = 0;
    const double L = geom.L_stk;
    const double A_gap = geom.tau_p * L;
    const double slots_per_pole_s = static_cast<double>(geom.NumSlots) / static_cast<double>(geom.NumPoles);
    const double slots_per_pole_r = static_cast<double>(geom.NumSlots_r) / static_cast<double>(geom.NumPoles);
    // Pass one looks up the permeabilities at the final flux densities, and pass two rebuilds the
    // reluctances with them and finds no further change. With max_iter at 1 the reluctances still
    // rest on the starting permeabilities.
    for (std::int64_t i = 0; i < max_iter; ++i) {
        iterations = i + 1;
        R_gap = g_eff / (MU_0 * A_gap);
        // The teeth under one pole act in parallel, hence the slots per pole in the divisor. A
        // region without positive width or permeability adds no reluctance instead of dividing by
        // zero.
        R_ts = geom.b_ts > 0.0 && mu_ts > 0.0 ? geom.h_ts / (mu_ts * geom.b_ts * L * slots_per_pole_s) : 0.0;
        // The circuit carries the pole's mean flux Φ, so its gap and tooth drops are those of
        // the pole-centre path times 2/π. On that path each yoke carries half the pole's
        // flux over half a pole pitch: H·(path/2) at B = Φ/(2·h·L), taken the same way.
        R_sy = geom.h_sy > 0.0 && mu_sy > 0.0 ? path_sy / (2.0 * pi * mu_sy * geom.h_sy * L) : 0.0;
        R_tr = geom.b_tr > 0.0 && mu_tr > 0.0 ? geom.h_tr / (mu_tr * geom.b_tr * L * slots_per_pole_r) : 0.0;
        R_ry = geom.h_ry > 0.0 && mu_ry > 0.0 ? path_ry / (2.0 * pi * mu_ry * geom.h_ry * L) : 0.0;
        R_pole = R_gap + R_ts + R_sy + R_tr + R_ry;

        // The gap field is sinusoidal with Φ/A_gap as its mean, so its crest is π/2 times
        // that; a tooth carries the crest flux of one slot pitch at the gap.
        const double B_gap_new = (pi / 2.0) * Phi_pole / A_gap;
        // The tooth takes the flux of a whole slot pitch: a 0.8 T crest, 15 mm pitch and 6 mm
        // tooth give 2.0 T. A 4 mm tooth would give 3.0 T and is held at 2.5 T, which limits how
        // far the B-H table is extrapolated.
        const double B_ts_new = geom.b_ts > 0.0 ? std::min(B_gap_new * (geom.tau_s / geom.b_ts), 2.5)
                                                : std::min(B_gap_new, 2.5);
        // The pole flux splits into two halves in the yoke: 0.01 Wb through a section 0.025 m high
        // and 0.1 m long gives 0.01/(2·0.025·0.1) = 2.0 T.
        const double B_sy_new = geom.h_sy > 0.0 ? std::min(Phi_pole / (2.0 * geom.h_sy * L), 2.5) : 0.0;
        const double B_tr_new = geom.b_tr > 0.0 ? std::min(B_gap_new * (geom.tau_r / geom.b_tr), 2.5)
                                                : std::min(B_gap_new, 2.5);
        const double B_ry_new = geom.h_ry > 0.0 ? std::min(Phi_pole / (2.0 * geom.h_ry * L), 2.5) : 0.0;

        // Both arrays hold stator yoke, stator teeth, rotor yoke, rotor teeth in that order, and
        // the assignments below rely on it.
        const std::array<double, 4> old_mu{mu_sy, mu_ts, mu_ry, mu_tr};
        const std::array<double, 4> new_mu{
            _saturated_permeability(B_sy_new, stator_mat), _saturated_permeability(B_ts_new, stator_mat),
            _saturated_permeability(B_ry_new, rotor_mat), _saturated_permeability(B_tr_new, rotor_mat)};
        double rel_err = 0.0;
        // The region that changes most decides convergence; the tiny floor guards the division
        // against a zero permeability.
        for (std::size_t k = 0; k < 4; ++k)
            rel_err = std::max(rel_err, std::fabs(new_mu[k] - old_mu[k]) / std::max(std::fabs(old_mu[k]), 1e-20));
        mu_sy = new_mu[0];
        mu_ts = new_mu[1];
        mu_ry = new_mu[2];
        mu_tr = new_mu[3];
        B_gap = B_gap_new;
        B_ts = B_ts_new;
        B_sy = B_sy_new;
        B_tr = B_tr_new;
        B_ry = B_ry_new;
        // Tested after the new values are stored, so the reported flux densities belong to the
        // last pass whether or not it converged.
        if (rel_err < tol) {
            converged = true;
            break;
        }
    }

    const double NK = N_ph * k_w;
    // phase_mult enters only this inductance, so it influences the returned Xm only when the
    // analytical value is rejected.
    const double Lm_reluc = R_pole > 0.0 ? phase_mult * (NK * NK) / (p * R_pole) : 0.0;
    const double Xm_reluc = omega * Lm_reluc;
    // Total reluctance over gap reluctance states the iron's share as extra gap: 1.25e5 over 1.0e5
    // gives 1.25, so an effective gap of 0.60 mm becomes 0.75 mm.
    const double k_sat = R_gap > 0.0 ? R_pole / R_gap : 1.0;
    const double g_eff_sat = g_eff * std::max(1.0, k_sat);
    const double Lm_anal = 6.0 * MU_0 * L * geom.tau_p * (NK * NK) / (pi * pi * p * g_eff_sat);
    const double Xm_anal = omega * Lm_anal;
    double Xm = Xm_anal;
    // Written as a negated comparison so that NaN also takes the fallback, as do zero and negative
    // values.
    if (!(Xm_anal > 0.0)) {
        Xm = Xm_reluc;
        infra::print_line("[MEC_IM] WARNING: Analytical Xm invalid \u2014 falling back to reluctance method.");
    }
    const double sat_yoke = R_pole > 0.0 ? (R_sy + R_ry) / R_pole : 0.0;
    const double sat_tooth = R_pole > 0.0 ? (R_ts + R_tr) / R_pole : 0.0;

    infra::print_line("[MEC_IM] Saturation: iter=" + std::to_string(iterations) +
                      ", converged=" + (converged ? "True" : "False") + ", B_gap=" + format_fixed(B_gap, 3) +
                      "T, B_ts=" + format_fixed(B_ts, 3) + "T, B_sy=" + format_fixed(B_sy, 3) +
                      "T, B_tr=" + format_fixed(B_tr, 3) + "T, B_ry=" + format_fixed(B_ry, 3) + "T");
    infra::print_line("[MEC_IM] R_gap=" + format_sci(R_gap, 2) + ", R_ts=" + format_sci(R_ts, 2) +
                      ", R_sy=" + format_sci(R_sy, 2) + ", R_tr=" + format_sci(R_tr, 2) +
                      ", R_ry=" + format_sci(R_ry, 2) + ", R_pole=" + format_sci(R_pole, 2));
    infra::print_line("[MEC_IM] k_c=" + format_fixed(k_c, 3) + ", g_eff=" + format_fixed(g_eff * 1000.0, 3) +
                      "mm, k_c_s=" + format_fixed(k_cs, 3) + ", k_c_r=" + format_fixed(k_cr, 3) +
                      ", k_sat=" + format_fixed(k_sat, 3));
    infra::print_line("[MEC_IM] Xm (reluctance method) = " + format_fixed(Xm_reluc, 4) + " \u03a9");
    infra::print_line("[MEC_IM] Xm (analytical, saturated gap) = " + format_fixed(Xm_anal, 4) + " \u03a9");
    infra::print_line("[MEC_IM] Using: " + format_fixed(Xm, 4) + " \u03a9 (analytical primary)");
    if (R_pole > 0.0) {
        // Used only under the positive R_pole check, which keeps the division valid.
        const auto pct = [&](double r) { return 100.0 * r / R_pole; };
        infra::print_line("[MEC_IM] Reluctance breakdown: gap=" + format_fixed(pct(R_gap), 1) +
                          "% ts=" + format_fixed(pct(R_ts), 1) + "% sy=" + format_fixed(pct(R_sy), 1) +
                          "% tr=" + format_fixed(pct(R_tr), 1) + "% ry=" + format_fixed(pct(R_ry), 1) + "%");
        const std::pair<const char*, double> regions[] = {
            {"stator teeth", pct(R_ts)}, {"stator yoke", pct(R_sy)}, {"rotor teeth", pct(R_tr)}, {"rotor yoke", pct(R_ry)}};
        for (const auto& [name, share] : regions)
            if (share > 30.0)
                infra::print_line(std::string("[MEC_IM] WARNING: ") + name + " dominates reluctance at " +
                                  format_fixed(share, 1) + "% \u2014 check geometry / material properties.");
    }
    // The values fill SaturationRecord by position, so this order must follow the struct's
    // declaration. The gap returned is the Carter gap in millimetres, without the saturation
    // factor.
    return {B_gap, B_ts, B_sy, B_tr, B_ry, sat_tooth, sat_yoke, k_c, g_eff * 1000.0, R_pole, Xm, 100000000.0,
            iterations, converged, Phi_pole};
}

}  // namespace analytic::mec_im
