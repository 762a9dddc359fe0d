// Slotted stators: the slot corners as the stator builders place them (heights along the
// slot's centre line from the opening corners, widths across it), checked against the
// pitch, the air-gap circle and the yoke circle.
#include <cmath>
#include <numbers>
#include <vector>

#include "core/builders/check/fit.hpp"
#include "core/builders/stator/stator_frame.hpp"

namespace builders::check {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

struct SlotKeys {
    std::string Hs0, Hs1, Hs2, Bs0, Bs1, Bs2, R1, R2, R3;
};

SlotKeys slot_keys(const std::string& suffix, bool r3 = false) {
    return {"Hs0" + suffix, "Hs1" + suffix, "Hs2" + suffix, "Bs0" + suffix, "Bs1" + suffix,
            "Bs2" + suffix, "R1" + suffix,  "R2" + suffix,  r3 ? "R3" + suffix : std::string()};
}

// One slot centred on +x whose opening corners lie on the circle of radius r.
struct Slot {
    SlotKeys keys;
    double Hs0 = 0, Hs1 = 0, Hs2 = 0, Bs0 = 0, Bs1 = 0, Bs2 = 0;
    double r = 0;
    double dir = 1;        // +1: the slot runs outwards from the bore; -1: inwards
    double x_open = 0;     // x of the opening corners
    double x5 = 0, x7 = 0;  // x of the top and the bottom of the slot body
    double depth() const { return Hs0 + Hs1 + Hs2; }
    // The upper edge from the opening to the bottom corner.
    std::vector<Point> edge() const {
        return {{x_open, r * std::sin(0.5 * Bs0 / r)},
                {x_open + dir * Hs0, r * std::sin(0.5 * Bs0 / r)},
                {x5, 0.5 * Bs1},
                {x7, 0.5 * Bs2}};
    }
};

Slot read_slot(const Fields& f, const SlotKeys& k, double r, double dir) {
    Slot s;
    s.keys = k;
    s.Hs0 = f(k.Hs0), s.Hs1 = f(k.Hs1), s.Hs2 = f(k.Hs2);
    s.Bs0 = f(k.Bs0), s.Bs1 = f(k.Bs1), s.Bs2 = f(k.Bs2);
    for (const std::string* key : {&k.Hs0, &k.Hs1, &k.Hs2, &k.Bs0, &k.Bs1, &k.Bs2, &k.R1, &k.R2, &k.R3})
        if (!key->empty()) not_negative(*key, f(*key));
    s.r = r;
    s.dir = dir;
    // The opening is an arc length on the circle of radius r.
    s.x_open = r * std::cos(0.5 * s.Bs0 / r);
    s.x5 = s.x_open + dir * (s.Hs0 + s.Hs1);
    s.x7 = s.x5 + dir * s.Hs2;
    return s;
}

// The opening of `n` slots spaced round the circle: each narrower than its pitch.
void opening_fits(const Slot& s, double pitch_arc, const std::string& where) {
    below(s.keys.Bs0, s.Bs0, pitch_arc, " mm", "the slot pitch on " + where);
}

// The slot's top and bottom corners stay inside their own pitch, so a tooth is left.
void widths_fit(const Slot& s, double half_pitch) {
    below(s.keys.Bs1, s.Bs1, 2 * half_width_at(s.x5, half_pitch), " mm",
          "the slot pitch where the slot body begins, so that a tooth is left");
    below(s.keys.Bs2, s.Bs2, 2 * half_width_at(s.x7, half_pitch), " mm",
          "the slot pitch at the slot bottom, so that a tooth is left");
}

// The slot bottom's fillet R1 fits beside R2's: at most the round bottom, whose two fillets
// meet on the centre line, and ending on the side's straight part.
void bottom_fillet_fits(const Fields& f, const Slot& s) {
    const double R1 = f(s.keys.R1);
    if (!(R1 > 0)) return;
    using namespace builders::stator;
    const Opening opening = s.dir > 0 ? Opening::ToCentre : Opening::Outwards;
    const SlotNodes n = slot_nodes(s.r, {s.Hs0, s.Hs1, s.Hs2, s.Bs0, s.Bs1, s.Bs2}, opening, "check", "radius");
    const double most = largest_bottom_fillet(n, opening, f(s.keys.R2));
    if (R1 <= (1 + 1e-9) * most) return;
    refuse(s.keys.R1, R1, " mm",
           "be at most " + upper_limit(most) + " mm, the largest fillet the slot bottom holds beside " + s.keys.R2 + " (" +
               shown(f(s.keys.R2)) + " mm); at that the bottom is round");
}

std::string depth_sum(const Slot& s) { return s.keys.Hs0 + " + " + s.keys.Hs1 + " + " + s.keys.Hs2; }

// A slot opening to the bore ends in an arc about the centre of radius |n7|; the builder
// labels the steel on the axis midway between that corner's x and the outer circle, so
// the arc must stay below that label: |n7| < (R + x7) / 2.
void yoke_outside(const Slot& s, double R, const std::string& circle) {
    const double w = 0.5 * s.Bs2;
    const double rho = std::hypot(s.x7, w);
    if (rho < 0.5 * (R + s.x7)) return;
    const double most_x7 = (R + 2 * std::sqrt(std::max(0.0, R * R - 3 * w * w))) / 3;
    const double most = most_x7 - s.x_open;
    throw Misfit(s.keys.Hs2 + " is " + shown(s.Hs2) + " mm; the slot leaves no yoke inside " + circle + " (" +
                 shown(2 * R) + " mm): " + depth_sum(s) + " must be less than " + upper_limit(most) + " mm.");
}

// A slot opening outwards ends in an arc bulging towards the centre, circle about
// (2 x7, 0) through the bottom corners, innermost at 2 x7 - |n7|. The builder labels the
// steel midway between the inner circle (radius R, 0 without a hole) and x7, so the bulge
// must stay outside that label: 2 x7 - |n7| > (R + x7) / 2.
void yoke_inside(const Slot& s, double R, bool labelled, const std::string& circle) {
    const double w = 0.5 * s.Bs2;
    const double rho = std::hypot(s.x7, w);
    const double innermost = 2 * s.x7 - rho;
    const double floor = labelled ? 0.5 * (R + s.x7) : R;
    if (s.x7 > 0 && innermost > floor) return;
    const double least_x7 = labelled ? (1.5 * R + std::sqrt(R * R + 5 * w * w)) / 2.5
                                     : (2 * R + std::sqrt(R * R + 3 * w * w)) / 3;
    const double most = s.x_open - least_x7;
    throw Misfit(s.keys.Hs2 + " is " + shown(s.Hs2) + " mm; the slot leaves no yoke outside " + circle + " (" +
                 shown(2 * R) + " mm): " + depth_sum(s) + " must be less than " + upper_limit(most) + " mm.");
}

struct Diameters {
    double slots, od, id;
};

Diameters diameters(const Fields& f, bool bore_needed) {
    Diameters d{f("NumSlots"), f("StatorOD"), f("StatorID")};
    count("NumSlots", d.slots, 2, false);
    positive("StatorOD", d.od);
    if (bore_needed) positive("StatorID", d.id);
    else not_negative("StatorID", d.id);
    below("StatorID", d.id, d.od, " mm", "StatorOD");
    return d;
}

GeometryProblem one_slot_stator(const Json& values, bool opens_to_bore) {
    return answer([&] {
        const Fields f(values);
        const Diameters d = diameters(f, opens_to_bore);
        const double r_gap = 0.5 * (opens_to_bore ? d.id : d.od);
        const Slot s = read_slot(f, slot_keys(""), r_gap, opens_to_bore ? 1 : -1);
        const double half = half_pitch_deg(d.slots);
        opening_fits(s, 2 * std::numbers::pi * r_gap / d.slots, opens_to_bore ? "the bore" : "the outer circle");
        if (opens_to_bore) yoke_outside(s, 0.5 * d.od, "StatorOD");
        else yoke_inside(s, 0.5 * d.id, true, "StatorID");
        widths_fit(s, half);
        bottom_fillet_fits(f, s);
    });
}

// The angle an edge (a polyline from the opening inwards) spans at radius rho, degrees;
// none when the edge does not reach that radius.
std::optional<double> angle_at(const std::vector<Point>& edge, double rho) {
    std::optional<double> most;
    for (std::size_t i = 0; i + 1 < edge.size(); ++i) {
        const Point a = edge[i], b = edge[i + 1];
        const double ra = std::hypot(a.x, a.y), rb = std::hypot(b.x, b.y);
        if (rho < std::min(ra, rb) || rho > std::max(ra, rb)) continue;
        // The radius changes monotonically along a straight piece that stays on one
        // side of its nearest point to the centre; halving finds the crossing.
        double lo = 0, hi = 1;
        const bool rising = rb >= ra;
        for (int k = 0; k < 60; ++k) {
            const double t = 0.5 * (lo + hi);
            const double r = std::hypot(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
            if ((r < rho) == rising) lo = t;
            else hi = t;
        }
        const double t = 0.5 * (lo + hi);
        const double angle = std::atan2(a.y + t * (b.y - a.y), a.x + t * (b.x - a.x)) / kDeg;
        most = most ? std::max(*most, angle) : angle;
    }
    return most;
}

// Two neighbouring slots `between` degrees apart: at every corner of one, the other's
// width at that radius leaves a tooth.
void tooth_between(const Slot& s, const Slot& other, double between) {
    const std::vector<Point> edge = s.edge();
    const std::vector<Point> other_edge = other.edge();
    const std::string* widths[] = {&s.keys.Bs0, &s.keys.Bs0, &s.keys.Bs1, &s.keys.Bs2};
    const double values[] = {s.Bs0, s.Bs0, s.Bs1, s.Bs2};
    for (std::size_t i = 1; i < edge.size(); ++i) {
        const Point p = edge[i];
        const double rho = std::hypot(p.x, p.y);
        const double room = between - angle_at(other_edge, rho).value_or(0.0);
        if (p.x > 0 && std::atan2(p.y, p.x) / kDeg < room) continue;
        const double most = room > 0 ? 2 * half_width_at(p.x, room) : 0.0;
        below(*widths[i], values[i], most, " mm",
              "the room the neighbouring slot leaves at radius " + shown(std::round(rho * 100) / 100) + " mm");
    }
}

}  // namespace
}  // namespace builders::check

