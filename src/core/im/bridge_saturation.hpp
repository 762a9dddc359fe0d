#pragma once
// The thin steel over each closed rotor slot. The magnetostatic model draws it as blocks of
// its own (same steel, same physics), so the harmonic stage can give them the permeability
// the bar's own current leaves them: the no-load field does not saturate the bridge, the bar
// current under load does, and its permeance sets most of a closed slot's leakage.
//
// The bridge is all the steel between the air-gap surface and the bar's top, from one top
// corner of the bar body to the other: over the opening and its neck, the transition and the
// fillets, or, without an opening, over the bar's pointed, flat or rounded top. The bar's
// MMF drives one flux along it, so where the steel is thin it saturates and where it
// thickens it does not; the bridge is cut radially into slices of nearly even thickness,
// each with the permeability of its own flux density.
#include <cstdint>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "fem/model/document.hpp"

namespace im {

// A piece of the bridge's mid-line: the steel's radial thickness there and the length of
// mid-line it spans (mm).
struct BridgeStation {
    double thickness = 0.0;
    double length = 0.0;
};

// One slice of the bridge of bar 0: from theta0 to theta1 degrees off the bar's axis on each
// side (the centre slice, theta0 = 0, spans −theta1 … theta1 in one piece), its part of the
// mid-line (both sides), and the label point of its upper piece.
struct BridgeSlice {
    double theta0 = 0.0, theta1 = 0.0;
    std::vector<BridgeStation> stations;
    fem::model::Point label;
};

// A parametric cage's bridges as the cage builder draws them (mm, degrees, before the
// model's initial angle; bar 0 on +x). `present` only for closed slots (Hs01_r > 0) of a
// parametric rotor whose top the builder's nodes bound: a slot opening (Bs0_r > 0) or a body
// top (Bs1_r > 0). `cuts[j]` is the point of the bar outline (upper side) where slice j ends,
// the last one the body's top corner; when R2_r rounds that corner, the point of the fillet
// where the radius still crosses it at 30° or more (its end on the body's side, when the arc
// gets no steeper), so that no sliver is left between the fillet and the bridge's side.
struct BridgeLayout {
    bool present = false;
    std::int64_t bars = 0;
    double r_gap = 0.0, r_top = 0.0, pitch = 0.0;
    double height = 0.0;  // Hs01_r (mm)
    std::vector<BridgeSlice> slices;
    std::vector<fem::model::Point> cuts;
    bool corner_is_node = true;  // the last cut is a node of the builder's drawing
    // The mid-line length of the whole bridge (mm).
    double length() const;
};
BridgeLayout bridge_layout(const Json& all_data);
// Whether the project's parametric cage has closed slots (Hs01_r > 0), bridged or not.
bool closed_slots(const Json& all_data);

// Into the open document, before the rotor is turned: per bar and slice boundary, the radial
// side from the bar outline to the surface, and per slice a label of the rotor steel in the
// rotor group. Nothing when the layout has no bridges or `doc` (the same drawing, as read from
// its file) does not have the bar outline where the layout puts it; returns whether it drew.
bool draw_bridges(const BridgeLayout& layout, const fem::model::Document& doc);

// The bridge labels of a drawing, slice by slice (each list one label per bar side), found
// beside each bar's own label whatever angle the rotor was turned to; a slice whose labels
// are not all there comes back short.
std::vector<std::vector<fem::model::Point>> bridge_labels(const BridgeLayout& layout, const fem::model::Document& doc);

// The rotor steel of a drawing: the material of its rotor-group labels that is iron
// (nonlinear or μr above 100); null when none.
const fem::model::Material* rotor_steel(const fem::model::Document& doc);

// Relative permeability of each slice of the bridge steel (the stack's, lamination fill
// included) when its bar carries the peak current `I_bar_peak` (A): the whole MMF of the
// bar drops along the bridge, one flux Φ passes every station (B = Φ / thickness, H(B) from
// the curve, ΣH·length = I), and a slice takes ΣB·length / (μ0·ΣH·length), the uniform
// permeability that gives it the same MMF. The steel's initial permeability for a current of
// (nearly) zero; 1 for a steel without a curve.
std::vector<double> bridge_permeabilities(const fem::model::Material& steel, double I_bar_peak,
                                          const BridgeLayout& layout);
// The same for a bridge of even thickness along `width_mm`: the secant B(H)/(μ0·H) at
// H = I_bar_peak / width.
double bridge_permeability(const fem::model::Material& steel, double I_bar_peak, double width_mm);

}  // namespace im
