#pragma once
// A table of whole motors over the range of what the builders accept, made by rule: a
// seeded generator draws every dimension from a range scaled to the machine and keeps what
// the geometry checks accept. The table spans 12 to 72 slots, slot bodies with parallel,
// widening and narrowing sides, flat shoulders (Hs1 = 0) and wedges, fillets of 0 to 3 mm
// where the slot holds them, every rotor the builders draw (surface magnets, inset magnets
// in an outer rotor, flat, V and two- or three-layer V magnets, spokes, a cage) and the
// single-layer, double-layer and custom winding layouts, with balanced three-phase coil
// tables for the slot and pole counts drawn.
//
// Each motor carries the project data its builders, winding placement and model
// preparation read, and the smallest dimension it was drawn with: the smallest of the
// lengths given to the builders (openings, necks, wedges, fillets, bridges, webs, posts,
// separations, magnet thicknesses), the gaps they leave between neighbouring parts
// (between magnets, a pocket's end, the steel between two V layers or a hole and a spoke),
// the coils' clearance and the thickness of the rings beside the air-gap band.
//
// Used by the tests and the benchmarks alike: no test framework here.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/builders/cage/cage_rotor.hpp"
#include "core/builders/check/geometry_check.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/builders/stator/stator_frame.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/json.hpp"
#include "core/infra/num.hpp"
#include "core/winding/frame.h"
#include "core/winding/winding.h"

namespace test_support {

enum class TableRotor { Surface, Inset, Flat, V, MultiV, Spoke, Cage };
enum class TableLayout { Single, Double, Custom };

inline constexpr TableRotor kTableRotors[] = {TableRotor::Surface, TableRotor::Inset,  TableRotor::Flat,
                                              TableRotor::V,       TableRotor::MultiV, TableRotor::Spoke,
                                              TableRotor::Cage};

inline const char* rotor_name(TableRotor r) {
    switch (r) {
        case TableRotor::Surface: return "surface";
        case TableRotor::Inset: return "inset";
        case TableRotor::Flat: return "flat";
        case TableRotor::V: return "V";
        case TableRotor::MultiV: return "multi-V";
        case TableRotor::Spoke: return "spoke";
        case TableRotor::Cage: return "cage";
    }
    return "?";
}

inline const char* layout_name(TableLayout l) {
    return l == TableLayout::Single ? "single" : l == TableLayout::Double ? "double" : "custom";
}

struct TableMotor {
    std::string name;
    TableRotor rotor = TableRotor::Surface;
    TableLayout layout = TableLayout::Single;
    bool outer = false;  // an outer rotor: the stator's slots open outwards
    int slots = 0, poles = 0;
    Json data;  // project data, numbers as numbers
    builders::VLayer layers[3];
    int layer_count = 0;
    double smallest_feature = 0;  // mm
    std::string smallest_name;

