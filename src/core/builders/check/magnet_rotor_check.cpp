// Magnet rotors: the pole count, the rotor's own diameters, the magnets and pockets
// inside the pole and above the shaft, then the air gap to the stator.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <tuple>
#include <vector>

#include "core/builders/check/fit.hpp"
#include "core/builders/field_numbers.hpp"
#include "core/builders/outline.hpp"
#include "core/builders/rotor/v_pocket.hpp"

namespace builders::check {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

struct Rotor {
    double poles, od, id;
    double half_pitch() const { return half_pitch_deg(poles); }
};

// An inner rotor: RotorID may be 0 (no shaft hole), below RotorOD.
Rotor inner_rotor(const Fields& f) {
    Rotor r{f("NumPoles"), f("RotorOD"), f("RotorID")};
    count("NumPoles", r.poles, 2, true);
    positive("RotorOD", r.od);
    not_negative("RotorID", r.id);
    below("RotorID", r.id, r.od, " mm", "RotorOD");
    return r;
}

// The share of the pole pitch the magnets cover, on a pole arc `pole_arc` mm long: the
// magnets, and the gaps between them unless they touch, are features of the drawing.
void embrace_fits(double embrace, double pole_arc) {
    positive("Embrace", embrace, "");
    if (embrace > 1) refuse("Embrace", embrace, "", "be at most 1 (a magnet cannot be wider than its pole)");
    const double least = kMinFeature / pole_arc;
    if (embrace < least)
        refuse("Embrace", embrace, "", "be at least " + lower_limit(least) + ", a magnet " + shown(kMinFeature) +
                                           " mm wide");
    if (embrace < 1 && embrace > 1 - least)
        refuse("Embrace", embrace, "", "be 1 or at most " + upper_limit(1 - least) + ", a gap of " +
                                           shown(kMinFeature) + " mm between the magnets");
}

using rotor::v_pocket, rotor::v_pocket_outline, rotor::VPocket;

double polar_angle_deg(Point p) { return std::atan2(p.y, p.x) / kDeg; }

// A corner of a magnet or pocket: inside its pole (below the half pitch), inside the rotor
// surface and outside the shaft. `key` names the field the refusal points at.
void corner_in_pole(Point p, const Rotor& r, const std::string& key, double v, std::string_view unit,
                    const std::string& what) {
    const double rho = std::hypot(p.x, p.y);
    if (p.x <= 0 || (r.half_pitch() - std::fabs(polar_angle_deg(p))) * kDeg * rho < 0.5 * kMinFeature)
        refuse(key, v, unit, "keep " + what + " inside its pole (" + shown(2 * r.half_pitch()) + " degrees)");
    if (rho > 0.5 * r.od - kMinFeature) refuse(key, v, unit, "keep " + what + " inside the rotor surface RotorOD");
    if (rho < 0.5 * r.id + kMinFeature) refuse(key, v, unit, "keep " + what + " outside the shaft RotorID");
}

// The end of a pocket runs from the magnet's back corner counter-clockwise to the web's
// foot at radius r4, half the web thickness short of the inter-pole axis: past the corner
// the arc would turn the long way round, through the neighbouring poles.
void web_past_corner(const std::string& key, double web, double r4, Point corner, const Rotor& r) {
    const double most = 2 * r4 * (r.half_pitch() - polar_angle_deg(corner)) * kDeg - 2 * kMinFeature;
    below(key, web, most, " mm",
          "the pole pitch at the pocket's inner end less the magnet's back corner, so that the pockets of two poles do "
          "not meet");
}

std::string v_layer_key(const char* part, int n) { return std::string(part) + " (Layer " + std::to_string(n) + ")"; }

// One V layer inside its pole, above the shaft and below the surface.
void v_layer_fits(const Rotor& r, const VLayer& L, int n) {
    auto key = [&](const char* p) { return v_layer_key(p, n); };
    positive(key("Magnet V angle"), L.MagVAngle, " degrees");
    below(key("Magnet V angle"), L.MagVAngle, 180, " degrees", "");
    positive(key("Mag centre angle"), L.MagCAngle, " degrees");
    for (const auto& [p, v] : {std::pair{"Bridge Length", L.BridgeLength}, std::pair{"Web Length", L.WebLength},
                               std::pair{"Web Thickness", L.WebThickness}, std::pair{"Magnet Separation", L.MagSeparation},
                               std::pair{"Magnet Post", L.MagPost}}) {
        not_negative(key(p), v);
        none_or_feature(key(p), v);
    }
    // Without a post the tip pockets meet across the pole axis, without a web the end pockets
    // across the axis between poles: with neither, the pockets ring the steel outside them off
    // from the shaft's.
    if (L.MagPost == 0 && L.WebThickness == 0)
        refuse(key("Magnet Post"), 0, " mm",
               "be at least " + shown(kMinFeature) + " mm when " + key("Web Thickness") +
                   " is 0 too, or the pockets cut the poles' steel off from the rest of the rotor");
    feature(key("Magnet Length"), L.MagLength);
    feature(key("Magnet Thickness"), L.MagThickness);
    below_leaving(key("Bridge Length"), L.BridgeLength, 0.5 * r.od, "RotorOD / 2");
    const double r2 = 0.5 * r.od - L.BridgeLength;
    below_leaving(key("Web Thickness"), L.WebThickness, 2 * r2 * r.half_pitch() * kDeg, "the pole pitch below the bridge");
    const double t3 = r.half_pitch() - 0.5 * L.WebThickness / r2 / kDeg;
    below(key("Mag centre angle"), L.MagCAngle, 2 * (t3 - kMinFeature / r2 / kDeg), " degrees",
          "the pole pitch less the web");
    below_leaving(key("Web Length"), L.WebLength, r2 - 0.5 * r.id, "the depth from the bridge down to the shaft");

    // The arm runs from its tip at (x1, post/2) out to p2 on the pole arc, at half the V
    // angle to the axis; the magnet lies on it after the separation.
    const VPocket v = v_pocket(r.poles, r.od, L);
    below_leaving(key("Magnet Post"), L.MagPost, 2 * v.p2.y, "the arm's height at the pole arc");
    corner_in_pole(v.p1, r, key("Magnet V angle"), L.MagVAngle, " degrees", "the V's tip");
    corner_in_pole(v.p6, r, key("Magnet Thickness"), L.MagThickness, " mm", "the pocket's inner tip");
    corner_in_pole(v.p5, r, key("Magnet Thickness"), L.MagThickness, " mm", "the pocket's outer back corner");
    // Along the arm both pocket walls are as long as the arm; the magnet starts after the
    // separation on the front wall and where its back corner meets the back wall.
    const double a = 0.5 * L.MagVAngle * kDeg;
    const Point u{std::cos(a), std::sin(a)};
    const double back_start = (v.m1.x - v.p6.x) * u.x + (v.m1.y - v.p6.y) * u.y;
    const double arm = (v.p2.y - 0.5 * L.MagPost) / std::sin(a);
    below_leaving(key("Magnet Length"), L.MagLength, arm - std::max(L.MagSeparation, back_start),
                  "the pocket's length beyond the separation, so that the magnet stays in its pocket");
    web_past_corner(key("Web Thickness"), L.WebThickness, r2 - L.WebLength, v.p5, r);
}

// The least steel between the pockets of two layers: the upper arm of one against both arms
// of the other in its own pole and in the poles beside it (the rest follows by symmetry).
double pockets_apart(const Rotor& r, const VLayer& a, const VLayer& b) {
    const std::vector<Point> arm = v_pocket_outline(v_pocket(r.poles, r.od, a));
    const std::vector<Point> other = v_pocket_outline(v_pocket(r.poles, r.od, b));
    double least = std::numeric_limits<double>::infinity();
    for (int k = -1; k <= 1; ++k)
        for (const double side : {1.0, -1.0}) {
            std::vector<Point> copy;
            for (const Point& p : other) copy.push_back(rotated_point(p.x, side * p.y, k * 2 * r.half_pitch()));
            least = std::min(least, polygons_apart(arm, copy));
        }
    return least;
}

// Layers i and j (i < j) leave kMinFeature of steel between their pockets. Refused naming
// layer j's bridge and the nearest bridge at which they do.
void layers_apart(const Rotor& r, const std::vector<VLayer>& layers, int i, int j) {
    const VLayer& a = layers[static_cast<std::size_t>(i - 1)];
    VLayer b = layers[static_cast<std::size_t>(j - 1)];
    const auto fits = [&](double bridge) {
        b.BridgeLength = bridge;
        return pockets_apart(r, a, b) >= kMinFeature;
    };
    const double bridge = b.BridgeLength;
    if (fits(bridge)) return;
    const std::string key = v_layer_key("Bridge Length", j);
    const std::string why = "so that the pockets of layers " + std::to_string(i) + " and " + std::to_string(j) +
                            " leave " + shown(kMinFeature) + " mm of steel between them";
    // The bridge moves the layer's pocket along the pole: find the nearest value either way
    // that parts the layers (the web's foot still above the shaft), then its edge.
    const double deepest = 0.5 * (r.od - r.id) - b.WebLength - kMinFeature;
    constexpr int kSteps = 64;
    std::optional<std::pair<double, double>> up, down;  // (refused, fitting)
    for (int s = 1; s <= kSteps && !up; ++s) {
        const double x = bridge + (deepest - bridge) * s / kSteps;
        if (x > bridge && fits(x)) up = {{bridge + (deepest - bridge) * (s - 1) / kSteps, x}};
    }
    for (int s = 1; s <= kSteps && !down; ++s) {
        const double x = bridge * (1 - static_cast<double>(s) / kSteps);
        if (x < bridge && fits(x)) down = {{bridge * (1 - static_cast<double>(s - 1) / kSteps), x}};
    }
    const auto edge = [&](std::pair<double, double> e) {
        for (int k = 0; k < 60; ++k) {
            const double m = 0.5 * (e.first + e.second);
            (fits(m) ? e.second : e.first) = m;
        }
        return e.second;
    };
    const double far = std::numeric_limits<double>::infinity();
    const double to_up = up ? up->second - bridge : far, to_down = down ? bridge - down->second : far;
    if (up && to_up <= to_down) above(key, bridge, edge(*up), " mm", why);
    if (down) below(key, bridge, edge(*down), " mm", why);
    refuse(key, bridge, " mm", "leave the pockets of layers " + std::to_string(i) + " and " + std::to_string(j) +
                                    " apart: they come closer than " + shown(kMinFeature) + " mm");
}

}  // namespace

}  // namespace builders::check

