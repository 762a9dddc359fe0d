#include "core/builders/cage/cage_rotor.hpp"

#include <cmath>
#include <iostream>
#include <numbers>
#include <string>

#include "core/builders/builder_geometry.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/materials/manager.hpp"
#include "fem/model/document.hpp"

namespace builders {

namespace {

constexpr double kBarGroup = 21;
constexpr double kRotorIronGroup = 2;

enum class Side { Inner, Outer };

struct CageArgs {
    double NumSlots, OD, ID, Hs01, Hs0, Hs1, Hs2, Bs0, Bs1, Bs2, R1, R2;
    const std::string& bar;
    const std::string& steel;
};

std::string bar_name(long long k) { return "Bar_" + std::to_string(k); }

// A closed slot without an opening (Hs0_r 0) has its neck edges end where they begin, and
// one of no width (Bs0_r 0) its top arc too. The engine keeps no such edge, so selecting it
// at its midpoint would pick up the nearest other one, a stator slot's, which the copies
// would then carry round the rotor: such an edge is not drawn.
bool one_node(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y) < fem::model::kEps; }

void bar_segment(Point a, Point b) {
    if (!one_node(a, b)) add_segment(a, b, kBarGroup);
}

void bar_arc(Point a, Point b) {
    const double angle = cart2polar(b.x, b.y).theta - cart2polar(a.x, a.y).theta;
    if (!one_node(a, b) && angle > 0) add_arc(a, b, angle, kBarGroup);
}

// Both halves of a circle about the origin selected and put into the rotor iron group;
// a circle of radius 0 or less is neither drawn nor selected.
void rotor_circle(double r) {
    draw_circle(r, FirstHalf::Upper);
    select_circle(r);
    femm::mi_setgroup(kRotorIronGroup);
}

void build_cage(Side side, const CageArgs& a) {
    const char* who = side == Side::Inner ? "Geo_Rotor_IR_IM" : "Geo_Rotor_OR_IM";
    // Depths run away from the air-gap surface: inwards on an inner rotor.
    const double dir = side == Side::Inner ? -1 : 1;
    const double r_gap = side == Side::Inner ? 0.5 * a.OD : 0.5 * a.ID;
    const double gap_d = side == Side::Inner ? a.OD : a.ID;

    open_stator_model();

    const long long n_bars = static_cast<long long>(std::trunc(a.NumSlots));
    for (long long k = 0; k < n_bars; ++k) femm::mi_addcircprop(bar_name(k), 0, 1);

    // The bridge comes off (or onto) the circumference, not the radius.
    const double th1 = checked_div(360 * a.Bs0, std::numbers::pi * gap_d + dir * a.Hs01, who,
                                   side == Side::Inner ? "pi*RotorOD - Hs01_r" : "pi*RotorID + Hs01_r");
    const double r_top = r_gap + dir * a.Hs01;
    Point n[9];
    n[1] = polar2cart(r_top, 0.5 * th1);
    n[2] = polar2cart(r_top, -0.5 * th1);
    n[3] = polar2cart(r_top + dir * a.Hs0, 0.5 * th1);
    n[4] = polar2cart(r_top + dir * a.Hs0, -0.5 * th1);
    n[5] = {n[3].x + dir * a.Hs1, 0.5 * a.Bs1};
    n[6] = {n[4].x + dir * a.Hs1, -0.5 * a.Bs1};
    n[7] = {n[5].x + dir * a.Hs2, 0.5 * a.Bs2};
    n[8] = {n[6].x + dir * a.Hs2, -0.5 * a.Bs2};
    for (int k = 1; k <= 8; ++k) femm::mi_addnode(n[k].x, n[k].y);

    if (side == Side::Inner) {
        for (int k = 1; k <= 6; ++k) bar_segment(n[k], n[k + 2]);
    } else {
        for (int k = 1; k <= 6; ++k)
            if (!one_node(n[k], n[k + 2])) femm::mi_addsegment(n[k].x, n[k].y, n[k + 2].x, n[k + 2].y);
        for (int k = 1; k <= 6; ++k) {
            if (one_node(n[k], n[k + 2])) continue;
            const Point m = midpoint(n[k], n[k + 2]);
            femm::mi_selectsegment(m.x, m.y);
        }
        femm::mi_setgroup(kBarGroup);
        femm::mi_clearselected();
    }

    const Polar p2 = cart2polar(n[2].x, n[2].y);
    bar_arc(n[2], n[1]);
    bar_arc(n[8], n[7]);

    // Any radius but 0 is sent, a negative one included.
    if (a.R1 != 0) {
        femm::mi_createradius(n[7].x, n[7].y, a.R1);
        femm::mi_createradius(n[8].x, n[8].y, a.R1);
    }
    if (a.R2 != 0) {
        femm::mi_createradius(n[5].x, n[5].y, a.R2);
        femm::mi_createradius(n[6].x, n[6].y, a.R2);
    }

    const double r_label = r_top + dir * (a.Hs0 + a.Hs1 + 0.5 * a.Hs2);
    const double r_base = r_top + dir * (a.Hs0 + a.Hs1 + a.Hs2);
    materials::load_material_femm(a.bar);
    add_label({r_label, 0}, {.material = a.bar, .group = kBarGroup});

    const double pitch = checked_div(360, a.NumSlots, who, "NumSlots_r");
    femm::mi_selectgroup(kBarGroup);
    femm::mi_copyrotate(0, 0, pitch, a.NumSlots - 1);
    femm::mi_clearselected();

    for (long long k = 0; k < n_bars; ++k) {
        const Point p = polar2cart(r_label, static_cast<double>(k) * 360.0 / static_cast<double>(n_bars));
        femm::mi_selectlabel(p.x, p.y);
        femm::mi_setblockprop(a.bar, 1, 0, bar_name(k), 0, kBarGroup, 1);
        femm::mi_clearselected();
    }
    std::cout << "[RotorDesign] " << who << ": created " << n_bars << " bar circuits Bar_0..Bar_" << (n_bars - 1)
              << std::endl;

    if (a.Hs01 != 0) {
        if (side == Side::Inner) {
            // The full surface circle; none when it has collapsed.
            if (r_gap > 0) {
                femm::mi_addnode(r_gap, 0);
                femm::mi_addnode(-r_gap, 0);
                femm::mi_addarc(r_gap, 0, -r_gap, 0, 180, kMaxSegDeg);
                femm::mi_addarc(-r_gap, 0, r_gap, 0, 180, kMaxSegDeg);
                select_circle(r_gap);
            }
            femm::mi_setgroup(kRotorIronGroup);
        } else {
            rotor_circle(r_gap);
        }
        femm::mi_clearselected();
    } else {
        // Open slots: the tooth top from bar 0's upper mouth corner to bar 1's lower one,
        // copied round; the mouth arcs stay with the bars.
        const Point next = polar2cart(p2.r, p2.theta + pitch);
        femm::mi_addarc(n[1].x, n[1].y, next.x, next.y, pitch + 2 * p2.theta, kMaxSegDeg);
        const Point sel = polar2cart(p2.r, checked_div(180, a.NumSlots, who, "NumSlots_r"));
        femm::mi_selectarcsegment(sel.x, sel.y);
        femm::mi_setgroup(kRotorIronGroup);
        femm::mi_clearselected();
        femm::mi_selectarcsegment(sel.x, sel.y);
        femm::mi_copyrotate(0, 0, pitch, a.NumSlots - 1);
    }

    if (side == Side::Inner) {
        // The shaft stays selected while the steel label is set; only labels take it.
        rotor_circle(0.5 * a.ID);
        materials::load_material_femm(a.steel);
        add_label({0.5 * a.ID + 0.5 * (r_base - 0.5 * a.ID), 0}, {.material = a.steel, .group = kRotorIronGroup});
        if (a.ID > 0) {
            femm::mi_getmaterial("Air");
            add_label({0, 0}, {.material = "Air", .group = kRotorIronGroup});
        }
    } else {
        rotor_circle(0.5 * a.OD);
        femm::mi_clearselected();
        materials::load_material_femm(a.steel);
        add_label({r_base + 0.5 * (0.5 * a.OD - r_base), 0}, {.material = a.steel, .group = kRotorIronGroup});
    }
    save_rotor_model();
}

}  // namespace

void Geo_Rotor_IR_IM(double NumSlots_r, double RotorOD, double RotorID, double Hs01_r, double Hs0_r, double Hs1_r,
                     double Hs2_r, double Bs0_r, double Bs1_r, double Bs2_r, double R1_r, double R2_r,
                     const std::string& RotorBar, const std::string& RotorSteel) {
    build_cage(Side::Inner, {NumSlots_r, RotorOD, RotorID, Hs01_r, Hs0_r, Hs1_r, Hs2_r, Bs0_r, Bs1_r, Bs2_r, R1_r,
                             R2_r, RotorBar, RotorSteel});
}

void Geo_Rotor_OR_IM(double NumSlots_r, double RotorOD, double RotorID, double Hs01_r, double Hs0_r, double Hs1_r,
                     double Hs2_r, double Bs0, double Bs1_r, double Bs2_r, double R1, double R2,
                     const std::string& RotorBar, const std::string& RotorSteel) {
    build_cage(Side::Outer,
               {NumSlots_r, RotorOD, RotorID, Hs01_r, Hs0_r, Hs1_r, Hs2_r, Bs0, Bs1_r, Bs2_r, R1, R2, RotorBar,
                RotorSteel});
}

}  // namespace builders