namespace builders {

using namespace check;

GeometryProblem check_stator_ir(const Json& values) { return one_slot_stator(values, true); }

GeometryProblem check_stator_or(const Json& values) { return one_slot_stator(values, false); }

GeometryProblem check_stator_cf(const Json& values) {
    return answer([&] {
        const Fields f(values);
        const Diameters d = diameters(f, false);
        const double r = 0.5 * d.od;
        const Slot main = read_slot(f, slot_keys("_m"), r, -1);
        const Slot aux = read_slot(f, slot_keys("_a", true), r, -1);
        // Main and auxiliary slots alternate: NumSlots pairs, half a pair pitch apart.
        const double between = half_pitch_deg(d.slots);
        const double gap_arc = std::numbers::pi * d.od / d.slots;
        below("Bs0_m", main.Bs0, gap_arc - aux.Bs0, " mm", "the pair pitch on the outer circle less Bs0_a");
        yoke_inside(main, 0.5 * d.id, false, "StatorID");
        yoke_inside(aux, 0.5 * d.id, true, "StatorID");
        for (const Slot* s : {&main, &aux}) widths_fit(*s, between);
        for (const Slot* s : {&main, &aux}) bottom_fillet_fits(f, *s);
        tooth_between(main, aux, between);
        tooth_between(aux, main, between);
    });
}

}  // namespace builders