    double num(const char* key) const { return data.at(key).get<double>(); }
    // The coils' clearance from the slot body, as the placements draw it.
    double clearance() const { return winding::kCoilClearance * num("Bs0"); }
    // The element budget at "Medium".
    double element_budget() const { return std::max(45000.0, 1800.0 * slots); }
};

namespace motor_table_detail {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

// Uniform numbers from the engine's raw 64-bit output, so the table is the same with every
// standard library (the distributions' algorithms are the library's own).
class Random {
public:
    explicit Random(std::uint64_t seed) : g_(seed) {}
    double uniform(double a, double b) { return a + (b - a) * static_cast<double>(g_() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return uniform(0, 1) < p; }
    std::size_t index(std::size_t n) { return std::min(n - 1, static_cast<std::size_t>(uniform(0, double(n)))); }

private:
    std::mt19937_64 g_;
};

inline Json coil_row(std::size_t k, int in, int out, const char* phase, int turns) {
    return Json{{"Coil No.", std::to_string(k)},
                {"in slot", std::to_string(in)},
                {"Out slot", std::to_string(out)},
                {"Phase", phase},
                {"Turns", std::to_string(turns)}};
}

// The phase and sense of a coil side in slot s (from 1) of S under P poles: the belts
// A+ C- B+ A- C+ B- of 60 electrical degrees, the first centred on slot 1.
struct Belt {
    const char* phase;
    bool plus;
};
inline Belt belt_of(int s, int S, int P) {
    static const char* phases[6] = {"Phase A", "Phase C", "Phase B", "Phase A", "Phase C", "Phase B"};
    const double e = std::fmod(double(s - 1) * (P / 2) * 360.0 / S + 30.0 + 1e-9, 360.0);
    const int b = static_cast<int>(e / 60.0) % 6;
    return {phases[b], b % 2 == 0};
}

// One coil side in every slot: the coils from each slot of a "+" belt a pole pitch on
// (S a multiple of 3 P).
inline Json single_layer_table(int S, int P, int turns) {
    Json t = Json::array();
    const int pitch = S / P;
    for (int s = 1; s <= S; ++s) {
        const Belt b = belt_of(s, S, P);
        if (!b.plus) continue;
        t.push_back(coil_row(t.size() + 1, s, (s - 1 + pitch) % S + 1, b.phase, turns));
    }
    return t;
}

// Two coil sides in every slot: coil k from slot k to slot k + y, entered the other way
// round where slot k lies in a "-" belt.
inline Json double_layer_table(int S, int P, int turns) {
    Json t = Json::array();
    const int y = std::max(1, static_cast<int>(std::lround(double(S) / P)));
    for (int s = 1; s <= S; ++s) {
        const Belt b = belt_of(s, S, P);
        const int other = (s - 1 + y) % S + 1;
        t.push_back(b.plus ? coil_row(t.size() + 1, s, other, b.phase, turns)
                           : coil_row(t.size() + 1, other, s, b.phase, turns));
    }
    return t;
}

}  // namespace motor_table_detail

// The fundamental winding phasor of each phase of a coil table on S slots under P poles:
// the sum of turns e^(j p theta) over its sides, + in the Out slot, - in the in slot.
inline std::array<std::complex<double>, 3> phase_phasors(const Json& table, int S, int P) {
    std::array<std::complex<double>, 3> w{};
    const char* names[3] = {"Phase A", "Phase B", "Phase C"};
    for (const Json& row : table) {
        const std::string ph = row.at("Phase").get<std::string>();
        const int k = ph == names[0] ? 0 : ph == names[1] ? 1 : ph == names[2] ? 2 : -1;
        if (k < 0) continue;
        const double turns = num::to_real(row.at("Turns"));
        for (const auto& [key, sign] : {std::pair{"in slot", -1.0}, std::pair{"Out slot", 1.0}}) {
            const int s = static_cast<int>(num::to_whole(row.at(key)));
            const double e = double(s - 1) * (P / 2) * 2 * motor_table_detail::kPi / S;
            w[static_cast<std::size_t>(k)] += sign * turns * std::polar(1.0, e);
        }
    }
    return w;
}

namespace motor_table_detail {

inline bool balanced(const Json& table, int S, int P) {
    const auto w = phase_phasors(table, S, P);
    const double a = std::abs(w[0]);
    if (!(a > 1e-9)) return false;
    for (int k = 1; k < 3; ++k) {
        if (std::abs(std::abs(w[k]) - a) > 1e-9 * a) return false;
        // Each phase 120 electrical degrees on from the one before, either way round.
        const double d = std::abs(std::remainder(std::arg(w[k] / w[k - 1]), 2 * kPi));
        if (std::abs(d - 2 * kPi / 3) > 1e-6) return false;
    }
    return true;
}

// Pole counts a layout can wind on S slots: integer slots per pole and phase (q = 1 to 3)
// for the single layer, any balanced q of at least 0.3 (tooth coils among them) otherwise.
inline std::vector<int> pole_choices(int S, TableLayout layout, int p_lo, int p_hi) {
    std::vector<int> out;
    for (int P = p_lo; P <= p_hi; P += 2) {
        const double q = double(S) / (3.0 * P);
        if (q < 0.3 || P >= S) continue;
        if (layout == TableLayout::Single) {
            if (S % (3 * P) != 0 || q > 3) continue;
            if (!balanced(single_layer_table(S, P, 1), S, P)) continue;
        } else if (!balanced(double_layer_table(S, P, 1), S, P)) {
            continue;
        }
        out.push_back(P);
    }
    return out;
}

// What one motor's draw records: a dimension named and its size.
struct Features {
    std::vector<std::pair<std::string, double>> list;
    void add(const std::string& name, double v) {
        if (v > 0) list.emplace_back(name, v);
    }
};

struct Stator {
    double S = 0, od = 0, id = 0, Hs0 = 0, Hs1 = 0, Hs2 = 0, Bs0 = 0, Bs1 = 0, Bs2 = 0, R1 = 0, R2 = 0;
};

inline Json stator_values(const Stator& s) {
    return Json{{"NumSlots", s.S}, {"StatorOD", s.od}, {"StatorID", s.id}, {"Hs0", s.Hs0}, {"Hs1", s.Hs1},
                {"Hs2", s.Hs2},    {"Bs0", s.Bs0},     {"Bs1", s.Bs1},     {"Bs2", s.Bs2}, {"R1", s.R1},
                {"R2", s.R2}};
}

// The angle the slot outline turns at the wedge-to-body corner, degrees, and the length of
// the edge that comes into it.
inline std::pair<double, double> shoulder_turn(const Stator& s, bool outer) {
    using namespace builders::stator;
    const SlotNodes n = slot_nodes(0.5 * (outer ? s.od : s.id), {s.Hs0, s.Hs1, s.Hs2, s.Bs0, s.Bs1, s.Bs2},
                                   outer ? Opening::Outwards : Opening::ToCentre, "table", "diameter");
    const builders::Point a = n.n[3], c = n.n[5], b = n.n[7];
    const double ux = c.x - a.x, uy = c.y - a.y, vx = b.x - c.x, vy = b.y - c.y;
    const double lu = std::hypot(ux, uy);
    if (!(lu > 0)) return {0, 0};
    return {std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy) / kDeg, lu};
}

// A stator with the slot shape `shape` (0 parallel sides, 1 sides along parallel teeth, 2
// any slant), a flat shoulder or a wedge, and fillets as near the targets as the slot
// holds. Retried until the stator check accepts it.
inline Stator draw_stator(Random& rnd, int S, bool outer, bool cage, int shape, bool flat_shoulder, double r1_target,
                          double r2_target) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        Stator s;
        s.S = S;
        s.od = rnd.uniform(std::max(90.0, 3.0 * S), 320);
        s.id = outer ? rnd.uniform(0.22, 0.4) * s.od : rnd.uniform(cage ? 0.55 : 0.52, cage ? 0.64 : 0.68) * s.od;
        const double r_gap = 0.5 * (outer ? s.od : s.id);
        const double dir = outer ? -1 : 1;
        // No neck under a flat shoulder would leave the tooth tip a knife edge, as thin at
        // the opening as the opening's angle: only a wedge may start at the bore.
        s.Hs0 = !flat_shoulder && rnd.chance(0.3) ? 0 : rnd.uniform(0.4, 1.5);
        s.Hs1 = flat_shoulder ? 0 : rnd.uniform(0.5, 2.5);
        const double tau = 2 * kPi * r_gap / S;
        s.Bs0 = std::clamp(rnd.uniform(0.12, 0.35) * tau, 0.8, 5.0);
        const double r5 = r_gap + dir * (s.Hs0 + s.Hs1);
        s.Bs1 = std::max(rnd.uniform(0.38, 0.58) * 2 * kPi * r5 / S, s.Bs0 + (flat_shoulder ? 0.6 : 0.4));
        const double room = outer ? 0.5 * (s.od - s.id) : 0.5 * (s.od - s.id);
        s.Hs2 = std::max(rnd.uniform(0.35, 0.62) * room - s.Hs0 - s.Hs1, 3 * s.Bs0);
        const double teeth = 2 * s.Hs2 * std::tan(kPi / S);
        if (shape == 0)
            s.Bs2 = s.Bs1;
        else if (shape == 1)
            s.Bs2 = s.Bs1 + dir * teeth * rnd.uniform(0.85, 1.1);
        else
            s.Bs2 = s.Bs1 * rnd.uniform(0.6, 1.6);
        if (s.Bs2 < 1.0) continue;
        const Json v = stator_values(s);
        if (outer ? builders::check_stator_or(v) : builders::check_stator_ir(v)) continue;
        // Fillets as near the targets as the corners hold them, leaving most of every edge
        // they cut into; a corner that hardly turns takes none.
        const auto [turn, edge] = shoulder_turn(s, outer);
        if (turn > 25) {
            const double t = std::tan(0.5 * turn * kDeg);
            s.R2 = std::min({r2_target, 0.6 * edge / t, 0.25 * s.Hs2 / t, 0.3 * s.Bs1});
        }
        s.R1 = std::min({r1_target, 0.35 * s.Bs2, 0.25 * s.Hs2});
        if (s.R1 < 0.1) s.R1 = 0;
        if (s.R2 < 0.1) s.R2 = 0;
        return s;
    }
    throw std::runtime_error("no stator of " + std::to_string(S) + " slots fits the ranges");
}

