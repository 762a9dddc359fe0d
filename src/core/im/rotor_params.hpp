#pragma once
// Stage 3 of the three-phase run: the cage's resistance and leakage inductance referred to
// the stator as functions of the slip frequency, from time-harmonic solves at eight slips
// with the iron frozen at the rated magnetising state of Stage 2.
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

struct RotorCurves {
    PiecewiseLinear R_r_curve;   // Ω over Hz, clamped
    PiecewiseLinear L_lr_curve;  // H over Hz, clamped
    std::vector<RotorRow> rotor_table;
};

// The curves over the DC anchor and the eight points (0.05 … 1.0), and the eight rows.
// Needs temp_IM_rated.FEM/.ans; writes temp_IM_harmonic.FEM. A stop request raises
// infra::SimulationAborted with the connection closed.
RotorCurves HarmonicRotorParams(const Json& all_data, const Json& precomp,
                                const infra::ProgressCallback& progress_callback = {},
                                const infra::StopCheck& stop_check_callback = {});

}  // namespace im
