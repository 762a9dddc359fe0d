#pragma once
// The rated no-load point of a saturation sweep, as both induction-motor runs find it: the
// magnetising current at which the winding's no-load impedance R + jω·(L_d(I) + L_extra)
// takes the peak phase voltage, and the check that the magnetising inductance left there
// after the in-plane leakage is a positive number.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/infra/run_control.hpp"

namespace im {

// Currents (A peak, ascending) and the model's apparent inductances there (H).
struct SaturationSweep {
    std::vector<double> I, L;
};

// At most this many solves are added past a sweep's end, each kSweepGrowth times the last
// current: 1.5 · 1.25^20 reaches 130 times the sweep's estimate.
inline constexpr int kMaxAddedSolves = 20;
inline constexpr double kSweepGrowth = 1.25;

// The no-load point: the current (A peak) and the apparent inductance there, read on the
// sweep's flux linkages L·I, linear between its points (a saturated machine's flux linkage
// rises nearly on a straight line, its inductance does not). While the sweep's last point
// falls short of the voltage, `solve(I)` (which answers L_d at I) adds a point at
// kSweepGrowth times the last current, the stop check asked first: a saturating inductance
// falls ever more slowly, and the last segment's straight line, continued, soon passes
// zero. nullopt when the voltage is already exceeded at the first point or still not
// reached after kMaxAddedSolves added points.
struct NoLoadPoint {
    double I = 0.0, L = 0.0;
};
std::optional<NoLoadPoint> no_load_current(SaturationSweep& sweep, double R, double omega, double L_extra,
                                           double V_peak, const std::function<double(double)>& solve,
                                           const infra::StopCheck& stop = {});

// What a run raises when the magnetising inductance at rated voltage is zero or negative.
class MagnetisingNotPositive : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws MagnetisingNotPositive, with `tag` in front, unless Lm_rated = (L_d_rated −
// L_slot_tooth)/(1 + σ_d) > 0: the message names the inductances and the magnetising
// current found (A rms) against the one expected for a 0.7 T air-gap field, and from the two
// the cause: saturation at rated voltage above twice the expected current, the leakage
// estimate below it.
void require_positive_magnetising(const std::string& tag, double L_d_rated, double L_slot_tooth, double sigma_d,
                                  double I_m_rms, double I_expected_rms);

}  // namespace im