inline void stator_features(const Stator& s, Features& f) {
    f.add("Bs0", s.Bs0);
    f.add("Hs0", s.Hs0);
    f.add("Hs1", s.Hs1);
    f.add("R1", s.R1);
    f.add("R2", s.R2);
    if (s.Hs1 == 0) f.add("the shoulder", 0.5 * (s.Bs1 - s.Bs0));
    f.add("the coils' clearance", winding::kCoilClearance * s.Bs0);
}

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

}  // namespace motor_table_detail

// The seed of the table the mesher's rules were developed on (the tests' table), and of one
// held out from that work, on which they are judged too.
constexpr std::uint64_t kTableSeed = 20240611;
constexpr std::uint64_t kHeldOutTableSeed = 7;

// `count` motors from `seed`: the rotors in turn, each with the three layouts in turn.
inline std::vector<TableMotor> motor_table(std::uint64_t seed = kTableSeed, int count = 35) {
    using namespace motor_table_detail;
    Random rnd(seed);
    const int slot_counts[] = {12, 18, 24, 30, 36, 42, 48, 54, 60, 72};
    std::vector<TableMotor> table;
    for (int i = 0; i < count; ++i) {
        TableMotor m;
        m.rotor = kTableRotors[i % 7];
        m.layout = static_cast<TableLayout>((i / 7) % 3);
        m.outer = m.rotor == TableRotor::Inset;
        const bool cage = m.rotor == TableRotor::Cage;
        int p_lo = 2, p_hi = 16;
        switch (m.rotor) {
            case TableRotor::Surface: p_lo = 2, p_hi = 16; break;
            case TableRotor::Inset: p_lo = 4, p_hi = 20; break;
            case TableRotor::Flat: p_lo = 4, p_hi = 12; break;
            case TableRotor::V: p_lo = 4, p_hi = 10; break;
            case TableRotor::MultiV: p_lo = 4, p_hi = 8; break;
            case TableRotor::Spoke: p_lo = 6, p_hi = 16; break;
            case TableRotor::Cage: p_lo = 2, p_hi = 8; break;
        }
        // The slot count steps through the list, the pole count comes from what the
        // layout can wind there with this rotor.
        std::vector<int> poles;
        for (int k = 0; k < 10 && poles.empty(); ++k) {
            m.slots = slot_counts[(3 * i + k) % 10];
            poles = pole_choices(m.slots, cage && m.layout != TableLayout::Single ? TableLayout::Single : m.layout,
                                 p_lo, p_hi);
        }
        if (poles.empty()) throw std::runtime_error("no pole count for motor " + std::to_string(i));
        m.poles = poles[rnd.index(poles.size())];

        // Fillet targets spread over 0 to 3 mm along the table, some exactly 0.
        const double r1_target = i % 5 == 0 ? 0 : 3 * std::fmod(0.1 + 0.618034 * i, 1.0);
        const double r2_target = i % 4 == 1 ? 0 : 3 * std::fmod(0.5 + 0.381966 * i, 1.0);
        Features f;
        Json d;
        Stator s;
        bool done = false;
        for (int attempt = 0; attempt < 300 && !done; ++attempt) {
            s = draw_stator(rnd, m.slots, m.outer, cage, i % 3, i % 2 == 0, r1_target, r2_target);
            f = Features{};
            stator_features(s, f);
            d = stator_values(s);
            const double D = m.outer ? s.od : s.id;
            const double g = rnd.uniform(0.3, 0.7) + 0.003 * D;
            f.add("a third of the air gap", g / 3);
            d["NumPoles"] = m.poles;
            d["Corelength"] = std::round(rnd.uniform(0.3, 1.0) * D);
            d["Inner_Outer"] = m.outer ? "Outer Rotor" : "Inner Rotor";
            d["InnerOuter"] = d["Inner_Outer"];
            d["Mot_Family"] = cage ? "Three phase Induction motor" : "PMSM";
            d["StatorSteel"] = "M-19 Steel";
            d["RotorSteel"] = "M-19 Steel";
            d["Magnet"] = "N42";
            d["Winding"] = "Copper";
            const double P = m.poles;
            if (m.outer) {
                const double rid = s.od + 2 * g;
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
                if (builders::check_rotor_or_pm(d)) continue;
            } else {
                const double rod = s.id - 2 * g;
                d["RotorOD"] = rod;
                switch (m.rotor) {
                    case TableRotor::Surface: {
                        const double t = std::clamp(rnd.uniform(0.025, 0.06) * rod, 1.5, 8.0);
                        const double emb = rnd.uniform(0.65, 0.95);
                        d["RotorID"] = rnd.uniform(0.2, 0.45) * rod;
                        d["MagThickness"] = t;
                        d["MagReduction"] = rnd.chance(0.35) ? 0 : rnd.uniform(0.1, 0.5) * t;
                        d["Embrace"] = emb;
                        d["Motor_Type"] = "SPM";
                        f.add("the magnet thickness", t);
                        f.add("the gap between magnets", (1 - emb) * kPi * rod / P);
                        if (builders::check_rotor_spm(d)) continue;
                        break;
                    }
                    case TableRotor::Flat: {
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
                            continue;
                        break;
                    }
                    case TableRotor::V:
                    case TableRotor::MultiV: {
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
                        if (!fits || builders::check_rotor_vipm(d)) continue;
                        bool ends = true;
                        for (int n = 0; n < m.layer_count; ++n) {
                            const builders::VLayer& L = m.layers[n];
                            ends = ends && pocket_end(rod, P, L.BridgeLength, L.WebThickness, L.MagCAngle) > 1.0 &&
                                   back_corner_room(rod, P, L.BridgeLength, L.WebThickness, L.WebLength, L.MagCAngle,
                                                    L.MagThickness / std::sin(0.5 * L.MagVAngle * kDeg)) > 1.0 &&
                                   L.MagLength > 3;
                        }
                        if (!ends) continue;
                        break;
                    }
                    case TableRotor::Spoke: {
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
                        if (builders::check_rotor_spoke(d)) continue;
                        break;
                    }
                    case TableRotor::Cage: {
                        int bars = static_cast<int>(std::lround(rnd.uniform(0.7, 1.3) * m.slots));
                        bars = std::max(bars, 16);
                        if (bars == m.slots) bars += 2;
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
                        if (builders::check_rotor_ir_cage(d)) continue;
                        break;
                    }
                    case TableRotor::Inset: break;
                }
            }
            done = !builders::check_model_geometry(d);
        }
        if (!done) throw std::runtime_error("no rotor fits motor " + std::to_string(i));

        const int turns = 6 + static_cast<int>(rnd.uniform(0, 30));
        const bool single = m.layout == TableLayout::Single || (cage && m.layout != TableLayout::Double);
        d["WindingTable"] = single ? single_layer_table(m.slots, m.poles, turns) : double_layer_table(m.slots, m.poles, turns);
        d["num_layers"] = m.layout == TableLayout::Single ? "Single Layer"
                          : m.layout == TableLayout::Double ? "Double Layer"
                                                            : "Custom";
        m.data = d;
        m.smallest_feature = 1e300;
        for (const auto& [name, v] : f.list)
            if (v < m.smallest_feature) m.smallest_feature = v, m.smallest_name = name;
        std::ostringstream name;
        name << (i < 10 ? "0" : "") << i << " " << rotor_name(m.rotor) << " " << m.slots << "s" << m.poles << "p "
             << layout_name(m.layout);
        m.name = name.str();
        table.push_back(std::move(m));
    }
    return table;
}

