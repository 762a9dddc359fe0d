#pragma once
// The quadratic in (I_d, I_q) the map takes its rotor iron and magnet loss from between the
// rotor sweeps, and how far it can be trusted: each sweep held out of the fit in turn and
// predicted from the others, at no extra solve. A loss that runs quadratic in the currents
// (the field the rotor sees nearly linear in them: surface magnets, the rotor iron of flat
// and V magnets) comes back within a few percent; the eddy loss of interior magnets, which
// the saturating bridges make rise and fall with the current, misses by a factor.
#include <utility>
#include <vector>

namespace pmsm {

// A held-out miss beyond this share of the sweep's own loss says the fit cannot be trusted.
inline constexpr double kRotorFitTrusted = 0.15;

// Sweeps' currents as shares of I_max (x = I_d / I_max, y = I_q / I_max).
using SweepShares = std::vector<std::pair<double, double>>;
// Per sweep, its losses (the same count at every sweep).
using SweepLosses = std::vector<std::vector<double>>;

struct RotorFit {
    int terms = 0;                           // 6 (quadratic), 3 (plane) or 1 (constant): as the sweeps determine
    std::vector<std::vector<double>> coef;   // per loss, its terms' coefficients
    // The fitted losses at shares (x, y), none below 0; `raw`, as the quadratic gives them.
    std::vector<double> at(double x, double y) const;
    std::vector<double> raw(double x, double y) const;
};

// The least-squares fit of `losses` at `at`.
RotorFit fit_rotor_losses(const SweepShares& at, const SweepLosses& losses);

// How far the fit can be trusted, per loss: each sweep k held out in
// turn, the fit of the others misses it by e_k = r_k / (1 − h_k) (r_k the full fit's
// residual there, h_k its leverage, the share of the fit's value at k that sweep k sets
// itself). A sweep the others hardly fix (a corner of the quarter disc: h near 1) is missed
// by far more than the field's departure from a quadratic, so each miss is weighed by
// √(1 − h_k), which puts every sweep's on the scale of that departure (the deleted residual
// studentised, without the noise estimate): `share` is the largest of them over the loss at
// k (a loss below a tenth of its largest over the sweeps taken as that tenth),
// `held_out` that sweep's miss unweighed, `sweep` its index. Empty where fewer than 7
// sweeps leave a quadratic to hold one out of; a loss that is 0 at every sweep misses by 0.
struct HeldOutMiss {
    double share = 0.0, held_out = 0.0;
    int sweep = -1;
};
std::vector<HeldOutMiss> held_out_misses(const SweepShares& at, const SweepLosses& losses);

}  // namespace pmsm
