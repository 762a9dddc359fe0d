#include <numbers>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/outline.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/builders/rotor/rotor_frame.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/materials/manager.hpp"

namespace builders {

using namespace rotor;

void Geo_Rotor_IR_FlatIPM(double NumPoles, double RotorOD, double RotorID, double MagThickness, double MagWidth,
                          double BridgeThickness, double WebThickness, double WebLength, double MagnetSepration,
                          double MagnetPost, double MagnetCenterAngle, const std::string& RotorSteel,
                          const std::string& Magnet) {
    constexpr const char* who = "Geo_Rotor_IR_FlatIPM";
    constexpr double pi = std::numbers::pi;
    open();
    MagWidth = 0.5 * MagWidth;
    const auto node = [](Point p) { femm::mi_addnode(p.x, p.y); };

    // Upper half of the first pole.
    const double r2 = 0.5 * RotorOD - BridgeThickness;
    const Point p2 = polar2cart(r2, 0.5 * MagnetCenterAngle);
    node(p2);
    const Point p1{p2.x, 0.5 * MagnetPost};
    node(p1);
    const double r3 = 0.5 * RotorOD - BridgeThickness;
    const double t3 = checked_div(180, NumPoles, who, "NumPoles") -
                      checked_div(0.5 * WebThickness * 360, 2 * pi * r3, who, "RotorOD/2 - BridgeThickness");
    const Point p3 = polar2cart(r3, t3);
    node(p3);
    const double r4 = 0.5 * RotorOD - BridgeThickness - WebLength;
    const double t4 = t3;
    const Point p4 = polar2cart(r4, t4);
    node(p4);
    const double x_in = p2.x - MagThickness;
    const Point p5{x_in, p2.y};
    node(p5);
    const Point p6{x_in, p1.y};
    node(p6);
    const Point m1{p2.x, p1.y + MagnetSepration};
    node(m1);
    const Point m2{p2.x, p1.y + MagWidth};
    node(m2);
    const Point m3{x_in, m2.y};
    node(m3);
    const Point m4{x_in, m1.y};
    node(m4);

    const bool separated = MagnetSepration != 0;
    const bool one_slab = MagnetPost == 0 && !separated;
    if (separated) add_segment(p1, m1, kRotorGroup);
    add_segment(m2, p2, kRotorGroup);
    add_arc(p2, p3, t3 - 0.5 * MagnetCenterAngle, kRotorGroup);
    add_segment(p4, p3, kRotorGroup);
    add_arc(p5, p4, t4 - cart2polar(p5.x, p5.y).theta, kRotorGroup);
    add_segment(p5, m3, kRotorGroup);
    if (separated) add_segment(m4, p6, kRotorGroup);
    // The face towards the post closes the magnet off from the separation pocket too;
    // only a single slab across the axis goes without it.
    if (!one_slab) add_segment(m4, m1, kMagnetGroup);
    if (MagnetPost > 0 && separated) add_segment(p1, p6, kRotorGroup);
    add_segment(m1, m2, kMagnetGroup);
    add_segment(m2, m3, kMagnetGroup);
    add_segment(m3, m4, kMagnetGroup);

    materials::load_material_femm(Magnet);
    femm::mi_getmaterial("Air");
    const double x_mag = m4.x + 0.5 * (p2.x - m4.x);
    const double y_mag = one_slab ? 0 : m1.y + 0.5 * (m2.y - m1.y);
    label({x_mag, y_mag}, {.material = Magnet, .magdir = 180, .group = kMagnetGroup});
    const BlockProps air{.material = "Air", .group = kRotorGroup};
    // The end pocket beyond the magnet: a thin magnet leaves the middle of p2-p4 on the arc
    // from the pocket's inner corner to the web.
    std::vector<Point> end_loop{m2};
    for (const Point& p : arc_points(p2, p3, t3 - 0.5 * MagnetCenterAngle)) end_loop.push_back(p);
    const std::vector<Point> back = arc_points(p5, p4, t4 - cart2polar(p5.x, p5.y).theta);
    end_loop.insert(end_loop.end(), back.rbegin(), back.rend());
    end_loop.push_back(m3);
    label(label_point(midpoint(p2, p4), end_loop), air);
    if (separated) {
        // With no post both halves' separation pockets are one, across the axis.
        label({p2.x - 0.5 * MagThickness, MagnetPost > 0 ? p1.y + 0.5 * MagnetSepration : 0}, air);
    }

    mirror_groups({kRotorGroup, kMagnetGroup}, 100);
    const double pitch = checked_div(360, NumPoles, who, "NumPoles");
    copy_groups({kRotorGroup, kMagnetGroup}, pitch, 1);

    // The copy points inwards at the second pole; the first pole's labels turn outwards.
    femm::mi_selectlabel(x_mag, y_mag);
    if (!one_slab) femm::mi_selectlabel(x_mag, -1 * y_mag);
    femm::mi_setblockprop(Magnet, 1, 0, "None", 0, kMagnetGroup, 0);
    femm::mi_clearselected();
    copy_groups({kRotorGroup, kMagnetGroup}, checked_div(720, NumPoles, who, "NumPoles"), NumPoles / 2);

    surface_and_shaft(0.5 * RotorOD, 0.5 * RotorID);
    materials::load_material_femm(RotorSteel);
    label({0.5 * RotorID + 0.5 * (m4.x - 0.5 * RotorID), 0}, {.material = RotorSteel, .group = kRotorGroup});
    if (RotorID > 0) label({0, 0}, air);
    save();
}

}  // namespace builders
