/*
 * Solves an induction motor's circuit at one slip for a given supply. On the single-phase path,
 * winding data and circuit parameters are gathered first, the rotor values are corrected for skin
 * effect, and the drive's series element joins the auxiliary branch, which is referred to the main
 * winding before the two-winding solve. The three-phase path scales voltage and reactances to the
 * operating frequency and hands the point to the shared three-phase solver. Skin effect is
 * optional on both paths: if it is unavailable or fails, the uncorrected rotor values are used.
 */
#include "core/im/drive_models.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <numbers>
#include <stdexcept>
#include <tuple>

#include "core/analytic/im/slip_corrections.hpp"
#include "core/im/coil_table.hpp"
#include "core/im/context.hpp"
#include "core/im/inputs.hpp"
#include "core/im/torque_slip.hpp"
#include "core/infra/num.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"
#include "core/winding/resistance.h"

namespace im {

namespace {

using C = std::complex<double>;
using std::numbers::pi;

[[noreturn]] void zero_division(const std::string& what) {
    throw std::domain_error("[DriveModels_IM] " + what + " is zero: the circuit cannot be solved");
}

// Only an exact zero is refused, with an error naming the quantity instead of an infinity or NaN
// spreading through the results.
C divide(C num, C den, const char* what) {
    if (den == C(0.0, 0.0)) zero_division(what);
    return num / den;
}

// A drive value in SI units: `def` when absent or not above 0 (capacitances).
double capacitance(const Json& params, const char* key, double def) {
    const Json* v = modelprep::find_member(params, key);
    if (!v) return def;
    if (!v->is_number())
        throw std::invalid_argument(std::string("[DriveModels_IM] drive parameter '") + key + "' is not a number");
    const double c = v->get<double>();
    return c <= 0.0 ? def : c;
}

C capacitor(double omega, double C_F) {
    // Testing the product also catches one that underflows to zero. At 50 Hz, 10 µF gives −j318.3
    // Ω.
    if (omega * C_F == 0.0)
        throw std::domain_error("[DriveModels_IM] supply frequency f is 0 Hz: a capacitor has no reactance to give");
    return {0.0, -1.0 / (omega * C_F)};
}

// The first of `keys` present in the record, taken as stored; `def` when none is.
double param(const Json& rec, std::initializer_list<const char*> keys, double def) {
    for (const char* k : keys)
        if (const Json* v = modelprep::find_member(rec, k)) {
            // A key that is present but not a number throws; it does not pass the search on to the
            // next key.
            if (!v->is_number())
                throw std::invalid_argument(std::string("[DriveModels_IM] circuit parameter '") + k + "' is not a number");
            return v->get<double>();
        }
    return def;
}

}  // namespace

bool _bget(const Json& d, std::string_view key, bool def) {
    const Json* v = modelprep::find_member(d, key);
    if (!v) return def;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_string()) {
        const std::string t = ascii_lower(v->get<std::string>());
        return !(t == "false" || t == "0" || t == "no" || t.empty());
    }
    if (v->is_null()) return false;
    if (v->is_number()) return v->get<double>() != 0.0;
    // Only lists and maps get this far.
    return !v->empty();
}

std::complex<double> compute_aux_drive_impedance(const std::string& drive_type, const Json& drive_params, double f,
                                                 bool switch_engaged) {
    const double omega = 2.0 * pi * f;
    const std::string t = trimmed(drive_type);
    const C open(kOpenBranchOhm, 0.0);
    if (t == "PSC") return capacitor(omega, capacitance(drive_params, "C_run_F", 1e-06));
    if (t == "Capacitor Start") {
        if (!switch_engaged) return open;
        return capacitor(omega, capacitance(drive_params, "C_start_F", 1e-05));
    }
    if (t == "Capacitor Start Capacitor Run" || t == "CSCR") {
        const double C_run = capacitance(drive_params, "C_run_F", 1e-06);
        const double C_start = capacitance(drive_params, "C_start_F", 1e-05);
        // Parallel capacitances add: 10 µF and 1 µF act as 11 µF while the switch is closed.
        return capacitor(omega, switch_engaged ? C_start + C_run : C_run);
    }
    // With the switch open, this type falls through to the open branch at the end.
    if (t == "Split Phase" && switch_engaged) {
        const Json* r = modelprep::find_member(drive_params, "R_split");
        if (r && !r->is_number())
            throw std::invalid_argument("[DriveModels_IM] drive parameter 'R_split' is not a number");
        return {r ? r->get<double>() : 5.0, 0.0};
    }
    return open;
}

