#pragma once
// DC resistance of one rotor bar and the end rings' share referred to one bar, at the
// operating temperature.
#include "core/analytic/im/dimensions.hpp"
#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

// The bar material's conductivity (S/m) at Motor_Temperature, the same resistivity the
// induction-motor run gives the cage (winding::resolve_conductor).
struct BarConductivity {
    bool found;      // a "winding" record named by RotorBar holds its conductivity
    bool copper;     // without one: copper's values (a copper name), else aluminium's
    double sigma_T;  // S/m at the temperature
};
BarConductivity bar_conductivity(const Json& all_data);

// ρ·L/A of one bar; prints the fallback line (no record) and the bar line.
double _rotor_bar_dc_resistance(const Json& all_data, const Dimensions& geom);
// Both rings' segments referred to one bar: R_seg / (2·sin²(π·p/Q_r)); prints its line.
double _end_ring_contribution(const Json& all_data, const Dimensions& geom);

}  // namespace analytic::mec_im
