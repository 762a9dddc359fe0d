/*
 * Solves the per-phase T equivalent circuit of a three-phase induction motor over a fixed grid of
 * slips and picks the starting, breakdown and full-load points from the result. At each slip the
 * rotor curves give resistance and leakage at the slip frequency, the circuit gives currents and
 * torque, and core loss, friction and windage are added outside the circuit. The single-point
 * solver shares the same circuit routine but leaves the core loss out of its input power.
 */
#include "core/im/torque_slip.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/im/context.hpp"
#include "core/im/inputs.hpp"
#include "core/im/iron_loss.hpp"
#include "core/im/record_fields.hpp"
#include "core/inputs/friction_windage.hpp"
#include "core/infra/text_form.hpp"

namespace im {

namespace {

using Complex = std::complex<double>;
using infra::format_fixed;

// One point of the curve, with efficiency in percent. The fields are filled by position, so their
// order has to match the braces in EquivalentCircuitCurve.
struct Row {
    double slip, speed_rpm, torque_Nm, current_rms_A, I_r_rms_A, P_gap_W, P_mech_W, P_cu_stator_W, P_cu_rotor_W,
        P_core_W, P_fw_W, P_in_W, P_out_W, power_factor, efficiency;
};


}  // namespace

// The sums carry everything that does not depend on frequency, so one set serves every slip.
// Halving f scales the three terms by 0.5, 0.25 and about 0.354.
double rotor_iron_loss(const Json& sums, double k_h, double k_e, double k_exc, double f) {
    return k_h * f * required_number(sums, "hysteresis") + k_e * f * f * required_number(sums, "eddy") +
           k_exc * std::pow(f, 1.5) * required_number(sums, "excess");
}

// The slip must not be 0, since R_2 is divided by it. The air-gap power splits by slip: 1000 W at
// s = 0.04 leaves 40 W in the rotor copper and 960 W as mechanical power.
SlipPoint solve_t_circuit(const TCircuit& c, double s, double R_2, double X_2) {
    const Complex Z_2(R_2 / s, X_2);
    const Complex Z_m(0.0, c.X_m);
    const Complex dZ = Z_m + Z_2;
    const Complex Z_s(c.R_s, c.X_ls);
    // The magnetising and rotor branches are in parallel behind the stator impedance. If their sum
    // vanishes, a huge resistance stands in and the current is practically zero.
    const Complex Z_in = std::abs(dZ) > 1e-20 ? Z_s + Z_m * Z_2 / dZ : Complex(1e9, 0.0);
    const Complex V(c.V_phase, 0.0);
    SlipPoint pt;
    pt.I_s = V / Z_in;
    // The voltage left after the stator drop lies across both parallel branches, so dividing it by
    // Z_2 gives the rotor current.
    const Complex E_m = V - pt.I_s * Z_s;
    pt.I_2 = std::abs(Z_2) > 1e-20 ? E_m / Z_2 : Complex(0.0, 0.0);
    const double i2 = std::abs(pt.I_2), is = std::abs(pt.I_s);
    pt.P_ag = 3.0 * i2 * i2 * R_2 / s;
    // Mechanical synchronous speed in rad/s: 50 Hz with 2 pole pairs gives 314.16/2 = 157.08.
    const double w_sync = c.omega_line / c.p;
    pt.torque = w_sync > 1e-20 ? pt.P_ag / w_sync : 0.0;
    pt.P_cu_s = 3.0 * is * is * c.R_s;
    pt.P_cu_r = 3.0 * i2 * i2 * R_2;
    pt.P_mech = (1.0 - s) * pt.P_ag;
    pt.P_in = 3.0 * (V * std::conj(pt.I_s)).real();
    // V lies on the real axis, so the angle of the current alone is the phase angle. The cosine
    // does not tell leading from lagging.
    pt.power_factor = is > 1e-15 ? std::cos(std::arg(pt.I_s)) : 0.0;
    return pt;
}

Json _solve_circuit_3ph(const Circuit3ph& a) {
    TCircuit c;
    c.V_phase = a.V_phase;
    c.R_s = a.R1;
    c.X_ls = a.X1;
    c.X_m = a.Xm;
    c.omega_line = 2.0 * std::numbers::pi * a.f;
    // Pole pairs, held to at least 1 because speed and torque divide by them.
    c.p = static_cast<double>(std::max<std::int64_t>(1, floor_div(a.num_poles, 2)));
    const SlipPoint pt = solve_t_circuit(c, a.slip, a.R2p, a.X2p);
    const double n_s = 60.0 * a.f / c.p;
    Json r = Json::object();
    r["slip"] = a.slip;
    r["speed_rpm"] = n_s * (1.0 - a.slip);
    r["torque_Nm"] = pt.torque;
    r["current_rms_A"] = std::abs(pt.I_s);
    r["I_r_rms_A"] = std::abs(pt.I_2);
    r["P_gap_W"] = pt.P_ag;
    r["P_mech_W"] = pt.P_mech;
    r["P_cu_stator_W"] = pt.P_cu_s;
    r["P_cu_rotor_W"] = pt.P_cu_r;
    r["P_in_W"] = pt.P_in;
    r["power_factor"] = pt.power_factor;
    // Reported beside the circuit's figures and included in neither P_in nor the current; an Rc of
    // 0 or less means no core loss.
    r["P_core_W"] = a.Rc > 0.0 ? 3.0 * a.V_phase * a.V_phase / a.Rc : 0.0;
    return r;
}

// Rising slips, 140 fine steps up to 0.15 and 60 coarser ones up to standstill. The grid starts at
// 0.001 because the circuit divides by the slip, and the second loop starts at 1 so that 0.15 is
// not entered twice. EquivalentCircuitCurve relies on the last value being standstill.
std::vector<double> slip_grid() {
    std::vector<double> s;
    s.reserve(200);
    // Evenly spaced as a linear space is: start + i·step, the last value exact.
    for (int i = 0; i < 140; ++i) s.push_back(i == 139 ? 0.15 : 0.001 + i * ((0.15 - 0.001) / 139.0));
    for (int i = 1; i <= 60; ++i) s.push_back(i == 60 ? 1.0 : 0.15 + i * ((1.0 - 0.15) / 60.0));
    return s;
}

TorqueSlip EquivalentCircuitCurve(const Json& all_data, const Json& precomp, const RotorCurve& R_r_curve,
                                  const RotorCurve& L_lr_curve, const infra::ProgressCallback& /*progress_callback*/) {
    const double f_line = required_number(precomp, "f_s");
    const double omega_line = required_number(precomp, "omega");
    const double p = required_number(precomp, "p");
    const double n_s = required_number(precomp, "n_s");
    TCircuit c;
    c.R_s = required_number(precomp, "R_s");
    const double L_ls = required_number(precomp, "L_ls");
    const double Lm_rated = required_number(precomp, "Lm_rated");
    c.V_phase = required_number(precomp, "V_phase");
    c.X_ls = omega_line * L_ls;
    c.X_m = omega_line * Lm_rated;
    c.omega_line = omega_line;
    c.p = p;

    double P_iron_stator = optional_number(precomp, "P_iron_stator_W", 0.0);
    const double P_iron_rotor_b = optional_number(precomp, "P_iron_rotor_W_rated", 0.0);
    const Json& props = sub_map(precomp, "iron_loss_props");
    const double B_rotor = optional_number(precomp, "rotor_iron_B_rms_T", 0.8);
    const double m_rotor = optional_number(precomp, "rotor_iron_mass_kg", 0.0);
    const Json& sums = sub_map(precomp, "rotor_iron_loss_sums");
    // One positive figure, stator or rotor, is enough to choose the field-based losses; otherwise
    // the stator loss is computed here and the rotor loss is scaled from it.
    const bool have_femm_iron = P_iron_stator > 0.0 || P_iron_rotor_b > 0.0;
    if (!have_femm_iron) P_iron_stator = _compute_core_loss(all_data, precomp);
    // P_fw takes precedence, Pfw is the fallback, and with neither the loss is 0.
    const double P_fw_rated = _fget(all_data, "P_fw", _fget(all_data, "Pfw", 0.0));
    // The figure holds at the rated speed, the full-load point's.
    const double slip_rated = optional_number(sub_map(precomp, "skin_rated"), "slip_rated", 0.04);
    const double n_rated = n_s * (1.0 - slip_rated);
    const double k_h = optional_number(props, "k_h", 0.02), k_e = optional_number(props, "k_e", 4e-05);
    const double k_x = optional_number(props, "k_exc", 0.0001), alpha = optional_number(props, "alpha", 2.0);

    std::vector<Row> rows;
    for (const double s : slip_grid()) {
        const double f_slip = s * f_line;
        const double R_2 = R_r_curve(f_slip);
        // The curves are read at the slip frequency, 2 Hz for s = 0.04 at 50 Hz, but the reactance
        // uses the line frequency. The circuit is referred to the stator, and the slip already
        // sits in R_2/s.
        const double X_2 = omega_line * L_lr_curve(f_slip);
        const SlipPoint pt = solve_t_circuit(c, s, R_2, X_2);
        double P_iron_rotor = 0.0;
        // The element sums are preferred. Without them the loss comes from one mean flux density
        // and the rotor mass, and with neither, or without loss coefficients, the rotor loss stays
        // 0.
        if (have_femm_iron && !sums.empty() && !props.empty()) {
            P_iron_rotor = std::max(0.0, rotor_iron_loss(sums, k_h, k_e, k_x, f_slip));
        } else if (have_femm_iron && m_rotor > 0.0 && !props.empty()) {
            const double fb = f_slip * B_rotor;
            const double psp = k_h * f_slip * std::pow(B_rotor, alpha) + k_e * fb * fb + k_x * std::pow(fb, 1.5);
            P_iron_rotor = std::max(0.0, psp * m_rotor);
        } else if (!have_femm_iron) {
            // Scales with the square of the frequency: at s = 0.04 the rotor gets 0.0016 of the
            // stator figure, at standstill the same amount.
            P_iron_rotor = f_line > 0.0 ? P_iron_stator * std::pow(f_slip / f_line, 2) : 0.0;
        }
        // The core loss, the stator's and the rotor's at its slip frequency, is a resistance
        // across the supply (3·V²/P_core): its current, in phase with the voltage, joins the
        // circuit's in the line, so that the input and the power factor are of one current,
        // P_in = 3·V_phase·I_phase·PF = √3·V_line·I_line·PF, and the supply pays every loss:
        // the shaft gives the mechanical power less friction and windage, nothing at standstill.
        const double P_core = P_iron_stator + P_iron_rotor;
        // The voltage is real, so a loss current in phase with it adds to the real part only: 300
        // W at 230 V per phase adds about 0.435 A.
        const Complex I_line = pt.I_s + Complex(c.V_phase > 0.0 ? P_core / (3.0 * c.V_phase) : 0.0, 0.0);
        const double P_in_actual = 3.0 * c.V_phase * I_line.real();
        const double speed = n_s * (1.0 - s);
        const double P_fw = inputs::friction_windage_at(P_fw_rated, n_rated, std::abs(speed));
        const double P_out = pt.P_mech - P_fw;
        // Near standstill friction can exceed the mechanical power. The efficiency is then held at
        // 0, while P_out keeps its negative value.
        const double eff = P_in_actual > 1e-6 ? std::max(0.0, P_out / P_in_actual) : 0.0;
        const double I_s = std::abs(I_line);
        const double pf = I_s > 1e-15 ? I_line.real() / I_s : 0.0;
        rows.push_back({s, speed, pt.torque, I_s, std::abs(pt.I_2), pt.P_ag, pt.P_mech, pt.P_cu_s, pt.P_cu_r, P_core,
                        P_fw, P_in_actual, P_out, pf, eff * 100.0});
    }

    // Copies one column of the rows into an array, chosen by member pointer, so all these arrays
    // have the grid's length and order.
    const auto arr = [&](double Row::*field) {
        Json a = Json::array();
        for (const Row& r : rows) a.push_back(r.*field);
        return a;
    };
    // The strict comparison keeps the lower slip when two points have equal torque.
    std::size_t bd = 0;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i].torque_Nm > rows[bd].torque_Nm) bd = i;
    const Row& start = rows.back();
    // Full load is the nearest grid point, not an interpolated one: a rated slip of 0.04 lands on
    // about 0.0396. The friction reference speed above uses the exact rated slip.
    std::size_t fl = 0;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (std::abs(rows[i].slip - slip_rated) < std::abs(rows[fl].slip - slip_rated)) fl = i;
    const Row& full = rows[fl];
    const std::string connection = ascii_upper(trimmed(text_or(all_data, "Connection", "Y")));
    // The curve holds phase currents. In delta the line carries √3 times as much, so 10 A becomes
    // 17.32 A; any other connection text is treated as star. The I_line inside the loop is still a
    // phase quantity.
    const double I_line =
        (connection == "DELTA" || connection == "D") ? full.current_rms_A * std::sqrt(3.0) : full.current_rms_A;

    TorqueSlip out;
    Json& ts = out.ts_curve;
    ts = Json::object();
    ts["slip"] = arr(&Row::slip);
    ts["speed_rpm"] = arr(&Row::speed_rpm);
    ts["torque_Nm"] = arr(&Row::torque_Nm);
    ts["current_rms_A"] = arr(&Row::current_rms_A);
    ts["I_r_rms_A"] = arr(&Row::I_r_rms_A);
    ts["P_gap_W"] = arr(&Row::P_gap_W);
    ts["P_mech_W"] = arr(&Row::P_mech_W);
    // The copper losses and the input power are each stored under two names, so a change to one
    // column has to reach both keys.
    ts["P_stator_cu_W"] = arr(&Row::P_cu_stator_W);
    ts["P_rotor_cu_W"] = arr(&Row::P_cu_rotor_W);
    ts["P_cu_stator_W"] = arr(&Row::P_cu_stator_W);
    ts["P_cu_rotor_W"] = arr(&Row::P_cu_rotor_W);
    // Zeros of full length keep this column in step with the others when read by index.
    ts["P_eddy_bar_W"] = Json(std::vector<double>(rows.size(), 0.0));
    ts["P_core_W"] = arr(&Row::P_core_W);
    ts["P_fw_W"] = arr(&Row::P_fw_W);
    ts["P_out_W"] = arr(&Row::P_out_W);
    ts["P_input_W"] = arr(&Row::P_in_W);
    ts["P_in_W"] = arr(&Row::P_in_W);
    ts["power_factor"] = arr(&Row::power_factor);
    ts["efficiency"] = arr(&Row::efficiency);
    ts["breakdown"] = Json{{"torque_Nm", rows[bd].torque_Nm}, {"slip", rows[bd].slip}, {"speed_rpm", rows[bd].speed_rpm}};
    ts["starting"] = Json{{"torque_Nm", start.torque_Nm}, {"current_A", start.current_rms_A}};
    ts["full_load"] = Json{{"torque_Nm", full.torque_Nm},
                           {"slip", full.slip},
                           {"speed_rpm", full.speed_rpm},
                           {"efficiency", full.efficiency}};

    // Both rated records below come from the same full-load row and differ only in key names and
    // extent, so they agree with each other and with the curve.
    out.rated_torque = Json{{"speed_rpm", full.speed_rpm},
                            {"frequency_Hz", f_line},
                            {"slip", full.slip},
                            {"I_phase_A", full.current_rms_A},
                            {"I_line_A", I_line},
                            {"I_rotor_referred_A", full.I_r_rms_A},
                            {"power_factor", full.power_factor},
                            {"torque_Nm", full.torque_Nm},
                            {"P_in_W", full.P_in_W},
                            {"P_out_W", full.P_out_W},
                            {"P_cu_stator_W", full.P_cu_stator_W},
                            {"P_cu_rotor_W", full.P_cu_rotor_W},
                            {"P_core_W", full.P_core_W},
                            {"P_fw_W", full.P_fw_W},
                            {"efficiency", full.efficiency}};
    out.rated_operating_point = Json{{"rated_speed_rpm", full.speed_rpm},
                                     {"rated_slip", full.slip},
                                     {"rated_torque_Nm", full.torque_Nm},
                                     {"rated_line_current_A", I_line},
                                     {"rated_power_factor", full.power_factor},
                                     {"rated_efficiency_pct", full.efficiency},
                                     {"rated_input_power_W", full.P_in_W},
                                     {"rated_output_power_W", full.P_out_W}};

    say("\n[Stage4] 200-point T-s curve complete.");
    say("  T_start   = " + format_fixed(start.torque_Nm, 2) + " Nm    I_start = " + format_fixed(start.current_rms_A, 3) +
        " A rms");
    say("  T_pullout = " + format_fixed(rows[bd].torque_Nm, 2) + " Nm  at s = " + format_fixed(rows[bd].slip, 4));
    say("  FL (s=" + format_fixed(full.slip, 4) + "): T = " + format_fixed(full.torque_Nm, 2) +
        " Nm  η = " + format_fixed(full.efficiency, 2) + "%  PF = " + format_fixed(full.power_factor, 3));
    return out;
}

}  // namespace im
