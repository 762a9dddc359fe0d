#pragma once
// Iron flux densities from the air-gap density and the two-term (hysteresis and eddy)
// core loss with the iron masses of stator and rotor.
#include "core/infra/json/json.hpp"

namespace analytic::mec {

struct IronDensities {
    double Bs_tooth, Bs_yoke, Br_yoke;  // T, each capped at 2.5
};

// Tooth: the flux of one bore slot pitch through the tooth at the top of the slot body;
// yokes: half the magnet flux of a pole through the yoke height behind the slots.
// NumSlots or NumPoles 0 throws std::domain_error.
IronDensities _flux_densities(const Json& all_data, double B_g);

struct CoreLoss {
    double P_stator_W, P_rotor_W, m_stator_kg, m_rotor_kg;
};

// (kh·f·B^n + kc·f²·B²)·m per core, the stator at the mean of tooth and yoke density.
// A negative density with a fractional exponent throws std::domain_error.
CoreLoss _bertotti_core_loss(const Json& all_data, double B_tooth, double B_yoke, double B_rotor_yoke, double f);

// Annulus iron masses as the core loss takes them (stator × fill × 0.95, rotor × fill).
struct IronMasses {
    double m_s, m_r;
};
IronMasses iron_masses(const Json& all_data, double dens_s, double lff_s, double dens_r, double lff_r);

// kh·f·B^n + kc·f²·B², W/kg.
double specific_loss(double kh, double kc, double n, double f, double B);

}  // namespace analytic::mec
