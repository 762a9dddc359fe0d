#pragma once
// Magnet eddy-current loss by the thin-plate formula π²·σ·f²·B²·d²/6 per volume, with
// axial and radial segmentation, and the magnet mass.
#include "core/infra/json/json.hpp"

namespace analytic::mec {

struct MagnetLoss {
    double P_magnet_W, m_magnet_kg;
};

// One magnet per pole of Embrace·π·RotorOD/NumPoles by Corelength by MagThickness; the
// conductivity counts as at least 1 S/m. NumPoles 0 throws std::domain_error.
MagnetLoss _magnet_eddy_loss(const Json& all_data, double B_g, double f);

}  // namespace analytic::mec
