/*
 * Draws a spoke rotor by building one magnet on the +x axis, copying it once to get a pair of
 * opposite polarity, then copying that pair round the circle. Optional air holes, the rotor
 * outline and the steel and air labels follow. Copies go by group, so whatever a group holds at
 * that moment is copied, and the order of the steps matters.
 */
#include "core/builders/builder_geometry.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/builders/rotor/rotor_frame.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/materials/manager.hpp"

namespace builders {

using namespace rotor;

void Geo_Rotor_IR_SpokePM(double NumPoles, double RotorOD, double RotorID, double mag_ir, double mag_or,
                          double th_mag_ir, double th_mag_or, double mag_ir2, double hol_pos, double hol_r,
                          const std::string& Magnet, const std::string& RotorSteel) {
    constexpr const char* who = "Geo_Rotor_IR_SpokePM";
    open();

    const auto [ir1, ir2] = centred_arc(mag_ir, th_mag_ir, kMagnetGroup);
    const auto [or1, or2] = centred_arc(mag_or, th_mag_or, kMagnetGroup);

    // Shoulders: where the parallel sides begin.
    const Point s1{mag_ir2, or1.y};
    const Point s2{mag_ir2, or2.y};
    femm::mi_addnode(s1.x, s1.y);
    femm::mi_addnode(s2.x, s2.y);
    // The first two sides run parallel to the axis, because each shoulder takes its y from the
    // outer corner; the other two join the shoulders to the ends of the inner arc.
    const Point sides[4][2] = {{s1, or1}, {s2, or2}, {ir1, s1}, {ir2, s2}};
    for (const auto& s : sides) femm::mi_addsegment(s[0].x, s[0].y, s[1].x, s[1].y);
    for (const auto& s : sides) {
        const Point m = midpoint(s[0], s[1]);
        femm::mi_selectsegment(m.x, m.y);
    }
    femm::mi_setgroup(kMagnetGroup);
    femm::mi_clearselected();

    materials::load_material_femm(Magnet);
    const double x_label = 0.5 * (s1.x + or1.x);
    label({x_label, 0}, {.material = Magnet, .magdir = -90, .group = kMagnetGroup});
    const double pitch = checked_div(360, NumPoles, who, "NumPoles");
    copy_groups({kMagnetGroup}, pitch, 1);
    // Selected from the upper long side: the nearest label is this spoke's, not the copy's.
    femm::mi_selectlabel(x_label, 0.5 * (s1.y + or1.y));
    // Spoke 0 becomes 90 while the copy, its direction turned with it, stays at -90 from its own
    // axis: with 8 poles, 90 at 0 degrees and -45 at 45 degrees. Neighbours are thus magnetized in
    // opposite senses round the rotor.
    femm::mi_setblockprop(Magnet, 1, 0, "None", 90, kMagnetGroup, 0);
    femm::mi_clearselected();
    // With 8 poles the pair is copied 4 times in steps of 90 degrees; the last copy, at 360, falls
    // on the first pair.
    copy_groups({kMagnetGroup}, checked_div(720, NumPoles, who, "NumPoles"), NumPoles / 2);

    // A hole of no radius is no hole: its label would sit in the steel.
    const bool holes = hol_pos != 0 && hol_r > 0;
    if (holes) {
        const double a = checked_div(180.0, NumPoles, who, "NumPoles");
        const Point c = polar2cart(hol_pos, a);
        const Point h1 = polar2cart(hol_pos + hol_r, a);
        const Point h2 = polar2cart(hol_pos - hol_r, a);
        femm::mi_drawarc(h1.x, h1.y, h2.x, h2.y, 180, kMaxSegDeg);
        femm::mi_drawarc(h2.x, h2.y, h1.x, h1.y, 180, kMaxSegDeg);
        // The half circles meet on the radial line through the centre, so the two points level
        // with the centre lie on different arcs and both arcs get regrouped.
        femm::mi_selectarcsegment(c.x + hol_r, c.y);
        femm::mi_selectarcsegment(c.x - hol_r, c.y);
        femm::mi_setgroup(kRotorGroup);
        femm::mi_clearselected();
        femm::mi_addblocklabel(c.x, c.y);
        femm::mi_selectlabel(c.x, c.y);
        femm::mi_getmaterial("Air");
        femm::mi_setblockprop("Air", 1, 0, "None", 0, kRotorGroup, 0);
        femm::mi_clearselected();
        // Group 2 holds only this hole so far (the stator is group 1).
        copy_groups({kRotorGroup}, pitch, NumPoles - 1);
    }

    surface_and_shaft(0.5 * RotorOD, 0.5 * RotorID);

    // The hub ring joins every pole piece into one steel region: one label serves.
    const Point steel{0.5 * RotorID + 0.5 * (mag_ir - 0.5 * RotorID), 0};
    femm::mi_addblocklabel(steel.x, steel.y);
    femm::mi_selectlabel(steel.x, steel.y);
    materials::load_material_femm(RotorSteel);
    femm::mi_setblockprop(RotorSteel, 1, 0, "None", 0, kRotorGroup, 0);
    femm::mi_clearselected();

    if (RotorID > 0) {
        // With holes drawn, "Air" is already in the document.
        if (!holes) femm::mi_getmaterial("Air");
        label({0, 0}, {.material = "Air", .group = kRotorGroup});
    }
    save();
}

}  // namespace builders
