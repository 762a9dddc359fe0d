#pragma once
// DC resistance of one rotor bar and the end rings' share referred to one bar, at the
// operating temperature.
#include "core/analytic/im/dimensions.hpp"
#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

// The bar material's conductivity (S/m) at Motor_Temperature, referred to 20 °C.
struct BarConductivity {
    bool found;      // a "winding" record named by RotorBar
    double sigma_T;  // S/m at the temperature
};
// Aluminium (35 MS/m, 0.004308/K) without a record; a record's conductivity (35 MS/m)
// and coefficient (0.004041/K) when not given.
BarConductivity bar_conductivity(const Json& all_data);

// ρ·L/A of one bar; prints the fallback line (no record) and the bar line.
double _rotor_bar_dc_resistance(const Json& all_data, const Dimensions& geom);
// Both rings' segments referred to one bar: R_seg / (2·sin²(π·p/Q_r)); prints its line.
double _end_ring_contribution(const Json& all_data, const Dimensions& geom);

}  // namespace analytic::mec_im
