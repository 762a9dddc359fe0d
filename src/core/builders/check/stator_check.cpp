// Slotted stators: the slot corners as the stator builders place them (heights along the
// slot's centre line from the opening corners, widths across it), checked against the
// pitch, the air-gap circle and the yoke circle; the fillets against the sides they round.
// Every tooth, tooth tip, yoke and straight piece of side the checks pass is at least
// kMinFeature wide.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/builders/check/fit.hpp"
#include "core/builders/outline.hpp"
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

// One slot centred on +x whose opening corners lie on the circle of radius r, with the
// corners the builder draws.
struct Slot {
    SlotKeys keys;
    stator::SlotShape shape;
    double R1 = 0, R2 = 0, R3 = 0;
    double r = 0;
    stator::Opening opening = stator::Opening::ToCentre;
    stator::SlotNodes n;
    double dir() const { return opening == stator::Opening::ToCentre ? 1 : -1; }
    double x_open() const { return n.n[1].x; }
    double x5() const { return n.n[5].x; }
    double x7() const { return n.n[7].x; }
};

Slot slot_of(const SlotKeys& k, const stator::SlotShape& shape, double R1, double R2, double R3, double r,
             stator::Opening opening) {
    Slot s{k, shape, R1, R2, R3, r, opening, {}};
    s.n = stator::slot_nodes(r, shape, opening, "check", "radius");
    return s;
}

Slot read_slot(const Fields& f, const SlotKeys& k, double r, stator::Opening opening) {
    for (const std::string* key : {&k.Hs0, &k.Hs1, &k.Hs2, &k.Bs0, &k.Bs1, &k.Bs2, &k.R1, &k.R2, &k.R3})
        if (!key->empty()) not_negative(*key, f(*key));
    // An opening, a body and a bottom narrower than a mesh holds are none; a slot pinched to
    // nothing at the top of its body is two.
    none_or_feature(k.Bs0, f(k.Bs0));
    feature(k.Bs1, f(k.Bs1));
    none_or_feature(k.Bs2, f(k.Bs2));
    const stator::SlotShape shape{f(k.Hs0), f(k.Hs1), f(k.Hs2), f(k.Bs0), f(k.Bs1), f(k.Bs2)};
    return slot_of(k, shape, f(k.R1), f(k.R2), k.R3.empty() ? 0.0 : f(k.R3), r, opening);
}

// The same slot with the width `key` (Bs0, Bs1 or Bs2) at w.
Slot with_width(const Slot& s, const std::string& key, double w) {
    stator::SlotShape shape = s.shape;
    (key == s.keys.Bs0 ? shape.Bs0 : key == s.keys.Bs1 ? shape.Bs1 : shape.Bs2) = w;
    return slot_of(s.keys, shape, s.R1, s.R2, s.R3, s.r, s.opening);
}

// The distance of the corner p from the line at `half` degrees through the centre, on p's
// side of it: half the tooth a slot and its neighbour's mirror image leave there.
double from_pitch_line(Point p, double half) { return p.x * std::sin(half * kDeg) - std::fabs(p.y) * std::cos(half * kDeg); }

// Each slot's corners stay half a feature inside its own pitch, so a tooth of kMinFeature is
// left beside each corner: the opening corners and the neck's ends (which share their
// height, Bs0), the top of the body (Bs1) and the bottom corners (Bs2).
void teeth_left(const Slot& s, double half, const std::string& where) {
    const double t = half * kDeg, m = 0.5 * kMinFeature;
    // Both neck corners lie at the opening's height; the one nearer the centre has the
    // narrower pitch: r sin(half - t1) - reach sin(half) >= m.
    const double reach = std::max(0.0, -s.dir() * s.shape.Hs0);
    const double arg = std::clamp((m + reach * std::sin(t)) / s.r, -1.0, 1.0);
    if (std::min(from_pitch_line(s.n.n[1], half), from_pitch_line(s.n.n[3], half)) < m)
        below(s.keys.Bs0, s.shape.Bs0, std::max(0.0, 2 * s.r * (t - std::asin(arg))), " mm",
              "the slot pitch on " + where + ", less a tooth tip of " + shown(kMinFeature) + " mm");
    const auto at = [&](double x, const std::string& key, double w, const char* part) {
        below(key, w, 2 * (x * std::tan(t) - m / std::cos(t)), " mm",
              std::string("the slot pitch ") + part + ", so that a tooth of " + shown(kMinFeature) + " mm is left");
    };
    if (from_pitch_line(s.n.n[5], half) < m) at(s.x5(), s.keys.Bs1, s.shape.Bs1, "where the slot body begins");
    if (from_pitch_line(s.n.n[7], half) < m) at(s.x7(), s.keys.Bs2, s.shape.Bs2, "at the slot bottom");
}

