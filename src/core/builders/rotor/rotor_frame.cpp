/*
 * Thin steps over the engine's selection-based editing: select, act on the selection, then clear
 * it. The clearing matters because a leftover selection would be caught up in the next step's
 * edit.
 */
#include "core/builders/rotor/rotor_frame.hpp"

#include "core/infra/femm/femm.hpp"

namespace builders::rotor {

void open() { open_stator_model(); }

void label(Point p, const BlockProps& props) { add_label(p, props); }

void select_groups(std::initializer_list<double> groups) {
    for (double g : groups) femm::mi_selectgroup(g);
}

void copy_groups(std::initializer_list<double> groups, double angle, double count) {
    select_groups(groups);
    femm::mi_copyrotate(0, 0, angle, count);
    femm::mi_clearselected();
}

void mirror_groups(std::initializer_list<double> groups, double x_end) {
    select_groups(groups);
    // Only the direction of the line from the origin to (x_end, 0) matters, so x_end can be any
    // length but zero.
    femm::mi_mirror(0, 0, x_end, 0);
    femm::mi_clearselected();
}

void surface_and_shaft(double outer_r, double shaft_r) {
    draw_circle(outer_r, FirstHalf::Upper);
    draw_circle(shaft_r, FirstHalf::Upper);
    select_circle(outer_r);
    select_circle(shaft_r);
    femm::mi_setgroup(kRotorGroup);
    femm::mi_clearselected();
}

ArcEnds centred_arc(double r, double span, double group) {
    const ArcEnds e{polar2cart(r, 0.5 * span), polar2cart(r, -0.5 * span)};
    // The engine draws arcs counter-clockwise, so going from the lower end to the upper passes
    // through (r, 0), the point used to select it next.
    femm::mi_drawarc(e.lower.x, e.lower.y, e.upper.x, e.upper.y, span, kMaxSegDeg);
    femm::mi_selectarcsegment(r, 0);
    femm::mi_setgroup(group);
    femm::mi_clearselected();
    return e;
}

void save() { save_rotor_model(); }

}  // namespace builders::rotor
