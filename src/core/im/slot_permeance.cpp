/*
 * Evaluates closed-form leakage permeances from section heights and widths. The tapered and the
 * conductor-filled section are the building blocks from which the rotor slot is put together, and
 * the end ring has a formula of its own.
 */
#include "core/im/slot_permeance.hpp"

#include <algorithm>
#include <cmath>

#include "core/im/inputs.hpp"

namespace im {

namespace {
// The negated comparison also sends a NaN difference to the parallel form. Parallel walls need
// that form because the logarithm and the difference would both go to zero.
bool parallel(double d, double w_a, double w_b) { return !(d > 1e-06 * std::max(w_a, w_b)); }
}  // namespace

double tapered_section(double h, double w_a, double w_b) {
    if (!(h > 0.0 && w_a > 0.0 && w_b > 0.0)) return 0.0;
    const double d = std::abs(w_b - w_a);
    // A height of 1 between widths 2 and 4 gives ln(2)/2 = 0.3466.
    return parallel(d, w_a, w_b) ? h / w_a : h * std::log(std::max(w_a, w_b) / std::min(w_a, w_b)) / d;
}

double body_section(double h, double w_top, double w_bottom) {
    if (!(h > 0.0 && w_top > 0.0 && w_bottom > 0.0)) return 0.0;
    const double d = std::abs(w_top - w_bottom);
    return parallel(d, w_top, w_bottom) ? h / (3.0 * w_bottom)
                                        : h / (3.0 * d) * std::log(std::max(w_top, w_bottom) / std::min(w_top, w_bottom));
}

RotorSlotPermeance rotor_slot_permeance(const Json& all_data) {
    RotorSlotPermeance r;
    r.Hs0 = _fget(all_data, "Hs0_r", 0.5);
    r.Hs01 = _fget(all_data, "Hs01_r", 0.0);
    r.Hs1 = _fget(all_data, "Hs1_r", 0.5);
    r.Hs2 = _fget(all_data, "Hs2_r", 8.0);
    r.Bs0 = _fget(all_data, "Bs0_r", 1.5);
    r.Bs1 = _fget(all_data, "Bs1_r", 3.5);
    r.Bs2 = _fget(all_data, "Bs2_r", 3.5);
    r.neck = r.Bs0 > 0.0 ? r.Hs0 / r.Bs0 : 0.0;
    r.bridge = (r.Hs01 > 0.0 && r.Bs0 > 0.0) ? r.Hs01 / r.Bs0 : 0.0;
    r.trans = tapered_section(r.Hs1, r.Bs0, r.Bs1);
    r.body = body_section(r.Hs2, r.Bs1, r.Bs2);
    return r;
}

double end_ring_permeance(double D_ring, double L_core, std::int64_t Q_r, double t_er, double h_er) {
    if (!(L_core > 0.0 && Q_r > 0 && t_er > 0.0 && h_er > 0.0)) return 0.0;
    // The floor keeps the logarithm positive when 4.7·t_er is no larger than h_er: a ratio of 0.47
    // is raised to 1.001.
    return 2.3 * D_ring / (L_core * static_cast<double>(Q_r)) * std::log(std::max(4.7 * t_er / h_er, 1.001));
}

}  // namespace im
