/*
 * In one stateless pass, works out the bar and ring sections, turns them into resistances with the
 * material's conductivity, and divides that conductivity by the end-ring correction.
 */
#include "app/results/im/cage_figures.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace results::im {

CageFigures cage_figures(const CageInputs& in) {
    constexpr double pi = std::numbers::pi;
    constexpr double kCopper = 58000000.0, kAluminium = 33300000.0;  // S/m
    CageFigures out;
    // Heights of 2 and 10 with widths of 4, 6 and 4 give 10 + 50 + 6.28 = 66.28 mm².
    out.bar_area_mm2 = std::max(in.Hs1_r * (in.Bs0_r + in.Bs1_r) / 2.0 + in.Hs2_r * (in.Bs1_r + in.Bs2_r) / 2.0 +
                                    pi * (in.Bs2_r / 2.0) * (in.Bs2_r / 2.0) / 2.0,
                                1e-06);
    out.ring_area_mm2 = in.ring_area_derived_mm2;
    if (out.ring_area_mm2 <= 0.0)
        out.ring_area_mm2 = in.ring_height_mm > 0.0 && in.ring_thickness_mm > 0.0
                                ? in.ring_height_mm * in.ring_thickness_mm
                                : 1.2 * out.bar_area_mm2;
    out.ring_mean_dia_mm = in.ring_mean_dia_derived_mm;
    if (out.ring_mean_dia_mm <= 0.0) out.ring_mean_dia_mm = (in.rotor_od_mm + in.rotor_id_mm) / 2.0;

    const double L = in.stack_mm * 0.001;
    const double A_bar = std::max(out.bar_area_mm2, 1e-06) * 1e-06;
    const double A_ring = std::max(out.ring_area_mm2, 1e-06) * 1e-06;
    const double D_ring = out.ring_mean_dia_mm * 0.001;
    // A bar count of zero is taken as one to keep the divisions finite; with one pole pair sin² is
    // then practically 0 and the correction stays 1.
    const double bars = static_cast<double>(std::max<std::int64_t>(in.bars, 1));

    out.sigma_bar_S_per_m = in.bar_material.find("copper") != std::string::npos ? kCopper : kAluminium;
    const double rho = 1.0 / out.sigma_bar_S_per_m;
    out.R_bar_ohm = rho * L / A_bar;
    const double s = std::sin(pi * static_cast<double>(in.pole_pairs) / bars);
    const double sin2 = s * s;
    out.R_ring_ohm = rho * (pi * D_ring / bars) / A_ring;
    // With 28 bars, 2 pole pairs and R_ring at 1 % of R_bar, sin² is 0.0495 and the correction
    // 1.10, so the effective conductivity falls by about 9 %.
    out.correction = sin2 > 1e-15 && out.R_bar_ohm > 1e-20 ? 1.0 + out.R_ring_ohm / (2.0 * out.R_bar_ohm * sin2) : 1.0;
    out.sigma_eff_S_per_m = out.sigma_bar_S_per_m / out.correction;
    return out;
}

}  // namespace results::im
