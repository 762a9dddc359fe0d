#pragma once
// The cage and end-ring figures the finite-element layout shows: the bar's cross-section
// from the rotor slot dimensions, the end ring's section and mean diameter, and the bar
// conductivity with the end rings folded in. Plain arithmetic on plain numbers; no Qt.
#include <cstdint>
#include <string>

namespace results::im {

struct CageInputs {
    // Rotor slot: two trapezoids (Hs1_r high from Bs0_r to Bs1_r, Hs2_r high from Bs1_r
    // to Bs2_r) and a half circle of diameter Bs2_r; mm.
    double Hs1_r = 0.0, Hs2_r = 0.0, Bs0_r = 0.0, Bs1_r = 0.0, Bs2_r = 0.0;
    // End ring: the section and mean diameter the weights used (≤ 0 when not known), else
    // height × thickness, else 1.2 bar sections; mean diameter else (RotorOD + RotorID)/2.
    double ring_area_derived_mm2 = 0.0, ring_mean_dia_derived_mm = 0.0;
    double ring_height_mm = 0.0, ring_thickness_mm = 0.0;
    double rotor_od_mm = 0.0, rotor_id_mm = 0.0;
    double stack_mm = 100.0;
    // Lower-case bar material name: "copper" anywhere gives 58 MS/m, else aluminium's 33.3.
    std::string bar_material;
    std::int64_t bars = 0;
    std::int64_t pole_pairs = 1;
};

struct CageFigures {
    double bar_area_mm2 = 0.0;   // never below 1e-06
    double ring_area_mm2 = 0.0;  // as chosen, before any floor
    double ring_mean_dia_mm = 0.0;
    double sigma_bar_S_per_m = 0.0;
    double R_bar_ohm = 0.0;      // one bar over the stack
    double R_ring_ohm = 0.0;     // one ring segment between neighbouring bars
    // R_bar·correction is the bar resistance with its share of both rings:
    // 1 + R_ring / (2·R_bar·sin²(π·p/Q_r)), 1 when that cannot be formed.
    double correction = 1.0;
    double sigma_eff_S_per_m = 0.0;  // sigma_bar / correction
};

CageFigures cage_figures(const CageInputs& in);

}  // namespace results::im
