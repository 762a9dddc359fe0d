#pragma once
// The table of motors' rotors, one draw for each kind: each writes the rotor's keys into
// `d`, records the dimensions it was drawn with in `f`, and answers false when the rotor
// check refuses what it drew (the table then draws the motor again).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/builders/check/geometry_check.hpp"
#include "core/builders/builder_geometry.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/infra/json/json.hpp"
#include "support/motor_table_kinds.hpp"

namespace test_support::motor_table_detail {

// The corners of one V layer's pocket on the upper side of the pole on +x, in order round
// it, arcs sampled: the outline the builder draws.
inline std::vector<builders::Point> v_pocket(double rotor_od, double poles, const builders::VLayer& L) {
    using builders::Point;
    const double v = 0.5 * L.MagVAngle * kDeg;
    const double r2 = 0.5 * rotor_od - L.BridgeLength;
    const Point p2 = builders::polar2cart(r2, 0.5 * L.MagCAngle);
    const Point p1{p2.x - (p2.y - 0.5 * L.MagPost) / std::tan(v), 0.5 * L.MagPost};
    const double half = 180.0 / poles;
    const double t3 = half - 0.5 * L.WebThickness * 360 / (2 * kPi * r2);
    const double r4 = r2 - L.WebLength;
    const double t4 = half - 0.5 * L.WebThickness * 360 / (2 * kPi * r4);
    const double shift = L.MagThickness / std::sin(v);
    const Point p5{p2.x - shift, p2.y}, p6{p1.x - shift, p1.y};
    std::vector<Point> out{p1, p2};
    for (int k = 1; k <= 8; ++k) out.push_back(builders::polar2cart(r2, 0.5 * L.MagCAngle + k * (t3 - 0.5 * L.MagCAngle) / 8));
    out.push_back(builders::polar2cart(r4, t4));
    out.push_back(p5);
    out.push_back(p6);
    return out;
}

inline double segment_distance(builders::Point p, builders::Point a, builders::Point b) {
    const double ux = b.x - a.x, uy = b.y - a.y, l2 = ux * ux + uy * uy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * ux + (p.y - a.y) * uy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * ux, p.y - a.y - t * uy);
}

// The smallest distance between two closed outlines that do not cross (0 when one holds a
// corner of the other).
inline double outline_distance(const std::vector<builders::Point>& a, const std::vector<builders::Point>& b) {
    auto inside = [](builders::Point p, const std::vector<builders::Point>& poly) {
        bool in = false;
        for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
            if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
                p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
                in = !in;
        return in;
    };
    double d = 1e300;
    for (const auto& p : a) {
        if (inside(p, b)) return 0;
        for (std::size_t j = 0; j < b.size(); ++j) d = std::min(d, segment_distance(p, b[j], b[(j + 1) % b.size()]));
    }
    for (const auto& p : b) {
        if (inside(p, a)) return 0;
        for (std::size_t j = 0; j < a.size(); ++j) d = std::min(d, segment_distance(p, a[j], a[(j + 1) % a.size()]));
    }
    return d;
}

inline Json v_layer_values(const Json& base, int n, const builders::VLayer& L) {
    Json d = base;
    const std::string sfx = " (Layer " + std::to_string(n) + ")";
    d["Magnet V angle" + sfx] = L.MagVAngle;
    d["Mag centre angle" + sfx] = L.MagCAngle;
    d["Bridge Length" + sfx] = L.BridgeLength;
    d["Web Length" + sfx] = L.WebLength;
    d["Web Thickness" + sfx] = L.WebThickness;
    d["Magnet Length" + sfx] = L.MagLength;
    d["Magnet Thickness" + sfx] = L.MagThickness;
    d["Magnet Separation" + sfx] = L.MagSeparation;
    d["Magnet Post" + sfx] = L.MagPost;
    return d;
}

// The longest magnet the layer's arm holds past its separation (as the rotor check reads it).
inline double v_arm_room(double rotor_od, const builders::VLayer& L) {
    const double v = 0.5 * L.MagVAngle * kDeg;
    const double r2 = 0.5 * rotor_od - L.BridgeLength;
    const builders::Point p2 = builders::polar2cart(r2, 0.5 * L.MagCAngle);
    const builders::Point p1{p2.x - (p2.y - 0.5 * L.MagPost) / std::tan(v), 0.5 * L.MagPost};
    const double shift = L.MagThickness / std::sin(v);
    const builders::Point p6{p1.x - shift, p1.y};
    const builders::Point u{std::cos(v), std::sin(v)};
    const builders::Point m2{p1.x + L.MagSeparation * u.x, p1.y + L.MagSeparation * u.y};
    const double w = 0.5 * kPi - v;
    const builders::Point m1{m2.x - L.MagThickness * std::cos(w), m2.y + L.MagThickness * std::sin(w)};
    const double back_start = (m1.x - p6.x) * u.x + (m1.y - p6.y) * u.y;
    const double arm = (p2.y - 0.5 * L.MagPost) / std::sin(v);
    return arm - std::max(L.MagSeparation, back_start);
}

