/*
 * Turns the field samples of one current point into a record of base-speed losses and rescales
 * such a record to other frequencies. Both extraction functions work out stator and rotor iron
 * loss, add copper loss from the circuit currents of the loaded solution and pass the parts to
 * base_record. base_loss_parts reads that record back and scale_losses works on the plain numbers,
 * with _scale_losses_to_speed joining the two for JSON callers. The key names in base_record and
 * base_loss_parts must stay the same, because a missing key counts as 0 without an error.
 */
#include "core/pmsm/effmap/base_losses.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/losses/console.hpp"
#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/losses/stator_symmetry.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"

namespace pmsm {

namespace {

// Σ over the phases of the squared circuit current of the loaded solution times
// R_dc·paths² (a path's current to the phase's); a failing query adds nothing.
double copper_base(const std::vector<std::string>& phases, std::int64_t parallel_paths, double R_dc) {
    double sum = 0.0;
    for (const auto& p : phases) {
        try {
            // Only the real part of the current enters. Path currents of 10, −5 and −5 A with two
            // paths and 0.1 Ω give 150 · 0.1 · 4 = 60 W, which is also what scale_losses gives for
            // three phases at a 20 A peak.
            const double i = femm::mo_getcircuitproperties(p).current.real();
            sum += i * i;
        } catch (const std::exception&) {
        }
    }
    // A path count below 1 is taken as 1, since zero would wipe out the copper loss.
    const double paths = static_cast<double>(std::max<std::int64_t>(parallel_paths, 1));
    return sum * (R_dc * paths * paths);
}

// P_core_base_W repeats the sum of the four iron parts, so adding it to them would count the iron
// twice.
Json base_record(const IronLoss& stator, const IronLoss& rotor, double magnet, double copper, double freq) {
    return Json{{"P_hyst_stator_base_W", stator.hysteresis_W},
                {"P_eddy_stator_base_W", stator.eddy_W},
                {"P_hyst_rotor_base_W", rotor.hysteresis_W},
                {"P_eddy_rotor_base_W", rotor.eddy_W},
                {"P_mag_base_W", magnet},
                {"P_cu_base_W", copper},
                {"P_core_base_W", stator.hysteresis_W + stator.eddy_W + rotor.hysteresis_W + rotor.eddy_W},
                {"freq_base_Hz", freq}};
}

// The stored length is divided by 1000 to give metres; the default of 100 becomes 0.1 m.
double core_length_m(const Json& all_data) { return modelprep::_fget(all_data, "Corelength", 100.0) / 1000.0; }

}  // namespace

Json _lut_base_losses_swept(const Json& all_data, const ElementList& stator_elements, const ElementList& rotor_elements,
                            const ElementList& magnet_elements, const PeriodHistory& B_s, const PeriodHistory& B_r,
                            const PeriodHistory& A_m, double RPM_base, double NumPoles, std::int64_t parallel_paths,
                            const std::vector<std::string>& phases, double R_dc) {
    const double L = core_length_m(all_data);
    // The electrical frequency is pole pairs times revolutions per second: 3000 RPM with 8 poles
    // give 200 Hz.
    const double f = RPM_base * NumPoles / 120.0;
    IronLoss stator, rotor;
    // The steel coefficients are read only when there are elements and samples to apply them to.
    if (!stator_elements.empty() && !B_s.empty())
        stator = iron_loss_parts(stator_elements, B_s, _get_steel_coreloss_coeffs(all_data, "StatorSteel", "Stator"),
                                 RPM_base, L);
    if (!rotor_elements.empty() && !B_r.empty())
        rotor = iron_loss_parts(rotor_elements, B_r, _get_steel_coreloss_coeffs(all_data, "RotorSteel", "Rotor"),
                                RPM_base, L);
    double magnet = 0.0;
    if (!magnet_elements.empty() && !A_m.empty()) {
        // A failure of the magnet loss is printed and leaves its term at 0, while an error in the
        // iron loss above reaches the caller.
        try {
            const Json coeffs = _get_magnet_coreloss_coeffs(all_data);
            const Json rec = calculate_magnet_eddy_current_loss(magnet_elements, A_m, coeffs, RPM_base, NumPoles, L);
            magnet = real_or(rec, "total_magnet_loss_W", 0.0);
        } catch (const std::exception& e) {
            engine_print(std::string("    [LUT magnet loss] ") + e.what());
        }
    }
    return base_record(stator, rotor, magnet, copper_base(phases, parallel_paths, R_dc), f);
}

double stator_unresolved_share(const Json& all_data, const ElementList& stator_elements, const PeriodHistory& B_s,
                               double RPM_base) {
    if (stator_elements.empty() || B_s.empty()) return 0.0;
    // The coefficients, speed and length are those of the swept record, so the share refers to the
    // same stator loss, computed anew here.
    const IronLoss stator = iron_loss_parts(stator_elements, B_s, _get_steel_coreloss_coeffs(all_data, "StatorSteel", "Stator"),
                                            RPM_base, core_length_m(all_data));
    return share_above_resolved(stator.per_harmonic_W, B_s.plan.places);
}

Json _extract_base_losses_lut(const Json& all_data, const ElementList& stator_elements,
                              const ElementList& rotor_elements, const ElementList& /*magnet_elements*/,
                              const FieldSample& B_stator, const FieldSample& B_rotor, const FieldSample& /*B_magnet*/,
                              const FieldSample& /*A_magnet*/, double RPM_base, double NumPoles,
                              std::int64_t parallel_paths, const std::vector<std::string>& phases, double R_dc) {
    const double L = core_length_m(all_data);
    const double f = RPM_base * NumPoles / 120.0;
    // Unlike in the swept variant, the coefficients are read before the checks for empty input, so
    // an error in reading them ends the call even without elements.
    const Json cs = _get_steel_coreloss_coeffs(all_data, "StatorSteel", "Stator");
    const Json cr = _get_steel_coreloss_coeffs(all_data, "RotorSteel", "Rotor");
    IronLoss stator, rotor;
    // The single sample goes in as a list of one, and iron_loss_at_peaks takes the frequency where
    // iron_loss_parts takes the speed.
    if (!stator_elements.empty() && !B_stator.empty()) stator = iron_loss_at_peaks(stator_elements, {B_stator}, cs, f, L);
    if (!rotor_elements.empty() && !B_rotor.empty()) rotor = iron_loss_at_peaks(rotor_elements, {B_rotor}, cr, f, L);
    return base_record(stator, rotor, 0.0, copper_base(phases, parallel_paths, R_dc), f);
}

BaseLossParts base_loss_parts(const Json& b) {
    // The values fill BaseLossParts by position, so their order must follow its fields. The
    // rotor's parts are already inside the first two sums.
    return {real_or(b, "P_hyst_stator_base_W", 0.0) + real_or(b, "P_hyst_rotor_base_W", 0.0),
            real_or(b, "P_eddy_stator_base_W", 0.0) + real_or(b, "P_eddy_rotor_base_W", 0.0),
            real_or(b, "P_mag_base_W", 0.0), real_or(b, "P_hyst_rotor_base_W", 0.0), real_or(b, "P_eddy_rotor_base_W", 0.0)};
}

ScaledLosses scale_losses(const BaseLossParts& base, double freq_base, double freq_target, double R_ac_target,
                          double I_d, double I_q, double phases_count, double P_fw, double conn_factor) {
    // From 100 to 200 Hz the ratio is 2, so 10 W of hysteresis loss become 20 W and 5 W of eddy
    // loss become 20 W. A base frequency of 0 or less sets both factors to 0 instead of dividing
    // by it, which leaves only copper and P_fw in the total.
    const double ratio = freq_base <= 0 ? 0.0 : freq_target / freq_base;
    const double ratio2 = freq_base <= 0 ? 0.0 : ratio * ratio;
    const double hyst = base.hysteresis * ratio;
    const double eddy = base.eddy * ratio2;
    const double mag = base.magnet * ratio2;
    // The lower bound on conn_factor prevents a division by zero.
    const double I_mag = std::sqrt(I_d * I_d + I_q * I_q) / std::max(conn_factor, 1e-09);
    // With I_d = −30 A, I_q = 40 A and a factor of 1 the current is 50 A; three phases at 0.02 Ω
    // then give 3 · 2500 · 0.5 · 0.02 = 75 W.
    const double cu = phases_count * I_mag * I_mag * kRmsSquarePerPeakSquare * R_ac_target;
    // P_fw is taken over without scaling, so its value for the target speed has to come from the
    // caller. The rotor iron loss stays out of the total, as hyst and eddy contain it.
    return {hyst, eddy, mag, cu, P_fw, hyst + eddy + mag + cu + P_fw,
            base.rotor_hysteresis * ratio + base.rotor_eddy * ratio2};
}

Json _scale_losses_to_speed(const Json& base_losses, double freq_base, double freq_target, double /*R_dc*/,
                            double R_ac_target, std::int64_t /*parallel_paths*/, double I_d, double I_q,
                            double phases_count, double P_fw, double conn_factor) {
    const ScaledLosses s = scale_losses(base_loss_parts(base_losses), freq_base, freq_target, R_ac_target, I_d, I_q,
                                        phases_count, P_fw, conn_factor);
    // The rotor's iron loss is not part of this record; code that needs it calls scale_losses
    // directly.
    return Json{{"P_hyst_W", s.P_hyst_W}, {"P_eddy_W", s.P_eddy_W}, {"P_mag_W", s.P_mag_W},
                {"P_cu_W", s.P_cu_W},     {"P_fw_W", s.P_fw_W},     {"P_total_W", s.P_total_W}};
}

}  // namespace pmsm
