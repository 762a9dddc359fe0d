/*
 * Finds the current at which a saturating winding takes the rated peak voltage at no load, and
 * rejects a machine whose magnetising inductance there is not positive. no_load_current lengthens
 * the caller's sweep until it brackets the voltage, then searches for the root on interpolated
 * flux linkage. require_positive_magnetising takes the rated figures and words the error by its
 * likely cause.
 */
#include "core/im/no_load_point.hpp"

#include <cmath>

#include "core/im/curves.hpp"
#include "core/im/root_find.hpp"
#include "core/infra/text_form.hpp"

namespace im {

std::optional<NoLoadPoint> no_load_current(SaturationSweep& sweep, double R, double omega, double L_extra,
                                           double V_peak, const std::function<double(double)>& solve,
                                           const infra::StopCheck& stop) {
    const auto residual_at = [&](double I, double L) {
        const double x = omega * (L + L_extra);
        return I * std::sqrt(R * R + x * x) - V_peak;
    };
    // The search needs a lower end at or below the target voltage, and the sweep is extended at
    // its upper end only.
    if (sweep.I.empty() || residual_at(sweep.I.front(), sweep.L.front()) > 0.0) return std::nullopt;
    for (int added = 0; residual_at(sweep.I.back(), sweep.L.back()) < 0.0; ++added) {
        if (added == kMaxAddedSolves) return std::nullopt;
        infra::throw_if_stopped(stop);
        const double I = kSweepGrowth * sweep.I.back();
        const double L = solve(I);
        // The points are added to the caller's own sweep and stay there even when nullopt is
        // returned later.
        sweep.I.push_back(I);
        sweep.L.push_back(L);
    }
    std::vector<double> flux(sweep.I.size());
    for (std::size_t k = 0; k < flux.size(); ++k) flux[k] = sweep.L[k] * sweep.I[k];
    const PiecewiseLinear flux_of_I(sweep.I, flux, PiecewiseLinear::Ends::Clamp);
    // Inductance is flux over current; at zero current that division is undefined, so the first
    // point's inductance stands in.
    const auto L_at = [&](double I) { return I > 0.0 ? flux_of_I(I) / I : sweep.L.front(); };
    // The loop above leaves the last residual at zero or above: an exact zero is the answer
    // itself, otherwise the root lies between the sweep's ends.
    const double I_m = residual_at(sweep.I.back(), sweep.L.back()) == 0.0
                           ? sweep.I.back()
                           : brentq([&](double I) { return residual_at(I, L_at(I)); }, sweep.I.front(),
                                    sweep.I.back(), 1e-6, 100);
    return NoLoadPoint{I_m, L_at(I_m)};
}

void require_positive_magnetising(const std::string& tag, double L_d_rated, double L_slot_tooth, double sigma_d,
                                  double I_m_rms, double I_expected_rms) {
    const double Lm = (L_d_rated - L_slot_tooth) / (1.0 + sigma_d);
    // Written this way round, a NaN inductance also falls through to the error.
    if (Lm > 0.0) return;
    using infra::format_fixed;
    const auto mH = [](double h) { return format_fixed(h * 1000.0, 4) + " mH"; };
    // Without a positive expected current the ratio is NaN; the comparison is then left out of the
    // text and the saturation wording is used.
    const double ratio = I_expected_rms > 0.0 ? I_m_rms / I_expected_rms : std::nan("");
    const std::string found = format_fixed(I_m_rms, 3) + " A rms";
    const std::string against =
        std::isfinite(ratio) ? ", " + format_fixed(ratio, 1) + " times the " + format_fixed(I_expected_rms, 3) +
                                   " A rms expected for a 0.7 T air-gap field"
                             : std::string();
    std::string cause;
    // For example 9 A found against 3 A expected is a ratio of 3 and blames saturation; 4 A gives
    // 1.33 and points to the leakage estimate.
    if (!std::isfinite(ratio) || ratio > 2.0)
        cause = " The machine saturates deeply at its rated voltage: the no-load balance needs a magnetising current "
                "of " + found + against +
                ". Lower the phase voltage or add turns, or check the connection, the air gap and the steel;";
    else
        cause = " The no-load balance needs a magnetising current of " + found + against +
                ", so saturation is not the cause: the leakage estimated from the slot dimensions exceeds the model's "
                "inductance. Check the slot dimensions and the coil table;";
    throw MagnetisingNotPositive(tag + " The magnetising inductance at rated voltage is not positive: Lm_rated = "
                                       "(L_d_rated " + mH(L_d_rated) + " less the slot and tooth-tip leakage " +
                                 mH(L_slot_tooth) + ") / (1 + σ_d " + format_fixed(sigma_d, 4) + ") = " + mH(Lm) +
                                 "." + cause + " no results were computed from it.");
}

}  // namespace im
