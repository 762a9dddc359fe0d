/*
 * Wraps the core and magnet loss estimates as JSON sections for the waveform studies. Each entry
 * checks its switch, derives the electrical frequency, calls the estimate and stores either its
 * figures or the message of the exception, so a failed loss does not end the study.
 */
#include "core/analytic/pmsm/loss_entries.hpp"

#include <exception>

#include "core/analytic/pmsm/inputs.hpp"
#include "core/analytic/pmsm/iron.hpp"
#include "core/analytic/pmsm/magnet_loss.hpp"

namespace analytic::mec {

Json core_loss_entry(const Json& all_data, double B_tooth, double B_yoke, double B_rotor_yoke, double RPM,
                     double NumPoles) {
    if (!truthy(all_data, "CoreLoss_Enabled")) return Json::object();
    try {
        // Pole pairs times revolutions per second: 3000 rpm with 4 poles gives 100 Hz. The
        // estimates read their geometry from all_data, so the NumPoles passed in must agree with
        // the one stored there.
        const double f = RPM * NumPoles / 120.0;
        const CoreLoss c = _bertotti_core_loss(all_data, B_tooth, B_yoke, B_rotor_yoke, f);
        return Json{{"stator_core_loss_W", c.P_stator_W}, {"rotor_core_loss_W", c.P_rotor_W},
                    {"total_core_loss_W", c.P_stator_W + c.P_rotor_W}, {"stator_mass_kg", c.m_stator_kg},
                    {"rotor_mass_kg", c.m_rotor_kg}, {"electrical_freq_Hz", f}};
    } catch (const std::exception& e) {
        return Json{{"error", e.what()}};
    }
}

Json magnet_loss_entry(const Json& all_data, double B_g, double RPM, double NumPoles) {
    if (!truthy(all_data, "MagnetEddyLoss_Enabled")) return Json::object();
    try {
        const double f = RPM * NumPoles / 120.0;
        const MagnetLoss m = _magnet_eddy_loss(all_data, B_g, f);
        return Json{{"total_magnet_loss_W", m.P_magnet_W}, {"magnet_mass_kg", m.m_magnet_kg}, {"electrical_freq_Hz", f}};
    } catch (const std::exception& e) {
        return Json{{"error", e.what()}};
    }
}

}  // namespace analytic::mec