// A slot opening outwards narrows the stator towards the centre: a body wider than its
// opening must still end inside the outer circle, a feature short of it.
void corners_inside(const Slot& s, double diameter) {
    if (s.opening != stator::Opening::Outwards) return;
    const double most = s.r - kMinFeature;
    const auto at = [&](Point p, const std::string& key, double w) {
        if (std::fabs(p.y) <= s.n.n[1].y || std::hypot(p.x, p.y) <= most) return;
        const double room = most * most - p.x * p.x;
        below(key, w, room > 0 ? 2 * std::sqrt(room) : 0.0, " mm",
              "so that the slot stays inside StatorOD (" + shown(diameter) + " mm)");
    };
    at(s.n.n[5], s.keys.Bs1, s.shape.Bs1);
    at(s.n.n[7], s.keys.Bs2, s.shape.Bs2);
}

bool same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// The fillet R at the upper corner n[k] (k = 3: neck to wedge; 5: wedge to body) reaches R
// tan(turn / 2) along each side, and must leave kMinFeature of each beyond what other
// fillets take of it (`taken_before` on the side towards the opening, `taken_after` on the
// other). A corner on the centre line is its mirror image's too, and holds none.
void corner_fillet_fits(const Slot& s, const std::string& key, double R, int k, double taken_before,
                        double taken_after, const std::string& corner) {
    if (!stator::slot_corner_filleted(R, s.n, k)) return;
    const Point c = s.n.n[k], a = stator::corner_before(s.n, k), b = s.n.n[k + 2];
    const std::string none = "be 0: the " + corner + " leaves no room for a fillet";
    if (same(a, c) || same(b, c) || c.y == 0) refuse(key, R, " mm", none);
    const double reach = stator::fillet_reach(R, s.n, k);
    const double room = std::min(std::hypot(a.x - c.x, a.y - c.y) - taken_before,
                                 std::hypot(b.x - c.x, b.y - c.y) - taken_after) -
                        kMinFeature;
    if (reach <= room) return;
    if (room <= 0) refuse(key, R, " mm", none);
    refuse(key, R, " mm",
           "be at most " + upper_limit(room / reach * R) + " mm, the largest fillet the " + corner +
               " holds with " + shown(kMinFeature) + " mm of straight side beside it");
}

// The fillets in the builder's order of work: R1 at the bottom corners, R2 at the top of
// the body, R3 (where the form has it) at the neck's end. R2 is measured against its sides
// alone, then R1 beside R2, then R3 beside R2.
void fillets_fit(const Slot& s) {
    corner_fillet_fits(s, s.keys.R2, s.R2, 5, 0, 0, "corner between the wedge and the slot body");
    if (s.R1 > 0) {
        if (s.n.n[7].y == 0) refuse(s.keys.R1, s.R1, " mm", "be 0 when " + s.keys.Bs2 + " is 0: a pointed slot bottom has no corners to round");
        const double most = stator::largest_bottom_fillet(s.n, s.opening, s.R2, kMinFeature);
        if (s.R1 > (1 + 1e-9) * most)
            refuse(s.keys.R1, s.R1, " mm",
                   "be at most " + upper_limit(most) + " mm, the largest fillet the slot bottom holds beside " +
                       s.keys.R2 + " (" + shown(s.R2) + " mm); at that the bottom is round");
    }
    if (!s.keys.R3.empty())
        corner_fillet_fits(s, s.keys.R3, s.R3, 3, 0, stator::fillet_reach(s.R2, s.n, 5),
                           "corner between the neck and the wedge");
}