namespace motor_table_detail {

// std::cout muted while the builders and placements print their lines.
class Mute {
public:
    Mute() : old_(std::cout.rdbuf(sink_.rdbuf())) {}
    ~Mute() { std::cout.rdbuf(old_); }
    Mute(const Mute&) = delete;
    Mute& operator=(const Mute&) = delete;

private:
    std::ostringstream sink_;
    std::streambuf* old_;
};

}  // namespace motor_table_detail

// Draws the motor into the current folder: temp_stator.FEM, temp_rotor.FEM and the
// assembled temp_wdg.FEM. The connection is closed afterwards, also on an error.
inline void draw_table_motor(const TableMotor& m) {
    motor_table_detail::Mute mute;
    const auto f = [&](const char* key) { return m.num(key); };
    const std::string steel = "M-19 Steel", magnet = "N42";
    try {
        femm::openfemm(1);
        if (m.outer)
            builders::Geo_Stator_OR(f("NumSlots"), f("StatorOD"), f("StatorID"), f("Hs0"), f("Hs1"), f("Hs2"), f("Bs0"),
                                    f("Bs1"), f("Bs2"), f("R1"), f("R2"), steel);
        else
            builders::Geo_Stator_IR(f("NumSlots"), f("StatorOD"), f("StatorID"), f("Hs0"), f("Hs1"), f("Hs2"), f("Bs0"),
                                    f("Bs1"), f("Bs2"), f("R1"), f("R2"), steel);
        const double P = m.poles;
        switch (m.rotor) {
            case TableRotor::Surface:
                builders::Geo_Rotor_IR_SPM(P, f("RotorOD"), f("RotorID"), f("MagThickness"), f("MagReduction"),
                                           f("Embrace"), steel, magnet);
                break;
            case TableRotor::Inset:
                builders::Geo_Rotor_OR_PMSM(P, f("RotorOD"), f("RotorID"), f("MagThickness"), f("Embrace"),
                                            f("RotSteelDepth"), magnet, steel);
                break;
            case TableRotor::Flat:
                builders::Geo_Rotor_IR_FlatIPM(P, f("RotorOD"), f("RotorID"), f("MagThickness"), f("MagWidth"),
                                               f("BridgeThickness"), f("WebThickness"), f("WebLength"),
                                               f("MagnetSeperation"), f("MagnetPost"), f("MagnetCenterAngle"), steel,
                                               magnet);
                break;
            case TableRotor::V:
            case TableRotor::MultiV:
                builders::Geo_Rotor_IR_VIPM(m.poles, f("RotorOD"), f("RotorID"), m.layer_count, m.layers[0],
                                            m.layers[1], m.layers[2], magnet, steel);
                break;
            case TableRotor::Spoke:
                builders::Geo_Rotor_IR_SpokePM(P, f("RotorOD"), f("RotorID"), f("mag_ir"), f("mag_or"), f("th_mag_ir"),
                                               f("th_mag_or"), f("mag_ir2"), m.data.value("hol_pos", 0.0),
                                               m.data.value("hol_r", 0.0), magnet, steel);
                break;
            case TableRotor::Cage:
                builders::Geo_Rotor_IR_IM(f("NumSlots_r"), f("RotorOD"), f("RotorID"), f("Hs01_r"), f("Hs0_r"),
                                          f("Hs1_r"), f("Hs2_r"), f("Bs0_r"), f("Bs1_r"), f("Bs2_r"), f("R1_r"),
                                          f("R2_r"), "Aluminium", steel);
                break;
        }
        const winding::Rotor side = m.outer ? winding::Rotor::Outer : winding::Rotor::Inner;
        if (m.layout == TableLayout::Single)
            winding::single_layer(m.data, side);
        else if (m.layout == TableLayout::Double)
            winding::double_layer(m.data, side);
        else
            winding::custom_layer(m.data, side);
    } catch (...) {
        if (femm::default_client().is_open()) femm::closefemm();
        throw;
    }
    femm::closefemm();
}

}  // namespace test_support
