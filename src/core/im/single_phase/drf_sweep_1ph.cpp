/*
 * Sweeps a single-phase induction motor's circuit over a fixed slip grid and returns the results
 * as one JSON table. The record's scalars are read before the loop, so a missing one fails before
 * a point is solved. Each pass fills a circuit with the rotor curves' values at two rotor
 * frequencies and the auxiliary branch's impedance, solves it, then adds core loss and friction to
 * form one row. The starting, breakdown and full-load entries are picked from the finished rows,
 * not solved anew, so they lie exactly on grid points.
 */
#include "core/im/single_phase/drf_sweep_1ph.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <exception>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/drive_models.hpp"
#include "core/im/inputs.hpp"
#include "core/im/record_fields.hpp"
#include "core/im/torque_slip.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/friction_windage.hpp"

namespace im {

namespace {

using infra::format_fixed;
using std::numbers::pi;

// One solved slip. The sweep fills it by position and nearly every field is a double, so a changed
// order here compiles without complaint and puts values in the wrong columns unless the push_back
// in the sweep changes with it.
struct Row {
    double slip, speed_rpm, torque_Nm, I_main_A, I_aux_A, I_line_A, power_factor, power_factor_main, P_forward_W,
        P_backward_W, P_mech_W, P_in_W, P_out_W, P_cu_main_W, P_cu_aux_W, P_cu_rotor_W, P_core_W, P_fw_W, efficiency;
    bool aux_disconnected;
};

// An entry that may be absent, null or 0 (the auxiliary winding's R and X).
double optional_or_zero(const Json& rec, const char* key) {
    if (!rec.contains(key) || rec.at(key).is_null()) return 0.0;
    return required_number(rec, key);
}

// Text counterpart of required_number: an entry of another type is reported as missing too, so the
// caller gets a string or an exception.
std::string required_text(const Json& rec, const char* key) {
    if (!rec.contains(key) || !rec.at(key).is_string())
        throw std::invalid_argument(std::string("[SimulateIM] pre-computation field '") + key + "' is missing");
    return rec.at(key).get<std::string>();
}

}  // namespace

std::vector<double> drf_slip_grid() {
    struct Segment {
        double from, to;
        int n;
    };
    std::vector<double> s;
    s.reserve(206);
    // Neighbouring segments share an end point. Only the first segment emits its start; the others
    // begin at i = 1, so 0.05, 0.3, 0.8 and 1.0 appear once and the total is 20 + 99 + 39 + 29 +
    // 19 = 206.
    bool first = true;
    for (const Segment& g : {Segment{0.001, 0.05, 20}, Segment{0.05, 0.3, 100}, Segment{0.3, 0.8, 40},
                             Segment{0.8, 1.0, 30}, Segment{1.0, 1.999, 20}}) {
        const double step = (g.to - g.from) / (g.n - 1);
        // The last value of a segment is copied from its bound instead of computed, so rounding
        // cannot shift it and standstill is exactly 1.0. The second segment's step is 0.25 / 99 =
        // 0.002525, so its first emitted value is 0.052525.
        for (int i = first ? 0 : 1; i < g.n; ++i) s.push_back(i == g.n - 1 ? g.to : g.from + i * step);
        first = false;
    }
    return s;
}

Json _drf_slip_sweep_1ph(const Json& all_data, const Json& precomp, double Xm_main, double Rc,
                         const RotorCurves1ph& r_curves, double P_iron_stator_W, const Json& rotor_iron_props,
                         const infra::ProgressCallback& progress_callback, const infra::StopCheck& stop_check_callback) {
    const double f_s = required_number(precomp, "f_s");
    const double omega = required_number(precomp, "omega");
    const double V_phase = required_number(precomp, "V_phase");
    const double a_eff = required_number(precomp, "a_eff");
    const double R1_main = required_number(precomp, "R1_main"), X1_main = required_number(precomp, "X1_main");
    const std::string drive_type = required_text(precomp, "drive_type");
    if (!precomp.contains("drive_params") || !precomp.at("drive_params").is_object())
        throw std::invalid_argument("[SimulateIM] pre-computation field 'drive_params' is missing");
    const Json& drive_params = precomp.at("drive_params");
    const double sw_speed = required_number(precomp, "sw_speed");
    const double R1_aux = optional_or_zero(precomp, "R1_aux"), X1_aux = optional_or_zero(precomp, "X1_aux");
    // Both curves are called at every slip, so an empty one is refused here with its name rather
    // than failing inside the loop.
    if (!r_curves.R_r_main_curve) throw std::invalid_argument("[1ph Stage4] the rotor curves have no R_r_main_curve");
    if (!r_curves.L_lr_main_curve) throw std::invalid_argument("[1ph Stage4] the rotor curves have no L_lr_main_curve");

    const std::int64_t poles = _iget(all_data, "NumPoles", 2);
    const double P_fw_rated = _fget(all_data, "P_fw", _fget(all_data, "Pfw", 0.0));
    const double f_rated = _fget(all_data, "Supply_Frequency_Hz", 50.0);
    // Pole pairs, at least 1 so that the synchronous speed below has no zero divisor: 4 poles at
    // 50 Hz give 2 pairs and 60 · 50 / 2 = 1500 rpm.
    const double p_rated = static_cast<double>(std::max<std::int64_t>(1, floor_div(_iget(all_data, "NumPoles", 4), 2)));
    const double n_s = 60.0 * f_rated / p_rated;
    const double n_r = inputs::induction_rated_speed_of(all_data, n_s);
    // A positive mass switches the rotor iron on, even when the loss comes from loss_sums; without
    // it the loss stays 0 and the defaults below go unused.
    const bool rotor_iron = rotor_iron_props.is_object() && optional_number(rotor_iron_props, "mass_kg", 0.0) > 0.0;
    double m_r = 0.0, B = 0.8, k_h = 0.02, k_e = 4e-05, k_x = 0.0001, alpha = 2.0;
    if (rotor_iron) {
        const auto num = [&](const char* k, double def) {
            return rotor_iron_props.contains(k) ? required_number(rotor_iron_props, k) : def;
        };
        m_r = num("mass_kg", 0.0);
        B = num("B_rms_T", 0.8);
        k_h = num("k_h", 0.02);
        k_e = num("k_e", 4e-05);
        k_x = num("k_exc", 0.0001);
        alpha = num("alpha", 2.0);
    }

    const std::vector<double> grid = drf_slip_grid();
    const std::size_t n = grid.size();
    std::vector<Row> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double s = grid[i];
        // Tested before the progress call, so a stopped run does not announce a point it will not
        // solve.
        infra::throw_if_stopped(stop_check_callback);
        if (progress_callback)
            progress_callback(static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(n),
                              "DRF sweep " + std::to_string(i + 1) + "/" + std::to_string(n) + " s=" +
                                  format_fixed(s, 3));
        // The backward field turns against the rotor, so its slip is 2 − s. At s = 0.05 and 50 Hz
        // the bars see 2.5 Hz from the forward field and 97.5 Hz from the backward one; at s = 1
        // both are 50 Hz.
        const double f_fwd = s * f_s, f_bwd = (2.0 - s) * f_s;
        DrfCircuit c;
        c.V_supply = {V_phase, 0.0};
        c.a = a_eff;
        c.R1_m = R1_main;
        c.X1_m = X1_main;
        c.R2p_f = r_curves.R_r_main_curve(f_fwd);
        // The inductance is read at the rotor frequency, but the reactance is formed with the
        // record's omega, not with the rotor's own frequency. The slip goes to the circuit
        // separately.
        c.X2p_f = omega * r_curves.L_lr_main_curve(f_fwd);
        c.R2p_b = r_curves.R_r_main_curve(f_bwd);
        c.X2p_b = omega * r_curves.L_lr_main_curve(f_bwd);
        // Decided from this point's slip and constants alone; no switch state is carried over from
        // the previous slip.
        const bool engaged = compute_switch_engaged(s, static_cast<double>(poles), f_s, sw_speed);
        const std::complex<double> Z_drive = compute_aux_drive_impedance(drive_type, drive_params, f_s, engaged);
        // The auxiliary winding and its drive in series, referred to the main winding by the
        // square of the turns ratio: 8 + j12 Ω at a_eff = 2 becomes 2 + j3 Ω. A ratio near 0 would
        // divide by zero, so the branch is given the open-circuit resistance instead.
        c.Z_a_ref = a_eff > 1e-9 ? (std::complex<double>(R1_aux, X1_aux) + Z_drive) / (a_eff * a_eff)
                                 : std::complex<double>(kOpenBranchOhm, 0.0);
        c.Xm = Xm_main;
        c.Rc = Rc;
        c.slip = s;
        c.f = f_s;
        c.num_poles = poles;
        const Json r = _solve_drf_circuit_4r(c);

        const auto g = [&](const char* k) { return r.at(k).get<double>(); };
        const double I_main = g("I_main_A"), I_aux = g("I_aux_A");
        double P_rotor_iron = 0.0;
        if (rotor_iron && rotor_iron_props.contains("loss_sums")) {
            // The summed form needs neither the mean flux density, the exponent nor the mass;
            // those serve the lumped formula in the other branch.
            P_rotor_iron = std::max(0.0, rotor_iron_loss(rotor_iron_props.at("loss_sums"), k_h, k_e, k_x, f_fwd));
        } else if (rotor_iron) {
            const double fB = f_fwd * B;
            // Loss per kilogram from hysteresis, eddy-current and excess terms. With the default
            // coefficients, 0.8 T and 2.5 Hz it is 0.032 + 0.00016 + 0.00028 = 0.0324 W/kg, so a 2
            // kg rotor loses about 0.065 W.
            const double p = k_h * f_fwd * std::pow(B, alpha) + k_e * fB * fB + k_x * std::pow(fB, 1.5);
            P_rotor_iron = std::max(0.0, p * m_r);
        }
        // The core loss, the stator's and the rotor's, is drawn through a core-loss branch
        // across the terminals (V²/P_core): its current, in phase with the supply, joins both
        // windings' in the line. The input and the power factor are of that one line current,
        // so that P_in = V·I_line·PF and PF ≤ 1, and the supply pays every loss: the shaft
        // gives the mechanical power less friction and windage (none at standstill, and the
        // loss of the speed's size when the rotor is driven backwards).
        const double P_core = P_iron_stator_W + P_rotor_iron;
        // Without a supply voltage the division has no meaning, so the core current is taken as 0.
        const std::complex<double> I_core(V_phase > 0.0 ? P_core / V_phase : 0.0, 0.0);
        // The currents are added as phasors, since the two windings are out of phase and their
        // magnitudes alone would overstate the line current. The circuit gives its angles in
        // degrees.
        const std::complex<double> I_line = std::polar(I_main, g("I_main_phase_deg") * pi / 180.0) +
                                            std::polar(I_aux, g("I_aux_phase_deg") * pi / 180.0) + I_core;
        const double P_mech = g("P_mech_W");
        // The supply voltage lies on the real axis, so the real part of the current carries the
        // power. For 230 V and 2 − j1 A, P_in is 460 W and the power factor 2 / 2.236 = 0.894.
        const double P_in = V_phase * I_line.real();
        const double pf_line = std::abs(I_line) > 0.0 ? I_line.real() / std::abs(I_line) : 0.0;
        const double speed = g("speed_rpm");
        const double P_fw = inputs::friction_windage_at(P_fw_rated, n_r, std::abs(speed));
        const double P_out = P_mech - P_fw;
        const double P_f = g("P_forward_W"), P_b = g("P_backward_W");
        // The values follow the field order of Row. Efficiency is in percent, 300 W out of 400 W
        // giving 75; it is 0 when the input is not above 1e-06 W or the shaft output is negative.
        rows.push_back({s, speed, g("torque_Nm"), I_main, I_aux, std::abs(I_line), pf_line, g("power_factor"), P_f,
                        P_b, P_mech, P_in, P_out, g("P_cu_main_W"), g("P_cu_aux_W"), rotor_copper_loss_1ph(s, P_f, P_b),
                        P_core, P_fw, P_in > 1e-06 ? std::max(0.0, 100.0 * P_out / P_in) : 0.0,
                        r.at("aux_disconnected").get<bool>()});
    }