std::string depth_sum(const Slot& s) { return s.keys.Hs0 + " + " + s.keys.Hs1 + " + " + s.keys.Hs2; }

// A slot opening to the bore ends in an arc about the centre of radius |n7|; the builder
// labels the steel on the axis midway between that corner's x and the outer circle, so
// the arc must stay a feature below that label: |n7| < (R + x7) / 2 - m.
void yoke_outside(const Slot& s, double R, const std::string& circle) {
    const double w = 0.5 * s.shape.Bs2, x7 = s.x7(), a = 0.5 * R - kMinFeature;
    const double rho = std::hypot(x7, w);
    if (rho < 0.5 * x7 + a) return;
    const double most_x7 = 2 * (a + std::sqrt(std::max(0.0, 4 * a * a - 3 * w * w))) / 3;
    const double most = most_x7 - s.x_open();
    throw Misfit(s.keys.Hs2 + " is " + shown(s.shape.Hs2) + " mm; the slot leaves no yoke inside " + circle + " (" +
                 shown(2 * R) + " mm): " + depth_sum(s) + " must be less than " + upper_limit(most) + " mm.");
}

// A slot opening outwards ends in an arc bulging towards the centre, circle about
// (2 x7, 0) through the bottom corners, innermost at 2 x7 - |n7|. The builder labels the
// steel midway between the inner circle (radius R, 0 without a hole) and x7, so the bulge
// must stay a feature outside that label: 2 x7 - |n7| > (R + x7) / 2 + m; a slot the label
// is not under, a feature outside the circle.
void yoke_inside(const Slot& s, double R, bool labelled, const std::string& circle) {
    const double w = 0.5 * s.shape.Bs2, x7 = s.x7();
    const double rho = std::hypot(x7, w);
    const double innermost = 2 * x7 - rho;
    const double b = 0.5 * R + kMinFeature, c = R + kMinFeature;
    const double floor = labelled ? 0.5 * x7 + b : c;
    if (x7 > 0 && innermost > floor) return;
    const double least_x7 = labelled ? (3 * b + std::sqrt(4 * b * b + 5 * w * w)) / 2.5
                                     : (2 * c + std::sqrt(c * c + 3 * w * w)) / 3;
    const double most = s.x_open() - least_x7;
    throw Misfit(s.keys.Hs2 + " is " + shown(s.shape.Hs2) + " mm; the slot leaves no yoke outside " + circle + " (" +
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
        const Slot s = read_slot(f, slot_keys(""), r_gap,
                                 opens_to_bore ? stator::Opening::ToCentre : stator::Opening::Outwards);
        const double half = half_pitch_deg(d.slots);
        teeth_left(s, half, opens_to_bore ? "the bore" : "the outer circle");
        if (opens_to_bore) yoke_outside(s, 0.5 * d.od, "StatorOD");
        else yoke_inside(s, 0.5 * d.id, true, "StatorID");
        corners_inside(s, d.od);
        fillets_fit(s);
    });
}

// The whole outline of a slot (both sides, the bottom arc in pieces) turned by `turn`
// degrees, fillets left out: they only cut corners off the inside.
std::vector<Point> slot_outline(const Slot& s, double turn) {
    const Point* n = s.n.n;
    std::vector<Point> way{n[1], n[3], n[5], n[7]};
    if (n[7].y != 0) {
        // The bottom arc: about the origin towards the yoke for a slot opening to the centre
        // (drawn from n8 to n7), about (2 x7, 0) towards the centre otherwise (n7 to n8).
        const double span = 2 * std::atan2(n[7].y, n[7].x) / kDeg;
        std::vector<Point> arc;
        if (s.opening == stator::Opening::ToCentre) {
            arc = arc_points(n[8], n[7], span);
            std::reverse(arc.begin(), arc.end());
        } else {
            arc = arc_points(n[7], n[8], span);
        }
        way.insert(way.end(), arc.begin() + 1, arc.end() - 1);
    }
    way.insert(way.end(), {n[8], n[6], n[4], n[2]});
    for (Point& p : way) p = rotated_point(p.x, p.y, turn);
    return way;
}

