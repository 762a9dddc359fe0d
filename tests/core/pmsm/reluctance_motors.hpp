#pragma once
// Reluctance machines drawn for the engine checks, as a drawing would give them: the rotor
// in an orientation of its own, unknown to the program.
//
// The 36-slot four-pole synchronous-reluctance motor: stator 150/90 mm, a double-layer
// full-pitch winding of 10 turns a coil, a 89.2 mm rotor on a 30 mm shaft with two arc
// barriers a pole (circles about a point 52 mm out on the pole's barrier axis, 1 mm ribs
// at the surface), the barrier axes `barrier_axis_deg` + k·90°. With magnets, N30 fills the
// barriers, magnetised along the barrier axis, outwards on even poles.
//
// The 8/6 switched-reluctance motor: stator 150/80 mm, gap 0.4 mm, tooth coils of 50 turns
// on every stator tooth, opposite teeth in series (four phases), drawn by the
// switched-reluctance builders and the tooth-coil winding.
#include <cmath>
#include <numbers>
#include <string>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/rotor/rotor_frame.hpp"
#include "core/builders/srm/srm.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/materials/manager.hpp"
#include "core/modelprep/groups.h"
#include "core/winding/winding.h"
#include "pmsm_test_support.hpp"
#include "support/pm_motors.hpp"

