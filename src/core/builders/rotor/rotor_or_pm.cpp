#include "core/builders/builder_geometry.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/builders/rotor/rotor_frame.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/materials/manager.hpp"

namespace builders {

using namespace rotor;

void Geo_Rotor_OR_PMSM(double NumPoles, double RotorOD, double RotorID, double MagThickness, double Embrace,
                       double RotSteelDepth, const std::string& Magnet, const std::string& RotorSteel) {
    constexpr const char* who = "Geo_Rotor_OR_PMSM";
    open();

    const double pitch = checked_div(360, NumPoles, who, "NumPoles");
    const double th_temp = pitch * Embrace;
    const double r_i = 0.5 * RotorID;
    const auto [i1, i2] = centred_arc(r_i, th_temp, kMagnetGroup);
    const double r_o = 0.5 * RotorID + MagThickness;
    const auto [o1, o2] = centred_arc(r_o, th_temp, kMagnetGroup);
    femm::mi_addsegment(i1.x, i1.y, o1.x, o1.y);
    femm::mi_addsegment(i2.x, i2.y, o2.x, o2.y);
    const Point side1 = midpoint(i1, o1);
    const Point side2 = midpoint(i2, o2);
    femm::mi_selectsegment(side1.x, side1.y);
    femm::mi_selectsegment(side2.x, side2.y);
    femm::mi_setgroup(kMagnetGroup);
    femm::mi_clearselected();

    // The label is set twice: outwards before the first copy (so the copy points
    // outwards at the second pole), inwards, towards the stator, after it.
    const double r_mag = 0.5 * RotorID + 0.5 * MagThickness;
    femm::mi_addblocklabel(r_mag, 0);
    femm::mi_selectlabel(r_mag, 0);
    materials::load_material_femm(Magnet);
    femm::mi_setblockprop(Magnet, 1, 0, "None", 0, kMagnetGroup, 0);
    femm::mi_clearselected();
    copy_groups({kMagnetGroup}, pitch, 1);
    femm::mi_selectlabel(r_mag, 0);
    femm::mi_setblockprop(Magnet, 1, 0, "None", -180, kMagnetGroup, 0);
    femm::mi_clearselected();
    copy_groups({kMagnetGroup}, checked_div(720, NumPoles, who, "NumPoles"), 0.5 * NumPoles - 1);

    if (Embrace < 1) {
        const double r_temp = 0.5 * RotorID + MagThickness - RotSteelDepth;
        const double th_start = 0.5 * th_temp;
        const double th_end = -0.5 * th_temp + pitch;
        const Point g1 = polar2cart(r_temp, th_start);
        const Point g2 = polar2cart(r_temp, th_end);
        femm::mi_drawarc(g1.x, g1.y, g2.x, g2.y, th_end - th_start, kMaxSegDeg);
        // Picked on the arc itself: the chord's midpoint of a wide arc (few poles) lies
        // nearer the stator's outline than the arc.
        const Point gm = polar2cart(r_temp, 0.5 * (th_start + th_end));
        femm::mi_selectarcsegment(gm.x, gm.y);
        femm::mi_setgroup(kRotorGroup);
        femm::mi_clearselected();
        if (RotSteelDepth > MagThickness) {
            // The tooth reaches past the magnets' air-gap face: close it down to their corners.
            add_segment(g1, i1, kRotorGroup);
            add_segment(g2, polar2cart(0.5 * RotorID, th_end), kRotorGroup);
        }
        copy_groups({kRotorGroup}, pitch, NumPoles - 1);
    }

    add_circle(0.5 * RotorOD, kRotorGroup, FirstHalf::Upper);

    const Point steel{0.5 * RotorOD - 0.5 * (0.5 * RotorOD - (0.5 * RotorID + MagThickness)), 0};
    femm::mi_addblocklabel(steel.x, steel.y);
    femm::mi_selectlabel(steel.x, steel.y);
    materials::load_material_femm(RotorSteel);
    femm::mi_setblockprop(RotorSteel, 1, 0, "None", 0, kRotorGroup, 0);
    femm::mi_clearselected();
    save();
}

}  // namespace builders
