#pragma once
// Stage 4 of the three-phase run: the per-phase T-equivalent circuit over 200 slips, with the
// rated point's magnetising reactance and the rotor curves of Stage 3, iron losses, friction
// and windage, and the breakdown, starting and full-load points.
#include <complex>
#include <cstdint>
#include <functional>

#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace im {

// The circuit at line frequency: phase voltage (the reference phasor), stator resistance
// and leakage reactance, magnetising reactance, and the synchronous speed ω_line / p.
struct TCircuit {
    double V_phase = 0.0;
    double R_s = 0.0;
    double X_ls = 0.0;
    double X_m = 0.0;
    double omega_line = 0.0;
    double p = 1.0;
};

struct SlipPoint {
    std::complex<double> I_s, I_2;  // A rms
    double P_ag = 0.0;              // W, three phases
    double torque = 0.0;            // N·m
    double P_cu_s = 0.0, P_cu_r = 0.0, P_mech = 0.0, P_in = 0.0;
    double power_factor = 0.0;
};

// The rotor iron's loss at rotor frequency f (W) from the element sums of the iron-loss
// pass (rotor_loss_sums): k_h·f·hysteresis + k_e·f²·eddy + k_exc·f^1.5·excess.
double rotor_iron_loss(const Json& sums, double k_h, double k_e, double k_exc, double f);

// One slip: rotor branch R_2/s + jX_2 (X_2 at line frequency) beside jX_m.
SlipPoint solve_t_circuit(const TCircuit& c, double s, double R_2, double X_2);

// One slip of a three-phase T-circuit given by its circuit values: phase voltage (V rms),
// supply frequency (Hz), slip, R1, R2', X1, X2', Xm and Rc (Ω per phase, at f) and the
// pole count. The core-loss resistance gives only P_core_W = 3·V²/Rc (0 for Rc ≤ 0).
struct Circuit3ph {
    double V_phase = 0.0, f = 0.0, slip = 0.0;
    double R1 = 0.0, R2p = 0.0, X1 = 0.0, X2p = 0.0, Xm = 0.0, Rc = 0.0;
    std::int64_t num_poles = 4;
};
// slip, speed_rpm, torque_Nm, current_rms_A, I_r_rms_A, P_gap_W, P_mech_W, P_cu_stator_W,
// P_cu_rotor_W, P_in_W, power_factor, P_core_W: the fields of a torque-slip row.
Json _solve_circuit_3ph(const Circuit3ph& c);

// The 200 slips, ascending: 140 from 0.001 to 0.15, then 60 up to 1.0.
std::vector<double> slip_grid();

using RotorCurve = std::function<double(double)>;

struct TorqueSlip {
    Json ts_curve;               // 22 entries
    Json rated_torque;           // 15 fields of the full-load row, P_fw_W the friction and windage it took
    Json rated_operating_point;  // the same point under rating names
};

// Each row's power factor is of its input power, the core loss included (the stator's and
// the rotor's iron at the row's slip frequency, drawn from the supply): P_in_W over
// 3·V_phase·current_rms_A. The output power is the shaft's, the mechanical power less
// friction and windage (P_fw_W): the project's figure (P_fw, else Pfw) at the rated speed
// (that of the rated slip, `skin_rated.slip_rated`), in proportion to speed, none at standstill. So P_in_W = P_out_W + P_cu_stator_W + P_cu_rotor_W
// + P_core_W + P_fw_W at every slip. Throws std::invalid_argument naming a missing required
// `precomp` field.
TorqueSlip EquivalentCircuitCurve(const Json& all_data, const Json& precomp, const RotorCurve& R_r_curve,
                                  const RotorCurve& L_lr_curve, const infra::ProgressCallback& progress_callback = {});

}  // namespace im
