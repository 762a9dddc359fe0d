#include "core/builders/srm/srm.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/stator/stator_frame.hpp"
#include "core/infra/femm/femm.hpp"

namespace builders {

namespace {

using stator::kStatorGroup;
constexpr double kRotorGroup = 2;

struct Ring {
    const char* who;
    double NumTeeth;
    double face_r;  // air-gap circle
    double yoke_r;  // the toothless circle
    double root_r;  // tooth roots
    double Embrace;
    double group;
};

// The sides are parallel: the tooth is as wide at its root as at its face.
double half_width(double face_r, double face_angle) {
    return 1.0 * face_r * std::sin(0.5 * face_angle * std::numbers::pi / 180);
}

// Stator rings: the air-gap face on one diameter, the yoke circle on the other, the
// roots 2 x YokeThickness inside the yoke circle.
Ring stator_ring(const char* who, bool inner_rotor, double NumTeeth, double StatorOD, double StatorID,
                 double Embrace, double YokeThickness) {
    if (inner_rotor)
        return {who, NumTeeth, 0.5 * StatorID, 0.5 * StatorOD, 0.5 * StatorOD - 2 * YokeThickness, Embrace, kStatorGroup};
    return {who, NumTeeth, 0.5 * StatorOD, 0.5 * StatorID, 0.5 * StatorID + 2 * YokeThickness, Embrace, kStatorGroup};
}

// An arc of the ring, selected at its middle on the circle itself: a chord midpoint lies
// inside the circle, and across a narrow air gap it can be nearer the other part's arc
// (an outer rotor's tooth face over the stator's), which would then be regrouped.
void ring_arc(Point a, Point b, double angle, double r, double mid_deg, double group) {
    add_arc_at(a, b, angle, polar2cart(r, mid_deg), group);
}

// The yoke circle, then the teeth one by one (two sides and the face each), then the
// root arcs from each tooth to the next.
void draw_ring(const Ring& g) {
    draw_circle(g.yoke_r, FirstHalf::Upper);
    select_circle(g.yoke_r);
    femm::mi_setgroup(g.group);
    femm::mi_clearselected();

    const double face_angle = checked_div(360 * g.Embrace, g.NumTeeth, g.who, "NumTeeth");
    const double chord = 2 * half_width(g.face_r, face_angle);
    const double s = checked_div(chord, 2 * g.root_r, g.who, "the root radius");
    if (!(s >= -1 && s <= 1))
        throw std::invalid_argument(std::string(g.who) +
                                    ": the tooth is wider than the root circle (arcsine out of range)");
    const double root_angle = 2 * std::asin(s) * 180 / std::numbers::pi;

    const long long n = static_cast<long long>(std::trunc(g.NumTeeth));
    std::vector<Point> b1, b2;
    for (long long k = 0; k < n; ++k) {
        const double centre = static_cast<double>(k) * 360.0 / static_cast<double>(n);
        const Point f1 = polar2cart(g.face_r, centre - 0.5 * face_angle);
        const Point f2 = polar2cart(g.face_r, centre + 0.5 * face_angle);
        femm::mi_addnode(f1.x, f1.y);
        femm::mi_addnode(f2.x, f2.y);
        b1.push_back(polar2cart(g.root_r, centre - 0.5 * root_angle));
        b2.push_back(polar2cart(g.root_r, centre + 0.5 * root_angle));
        femm::mi_addnode(b1.back().x, b1.back().y);
        femm::mi_addnode(b2.back().x, b2.back().y);
        add_segment(f1, b1.back(), g.group);
        add_segment(f2, b2.back(), g.group);
        ring_arc(f1, f2, face_angle, g.face_r, centre, g.group);
    }
    const double pitch = n > 0 ? 360.0 / static_cast<double>(n) : 0;
    for (long long k = 0; k < n; ++k) {
        const auto next = static_cast<std::size_t>((k + 1) % n);
        ring_arc(b2[static_cast<std::size_t>(k)], b1[next], pitch - root_angle, g.root_r,
                 (static_cast<double>(k) + 0.5) * pitch, g.group);
    }
}

}  // namespace

SrmTeeth srm_stator_teeth(bool inner_rotor, double NumTeeth, double StatorOD, double StatorID, double Embrace,
                          double YokeThickness) {
    const Ring g = stator_ring("srm_stator_teeth", inner_rotor, NumTeeth, StatorOD, StatorID, Embrace, YokeThickness);
    const double face_angle = checked_div(360 * g.Embrace, g.NumTeeth, g.who, "NumTeeth");
    return {g.face_r, g.root_r, half_width(g.face_r, face_angle)};
}

void Geo_Stator_IR_SRM(double NumTeeth, double StatorOD, double StatorID, double Embrace, double YokeThickness,
                       const std::string& StatorSteel) {
    stator::start();
    draw_ring(stator_ring("Geo_Stator_IR_SRM", true, NumTeeth, StatorOD, StatorID, Embrace, YokeThickness));
    steel_label(StatorSteel, 0.5 * StatorOD - 0.5 * YokeThickness, kStatorGroup);
    stator::finish();
}

void Geo_Stator_OR_SRM(double NumTeeth, double StatorOD, double StatorID, double Embrace, double YokeThickness,
                       const std::string& StatorSteel) {
    stator::start();
    draw_ring(stator_ring("Geo_Stator_OR_SRM", false, NumTeeth, StatorOD, StatorID, Embrace, YokeThickness));
    steel_label(StatorSteel, 0.5 * StatorID + 0.5 * YokeThickness, kStatorGroup);
    hole_air(StatorID, kStatorGroup);
    stator::finish();
}

void Geo_Rotor_IR_SRM(double NumTeeth, double RotorOD, double RotorID, double YokeThickness, double Embrace,
                      const std::string& RotorSteel) {
    open_stator_model();
    draw_ring({"Geo_Rotor_IR_SRM", NumTeeth, 0.5 * RotorOD, 0.5 * RotorID, 0.5 * RotorID + 2 * YokeThickness,
               Embrace, kRotorGroup});
    steel_label(RotorSteel, 0.5 * RotorID + 0.5 * YokeThickness, kRotorGroup);
    hole_air(RotorID, kRotorGroup);
    save_rotor_model();
}

void Geo_Rotor_OR_SRM(double NumTeeth, double RotorOD, double RotorID, double YokeThickness, double Embrace,
                      const std::string& RotorSteel) {
    open_stator_model();
    draw_ring({"Geo_Rotor_OR_SRM", NumTeeth, 0.5 * RotorID, 0.5 * RotorOD, 0.5 * RotorOD - 2 * YokeThickness,
               Embrace, kRotorGroup});
    steel_label(RotorSteel, 0.5 * RotorOD - 0.5 * YokeThickness, kRotorGroup);
    save_rotor_model();
}

}  // namespace builders
