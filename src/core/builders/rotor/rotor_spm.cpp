#include <numbers>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/builders/rotor/rotor_frame.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/materials/manager.hpp"

namespace builders {

using namespace rotor;

void Geo_Rotor_IR_SPM(double NumPoles, double RotorOD, double RotorID, double MagThickness, double MagReduction,
                      double Embrace, const std::string& RotorSteel, const std::string& Magnet) {
    constexpr const char* who = "Geo_Rotor_IR_SPM";
    constexpr double pi = std::numbers::pi;
    open();

    const double cir = pi * RotorOD;
    const double l1 = checked_div(0.5 * Embrace * cir, NumPoles, who, "NumPoles");
    // Corners 1 and 2 on the magnet's outer face, 3 and 4 on its back, upper one first.
    const double r_face = 0.5 * RotorOD - MagReduction;
    const double r_back = 0.5 * RotorOD - MagThickness;
    const double t1 = checked_div(l1 * 360, pi * RotorOD, who, "RotorOD");
    const double t2 = checked_div((-l1) * 360, pi * RotorOD, who, "RotorOD");
    const auto corner = [](double r, double t) {
        const Point p = polar2cart(r, t);
        femm::mi_addnode(p.x, p.y);
        return p;
    };
    const Point n1 = corner(r_face, t1);
    const Point n2 = corner(r_face, t2);
    const Point n3 = corner(r_back, t1);
    const Point n4 = corner(r_back, t2);

    add_segment(n1, n3, kMagnetGroup);
    add_segment(n2, n4, kMagnetGroup);

    // The outer face is the circle through node 1, the pole-centre point P and node 2.
    const double temp_a = 0.5 * RotorOD - n1.x;
    const double temp_b = 0 - n1.y;
    const double temp_c = n2.x - 0.5 * RotorOD;
    const double temp_d = n2.y - 0;
    const double temp_e = ((0.5 * RotorOD) * (0.5 * RotorOD) + 0) - (n1.x * n1.x + n1.y * n1.y);
    const double temp_f = (n2.x * n2.x + n2.y * n2.y) - ((0.5 * RotorOD) * (0.5 * RotorOD) + 0);
    const double det = 4 * (temp_a * temp_d - temp_b * temp_c);
    const char* det_name = "the outer-face circle's determinant (Embrace)";
    const double temp_h = checked_div(temp_e * 2 * temp_d - 2 * temp_b * temp_f, det, who, det_name);
    const double temp_k = checked_div(2 * temp_a * temp_f - temp_e * 2 * temp_c, det, who, det_name);
    const double temp_r = checked_sqrt((n1.x - temp_h) * (n1.x - temp_h) + (n1.y - temp_k) * (n1.y - temp_k), who,
                                       "outer-face radius");
    const double cos_theta = checked_div((n1.x - temp_h) * (n2.x - temp_h) + (n1.y - temp_k) * (n2.y - temp_k),
                                         temp_r * temp_r, who, "outer-face radius");
    const double theta = checked_acos(cos_theta, who, "outer-face angle") * 180 / pi;

    add_arc_at(n2, n1, theta, {0.5 * RotorOD, 0}, kMagnetGroup);
    add_arc_at(n4, n3, 2 * t1, {r_back, 0}, kMagnetGroup);

    const double pitch = checked_div(360, NumPoles, who, "NumPoles");
    copy_groups({kMagnetGroup}, pitch, NumPoles);

    // Bare core surface from this magnet's upper inner corner to the next one's lower.
    const Point next = polar2cart(r_back, t2 + pitch);
    add_arc(n3, next, pitch - 2 * t1, kRotorGroup);
    copy_groups({kRotorGroup}, pitch, NumPoles);

    add_circle(0.5 * RotorID, kRotorGroup, FirstHalf::Upper);

    materials::load_material_femm(RotorSteel);
    materials::load_material_femm(Magnet);

    // Two labels: one turned onto the second pole (pointing inwards), one on +x (outwards);
    // the pair is then copied by two pitches, directions turning with it.
    const double r_mag = 0.5 * RotorOD - 0.5 * MagThickness;
    femm::mi_addblocklabel(r_mag, 0);
    femm::mi_selectlabel(r_mag, 0);
    femm::mi_setblockprop(Magnet, 1, 0, "None", 180, kMagnetGroup, 0);
    femm::mi_moverotate(0, 0, pitch);
    femm::mi_clearselected();
    label({r_mag, 0}, {.material = Magnet, .magdir = 0, .group = kMagnetGroup});
    const Point second = polar2cart(r_mag, pitch);
    femm::mi_selectlabel(second.x, second.y);
    femm::mi_selectlabel(r_mag, 0);
    femm::mi_copyrotate(0, 0, checked_div(720, NumPoles, who, "NumPoles"), 0.5 * NumPoles);
    // The steel properties below must reach the steel label alone.
    femm::mi_clearselected();

    label({0.5 * RotorID + 0.5 * (0.5 * RotorOD - MagThickness - 0.5 * RotorID), 0},
          {.material = RotorSteel, .group = kRotorGroup});
    if (RotorID > 0) {
        femm::mi_getmaterial("Air");
        // Group 0, so material weights do not count the shaft as rotor steel.
        label({0, 0}, {.material = "Air", .group = 0, .automesh = 2});
    }
    save();
}

}  // namespace builders
