/*
 * Computes the eddy-current loss and mass of the magnets from the gap density and electrical
 * frequency, treating each segment as a thin plate.
 */
#include "core/analytic/pmsm/magnet_loss.hpp"

#include <algorithm>
#include <numbers>

#include "core/analytic/pmsm/inputs.hpp"

namespace analytic::mec {

MagnetLoss _magnet_eddy_loss(const Json& all_data, double B_g, double f) {
    using std::numbers::pi;
    const double NumPoles = static_cast<double>(_iget(all_data, "NumPoles", 4));
    const double Corelength = _fget(all_data, "Corelength", 100.0) / 1000.0;
    const double Lm = std::max(_fget(all_data, "MagThickness", 5.0) / 1000.0, 1e-4);
    const double Embrace = std::max(0.05, std::min(1.0, _fget(all_data, "Embrace", 0.8)));
    const double RotorOD_m = _fget(all_data, "RotorOD", 98.0) / 1000.0;
    // Counts below 1 are raised to 1, since both divide further down.
    const double axial_segs = static_cast<double>(std::max<std::int64_t>(1, _iget(all_data, "Magnet_Axial_Segments", 1)));
    const double radial_segs = static_cast<double>(std::max<std::int64_t>(1, _iget(all_data, "Magnet_Radial_Segments", 1)));

    const double tau_p = pi * RotorOD_m / nonzero(NumPoles, "NumPoles");
    const double Am = Embrace * tau_p * Corelength;
    // The pole count cancels out of the volume; the defaults give 1.23e-4 m³.
    const double V_mag_total = NumPoles * Lm * Am;
    const MagnetProps magnet = _get_magnet_props(all_data);
    const double seg_factor = axial_segs * radial_segs;
    const double Lm_seg = Lm / radial_segs;
    const double rho_m = 1.0 / std::max(magnet.conductivity, 1.0);
    const double x = pi * f * B_g * Lm_seg;
    // Radial segments act through the squared thickness and again through seg_factor: two radial
    // segments leave 1/8 of the loss, two axial ones 1/2. Unsegmented defaults at 100 Hz, 0.8 T
    // and 625000 S/m give about 20 W.
    const double P_mag = x * x / (6.0 * rho_m) * V_mag_total / seg_factor;
    return MagnetLoss{P_mag, V_mag_total * magnet.density};
}

}  // namespace analytic::mec
