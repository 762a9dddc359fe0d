/*
 * Gives the geometry builders their point arithmetic, guarded maths that names the builder and
 * quantity at fault, and wrappers that draw into the open FEMM document. FEMM applies properties
 * to whatever is selected, so the add functions create an item, select it by a nearby point, set
 * its properties and clear the selection. An item left selected would also receive the next group.
 * A document must be open before any drawing call.
 */
#include "core/builders/builder_geometry.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/infra/femm/femm.hpp"
#include "core/materials/manager.hpp"

namespace builders {

// Turns counter-clockwise about the origin: (1, 0) by 90° becomes (0, 1).
Point rotated_point(double x, double y, double angle_deg) {
    const double a = angle_deg * std::numbers::pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    return {x * c - y * s, x * s + y * c};
}

Point polar2cart(double r, double deg) {
    const double rad = deg * std::numbers::pi / 180;
    return {r * std::cos(rad), r * std::sin(rad)};
}

// The angle lies between −180° and 180°, so callers that compare angles must allow for the jump on
// the negative x axis.
Polar cart2polar(double x, double y) { return {std::hypot(x, y), std::atan2(y, x) * 180 / std::numbers::pi}; }

// Finite inputs must give a finite quotient: 1e300 / 1e-10 throws. A NaN or infinite input passes
// through unreported.
double checked_div(double num, double den, std::string_view builder, std::string_view quantity) {
    if (den == 0)
        throw std::invalid_argument(std::string(builder) + ": division by zero (" + std::string(quantity) + " is 0)");
    const double q = num / den;
    if (!std::isfinite(q) && std::isfinite(num) && std::isfinite(den))
        throw std::invalid_argument(std::string(builder) + ": division overflows (" + std::string(quantity) +
                                    " is too small)");
    return q;
}

double checked_sqrt(double v, std::string_view builder, std::string_view quantity) {
    // The negated test also stops NaN, which `v < 0` would let through to the square root.
    if (!(v >= 0))
        throw std::invalid_argument(std::string(builder) + ": square root of a negative value (" +
                                    std::string(quantity) + ")");
    return std::sqrt(v);
}

double checked_acos(double v, std::string_view builder, std::string_view quantity) {
    // Nothing is clamped: a value just past 1 from rounding throws, and so does NaN.
    if (!(v >= -1 && v <= 1))
        throw std::invalid_argument(std::string(builder) + ": arccos outside [-1, 1] (" + std::string(quantity) + ")");
    return std::acos(v);
}

void add_segment(Point a, Point b, double group) {
    femm::mi_addsegment(a.x, a.y, b.x, b.y);
    // FEMM selects the segment nearest to the given point; the midpoint lies on the new segment
    // and away from its neighbours at both ends.
    const Point m = midpoint(a, b);
    femm::mi_selectsegment(m.x, m.y);
    femm::mi_setgroup(group);
    femm::mi_clearselected();
}

// `pick` must lie closer to the new arc than to any other arc, or the group goes to the wrong one.
// `angle` is the arc's span in degrees, counter-clockwise from a to b.
void add_arc_at(Point a, Point b, double angle, Point pick, double group) {
    femm::mi_addarc(a.x, a.y, b.x, b.y, angle, kMaxSegDeg);
    femm::mi_selectarcsegment(pick.x, pick.y);
    femm::mi_setgroup(group);
    femm::mi_clearselected();
}

// Picks by the chord's midpoint, which is close to a shallow arc. For a half circle it is the
// centre, a full radius away, so wide arcs among others need add_arc_at with a point of their own.
void add_arc(Point a, Point b, double angle, double group) { add_arc_at(a, b, angle, midpoint(a, b), group); }

// The points must be existing corners, which FEMM replaces by an arc. A zero, negative or NaN
// radius leaves them sharp.
void fillet_corners(double r, Point a, Point b) {
    if (!(r > 0)) return;
    femm::mi_createradius(a.x, a.y, r);
    femm::mi_createradius(b.x, b.y, r);
}

// FEMM draws arcs counter-clockwise, so going from −r to r passes below the centre and going from
// r to −r passes above it.
void draw_circle(double r, FirstHalf first) {
    if (!(r > 0)) return;
    const auto lower = [r] { femm::mi_drawarc(-r, 0, r, 0, 180, kMaxSegDeg); };
    const auto upper = [r] { femm::mi_drawarc(r, 0, -r, 0, 180, kMaxSegDeg); };
    if (first == FirstHalf::Lower) {
        lower();
        upper();
    } else {
        upper();
        lower();
    }
}

// Picks the top and bottom points, one on each half. The selection is left standing for the caller
// to use and clear.
void select_circle(double r) {
    if (!(r > 0)) return;
    femm::mi_selectarcsegment(0, r);
    femm::mi_selectarcsegment(0, -r);
}

void add_circle(double r, double group, FirstHalf first) {
    // Tested here as well, because the two calls below return silently and the group would then go
    // to whatever was selected before.
    if (!(r > 0)) return;
    draw_circle(r, first);
    select_circle(r);
    femm::mi_setgroup(group);
    femm::mi_clearselected();
}

void add_label(Point p, const BlockProps& props) {
    femm::mi_addblocklabel(p.x, p.y);
    femm::mi_selectlabel(p.x, p.y);
    femm::mi_setblockprop(props.material, props.automesh, props.meshsize, props.circuit, props.magdir, props.group,
                          props.turns);
    femm::mi_clearselected();
}

void steel_label(const std::string& steel, double x, double group) {
    // The material has to be in the FEMM document before a label can refer to it.
    materials::load_material_femm(steel);
    add_label({x, 0}, {.material = steel, .group = group});
}

void hole_air(double inner_diameter, double group) {
    // A solid rotor has no bore, and an air label at the centre would then fall into the steel.
    if (!(inner_diameter > 0)) return;
    femm::mi_getmaterial("Air");
    add_label({0, 0}, {.material = "Air", .group = group});
}

void open_stator_model() {
    try {
        femm::openfemm();
    } catch (const femm::FemmError&) {
        // A connection the thread already holds serves; with none, the open below fails.
    }
    try {
        // Unlike the failure above, this one is passed on, with FEMM's own text kept inside the
        // message.
        femm::opendocument(kStatorModelFile);
    } catch (const femm::FemmError& e) {
        throw std::runtime_error(std::string("Could not open ") + kStatorModelFile + " (" + e.what() +
                                 "). Run the stator preview first.");
    }
}

void save_rotor_model() { femm::mi_saveas(kRotorModelFile); }

}  // namespace builders
