#pragma once
// Stage 3 of the single-phase run: the rotor resistance and leakage inductance referred to
// the main winding over rotor frequency, 0 to twice the supply frequency, with the bars'
// deep-bar skin effect; the same curves serve the forward and the backward field.
#include <functional>

#include "core/infra/json/json.hpp"

namespace im {

// A curve over rotor frequency in Hz; outside its grid it holds the end values.
using FrequencyCurve = std::function<double(double)>;

struct RotorCurves1ph {
    FrequencyCurve R_r_main_curve;   // Ω
    FrequencyCurve L_lr_main_curve;  // H
    double R_bar_ref_main = 0.0;     // the part the skin effect scales (Ω)
    double R_end_ref_main = 0.0;     // the end ring's constant part (Ω)
    double L_bar_slot_main = 0.0;    // the slot part the skin effect scales (H)
    double L_const_main = 0.0;       // end ring and differential leakage (H)
};

// 201 grid frequencies from 0 to 2·f_s; the differential part from Lm_FEMM (else
// Lm_main_analytical). With f_s ≤ 0 every slip is 0 and both curves are constant.
// Throws std::runtime_error without the interpolation service and std::invalid_argument
// for a missing record entry.
RotorCurves1ph _build_rotor_curves_1ph(const Json& all_data, const Json& precomp_1ph);

}  // namespace im