// For 4 poles, 50 Hz and 75 %, the synchronous speed is 1500 rpm and the threshold 1125 rpm. Slip
// 0.3 means 1050 rpm, so the switch is closed; slip 0.25 means exactly 1125 rpm, which is not
// below the threshold, so it is open.
bool compute_switch_engaged(double slip, double num_poles, double f_supply, double switch_speed_pct) {
    // Drops a fraction, rounds an odd count down and keeps at least one pair: 5 poles count as 2
    // pairs.
    const std::int64_t p = std::max<std::int64_t>(1, floor_div(static_cast<std::int64_t>(std::trunc(num_poles)), 2));
    const double n_sync = 60.0 * f_supply / static_cast<double>(p);
    const double s_c = std::max(0.0, std::min(1.0, slip));
    const double n_actual = n_sync * (1.0 - s_c);
    const double n_thresh = (switch_speed_pct / 100.0) * n_sync;
    return n_actual < n_thresh;
}

// Splits the main winding's field into a forward and a backward one, solves both windings' voltage
// equations for their currents, then derives power and torque from each field's share. Auxiliary
// quantities stay referred to the main winding until Ia is formed.
Json _solve_drf_circuit_4r(const DrfCircuit& c) {
    // The rotor branches divide by both slips, so each is kept above zero. At slip 0.05 the
    // backward field sees 1.95. The result reports the held slip, not the one passed in.
    const double s = std::max(c.slip, 1e-09);
    const double sb = std::max(2.0 - s, 1e-09);
    const double p_pairs = static_cast<double>(std::max<std::int64_t>(1, floor_div(c.num_poles, 2)));
    // Synchronous speed in mechanical rad/s: 157.08 for 50 Hz and 4 poles.
    const double w_s = 2.0 * pi * c.f / p_pairs;

    const C jXm2(0.0, c.Xm / 2.0);
    const C Zf_rot(c.R2p_f / (2.0 * s), c.X2p_f / 2.0);
    const C Zb_rot(c.R2p_b / (2.0 * sb), c.X2p_b / 2.0);
    const C Zf = divide(jXm2 * Zf_rot, jXm2 + Zf_rot, "the forward field's jXm/2 + rotor branch");
    const C Zb = divide(jXm2 * Zb_rot, jXm2 + Zb_rot, "the backward field's jXm/2 + rotor branch");
    const C Z1(c.R1_m, c.X1_m);
    const C j(0.0, 1.0);

    // Referring divides the open branch's 1e9 Ω by a², which still leaves it above this limit for
    // turns ratios up to about 44.
    const bool disconnected = std::abs(c.Z_a_ref) > kDisconnectedOhm;
    // Both start at zero, so Ia_ref stays zero when the auxiliary winding is disconnected or the
    // matrix is singular, and the formulas below need no separate case.
    C Im, Ia_ref;
    const C Z11 = Z1 + Zf + Zb;
    if (disconnected) {
        Im = divide(c.V_supply, Z11, "the main winding's impedance");
    } else {
        if (c.a == 0.0) zero_division("the turns ratio a of a connected auxiliary winding");
        // The windings couple only through the difference of the two fields. At slip 1 with equal
        // rotor values Zf equals Zb, and both coupling terms vanish.
        const C Z12 = j * (Zb - Zf), Z21 = j * (Zf - Zb), Z22 = c.Z_a_ref + Zf + Zb;
        // The supply voltage as the auxiliary winding sees it, referred to the main winding's
        // turns.
        const C Va = c.V_supply / c.a;
        const C det = Z11 * Z22 - Z12 * Z21;
        if (det == C(0.0, 0.0)) {
            // Nothing couples the windings and the auxiliary branch takes nothing: main alone.
            Im = divide(c.V_supply, Z11, "the main winding's impedance");
        } else {
            // Cramer's rule for the two voltage equations.
            Im = (c.V_supply * Z22 - Z12 * Va) / det;
            Ia_ref = (Z11 * Va - Z21 * c.V_supply) / det;
        }
    }

    // An auxiliary current leading Im by 90° adds to the forward component and takes from the
    // backward one. Without auxiliary current both equal Im, and at slip 1 with equal rotor values
    // the average torque is zero.
    const C I_f = Im - j * Ia_ref, I_b = Im + j * Ia_ref;
    // The magnetising branch is purely reactive, so the real part of each field impedance carries
    // just the power passed to the rotor.
    const double P_f = std::norm(I_f) * Zf.real(), P_b = std::norm(I_b) * Zb.real();
    const double P_mech = (P_f - P_b) * (1.0 - s);
    // Air-gap power is divided by synchronous speed, not rotor speed, so torque is defined at
    // standstill too. At 0 Hz it is reported as 0.
    const double T_avg = w_s > 0.0 ? (P_f - P_b) / w_s : 0.0;
    const double T_puls = w_s > 0.0 ? (P_f + P_b) / w_s : 0.0;
    const double P_cu_main = std::norm(Im) * c.R1_m;
    // Back to the auxiliary winding's real current; the test avoids dividing by a vanishing ratio.
    const C Ia = std::abs(c.a) > 1e-09 ? Ia_ref / c.a : Ia_ref;
    // Multiplying by a² undoes the referral of the resistance. Z_a_ref is the whole branch, so the
    // loss in a series R_split is counted here as well.
    const double P_cu_aux = std::norm(Ia) * (c.Z_a_ref.real() * c.a * c.a);
    const double P_in_main = (c.V_supply * std::conj(Im)).real();
    // Both windings are on the same supply, so the real auxiliary current is used here, not the
    // referred one. P_core is reported separately and enters neither P_in nor the efficiency.
    const double P_in = P_in_main + (c.V_supply * std::conj(Ia)).real();
    const double n_r = 60.0 * c.f / p_pairs * (1.0 - s);
    const double P_core = c.Rc > 0.0 ? std::norm(c.V_supply) / c.Rc : 0.0;
    // Held at 0 so that a braking or generating point gives no negative output; P_mech_W keeps its
    // sign.
    const double P_out = std::max(0.0, P_mech);
    const double I_main = std::abs(Im);

    Json r = Json::object();
    r["slip"] = s;
    r["speed_rpm"] = n_r;
    r["torque_Nm"] = T_avg;
    r["T_pulsating_Nm"] = T_puls;
    r["I_main_A"] = I_main;
    r["I_aux_A"] = std::abs(Ia);
    r["I_aux_ref_A"] = std::abs(Ia_ref);
    r["I_main_phase_deg"] = std::atan2(Im.imag(), Im.real()) * (180.0 / pi);
    r["I_aux_phase_deg"] = std::atan2(Ia.imag(), Ia.real()) * (180.0 / pi);
    r["power_factor"] = I_main > 0.0 ? P_in_main / (std::abs(c.V_supply) * I_main) : 0.0;
    r["P_forward_W"] = P_f;
    r["P_backward_W"] = P_b;
    r["P_mech_W"] = P_mech;
    r["P_in_W"] = P_in;
    r["P_out_W"] = P_out;
    r["P_cu_main_W"] = P_cu_main;
    r["P_cu_aux_W"] = P_cu_aux;
    r["P_core_W"] = P_core;
    r["efficiency"] = P_in > 0.0 ? P_out / P_in * 100.0 : 0.0;
    r["aux_disconnected"] = disconnected;
    return r;
}

