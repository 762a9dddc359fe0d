#pragma once
// How an induction motor is fed. Single-phase: the series element each drive circuit puts
// into the auxiliary branch, the centrifugal switch, and the double-revolving-field solve of
// the two windings at one slip (with a stand-alone one-slip solve from a circuit-parameter
// record). Three-phase: one point of a constant volts-per-hertz drive.
#include <complex>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace im {


// An open auxiliary branch, and the referred impedance above which the solve treats the
// auxiliary winding as disconnected.
inline constexpr double kOpenBranchOhm = 1000000000.0;
inline constexpr double kDisconnectedOhm = 500000.0;

// d[key] as a truth value: `def` when absent; a boolean as it is; a text false only for
// exactly "false", "0", "no" or "" in lower case (untrimmed: " no" is true); null, zero and
// empty lists or maps false, anything else true.
bool _bget(const Json& d, std::string_view key, bool def = true);

// The element in series with the auxiliary winding at f Hz (not referred): "PSC" the run
// capacitor; "Capacitor Start" the start capacitor while the switch is closed, else open;
// "Capacitor Start Capacitor Run"/"CSCR" both capacitors in parallel while closed, the run
// capacitor after; "Split Phase" R_split while closed, else open; any other text open
// (1e9 + 0j). Types compare trimmed, exactly. Capacitances (F) absent or ≤ 0 take 1e-06
// (run) and 1e-05 (start); R_split absent takes 5.0. Throws std::domain_error for a
// capacitor at 0 Hz and std::invalid_argument for a drive value that is no number.
std::complex<double> compute_aux_drive_impedance(const std::string& drive_type, const Json& drive_params, double f,
                                    bool switch_engaged);

// True while the centrifugal switch is closed: the rotor speed at `slip` (held to [0, 1])
// below switch_speed_pct % of the synchronous speed of num_poles at f_supply.
bool compute_switch_engaged(double slip, double num_poles, double f_supply, double switch_speed_pct);

// The double-revolving-field circuit at one slip. Auxiliary quantities are referred to the
// main winding (Z_a_ref = the whole auxiliary branch / a²); each field sees half the
// magnetising reactance beside half its rotor branch.
struct DrfCircuit {
    std::complex<double> V_supply;  // V rms, across both windings
    double a = 0.0;    // effective turns ratio, auxiliary to main
    double R1_m = 0.0, X1_m = 0.0;
    std::complex<double> Z_a_ref;
    double R2p_f = 0.0, X2p_f = 0.0;  // rotor values of the forward field
    double R2p_b = 0.0, X2p_b = 0.0;  // and of the backward field
    double Xm = 0.0, Rc = 0.0;
    double slip = 0.0, f = 0.0;
    std::int64_t num_poles = 4;
};

// slip, speed_rpm, torque_Nm, T_pulsating_Nm, I_main_A, I_aux_A, I_aux_ref_A,
// I_main_phase_deg, I_aux_phase_deg, power_factor (main winding), P_forward_W,
// P_backward_W, P_mech_W, P_in_W, P_out_W, P_cu_main_W, P_cu_aux_W, P_core_W, efficiency,
// aux_disconnected. A singular matrix solves the main winding alone. Throws
// std::domain_error naming the quantity for a zero impedance sum or a zero turns ratio
// with a connected auxiliary branch.
Json _solve_drf_circuit_4r(const DrfCircuit& c);

// The rotor's copper loss of both fields at a slip (W): slip s of the forward field's
// air-gap power and 2 − s of the backward field's; with the mechanical power
// (1 − s)·(P_forward − P_backward) it makes up the two air-gap powers.
double rotor_copper_loss_1ph(double slip, double P_forward, double P_backward);

// _solve_drf_circuit_4r with the same rotor values for both fields.
Json _solve_drf_circuit(std::complex<double> V_supply, double a, double R1_m, double X1_m, std::complex<double> Z_a_ref, double R2p, double X2p,
                        double Xm, double Rc, double slip, double f, std::int64_t num_poles);

// R1_main, R1_aux (GetResistance's "Main"/"A" and "Aux" at Motor_Temperature, 1 Ω
// without it), N_main, N_aux, a, X1_main, X1_aux_ref, R2_prime, X2_prime, X2_prime_slot, Xm,
// Rc (the record's long keys, then its short keys, then the defaults). GetResistance
// writes each coil's Resistance_Coil into all_data.
Json extract_aux_main_params(Json& all_data, const Json& mec_params);

// The one-slip record of the project at `slip` from a circuit-parameter record.
Json solve_1ph_DRF(Json& all_data, const Json& mec_params, double slip, double V_phase, double f,
                   const std::string& drive_type, const Json& drive_params, bool switch_engaged);

// One slip of a three-phase motor on a V/f drive: reactances scaled by f_op/f_rated, the
// voltage V_rated/f_rated·f_op + V_boost (f_rated > 0; else neither), through
// _solve_circuit_3ph.
Json solve_3ph_VFf(const Json& all_data, const Json& mec_params, double slip, double V_rated, double f_rated,
                   double f_op, double V_boost);

}  // namespace im
