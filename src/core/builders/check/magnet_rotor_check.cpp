// Magnet rotors: the pole count, the rotor's own diameters, the magnets and pockets
// inside the pole and above the shaft, then the air gap to the stator.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "core/builders/check/fit.hpp"
#include "core/builders/field_numbers.hpp"
#include "core/builders/outline.hpp"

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
        for (int n = 1; n <= layers; ++n) {
            const std::string sfx = " (Layer " + std::to_string(n) + ")";
            auto key = [&](const char* p) { return std::string(p) + sfx; };
            const double v_angle = f(key("Magnet V angle")), c_angle = f(key("Mag centre angle"));
            const double bridge = f(key("Bridge Length")), web_length = f(key("Web Length"));
            const double web = f(key("Web Thickness")), length = f(key("Magnet Length"));
            const double thickness = f(key("Magnet Thickness")), separation = f(key("Magnet Separation"));
            const double post = f(key("Magnet Post"));
            positive(key("Magnet V angle"), v_angle, " degrees");
            below(key("Magnet V angle"), v_angle, 180, " degrees", "");
            positive(key("Mag centre angle"), c_angle, " degrees");
            for (const char* p : {"Bridge Length", "Web Length", "Web Thickness", "Magnet Separation", "Magnet Post"}) {
                not_negative(key(p), f(key(p)));
                none_or_feature(key(p), f(key(p)));
            }
            feature(key("Magnet Length"), length);
            feature(key("Magnet Thickness"), thickness);
            below_leaving(key("Bridge Length"), bridge, 0.5 * r.od, "RotorOD / 2");
            const double r2 = 0.5 * r.od - bridge;
            below_leaving(key("Web Thickness"), web, 2 * r2 * r.half_pitch() * kDeg, "the pole pitch below the bridge");
            const double t3 = r.half_pitch() - 0.5 * web / r2 / kDeg;
            below(key("Mag centre angle"), c_angle, 2 * (t3 - kMinFeature / r2 / kDeg), " degrees",
                  "the pole pitch less the web");
            below_leaving(key("Web Length"), web_length, r2 - 0.5 * r.id, "the depth from the bridge down to the shaft");

            // The arm runs from its tip at (x1, post/2) out to p2 on the pole arc, at half
            // the V angle to the axis; the magnet lies on it after the separation.
            const double v = 0.5 * v_angle * kDeg;
            const Point p2 = polar2cart(r2, 0.5 * c_angle);
            below_leaving(key("Magnet Post"), post, 2 * p2.y, "the arm's height at the pole arc");
            const Point p1{p2.x - (p2.y - 0.5 * post) / std::tan(v), 0.5 * post};
            const double shift = thickness / std::sin(v);
            const Point p5{p2.x - shift, p2.y}, p6{p1.x - shift, p1.y};
            corner_in_pole(p1, r, key("Magnet V angle"), v_angle, " degrees", "the V's tip");
            corner_in_pole(p6, r, key("Magnet Thickness"), thickness, " mm", "the pocket's inner tip");
            corner_in_pole(p5, r, key("Magnet Thickness"), thickness, " mm", "the pocket's outer back corner");
            // Along the arm both pocket walls are as long as the arm; the magnet starts after
            // the separation on the front wall and where its back corner meets the back wall.
            const Point u{std::cos(v), std::sin(v)};
            const Point m2{p1.x + separation * u.x, p1.y + separation * u.y};
            const double w = 0.5 * std::numbers::pi - v;
            const Point m1{m2.x - thickness * std::cos(w), m2.y + thickness * std::sin(w)};
            const double back_start = (m1.x - p6.x) * u.x + (m1.y - p6.y) * u.y;
            const double arm = (p2.y - 0.5 * post) / std::sin(v);
            below_leaving(key("Magnet Length"), length, arm - std::max(separation, back_start),
                          "the pocket's length beyond the separation, so that the magnet stays in its pocket");
            web_past_corner(key("Web Thickness"), web, r2 - web_length, p5, r);
        }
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