double rotor_copper_loss_1ph(double slip, double P_forward, double P_backward) {
    // At slip 0.05 with 500 W forward and 50 W backward: 25 + 97.5 = 122.5 W. The mechanical power
    // is 0.95 · 450 = 427.5 W, and together they make the 550 W crossing the gap.
    return slip * P_forward + (2.0 - slip) * P_backward;
}

Json _solve_drf_circuit(std::complex<double> V_supply, double a, double R1_m, double X1_m,
                        std::complex<double> Z_a_ref, double R2p, double X2p, double Xm, double Rc, double slip,
                        double f, std::int64_t num_poles) {
    // Filled by position, so the order must follow DrfCircuit's fields; the rotor pair appears
    // twice, forward then backward.
    return _solve_drf_circuit_4r(
        {V_supply, a, R1_m, X1_m, Z_a_ref, R2p, X2p, R2p, X2p, Xm, Rc, slip, f, num_poles});
}

Json extract_aux_main_params(Json& all_data, const Json& mec_params) {
    const Json& rows = coil_rows(all_data);
    std::int64_t N_main = 0, N_aux = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string ph = trimmed(phase_of(rows[i]));
        // Read before the name is tested, so the turns of a coil in neither winding are parsed
        // too, but not added.
        const std::int64_t n = coil_turns(rows[i], i);
        if (ph == "Main") N_main += n;
        else if (ph == "Aux") N_aux += n;
    }
    // The order matters: N_aux inherits an N_main already raised to 1, so an empty table gives a =
    // 1.
    if (N_main == 0) N_main = 1;
    if (N_aux == 0) N_aux = N_main;
    // The floor protects the later divisions by a². 150 auxiliary and 100 main turns give 1.5.
    const double a = std::max(0.001, static_cast<double>(N_aux) / static_cast<double>(N_main));

    double R1_main = 1.0, R1_aux = 1.0;
    if (_WINDING_DESIGN_AVAILABLE()) {
        try {
            // The form's temperature as every stage reads it (a blank one is its 75 °C).
            const double T = inputs::value_of(all_data, inputs::im::temperature).value_or(75.0);
            const Json res = winding::GetResistance(all_data, T);
            const Json* m = modelprep::find_member(res, "Main");
            if (!m) m = modelprep::find_member(res, "A");
            R1_main = m ? num::to_real(*m) : 1.0;
            const Json* x = modelprep::find_member(res, "Aux");
            // Without an auxiliary entry, that winding takes the main winding's resistance.
            R1_aux = x ? num::to_real(*x) : R1_main;
        } catch (const std::exception& e) {
            say(std::string("[DriveModels_IM] GetResistance failed: ") + e.what() + "; using fallback R1=1Ω");
        }
    }

    const double X1 = param(mec_params, {"X1_ohm", "X1"}, 2.0);
    const double X2 = param(mec_params, {"X2_prime_dc_ohm", "X2_prime"}, 2.0);
    Json r = Json::object();
    r["R1_main"] = R1_main;
    r["R1_aux"] = R1_aux;
    r["N_main"] = N_main;
    r["N_aux"] = N_aux;
    r["a"] = a;
    r["X1_main"] = X1;
    // The auxiliary leakage reactance is taken as equal to the main one once referred;
    // solve_1ph_DRF multiplies it by a² to return it to the auxiliary side.
    r["X1_aux_ref"] = X1;
    r["R2_prime"] = param(mec_params, {"R2_prime_ohm", "R2_prime_dc_ohm", "R2_prime_dc"}, 0.8);
    r["X2_prime"] = X2;
    r["X2_prime_slot"] = param(mec_params, {"X2_prime_slot_ohm", "X2_prime_slot"}, 0.9 * X2);
    r["Xm"] = param(mec_params, {"Xm_ohm", "Xm"}, 50.0);
    r["Rc"] = param(mec_params, {"Rc_ohm", "Rc"}, 500.0);
    return r;
}

