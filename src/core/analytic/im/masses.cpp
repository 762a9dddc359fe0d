/*
 * Estimates the mass of yokes, teeth, bars and end rings from the machine's dimensions and the
 * material densities, and computes the iron loss of a region from its mass and flux density. Yokes
 * are taken as plain rings and teeth as straight blocks over the stack length. The masses later
 * scale the loss formula region by region.
 */
#include "core/analytic/im/masses.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace analytic::mec_im {

using std::numbers::pi;

MassRecord _compute_masses(const Dimensions& geom, const Json& all_data) {
    const auto named = [&](const char* key) {
        const Json* v = member(all_data, key);
        return v ? *v : Json("");
    };
    const auto steel_density = [&](const char* key) {
        const std::shared_ptr<const Json> rec = _find_mat(named(key), "steel");
        // 7420.5 is 7650 × 0.97, the same product the line below gives for a record lacking both
        // fields.
        if (!rec || rec->empty()) return 7420.5;
        return record_number(*rec, "density", 7650.0) * record_number(*rec, "lam_fill_factor", 0.97);
    };
    const auto cond_density = [&](const Json& name) {
        const std::shared_ptr<const Json> rec = _find_mat(name, "winding");
        if (!rec || rec->empty()) return 2700.0;
        return record_number(*rec, "density", 2700.0);
    };
    const double L = geom.L_stk;
    const double rho_s = steel_density("StatorSteel"), rho_r = steel_density("RotorSteel");
    const double rho_c = cond_density(named("RotorBar"));

    const double r_s_ag = geom.r_s_ag / 1000.0, r_s_far = geom.r_s_far / 1000.0;
    // The stator yoke begins where the teeth end: beyond the gap radius plus tooth height when the
    // stator lies outside, or inside the gap radius less that height otherwise.
    const double r_sy_inner = r_s_ag <= r_s_far ? r_s_ag + geom.h_ts : r_s_far;
    const double r_sy_outer = r_s_ag <= r_s_far ? r_s_far : r_s_ag - geom.h_ts;
    const double m_sy = pi * (r_sy_outer * r_sy_outer - r_sy_inner * r_sy_inner) * L * rho_s;
    const double m_ts = static_cast<double>(geom.NumSlots) * geom.b_ts * geom.h_ts * L * rho_s;

    const double r_r_ag = geom.r_r_ag / 1000.0, r_r_far = geom.r_r_far / 1000.0;
    // The rotor yoke is measured from the far edge by its height, so it follows the floor already
    // applied to h_ry.
    const double r_ry_inner = r_r_far <= r_r_ag ? r_r_far : r_r_far - geom.h_ry;
    const double r_ry_outer = r_r_far <= r_r_ag ? r_r_far + geom.h_ry : r_r_far;
    const double m_ry = pi * (r_ry_outer * r_ry_outer - r_ry_inner * r_ry_inner) * L * rho_r;
    const double m_tr = static_cast<double>(geom.NumSlots_r) * geom.b_tr * geom.h_tr * L * rho_r;

    const double m_bar = geom.A_bar * L * static_cast<double>(geom.NumSlots_r) * rho_c;
    const double m_er = 2.0 * pi * geom.D_ring_mean * geom.A_ring * rho_c;
    // Slots deeper than the core would turn the stator yoke ring inside out and give a negative
    // mass, which becomes 0.
    const auto pos = [](double m) { return std::max(0.0, m); };
    return {pos(m_sy), pos(m_ts), pos(m_ry), pos(m_tr), pos(m_bar), pos(m_er)};
}

double _bertotti(const SteelCoeffs& coeffs, double freq, double B, double mass) {
    // With the M-19 values 1 kg at 50 Hz and 1.5 T loses 2.89 + 1.03 = 3.92 W.
    if (freq <= 0.0 || B <= 0.0 || mass <= 0.0) return 0.0;
    return (coeffs.kh * freq * std::pow(B, coeffs.n) + coeffs.kc * freq * freq * B * B) * mass;
}

}  // namespace analytic::mec_im
