#include <cmath>
#include <numbers>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/outline.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/builders/rotor/rotor_frame.hpp"
#include "core/builders/rotor/v_pocket.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/materials/manager.hpp"

namespace builders {

using namespace rotor;

void Draw_V_Magnets(int NumPoles, double RotorOD, const VLayer& L, const std::string& Magnet) {
    constexpr const char* who = "Draw_V_Magnets";
    const double poles = NumPoles;
    const VPocket v = v_pocket(poles, RotorOD, L, [](Point p) { femm::mi_addnode(p.x, p.y); });
    const auto [p1, p2, p3, p4, p5, p6, m1, m2, m3, m4, span23, span54] = v;

    // Pocket edges. A zero separation leaves no tip wall; an arm along an axis (a V angle
    // next to 0 or 180) moves only one coordinate, and its wall is drawn all the same.
    const bool no_separation = p1.x == m2.x && p1.y == m2.y;
    if (!no_separation) add_segment(p1, m2, kRotorGroup);
    if (L.MagPost != 0) add_segment(p1, p6, kRotorGroup);
    add_segment(p6, m1, kRotorGroup);
    add_segment(m4, p5, kRotorGroup);
    add_segment(m3, p2, kRotorGroup);
    add_arc(p2, p3, span23, kRotorGroup);
    add_arc(p5, p4, span54, kRotorGroup);
    add_segment(p3, p4, kRotorGroup);

    add_segment(m2, m3, kMagnetGroup);
    add_segment(m3, m4, kMagnetGroup);
    add_segment(m4, m1, kMagnetGroup);
    add_segment(m1, m2, kMagnetGroup);

    femm::mi_getmaterial("Air");
    const BlockProps air{.material = "Air", .group = kRotorGroup};
    // With no post the two tip pockets are one, across the axis; its mirror image falls on it.
    // Without a separation the pocket is the triangle 1, m1, 6, whose side 1-6 holds the
    // midpoint of m2 (= 1) and 6.
    const Point tip = L.MagPost == 0 ? Point{0.5 * (p6.x + p1.x), 0}
                      : no_separation ? Point{(p1.x + m1.x + p6.x) / 3, (p1.y + m1.y + p6.y) / 3}
                                      : midpoint(m2, p6);
    label(tip, air);
    // No clear: the mirror selects group 2 in any case. The end pocket beyond the magnet,
    // between its outer face and the web: a thin magnet leaves the diagonal's middle on the
    // arc from its back corner to the web.
    std::vector<Point> end_loop{m3};
    for (const Point& p : arc_points(p2, p3, span23)) end_loop.push_back(p);
    const std::vector<Point> back = arc_points(p5, p4, span54);
    end_loop.insert(end_loop.end(), back.rbegin(), back.rend());
    end_loop.push_back(m4);
    const Point end = label_point(midpoint(p2, m4), end_loop);
    femm::mi_addblocklabel(end.x, end.y);
    femm::mi_selectlabel(end.x, end.y);
    femm::mi_setblockprop("Air", 1, 0, "None", 0, kRotorGroup, 0);

    // Earlier layers are selected too; their images and copies fall on themselves.
    mirror_groups({kRotorGroup, kMagnetGroup}, RotorOD);
    const double pitch = checked_div(360.0, poles, who, "NumPoles");
    copy_groups({kRotorGroup, kMagnetGroup}, pitch, poles);

    materials::load_material_femm(Magnet);
    const Point c1 = midpoint(m1, m3);
    const Polar upper = cart2polar(c1.x, c1.y);
    const Polar lower = cart2polar(c1.x, -c1.y);
    for (int i = 0; i < NumPoles; ++i) {
        const double axis = i * pitch;
        const Point a = polar2cart(upper.r, axis + upper.theta);
        const Point b = polar2cart(lower.r, axis + lower.theta);
        // Even poles point into the region the V encloses, odd poles out of it.
        double d1 = axis + 0.5 * L.MagVAngle - 90;
        double d2 = axis - 0.5 * L.MagVAngle + 90;
        if (i % 2 != 0) {
            d1 += 180;
            d2 -= 180;
        }
        label(a, {.material = Magnet, .magdir = d1, .group = kMagnetGroup});
        label(b, {.material = Magnet, .magdir = d2, .group = kMagnetGroup});
    }
}

}  // namespace builders