Json solve_1ph_DRF(Json& all_data, const Json& mec_params, double slip, double V_phase, double f,
                   const std::string& drive_type, const Json& drive_params, bool switch_engaged) {
    const Json p = extract_aux_main_params(all_data, mec_params);
    const double a = p["a"].get<double>();
    double R2 = p["R2_prime"].get<double>(), X2 = p["X2_prime"].get<double>();
    if (_MEC_SKIN_AVAILABLE()) {
        // Deep bars at the slip frequency; a failure leaves the record's values.
        try {
            // Prefers the dc resistance as the base for the correction, whereas R2_prime above
            // looks for R2_prime_ohm first.
            const double R2dc = param(mec_params, {"R2_prime_dc_ohm", "R2_prime_dc"}, R2);
            // The pair is assigned only after the call returns, so an exception leaves both
            // earlier values intact.
            std::tie(R2, X2) = analytic::mec_im::compute_rotor_skin_effect(all_data, R2dc, X2,
                                                                          p["X2_prime_slot"].get<double>(), slip, f);
        } catch (const std::exception&) {
        }
    }
    const C Z_drive = compute_aux_drive_impedance(drive_type, drive_params, f, switch_engaged);
    // The branch is summed at the auxiliary winding's own level, where the drive element is given,
    // and referred afterwards. With a = 1.5, a capacitor of −j318.3 Ω becomes −j141.5 Ω.
    const C Z_series = C(p["R1_aux"].get<double>(), p["X1_aux_ref"].get<double>() * a * a) + Z_drive;
    const C Z_a_ref = Z_series / (a * a);
    const std::int64_t num_poles = _iget(all_data, "NumPoles", 4);
    // The supply has zero phase, so the reported current angles are relative to it.
    return _solve_drf_circuit(C(V_phase, 0.0), a, p["R1_main"].get<double>(), p["X1_main"].get<double>(), Z_a_ref, R2,
                              X2, p["Xm"].get<double>(), p["Rc"].get<double>(), slip, f, num_poles);
}