// The arc length of a V or flat pocket's end, from the arm to the web, at the bridge.
inline double pocket_end(double rotor_od, double poles, double bridge, double web, double c_angle) {
    const double r2 = 0.5 * rotor_od - bridge;
    const double t3 = 180.0 / poles - 0.5 * web * 360 / (2 * kPi * r2);
    return (t3 - 0.5 * c_angle) * kDeg * r2;
}

// How far the magnet's back corner under the pocket's end (x of the outer corner less
// `shift`) stays from the web's edge, as an arc at its radius: the pocket closes only when
// the corner lies before the web (the rotor checks leave this to the drawing).
inline double back_corner_room(double rotor_od, double poles, double bridge, double web, double web_length,
                               double c_angle, double shift) {
    const double r2 = 0.5 * rotor_od - bridge, r4 = r2 - web_length;
    const builders::Point p2 = builders::polar2cart(r2, 0.5 * c_angle);
    const builders::Point p5{p2.x - shift, p2.y};
    const double t4 = 180.0 / poles - 0.5 * web * 360 / (2 * kPi * r4);
    return (t4 - std::atan2(p5.y, p5.x) / kDeg) * kDeg * std::hypot(p5.x, p5.y);
}

inline builders::VLayer draw_v_layer(Random& rnd, double rotor_od, double poles, double bridge, double c_share) {
    builders::VLayer L;
    L.MagVAngle = rnd.uniform(110, 150);
    L.MagCAngle = c_share * 360 / poles;
    L.BridgeLength = bridge;
    L.WebLength = rnd.uniform(1.5, 4);
    L.WebThickness = rnd.uniform(1, 3);
    L.MagThickness = std::clamp(rnd.uniform(0.03, 0.055) * rotor_od, 2.5, 8.0);
    L.MagSeparation = rnd.chance(0.3) ? 0 : rnd.uniform(0.5, 2);
    L.MagPost = rnd.chance(0.25) ? 0 : rnd.uniform(1, 3);
    L.MagLength = rnd.uniform(0.6, 0.92) * v_arm_room(rotor_od, L);
    return L;
}

inline void v_features(const builders::VLayer& L, double rotor_od, double poles, const std::string& layer,
                       Features& f) {
    f.add("the bridge" + layer, L.BridgeLength);
    f.add("the web length" + layer, L.WebLength);
    f.add("the web" + layer, L.WebThickness);
    f.add("the magnet thickness" + layer, L.MagThickness);
    f.add("the separation" + layer, L.MagSeparation);
    f.add("the post" + layer, L.MagPost);
    f.add("the pocket's end" + layer, pocket_end(rotor_od, poles, L.BridgeLength, L.WebThickness, L.MagCAngle));
    f.add("the arm beyond the magnet" + layer, v_arm_room(rotor_od, L) - L.MagLength);
    f.add("the web beside the magnet's back" + layer,
          back_corner_room(rotor_od, poles, L.BridgeLength, L.WebThickness, L.WebLength, L.MagCAngle,
                           L.MagThickness / std::sin(0.5 * L.MagVAngle * kDeg)));
}

// An outer rotor of inset magnets round a stator of outer diameter `stator_od` across the gap g.
inline bool draw_inset_rotor(Random& rnd, Json& d, Features& f, double stator_od, double g, double P) {
    const double rid = stator_od + 2 * g;
    const double t = std::clamp(rnd.uniform(0.02, 0.04) * rid, 2.0, 6.0);
    const double emb = rnd.uniform(0.6, 0.88);
    const double depth = rnd.uniform(0.4, 1.0) * t;
    d["RotorID"] = rid;
    d["RotorOD"] = rid + 2 * (t + rnd.uniform(4, 10));
    d["MagThickness"] = t;
    d["Embrace"] = emb;
    d["RotSteelDepth"] = depth;
    d["Motor_Type"] = "Outer Rotor PMSM";
    f.add("the magnet thickness", t);
    f.add("the inset steel's depth", depth);
    f.add("the inset steel's width", (1 - emb) * kPi * rid / P);
    return !builders::check_rotor_or_pm(d);
}