namespace pmsmtest {

struct SynRmMotor {
    bool magnets = false;
    double barrier_axis_deg = 12;  // pole 0's barrier axis, mechanical degrees from +x
};

inline Json synrm_data(const SynRmMotor& s) {
    test_support::PmMotor m;
    m.slot_count = 36;
    m.poles = 4;
    m.stator_id = 90;
    m.rotor_od = 89.2;
    m.slot_top = 5;
    m.slot_bottom = 7;
    m.turns = 10;
    m.winding = test_support::PmWinding::FullPitch;
    Json d = test_support::pm_motor_data(m);
    d["Mot_Family"] = s.magnets ? "PMaSynRM" : "SynRM";
    if (!s.magnets) d.erase("Magnet");
    else d["Magnet"] = "N30";
    d["InnerOuter"] = "Inner Rotor";
    return d;
}

namespace detail {

inline builders::Point at(double r, double deg) { return builders::polar2cart(r, deg); }

// One barrier of pole 0 about the axis at `axis` degrees: the ring between the circles of
// radii rho_in and rho_out about C = 52 mm out on the axis, closed by chords on the rib
// circle. Returns the point on the axis midway across it.
inline builders::Point barrier(double axis, double rho_in, double rho_out) {
    constexpr double kCentre = 52, kRib = 43.6;
    const double deg = std::numbers::pi / 180;
    const auto half_span = [&](double rho) {  // angle at the origin of the ends
        return std::acos((kRib * kRib + kCentre * kCentre - rho * rho) / (2 * kRib * kCentre)) / deg;
    };
    const builders::Point c = at(kCentre, axis);
    const auto arc_from_c = [&](double rho) {  // angle the arc subtends at C
        const builders::Point p = at(kRib, axis + half_span(rho));
        const double a = std::atan2(p.y - c.y, p.x - c.x) / deg - axis;
        return 2 * (180 - a);
    };
    for (const double rho : {rho_in, rho_out}) {
        const builders::Point upper = at(kRib, axis + half_span(rho)), lower = at(kRib, axis - half_span(rho));
        femm::mi_addnode(upper.x, upper.y);
        femm::mi_addnode(lower.x, lower.y);
        builders::add_arc_at(upper, lower, arc_from_c(rho), at(kCentre - rho, axis), modelprep::GROUP_ROTOR);
    }
    builders::add_segment(at(kRib, axis + half_span(rho_in)), at(kRib, axis + half_span(rho_out)),
                          modelprep::GROUP_ROTOR);
    builders::add_segment(at(kRib, axis - half_span(rho_in)), at(kRib, axis - half_span(rho_out)),
                          modelprep::GROUP_ROTOR);
    return at(kCentre - 0.5 * (rho_in + rho_out), axis);
}

}  // namespace detail

// temp_stator.FEM, temp_rotor.FEM and the assembled temp_wdg.FEM in the current folder;
// the connection left open on temp_wdg.FEM.
inline void build_synrm(const SynRmMotor& s) {
    const Json d = synrm_data(s);
    builders::Geo_Stator_IR(36, 150, 90, 0.5, 1, 12, 2.5, 5, 7, 0.5, 0.5, "M-19 Steel");
    builders::rotor::open();
    builders::rotor::surface_and_shaft(44.6, 15);
    const double rhos[2][2] = {{12, 15}, {20, 23}};
    builders::Point mids[2];
    for (int j = 0; j < 2; ++j) mids[j] = detail::barrier(s.barrier_axis_deg, rhos[j][0], rhos[j][1]);
    builders::rotor::copy_groups({modelprep::GROUP_ROTOR}, 90, 3);
    materials::load_material_femm("M-19 Steel");
    femm::mi_getmaterial("Air");
    if (s.magnets) materials::load_material_femm("N30");
    for (int pole = 0; pole < 4; ++pole)
        for (const builders::Point& m : mids) {
            const builders::Point p = builders::rotated_point(m.x, m.y, 90.0 * pole);
            if (s.magnets)
                builders::add_label(p, {.material = "N30",
                                        .magdir = s.barrier_axis_deg + 90.0 * pole + (pole % 2 ? 180.0 : 0.0),
                                        .group = modelprep::GROUP_MAGNET});
            else
                builders::add_label(p, {.material = "Air", .group = modelprep::GROUP_ROTOR});
        }
    // The steel between the inner barrier and the shaft, on the barrier axis.
    const builders::Point steel = detail::at(21, s.barrier_axis_deg);
    builders::add_label(steel, {.material = "M-19 Steel", .group = modelprep::GROUP_ROTOR});
    builders::add_label({0, 0}, {.material = "Air", .group = 0});
    builders::save_rotor_model();
    // The placement prints the project data; the test log does not need it.
    captured([&] { winding::Drw_Wdg_DL_IR(d); });
    femm::opendocument("temp_wdg.FEM");
}

// The 8/6 switched-reluctance motor's project data: stator teeth of 0.45 embrace (20.25°)
// on a 12 mm yoke, rotor poles of 0.4 (24°) on a 10 mm yoke and a 25 mm shaft, 80 mm
// stack; phases A to D on teeth 1 to 4, tooth k + 4 in series with tooth k, wound the other
// way so that the pair drives one flux across the rotor.
inline Json srm_data() {
    Json table = Json::array();
    static const char* const phases[4] = {"Phase A", "Phase B", "Phase C", "Phase D"};
    for (int tooth = 1; tooth <= 8; ++tooth)
        table.push_back(Json{{"Coil No.", std::to_string(tooth)},
                             {"in slot", std::to_string(tooth)},
                             {"Out slot", std::to_string(tooth % 8 + 1)},
                             {"Phase", phases[(tooth - 1) % 4]},
                             {"Turns", tooth <= 4 ? "50" : "-50"}});
    return Json{{"Mot_Family", "SRM"},
                {"Inner_Outer", "Inner Rotor"},
                {"InnerOuter", "Inner Rotor"},
                {"NumSlots", "8"},
                {"NumTeeth", "8"},
                {"NumPoles", "6"},
                {"StatorOD", 150},
                {"StatorID", 80},
                {"RotorOD", 79.2},
                {"RotorID", 25},
                {"Embrace", 0.45},
                {"YokeThickness", 12},
                {"Corelength", "80"},
                {"Winding", "Copper"},
                {"StatorSteel", "M-19 Steel"},
                {"RotorSteel", "M-19 Steel"},
                {"Wire Diameter (mm)", "1.0"},
                {"WindingTable", std::move(table)}};
}

// temp_stator.FEM, temp_rotor.FEM and temp_wdg.FEM of srm_data() in the current folder; the
// connection left open on temp_wdg.FEM. Stator tooth 1 and a rotor pole face each other on
// +x: rotor angle 0 is phase A's aligned position.
inline void build_srm() {
    const Json d = srm_data();
    builders::Geo_Stator_IR_SRM(8, 150, 80, 0.45, 12, "M-19 Steel");
    builders::Geo_Rotor_IR_SRM(6, 79.2, 25, 10, 0.4, "M-19 Steel");
    captured([&] { winding::Drw_Wdg_CW_IR(d); });
    femm::opendocument("temp_wdg.FEM");
}

}  // namespace pmsmtest