Json solve_3ph_VFf(const Json& all_data, const Json& mec_params, double slip, double V_rated, double f_rated,
                   double f_op, double V_boost) {
    const double f_ratio = f_rated > 0.0 ? f_op / f_rated : 1.0;
    // 230 V at 50 Hz, run at 25 Hz with a 10 V boost, gives 4.6 · 25 + 10 = 125 V.
    const double V_ph = f_rated > 0.0 ? V_rated / f_rated * f_op + V_boost : V_rated;
    const double R1 = param(mec_params, {"R1_ohm", "R1"}, 1.0);
    const double R2dc = param(mec_params, {"R2_prime_dc_ohm", "R2_prime_dc"}, 0.8);
    const double X2 = param(mec_params, {"X2_prime_dc_ohm", "X2_prime"}, 2.0);
    const double Xm = param(mec_params, {"Xm_ohm", "Xm"}, 50.0);
    const double X1 = param(mec_params, {"X1_ohm", "X1"}, 2.0);
    const double Rc = param(mec_params, {"Rc_ohm", "Rc"}, 500.0);
    const double X2_slot = param(mec_params, {"X2_prime_slot_ohm", "X2_prime_slot"}, 0.9 * X2);
    // Reactance follows the frequency, while resistance changes only through the skin effect
    // below.
    double R2s = R2dc, X2s = X2 * f_ratio;
    if (_MEC_SKIN_AVAILABLE()) {
        // At the drive's slip frequency slip·f_op, not slip·f_rated.
        try {
            // Both reactances go in already scaled, so X2s must not be multiplied by f_ratio again
            // afterwards.
            std::tie(R2s, X2s) =
                analytic::mec_im::compute_rotor_skin_effect(all_data, R2dc, X2 * f_ratio, X2_slot * f_ratio, slip, f_op);
        } catch (const std::exception&) {
        }
    }
    Circuit3ph c;
    c.V_phase = V_ph;
    c.f = f_op;
    c.slip = slip;
    c.R1 = R1;
    c.R2p = R2s;
    c.X1 = X1 * f_ratio;
    c.X2p = X2s;
    c.Xm = Xm * f_ratio;
    c.Rc = Rc;
    c.num_poles = _iget(all_data, "NumPoles", 4);
    return _solve_circuit_3ph(c);
}

}  // namespace im