// Surface magnets on an inner rotor of outer diameter `rod`.
inline bool draw_surface_rotor(Random& rnd, Json& d, Features& f, double rod, double P) {
    const double t = std::clamp(rnd.uniform(0.025, 0.06) * rod, 1.5, 8.0);
    const double emb = rnd.uniform(0.65, 0.95);
    d["RotorID"] = rnd.uniform(0.2, 0.45) * rod;
    d["MagThickness"] = t;
    d["MagReduction"] = rnd.chance(0.35) ? 0 : rnd.uniform(0.1, 0.5) * t;
    d["Embrace"] = emb;
    d["Motor_Type"] = "SPM";
    f.add("the magnet thickness", t);
    f.add("the gap between magnets", (1 - emb) * kPi * rod / P);
    if (builders::check_rotor_spm(d)) return false;
    return true;
}

// One flat magnet a pole, buried under a bridge.
inline bool draw_flat_rotor(Random& rnd, Json& d, Features& f, double rod, double P) {
    const double c = rnd.uniform(0.6, 0.85) * 360 / P;
    const double bridge = rnd.uniform(0.6, 1.5), web = rnd.uniform(1, 3);
    const double post = rnd.chance(0.3) ? 0 : rnd.uniform(1, 3);
    const double sep = rnd.chance(0.4) ? 0 : rnd.uniform(0.4, 1.5);
    const double r2 = 0.5 * rod - bridge;
    const double height = 2 * r2 * std::sin(0.5 * c * kDeg);
    const double width = rnd.uniform(0.6, 0.92) * (height - post);
    const double t = std::clamp(rnd.uniform(0.03, 0.06) * rod, 2.5, 8.0);
    d["RotorID"] = rnd.uniform(0.2, 0.4) * rod;
    d["MagThickness"] = t;
    d["MagWidth"] = width;
    d["BridgeThickness"] = bridge;
    d["WebThickness"] = web;
    d["WebLength"] = rnd.uniform(1.5, 5);
    d["MagnetSeperation"] = sep;
    d["MagnetPost"] = post;
    d["MagnetCenterAngle"] = c;
    d["Motor_Type"] = "Flat IPM";
    f.add("the bridge", bridge);
    f.add("the web", web);
    f.add("the web length", d["WebLength"].get<double>());
    f.add("the post", post);
    f.add("the separation", sep);
    f.add("the magnet thickness", t);
    f.add("the pocket's end", pocket_end(rod, P, bridge, web, c));
    f.add("the pocket beyond the magnet", 0.5 * (height - post - width));
    const double back = back_corner_room(rod, P, bridge, web, d["WebLength"].get<double>(), c, t);
    f.add("the web beside the magnet's back", back);
    if (builders::check_rotor_flat_ipm(d) || pocket_end(rod, P, bridge, web, c) < 1 || back < 1)
        return false;
    return true;
}

// One V a pole (V), or two or three layers of them (multi-V: three for even i); the
// layers go to m.layers.
inline bool draw_v_rotor(Random& rnd, TableMotor& m, int i, Json& d, Features& f, double rod, double P) {
    const bool multi = m.rotor == TableRotor::MultiV;
    m.layer_count = multi ? (i % 2 == 0 ? 3 : 2) : 1;
    d["RotorID"] = rnd.uniform(0.25, 0.4) * rod;
    d["NumMagnetLayers"] = std::to_string(m.layer_count);
    d["Motor_Type"] = "V IPM";
    // Outer layers nearer the surface and narrower; each further layer
    // below the one before, a rib of steel between them.
    double bridge = rnd.uniform(0.8, 2);
    double share = multi ? rnd.uniform(0.35, 0.5) : rnd.uniform(0.5, 0.8);
    bool fits = true;
    for (int n = 0; n < m.layer_count && fits; ++n) {
        m.layers[n] = draw_v_layer(rnd, rod, P, bridge, share);
        d = v_layer_values(d, n + 1, m.layers[n]);
        const std::string layer = multi ? " (layer " + std::to_string(n + 1) + ")" : "";
        v_features(m.layers[n], rod, P, layer, f);
        if (n > 0) {
            const double rib = outline_distance(v_pocket(rod, P, m.layers[n - 1]),
                                                v_pocket(rod, P, m.layers[n]));
            fits = rib >= 1.5;
            f.add("the steel between layers " + std::to_string(n) + " and " + std::to_string(n + 1),
                  rib);
        }
        bridge += m.layers[n].WebLength + rnd.uniform(2, 4);
        share = std::min(0.85, share + rnd.uniform(0.12, 0.22));
    }
    if (!fits || builders::check_rotor_vipm(d)) return false;
    bool ends = true;
    for (int n = 0; n < m.layer_count; ++n) {
        const builders::VLayer& L = m.layers[n];
        ends = ends && pocket_end(rod, P, L.BridgeLength, L.WebThickness, L.MagCAngle) > 1.0 &&
               back_corner_room(rod, P, L.BridgeLength, L.WebThickness, L.WebLength, L.MagCAngle,
                                L.MagThickness / std::sin(0.5 * L.MagVAngle * kDeg)) > 1.0 &&
               L.MagLength > 3;
    }
    if (!ends) return false;
    return true;
}