    // n marks "none chosen yet". The first grid slip always qualifies, so bd is a valid index
    // after the loop. Slips beyond standstill are left out, and the strict comparison keeps the
    // lower slip when torques are equal.
    std::size_t bd = n;
    for (std::size_t i = 0; i < n; ++i)
        if (rows[i].slip > 0.0 && rows[i].slip <= 1.001 && (bd == n || rows[i].torque_Nm > rows[bd].torque_Nm)) bd = i;
    // The grid holds 1.0 exactly, so this settles on index 186, the standstill row.
    std::size_t st = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (std::abs(rows[i].slip - 1.0) < std::abs(rows[st].slip - 1.0)) st = i;
    // The full-load row is the grid point nearest the rated slip, without interpolation. With 1500
    // and 1450 rpm the rated slip is 0.0333; the neighbours are 0.0319 and 0.0345, and the latter
    // is closer, so its values are reported.
    const double s_rated = n_s > 0.0 ? (n_s - n_r) / n_s : 0.03;
    std::size_t fl = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (std::abs(rows[i].slip - s_rated) < std::abs(rows[fl].slip - s_rated)) fl = i;
    const Row& B_row = rows[bd];
    const Row& S = rows[st];
    const Row& F = rows[fl];

    // Turns one field of the rows into an array. Each column thus has one value per slip, and the
    // same index means the same point across the table.
    const auto col = [&](double Row::*field) {
        Json a = Json::array();
        for (const Row& r : rows) a.push_back(r.*field);
        return a;
    };
    Json ts = Json::object();
    ts["slip"] = col(&Row::slip);
    ts["speed_rpm"] = col(&Row::speed_rpm);
    ts["torque_Nm"] = col(&Row::torque_Nm);
    // Line current, line power factor and input power are each written under two keys. Both take
    // the same field, so a change to one has to be made to the other.
    ts["current_rms_A"] = col(&Row::I_line_A);
    ts["I_main_A"] = col(&Row::I_main_A);
    ts["I_aux_A"] = col(&Row::I_aux_A);
    ts["I_line_A"] = col(&Row::I_line_A);
    ts["power_factor"] = col(&Row::power_factor);
    ts["power_factor_line"] = col(&Row::power_factor);
    ts["power_factor_main"] = col(&Row::power_factor_main);
    ts["P_forward_W"] = col(&Row::P_forward_W);
    ts["P_backward_W"] = col(&Row::P_backward_W);
    ts["P_mech_W"] = col(&Row::P_mech_W);
    ts["P_in_W"] = col(&Row::P_in_W);
    ts["P_input_W"] = col(&Row::P_in_W);
    ts["P_out_W"] = col(&Row::P_out_W);
    ts["P_cu_main_W"] = col(&Row::P_cu_main_W);
    ts["P_cu_aux_W"] = col(&Row::P_cu_aux_W);
    ts["P_cu_rotor_W"] = col(&Row::P_cu_rotor_W);
    ts["P_core_W"] = col(&Row::P_core_W);
    ts["P_fw_W"] = col(&Row::P_fw_W);
    ts["efficiency"] = col(&Row::efficiency);
    Json disc = Json::array();
    for (const Row& r : rows) disc.push_back(r.aux_disconnected);
    ts["aux_disconnected"] = disc;
    ts["breakdown"] = Json{{"torque_Nm", B_row.torque_Nm}, {"slip", B_row.slip}, {"speed_rpm", B_row.speed_rpm}};
    ts["starting"] = Json{{"torque_Nm", S.torque_Nm}, {"current_A", S.I_line_A}};
    ts["full_load"] = Json{{"torque_Nm", F.torque_Nm},       {"slip", F.slip},
                           {"speed_rpm", F.speed_rpm},       {"efficiency", F.efficiency},
                           {"I_line_A", F.I_line_A},         {"I_main_A", F.I_main_A},
                           {"I_aux_A", F.I_aux_A},           {"power_factor", F.power_factor},
                           {"power_factor_line", F.power_factor}, {"power_factor_main", F.power_factor_main},
                           {"aux_disconnected", F.aux_disconnected}, {"P_fw_W", F.P_fw_W}};
    ts["rated_operating_point"] = Json{{"rated_speed_rpm", F.speed_rpm},
                                       {"rated_slip", F.slip},
                                       {"rated_torque_Nm", F.torque_Nm},
                                       {"rated_line_current_A", F.I_line_A},
                                       {"rated_main_current_A", F.I_main_A},
                                       {"rated_aux_current_A", F.I_aux_A},
                                       {"rated_power_factor", F.power_factor},
                                       {"rated_power_factor_main", F.power_factor_main},
                                       {"rated_efficiency_pct", F.efficiency},
                                       {"rated_input_power_W", F.P_in_W},
                                       {"rated_output_power_W", F.P_out_W}};

