#pragma once
// The 12-slot, 4-pole surface-magnet fixture motor of the model-preparation, d-q and
// loss-model tests: closed slots with a single-layer winding in "Phase A", "Phase B" and
// "Phase C", arc magnets, a nonlinear or linear steel, inner or outer rotor, drawn in the
// group conventions of the builders (stator 1, winding 11, rotor 2, magnets 21). The band,
// the outer air ring and the problem definition are left to model preparation.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/json/json.hpp"
#include "core/infra/text_form.hpp"

namespace modelprep::testing {

struct Machine {
    bool outer_rotor = false;
    bool linear_steel = false;
    double gap_mm = 1.5;  // radial air gap
    int turns = 20;       // per coil side
};

namespace machine_detail {

constexpr double kDeg = std::numbers::pi / 180;
constexpr int kSlots = 12;
constexpr int kPoles = 4;

struct Dims {
    double stator_in, stator_out;  // radii of the stator iron
    double rotor_in, rotor_out;    // radii of the rotor (iron and magnets)
    double magnet_in, magnet_out;  // radii of the magnet ring
    double slot_in, slot_out;      // radial extent of the closed slots
};

inline Dims dims(const Machine& m) {
    if (!m.outer_rotor) {
        // StatorOD 130, StatorID 80; the rotor below the gap.
        const double ro = 40 - m.gap_mm;
        return {40, 65, 0, ro, ro - 3, ro, 41, 52};
    }
    // StatorOD 100 with a 15 mm shaft hole; the rotor above the gap up to RotorOD 140.
    const double ri = 50 + m.gap_mm;
    return {15, 50, ri, 70, ri, ri + 3, 32, 49};
}

inline double px(double r, double deg) { return r * std::cos(deg * kDeg); }
inline double py(double r, double deg) { return r * std::sin(deg * kDeg); }

inline void full_circle(double r, double maxseg) {
    femm::mi_drawarc(r, 0, -r, 0, 180, maxseg);
    femm::mi_drawarc(-r, 0, r, 0, 180, maxseg);
}

// A circle through nodes at the given ascending angles (degrees, within one turn).
inline std::vector<std::pair<double, double>> split_circle(double r, const std::vector<double>& angles, double maxseg) {
    std::vector<std::pair<double, double>> mids;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const double a0 = angles[i];
        const double a1 = i + 1 < angles.size() ? angles[i + 1] : angles[0] + 360;
        femm::mi_drawarc(px(r, a0), py(r, a0), px(r, a1), py(r, a1), a1 - a0, maxseg);
        mids.emplace_back(px(r, 0.5 * (a0 + a1)), py(r, 0.5 * (a0 + a1)));
    }
    return mids;
}

// Puts the listed objects in `group` (nodes with them, so a turn moves whole edges).
struct Objects {
    std::vector<std::pair<double, double>> nodes, segments, arcs;  // points on each
};

inline void set_group(const Objects& o, int group) {
    femm::mi_clearselected();
    for (const auto& [x, y] : o.nodes) femm::call("mi_selectnode", {x, y});
    for (const auto& [x, y] : o.segments) femm::mi_selectsegment(x, y);
    for (const auto& [x, y] : o.arcs) femm::mi_selectarcsegment(x, y);
    femm::mi_setgroup(group);
    femm::mi_clearselected();
}

inline void full_circle(double r, double maxseg, Objects& o) {
    full_circle(r, maxseg);
    o.nodes.insert(o.nodes.end(), {{r, 0}, {-r, 0}});
    o.arcs.insert(o.arcs.end(), {{0, r}, {0, -r}});
}

inline void label(double x, double y, const std::string& material, const std::string& circuit, double magdir, int group,
           double turns) {
    femm::mi_addblocklabel(x, y);
    femm::mi_selectlabel(x, y);
    femm::mi_setblockprop(material, 1, 0, circuit, magdir, group, turns);
    femm::mi_clearselected();
}

// Slot k's phase and sign: A+, C-, B+, A-, C+, B- around a pole pair.
struct Coil {
    const char* phase;
    double sign;
};
inline Coil coil(int k) {
    static const Coil pattern[6] = {{"Phase A", 1}, {"Phase C", -1}, {"Phase B", 1},
                                    {"Phase A", -1}, {"Phase C", 1}, {"Phase B", -1}};
    return pattern[k % 6];
}

inline double slot_angle(int k) { return 15 + 30.0 * k; }

inline void add_materials(bool linear) {
    femm::mi_addmaterial("Air", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    femm::mi_addmaterial("Copper", {1, 1, 0, 0, 58, 0, 0, 1, 0, 0, 0, 0, 0});
    femm::mi_addmaterial("Magnet", {1.05, 1.05, 500000, 0, 0.667, 0, 0, 1, 0, 0, 0, 0, 0});
    if (linear) {
        femm::mi_addmaterial("Steel", {2000, 2000, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
        return;
    }
    // Zero permeability: the B-H points decide.
    femm::mi_addmaterial("Steel", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    const double bh[][2] = {{0.5, 60},    {1.0, 130},    {1.3, 300},    {1.5, 800},
                            {1.7, 3000}, {1.9, 12000}, {2.1, 40000}, {2.3, 120000}};
    for (const auto& p : bh) femm::mi_addbhpoint("Steel", p[0], p[1]);
}

}  // namespace machine_detail

// Draws the machine on the calling thread's open connection in a new document and saves
// it as `path` (the builders' temp_wdg.FEM).
inline void draw_machine(const Machine& m, const std::string& path) {
    using namespace machine_detail;
    const Dims d = dims(m);
    femm::newdocument(0);
    femm::mi_probdef(0, "millimeters", "planar", 1e-8, 50, 30);
    add_materials(m.linear_steel);
    for (const char* p : {"Phase A", "Phase B", "Phase C"}) femm::mi_addcircprop(p, 0.0, 1);

    // Stator iron with closed slots.
    Objects stator, rotor;
    full_circle(d.stator_out, m.outer_rotor ? 1 : 5, stator);
    full_circle(d.stator_in, m.outer_rotor ? 5 : 1, stator);
    for (int k = 0; k < kSlots; ++k) {
        const double c = slot_angle(k);
        const double pts[4][2] = {{px(d.slot_in, c - 5), py(d.slot_in, c - 5)},
                                  {px(d.slot_out, c - 6), py(d.slot_out, c - 6)},
                                  {px(d.slot_out, c + 6), py(d.slot_out, c + 6)},
                                  {px(d.slot_in, c + 5), py(d.slot_in, c + 5)}};
        for (int i = 0; i < 4; ++i) {
            const auto& p0 = pts[i];
            const auto& p1 = pts[(i + 1) % 4];
            femm::mi_drawline(p0[0], p0[1], p1[0], p1[1]);
            stator.nodes.emplace_back(p0[0], p0[1]);
            stator.segments.emplace_back(0.5 * (p0[0] + p1[0]), 0.5 * (p0[1] + p1[1]));
        }
        const Coil w = coil(k);
        const double rm = 0.5 * (d.slot_in + d.slot_out);
        label(px(rm, c), py(rm, c), "Copper", w.phase, 0, 11, w.sign * m.turns);
    }
    label(px(0.5 * (d.stator_out + d.slot_out), 0), 0, "Steel", "", 0, 1, 0);
    if (m.outer_rotor) label(px(0.5 * d.stator_in, 0), 0, "Air", "", 0, 1, 0);

    // Rotor: arc magnets of 80 degrees, rotor-side air between them.
    std::vector<double> edges;
    for (int p = 0; p < kPoles; ++p) {
        edges.push_back(90.0 * p - 40 + (p == 0 ? 360 : 0));
        edges.push_back(90.0 * p + 40);
    }
    std::sort(edges.begin(), edges.end());
    for (const double r : {d.magnet_in, d.magnet_out}) {
        const auto mids = split_circle(r, edges, 1);
        rotor.arcs.insert(rotor.arcs.end(), mids.begin(), mids.end());
        for (double a : edges) rotor.nodes.emplace_back(px(r, a), py(r, a));
    }
    for (double a : edges) {
        femm::mi_drawline(px(d.magnet_in, a), py(d.magnet_in, a), px(d.magnet_out, a), py(d.magnet_out, a));
        const double rm = 0.5 * (d.magnet_in + d.magnet_out);
        rotor.segments.emplace_back(px(rm, a), py(rm, a));
    }
    const double rm = 0.5 * (d.magnet_in + d.magnet_out);
    for (int p = 0; p < kPoles; ++p) {
        const double c = 90.0 * p;
        // Radial magnetisation, north poles outward at 0 and 180 degrees.
        label(px(rm, c), py(rm, c), "Magnet", "", c + (p % 2 ? 180 : 0), 21, 0);
        label(px(rm, c + 45), py(rm, c + 45), "Air", "", 0, 2, 0);
    }
    if (m.outer_rotor) {
        full_circle(d.rotor_out, 5, rotor);
        label(px(0.5 * (d.magnet_out + d.rotor_out), 0), 0, "Steel", "", 0, 2, 0);
    } else {
        label(px(0.5 * d.magnet_in, 0), 0, "Steel", "", 0, 2, 0);
    }
    set_group(stator, 1);
    set_group(rotor, 2);
    femm::mi_saveas(path);
}

// The project data that goes with it: diameters, Corelength, Inner_Outer, NumSlots,
// NumPoles and the coil table.
inline Json machine_data(const Machine& m) {
    using namespace machine_detail;
    Json table = Json::array();
    // One row per coil: in slot k, out slot k + 3 (slots counted from 1 at 15 degrees).
    for (int k = 0; k < kSlots; ++k) {
        const Coil w = coil(k);
        if (w.sign < 0) continue;
        table.push_back(Json{{"Coil No.", std::to_string(table.size() + 1)},
                             {"Phase", w.phase},
                             {"in slot", std::to_string(k + 1)},
                             {"Out slot", std::to_string(k + 4)},
                             {"Turns", std::to_string(m.turns)}});
    }
    Json data = {{"Corelength", "50"}, {"NumSlots", "12"}, {"NumPoles", "4"}, {"WindingTable", table}};
    if (!m.outer_rotor) {
        data["Inner_Outer"] = "Inner Rotor";
        data["StatorOD"] = "130";
        data["StatorID"] = "80";
        data["RotorOD"] = infra::format_real(80 - 2 * m.gap_mm);
    } else {
        data["Inner_Outer"] = "Outer Rotor";
        data["StatorOD"] = "100";
        data["RotorID"] = infra::format_real(100 + 2 * m.gap_mm);
        data["RotorOD"] = "140";
    }
    return data;
}

}  // namespace modelprep::testing
