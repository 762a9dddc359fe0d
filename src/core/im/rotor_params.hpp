#pragma once
// Stage 3 of the three-phase run: the cage's resistance and leakage inductance referred to
// the stator as functions of the slip frequency, from time-harmonic solves at eight slips
// with the iron frozen at the rated magnetising state of Stage 2. Each solve's field
// impedance is taken apart by the T-circuit the torque-slip sweep uses, and the end rings
// the 2-D model leaves ideal are added to its rotor branch. The bridges over closed slots
// are not frozen: each slip point gives them the permeability of its own bar current,
// settled with the T-circuit in a few solves (bridge_saturation.hpp).
#include <string>
#include <vector>

#include "core/im/curves.hpp"
#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace im {

struct RotorRow {
    double s = 0.0;
    double f_slip = 0.0;     // Hz
    double I_s_rms = 0.0;    // A rms
    double P_bars = 0.0;     // W
    double re_Zfea = 0.0;    // Ω
    double im_Zfea = 0.0;    // Ω
    double R_r = 0.0;        // Ω, referred
    double L_lr = 0.0;       // H, referred
    double T_fea = 0.0;      // N·m, NaN where not measured
    std::string source;      // "FEA_frozen_mu", "analytical_fallback" or "FALLBACK"
};

// The end rings referred to the stator, which the 2-D model leaves out: their resistance
// 4·m·(N_eff·k_ws)²·R_end/N_r and their leakage (the analytical L_lr_end; without it the
// end-ring share of L_lr by the rotor permeances).
struct EndRing {
    double R = 0.0;  // Ω
    double L = 0.0;  // H
};
EndRing end_ring_terms(const Json& precomp);

struct RotorCurves {
    PiecewiseLinear R_r_curve;   // Ω over Hz, clamped
    PiecewiseLinear L_lr_curve;  // H over Hz, clamped
    std::vector<RotorRow> rotor_table;
    // How the stage treated the bridges over the slots, for the results: none (open slots),
    // saturated by the bar current, or not found and why; empty for a drawn (DXF) rotor.
    std::string bridges;
};

// The curves over the DC anchor (R_r_ref, and the first point's leakage when that point was
// solved) and the eight points (0.05 … 1.0), and the eight rows: the field impedance at the
// terminals referred to line frequency, R_r and L_lr of the rotor branch with the rings, the
// stator current and bar loss at the phase voltage, and the torque from the bars' and rings'
// loss. A point whose impedance leaves no rotor branch takes the skin model. Needs
// temp_IM_rated.FEM/.ans; writes temp_IM_harmonic.FEM. A stop request raises
// infra::SimulationAborted with the connection closed.
RotorCurves HarmonicRotorParams(const Json& all_data, const Json& precomp,
                                const infra::ProgressCallback& progress_callback = {},
                                const infra::StopCheck& stop_check_callback = {});

}  // namespace im