    say("\n[1ph Stage4] DRF T-s sweep: " + std::to_string(n) + " points");
    // The figures in the reference notes are text only; no result is compared with them.
    say("  T_start   = " + format_fixed(S.torque_Nm, 4) + " Nm" + reference_note("  (target 0.164 Nm)"));
    say("  T_pullout = " + format_fixed(B_row.torque_Nm, 4) + " Nm @ s=" + format_fixed(B_row.slip, 4) +
        reference_note("  (target 1.623 Nm @ s~0.103)"));
    say("  T_on-load = " + format_fixed(F.torque_Nm, 4) + " Nm @ s=" + format_fixed(F.slip, 4) +
        reference_note("  (target 0.904 Nm @ s=0.03)"));
    say("  I_line FL = " + format_fixed(F.I_line_A, 4) + " A" + reference_note("  (target 1.54 A)"));
    say("  eff FL    = " + format_fixed(F.efficiency, 2) + "%" + reference_note("  (target 81.5%)"));
    try {
        say("\n  Rated-point loss breakdown (1ph, s=" + format_fixed(F.slip, 4) + "):");
        say("    P_in       = " + format_fixed(F.P_in_W, 1) + " W" + reference_note("  (target 438 W)"));
        say("    P_out      = " + format_fixed(F.P_out_W, 1) + " W" + reference_note("  (target 361 W)"));
        say("    P_iron     = " + format_fixed(F.P_core_W, 1) + " W");
        say("    P_cu_main  = " + format_fixed(F.P_cu_main_W, 1) + " W");
        say("    P_cu_aux   = " + format_fixed(F.P_cu_aux_W, 1) + " W");
        // Formed as a difference, so it also contains the rotor copper loss and the friction and
        // windage, which have no line of their own here.
        say("    P_total_loss = " + format_fixed(F.P_in_W - F.P_out_W, 1) + " W" + reference_note("  (target 77 W)"));
    } catch (const std::exception&) {
        // The loss lines are a courtesy; the table stands without them.
    }
    return ts;
}

}  // namespace im