// The main slot half a pair pitch from the auxiliary one on +x: their outlines leave a
// tooth of kMinFeature. By symmetry the main slot on the other side leaves the same.
double main_aux_apart(const Slot& main, const Slot& aux, double between) {
    return polylines_apart(slot_outline(aux, 0), slot_outline(main, between));
}

// The width (Bs0, Bs1 or Bs2 of either slot) whose corner lies nearest the other slot, and
// the largest value of it at which the slots leave a tooth, when a narrower one does.
void main_and_aux_apart(const Slot& main, const Slot& aux, double between) {
    if (main_aux_apart(main, aux, between) >= kMinFeature) return;
    struct Width {
        const Slot* s;
        const std::string* key;
        double w;
        Point corner;
        double turn;
    };
    std::vector<Width> widths;
    for (const Slot* s : {&main, &aux}) {
        const double turn = s == &main ? between : 0;
        widths.push_back({s, &s->keys.Bs0, s->shape.Bs0, s->n.n[3], turn});
        widths.push_back({s, &s->keys.Bs1, s->shape.Bs1, s->n.n[5], turn});
        widths.push_back({s, &s->keys.Bs2, s->shape.Bs2, s->n.n[7], turn});
    }
    const auto distance = [&](const Width& w) {
        const Point mirrored{w.corner.x, w.s == &main ? -w.corner.y : w.corner.y};
        const Point p = rotated_point(mirrored.x, mirrored.y, w.turn);
        const std::vector<Point> other = w.s == &main ? slot_outline(aux, 0) : slot_outline(main, between);
        double least = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + 1 < other.size(); ++i) least = std::min(least, segment_distance(p, other[i], other[i + 1]));
        return least;
    };
    const Width* nearest = &widths.front();
    for (const Width& w : widths)
        if (distance(w) < distance(*nearest)) nearest = &w;
    const auto fits = [&](double x) {
        const Slot changed = with_width(*nearest->s, *nearest->key, x);
        return nearest->s == &main ? main_aux_apart(changed, aux, between) >= kMinFeature
                                   : main_aux_apart(main, changed, between) >= kMinFeature;
    };
    const std::string why = "so that a tooth of " + shown(kMinFeature) + " mm is left between the main and auxiliary slots";
    double good = *nearest->key == nearest->s->keys.Bs1 ? kMinFeature : 0.0, bad = nearest->w;
    if (!fits(good)) refuse(*nearest->key, nearest->w, " mm", "be less, " + why);
    for (int i = 0; i < 60; ++i) (fits(0.5 * (good + bad)) ? good : bad) = 0.5 * (good + bad);
    below(*nearest->key, nearest->w, good, " mm", why);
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
        const Slot main = read_slot(f, slot_keys("_m"), r, stator::Opening::Outwards);
        const Slot aux = read_slot(f, slot_keys("_a", true), r, stator::Opening::Outwards);
        // Main and auxiliary slots alternate: NumSlots pairs, half a pair pitch apart.
        const double between = half_pitch_deg(d.slots);
        const double gap_arc = std::numbers::pi * d.od / d.slots;
        below("Bs0_m", main.shape.Bs0, gap_arc - aux.shape.Bs0 - 2 * kMinFeature, " mm",
              "the pair pitch on the outer circle less Bs0_a and two tooth tips of " + shown(kMinFeature) + " mm");
        yoke_inside(main, 0.5 * d.id, false, "StatorID");
        yoke_inside(aux, 0.5 * d.id, true, "StatorID");
        for (const Slot* s : {&main, &aux}) teeth_left(*s, between, "the outer circle");
        for (const Slot* s : {&main, &aux}) corners_inside(*s, d.od);
        main_and_aux_apart(main, aux, between);
        for (const Slot* s : {&main, &aux}) fillets_fit(*s);
    });
}

}  // namespace builders
