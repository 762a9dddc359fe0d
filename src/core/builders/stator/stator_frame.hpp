#pragma once
// The order of work every slotted stator builder follows, in steps: open and start a new
// document, draw a slot on +x, copy it round, close the tooth tips, label the steel (and
// the air of a central hole), fit the view and save temp_stator.FEM. Each step sends its
// commands on the calling thread's connection and reads no reply.
#include <string>
#include <string_view>

#include "core/builders/builder_geometry.hpp"

namespace builders::stator {

inline constexpr const char* kStatorFile = "temp_stator.FEM";
// Stator iron, its slot outlines and (outer-rotor stators) the air of the central hole.
inline constexpr double kStatorGroup = 1;

// openfemm() with its error dropped (a connection the thread already holds serves), then
// newdocument(0).
void start();

// The six slot measures along and across the slot centre line.
struct SlotShape {
    double Hs0 = 0, Hs1 = 0, Hs2 = 0;  // neck, wedge and body heights, along the centre line
    double Bs0 = 0;                    // opening width, an arc length on the air-gap circle
    double Bs1 = 0, Bs2 = 0;           // widths at the top and bottom of the body
};

// Which way a slot on +x opens: towards the centre (an inner rotor turns in the bore)
// or away from it (the rotor is outside).
enum class Opening { ToCentre, Outwards };

// The corners of a slot centred on +x whose opening corners lie on the circle of radius
// r: n[1], n[2] the opening corners (upper, lower), n[3], n[4] the ends of the neck,
// n[5], n[6] the wedge-to-body corners, n[7], n[8] the slot bottom corners. Heights run
// parallel to the centre line from the opening corners' x. A corner closer to the one
// two before it (n[k - 2]) than a thousandth of Bs0, at least kSlotPointTol, is that
// corner: a zero or tiny neck, wedge or shoulder is none.
inline constexpr double kSlotPointTol = 1e-6;  // mm

struct SlotNodes {
    double t1 = 0, t2 = 0;  // polar angles of the opening corners, degrees (t2 = -t1)
    Point n[9];             // n[0] unused
    double tol = 0;         // corners closer than this are one
};

// The half opening angle divides by the circumference at r: r == 0 throws the checked
// division's error naming `builder` and `radius_name` (the diameter argument).
SlotNodes slot_nodes(double r, const SlotShape& s, Opening opening, std::string_view builder,
                     std::string_view radius_name);

// The nodes 1 to 8, the six sides from the opening inwards (each grouped), then the slot
// bottom as an arc through the angle its corners subtend at the origin: from n[8] to n[7]
// for a slot opening to the centre (concentric with the machine), from n[7] to n[8]
// otherwise (bulging into the yoke); its corners filleted with radius R1 (none when R1 <=
// 0). At largest_bottom_fillet (within rounding) the bottom is one arc from side to side in
// place of the corners n[7] and n[8], which are not drawn. R2 is the fillet n[5] takes.
void draw_slot(const SlotNodes& s, Opening opening, double R1, double R2);

// Fillets the corners n[k] and n[k + 1] (k = 3 or 5, between the sides before and after
// them) with radius R, unless R <= 0 or the corner turns so little that the fillet's ends
// would lie closer than s.tol to it (slot_corner_filleted).
void fillet_slot_corners(double R, const SlotNodes& s, int k);
bool slot_corner_filleted(double R, const SlotNodes& s, int k);
// The corner the side before n[k] starts from: n[k - 2], or n[k - 4] when n[k - 2] is n[k]
// (a zero neck or wedge); and how far along each side from n[k] the fillet of radius R
// there reaches, R tan(turn / 2) (0 when no fillet is drawn).
Point corner_before(const SlotNodes& s, int k);
double fillet_reach(double R, const SlotNodes& s, int k);

// The largest fillet the slot bottom's corners n[7] and n[8] hold beside R2's at n[5]: at
// it the two fillets meet on the centre line (a round bottom); past it they would cross
// there, or run off the side's straight part (less `leave`, the straight piece that must be
// left beside R2's fillet). 0 when the corners hold none.
double largest_bottom_fillet(const SlotNodes& s, Opening opening, double R2, double leave = 0);

// The straight part of the slot body's upper side n[5]-n[7] as draw_slot,
// fillet_slot_corners(R2, s, 5) and draw_slot's bottom fillets leave it: from `top`
// (n[5], or the end of its fillet on the side) to `bottom` (n[7], or the end of the fillet
// between the side and the slot bottom). The lower side is its mirror image about +x.
// `floor` is where the slot bottom crosses the centre line. The body's corners coincide
// (no body) when n[7] is n[5].
struct BodySide {
    Point corner_top, corner_bottom;  // n[5], n[7]
    Point top, bottom;
    double floor = 0;
};
BodySide body_side(const SlotNodes& s, Opening opening, double R1, double R2);

// mi_selectgroup(1), mi_copyrotate(0, 0, pitch, count), mi_clearselected.
void copy_stator_round(double pitch, double count);

// A tooth-tip arc from a counter-clockwise to b through `angle`, grouped, then selected
// again at its chord midpoint and copied (0, 0, pitch, count).
void tooth_tip(Point a, Point b, double angle, double pitch, double count);

// mi_zoomnatural, mi_saveas("temp_stator.FEM").
void finish();

// The whole of a stator with one slot shape: the slots open on the air-gap circle (the
// bore StatorID towards the centre, StatorOD outwards), the yoke closes on the other
// circle, the steel is labelled midway between that circle and the slot bottom corners,
// and an outward-opening stator labels its central hole. `builder` names the errors.
void one_slot_stator(const char* builder, Opening opening, double NumSlots, double StatorOD, double StatorID,
                     const SlotShape& shape, double R1, double R2, const std::string& StatorSteel);

}  // namespace builders::stator