namespace builders {

using namespace check;

GeometryProblem check_rotor_spm(const Json& values) {
    return answer([&] {
        const Fields f(values);
        const Rotor r = inner_rotor(f);
        const double thickness = f("MagThickness"), reduction = f("MagReduction"), embrace = f("Embrace");
        feature("MagThickness", thickness);
        // The steel label sits between the shaft and the magnets' back.
        below_leaving("MagThickness", thickness, 0.5 * (r.od - r.id), "half of RotorOD less RotorID");
        not_negative("MagReduction", reduction);
        below_leaving("MagReduction", reduction, thickness, "MagThickness");
        embrace_fits(embrace, std::numbers::pi * r.od / r.poles);
        // The outer face is the arc through the magnet's outer corners and the pole's centre
        // on the surface: past a half circle the builder's arc is the short one, and the
        // magnet's label falls outside it.
        const double R = 0.5 * r.od, t1 = embrace * r.half_pitch() * kDeg;
        const auto within_half = [&](double red) {
            const double rf = R - red, x = rf * std::cos(t1);
            return R * R - rf * rf <= 2 * x * (R - x);
        };
        if (!within_half(reduction)) {
            double lo = 0, hi = reduction;
            for (int k = 0; k < 60; ++k) (within_half(0.5 * (lo + hi)) ? lo : hi) = 0.5 * (lo + hi);
            refuse("MagReduction", reduction, " mm",
                   "be less than " + upper_limit(lo) + " mm, so that the magnet's outer face is no more than a half "
                   "circle");
        }
        air_gap(f, false);
    });
}

GeometryProblem check_rotor_flat_ipm(const Json& values) {
    return answer([&] {
        const Fields f(values);
        const Rotor r = inner_rotor(f);
        const double thickness = f("MagThickness"), width = f("MagWidth"), bridge = f("BridgeThickness");
        const double web = f("WebThickness"), web_length = f("WebLength"), separation = f("MagnetSeperation");
        const double post = f("MagnetPost"), centre_angle = f("MagnetCenterAngle");
        feature("MagThickness", thickness);
        feature("MagWidth", width);
        for (const char* key : {"BridgeThickness", "WebThickness", "WebLength", "MagnetSeperation", "MagnetPost"}) {
            not_negative(key, f(key));
            none_or_feature(key, f(key));
        }
        // As in a V layer: with neither post nor web the pockets ring the poles off.
        if (post == 0 && web == 0)
            refuse("MagnetPost", 0, " mm",
                   "be at least " + shown(kMinFeature) +
                       " mm when WebThickness is 0 too, or the pockets cut the poles' steel off from the rest of the "
                       "rotor");
        positive("MagnetCenterAngle", centre_angle, " degrees");
        below_leaving("BridgeThickness", bridge, 0.5 * r.od, "RotorOD / 2");
        const double r2 = 0.5 * r.od - bridge;
        const double web_deg = 0.5 * web / r2 / kDeg;
        below_leaving("WebThickness", web, 2 * r2 * r.half_pitch() * kDeg, "the pole pitch below the bridge");
        const double t3 = r.half_pitch() - web_deg;
        below("MagnetCenterAngle", centre_angle, 2 * (t3 - kMinFeature / r2 / kDeg), " degrees",
              "the pole pitch less the web");
        const Point p2 = polar2cart(r2, 0.5 * centre_angle);
        below_leaving("MagnetPost", post, 2 * p2.y, "the pocket's height at the pole arc");
        // The magnet spans from post/2 + separation to post/2 + width/2 across the axis.
        below_leaving("MagWidth", width, 2 * p2.y - post, "the pocket's height less MagnetPost, so that the magnet "
                                                          "is not wider than its pole");
        below_leaving("MagnetSeperation", separation, 0.5 * width, "half of MagWidth");
        // The inner face and the web's foot stay above the shaft.
        below_leaving("MagThickness", thickness, p2.x - 0.5 * r.id, "the depth from the pocket's outer corner down to "
                                                                  "the shaft");
        below_leaving("WebLength", web_length, r2 - 0.5 * r.id, "the depth from the bridge down to the shaft");
        web_past_corner("WebThickness", web, r2 - web_length, {p2.x - thickness, p2.y}, r);
        air_gap(f, false);
    });
}

GeometryProblem check_rotor_vipm(const Json& values) {
    return answer([&] {
        const Fields f(values);
        const Rotor r = inner_rotor(f);
        int layers = 1;
        if (values.is_object())
            if (auto it = values.find("NumMagnetLayers"); it != values.end()) {
                const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
                if (const auto n = read_whole_text(text); n && *n >= 2 && *n <= 3) layers = int(*n);
            }
        std::vector<VLayer> drawn;
        for (int n = 1; n <= layers; ++n) {
            auto key = [&](const char* p) { return v_layer_key(p, n); };
            const VLayer L{f(key("Magnet V angle")), f(key("Mag centre angle")), f(key("Bridge Length")),
                           f(key("Web Length")),     f(key("Web Thickness")),    f(key("Magnet Length")),
                           f(key("Magnet Thickness")), f(key("Magnet Separation")), f(key("Magnet Post"))};
            v_layer_fits(r, L, n);
            drawn.push_back(L);
        }
        for (int j = 2; j <= layers; ++j)
            for (int i = 1; i < j; ++i) layers_apart(r, drawn, i, j);
        air_gap(f, false);
    });
}

GeometryProblem check_rotor_spoke(const Json& values) {
    return answer([&] {
        const Fields f(values);
        const Rotor r = inner_rotor(f);
        const double ir = f("mag_ir"), outer = f("mag_or"), th_ir = f("th_mag_ir"), th_or = f("th_mag_or");
        const double hol_pos = f("hol_pos"), hol_r = f("hol_r");
        above_leaving("mag_ir", ir, 0.5 * r.id, "RotorID / 2");
        above_leaving("mag_or", outer, ir, "mag_ir");
        below_leaving("mag_or", outer, 0.5 * r.od, "RotorOD / 2");
        // A spoke as wide as the pole would touch its neighbours and cut the pole pieces off
        // the hub; each end is a feature, and so is the steel beside it.
        for (const auto& [key, th, rho] : {std::tuple{"th_mag_ir", th_ir, ir}, std::tuple{"th_mag_or", th_or, outer}}) {
            positive(key, th, " degrees");
            const double feature_deg = kMinFeature / rho / kDeg;
            below(key, th, 2 * r.half_pitch() - feature_deg, " degrees",
                  "the pole pitch, so that a spoke is not wider than its pole");
            above(key, th, feature_deg, " degrees", "an end " + shown(kMinFeature) + " mm wide");
        }
        // The parallel sides begin at the shoulders, past the inner end's corners and short
        // of the outer end; the spoke is widest for its radius there, and must stay inside
        // its pole.
        const double mag_ir2 = f("mag_ir2");
        const Point inner_end = polar2cart(ir, 0.5 * th_ir), outer_end = polar2cart(outer, 0.5 * th_or);
        above("mag_ir2", mag_ir2, inner_end.x, " mm", "mag_ir cos(th_mag_ir / 2), where the spoke's inner end ends");
        below_leaving("mag_ir2", mag_ir2, outer_end.x, "mag_or cos(th_mag_or / 2), where the spoke's outer end begins");
        above_leaving("mag_ir2", mag_ir2, outer_end.y / std::tan(r.half_pitch() * kDeg),
                      "so that the spoke's shoulders stay inside its pole");
        if (hol_pos != 0 && hol_r > 0) {
            above_leaving("hol_pos", hol_pos, 0.5 * r.id + hol_r, "RotorID / 2 plus hol_r");
            below_leaving("hol_pos", hol_pos, 0.5 * r.od - hol_r, "RotorOD / 2 less hol_r");
            // The hole sits on the axis between two spokes and must clear both; by symmetry
            // the upper sides of the spoke on +x tell.
            const Point c = polar2cart(hol_pos, r.half_pitch());
            const Point shoulder{mag_ir2, outer_end.y};
            const double clearance = std::min(segment_distance(c, inner_end, shoulder),
                                              segment_distance(c, shoulder, outer_end));
            below_leaving("hol_r", hol_r, clearance, "the distance from the hole's centre to the spoke");
        }
        air_gap(f, false);
    });
}

GeometryProblem check_rotor_or_pm(const Json& values) {
    return answer([&] {
        const Fields f(values);
        const double poles = f("NumPoles"), od = f("RotorOD"), id = f("RotorID");
        count("NumPoles", poles, 2, true);
        positive("RotorOD", od);
        positive("RotorID", id);
        below("RotorID", id, od, " mm", "RotorOD");
        const double thickness = f("MagThickness"), embrace = f("Embrace"), depth = f("RotSteelDepth");
        feature("MagThickness", thickness);
        below_leaving("MagThickness", thickness, 0.5 * (od - id), "half of RotorOD less RotorID, so that a steel ring "
                                                                 "is left outside the magnets");
        embrace_fits(embrace, std::numbers::pi * id / poles);
        not_negative("RotSteelDepth", depth);
        air_gap(f, true);
        // Steel reaching past the magnets' face towards the stator keeps the same gap.
        if (embrace < 1 && depth > thickness)
            if (const auto stator_od = f.optional("StatorOD"); stator_od && *stator_od > 0) {
                const double most = 0.5 * id + thickness - (0.5 * *stator_od + kMinAirGap);
                if (depth > most + 1e-9)
                    refuse("RotSteelDepth", depth, " mm",
                           "be at most " + upper_limit(most) + " mm, to leave an air gap of at least " +
                               shown(kMinAirGap) + " mm outside the stator's StatorOD (" + shown(*stator_od) + " mm)");
            }
    });
}

}  // namespace builders
