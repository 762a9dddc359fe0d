#pragma once
// The thin steel bridge over each closed rotor slot. The magnetostatic model draws it as a
// block of its own (same steel, same physics), so the harmonic stage can give it the
// permeability the bar's own current leaves it: the no-load field does not saturate it,
// the bar current under load does, and its permeance sets most of a closed slot's leakage.
#include <cstdint>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "fem/model/document.hpp"

namespace im {

// A parametric cage's bridges as the cage builder draws them (mm, degrees, before the
// model's initial angle): the bar tops at r_top, ±half_angle about each bar's axis, the
// rotor surface at r_gap. `present` only for closed slots (Hs01_r > 0) of a parametric
// rotor with bars and an opening width.
struct BridgeLayout {
    bool present = false;
    std::int64_t bars = 0;
    double r_gap = 0.0, r_top = 0.0, half_angle = 0.0, pitch = 0.0;
    // Bs0_r, the tangential length the bar's MMF drops across (mm); the drawn bridge's arc
    // at mid-height is shorter by the fraction Hs01·(π − 1)/(π·D − Hs01), 0.4 % for 0.5 mm
    // on 89 mm.
    double width = 0.0;
    double height = 0.0;  // Hs01_r (mm)
    double r_mid() const { return 0.5 * (r_gap + r_top); }
};
BridgeLayout bridge_layout(const Json& all_data);

// Into the open document, before the rotor is turned: per bar, the two radial sides from
// the bar's top corners to the surface and a label of the rotor steel in the rotor group.
// Nothing when the layout has no bridges or `doc` (the same drawing, as read from its
// file) has no bar corners where the layout puts them; returns whether it drew them.
bool draw_bridges(const BridgeLayout& layout, const fem::model::Document& doc);

// The bridge labels of a drawing (those at r_mid of the layout, within a tenth of the
// bridge height), as (x, y) in mm.
std::vector<fem::model::Point> bridge_labels(const BridgeLayout& layout, const fem::model::Document& doc);

// The rotor steel of a drawing: the material of its rotor-group labels that is iron
// (nonlinear or μr above 100); null when none.
const fem::model::Material* rotor_steel(const fem::model::Document& doc);

// Relative permeability of the bridge steel (the stack's, lamination fill included) when
// its bar carries the peak current `I_bar_peak` (A): the secant B(H)/(μ0·H) at
// H = I_bar_peak / width, the whole MMF of the bar dropping along the bridge. The steel's
// initial permeability for a current of (nearly) zero; 1 for a steel without a curve.
double bridge_permeability(const fem::model::Material& steel, double I_bar_peak, double width_mm);

}  // namespace im