// Spoke magnets, with a hole between two spokes in most rotors.
inline bool draw_spoke_rotor(Random& rnd, Json& d, Features& f, double rod, double P) {
    const double rid = rnd.uniform(0.2, 0.35) * rod;
    const double ir = 0.5 * rid + rnd.uniform(2, 6);
    const double bridge = rnd.uniform(1, 3);
    const double outer_r = 0.5 * rod - bridge;
    const double w = rnd.uniform(0.12, 0.3) * 2 * kPi * outer_r / P;
    const double th_or = 2 * std::asin(0.5 * w / outer_r) / kDeg;
    const double w_ir = rnd.uniform(0.3, 0.9) * w;
    const double th_ir = 2 * std::asin(0.5 * w_ir / ir) / kDeg;
    const double ir2 = ir + rnd.uniform(0.1, 0.4) * (outer_r - ir);
    d["RotorID"] = rid;
    d["mag_ir"] = ir;
    d["mag_or"] = outer_r;
    d["th_mag_ir"] = th_ir;
    d["th_mag_or"] = th_or;
    d["mag_ir2"] = ir2;
    d["Motor_Type"] = "Spoke Motor";
    f.add("the bridge", bridge);
    f.add("the spoke's inner width", w_ir);
    f.add("the hub", ir - 0.5 * rid);
    if (rnd.chance(0.6)) {
        // A hole between two spokes, clear of both by at least 1 mm.
        const double pos = ir + rnd.uniform(0.45, 0.8) * (outer_r - ir);
        const builders::Point c = builders::polar2cart(pos, 180.0 / P);
        const builders::Point a = builders::polar2cart(ir, 0.5 * th_ir);
        const builders::Point e = builders::polar2cart(outer_r, 0.5 * th_or);
        const builders::Point sh{ir2, e.y};
        const double clear = std::min(segment_distance(c, a, sh), segment_distance(c, sh, e));
        const double r = std::min(rnd.uniform(0.15, 0.45) * clear, 0.5 * rod - pos - 1.5);
        if (r > 0.5 && clear - r > 1) {
            d["hol_pos"] = pos;
            d["hol_r"] = r;
            f.add("the hole", r);
            f.add("the steel between hole and spoke", clear - r);
            f.add("the steel above the hole", 0.5 * rod - pos - r);
        }
    }
    if (builders::check_rotor_spoke(d)) return false;
    return true;
}

// A cage of open or closed bars, about as many as the stator's slots.
inline bool draw_cage_rotor(Random& rnd, int slots, Json& d, Features& f, double rod) {
    int bars = static_cast<int>(std::lround(rnd.uniform(0.7, 1.3) * slots));
    bars = std::max(bars, 16);
    if (bars == slots) bars += 2;
    const bool closed = rnd.chance(0.5);
    const double hs01 = closed ? rnd.uniform(0.3, 0.8) : 0;
    const double bs0 = rnd.uniform(0.8, 1.5);
    const double hs0 = rnd.uniform(0.3, 1);
    const double hs1 = rnd.uniform(0.5, 1.5);
    const double r5 = 0.5 * rod - hs01 - hs0 - hs1;
    const double bs1 = std::max(rnd.uniform(0.4, 0.6) * 2 * kPi * r5 / bars, bs0 + 0.6);
    const double hs2 = rnd.uniform(0.12, 0.3) * 0.5 * rod;
    const double bs2 = rnd.uniform(0.3, 0.9) * bs1;
    const double r1 = rnd.chance(0.5) ? 0 : rnd.uniform(0.2, 0.4) * bs2;
    const double r2 = rnd.chance(0.5) ? 0 : rnd.uniform(0.1, 0.3) * bs1;
    d["RotorID"] = rnd.uniform(0.2, 0.35) * rod;
    d["NumSlots_r"] = bars;
    d["Hs01_r"] = hs01;
    d["Hs0_r"] = hs0;
    d["Hs1_r"] = hs1;
    d["Hs2_r"] = hs2;
    d["Bs0_r"] = bs0;
    d["Bs1_r"] = bs1;
    d["Bs2_r"] = bs2;
    d["R1_r"] = r1;
    d["R2_r"] = r2;
    d["RotorBar"] = "Aluminium";
    f.add("Hs01_r", hs01);
    f.add("Hs0_r", hs0);
    f.add("Hs1_r", hs1);
    f.add("Bs0_r", bs0);
    f.add("R1_r", r1);
    f.add("R2_r", r2);
    if (builders::check_rotor_ir_cage(d)) return false;
    return true;
}

}  // namespace test_support::motor_table_detail
