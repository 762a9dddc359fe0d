#pragma once
// Permanent-magnet motors drawn by the project's own builders for the engine checks that
// need a whole machine: the inner-rotor stator, a surface-magnet or a flat interior-magnet
// rotor, a double-layer three-phase winding ("Phase A", "Phase B", "Phase C" in that order
// counter-clockwise) and the prepared air gap with its sliding band. By default the
// eight-pole, 24-slot motor with a full-pitch winding; the stator, rotor and a tooth-coil
// winding can be given. The prepared model has the rotor turned so that pole 0's magnet
// axis lies on phase A's axis: band angle 0 is then the d-axis position.
#include <algorithm>
#include <string>

#include "core/builders/rotor/rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/json.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/winding/winding.h"
#include "support/muted_cout.hpp"

namespace test_support {

// Interior: a flat magnet a pole; V: one V layer a pole (PmMotor::v_layer).
enum class PmRotor { Surface, Interior, V };
// FullPitch: belts A+ C- B+ A- C+ B- of slots / (3 · poles) slots each, coils of a pole
// pitch (needs a whole number of slots per belt);
// ToothCoils: coil k from slot k to slot k + 1, phases A, B, C in turn;
// SlotStar: coil k round tooth k, its phase and sense from the tooth's electrical angle
// (the usual fractional-slot windings, 12 slots and 10 poles among them).
enum class PmWinding { FullPitch, ToothCoils, SlotStar };

inline constexpr int kPmPoles = 8;
inline constexpr int kPmSlots = 24;
// Phase A's coil runs from slot 1 (0 degrees) to slot 4 (45 degrees).
inline constexpr double kPmPhaseAAxisDeg = 22.5;

struct PmMotor {
    PmRotor rotor = PmRotor::Interior;
    std::string magnet = "N42";
    std::string steel = "M-19 Steel";
    // Slot widths at the wedge and at the bottom; narrower slots leave wider teeth.
    double slot_top = 6, slot_bottom = 8;
    int turns = 10;
    int slot_count = kPmSlots;  // "slots" is a Qt macro
    int poles = kPmPoles;
    double stator_od = 150, stator_id = 102;
    double slot_depth = 12;  // Hs2
    double rotor_od = 0;     // 0: the rotor's usual diameter
    double shaft = 30;
    double magnet_thickness = 3;
    double mag_reduction = 1;
    double embrace = 0.8;
    PmWinding winding = PmWinding::FullPitch;
    double phase_a_axis_deg = kPmPhaseAAxisDeg;
    builders::VLayer v_layer{};
};

inline double pm_rotor_od(const PmMotor& m) {
    if (m.rotor_od > 0) return m.rotor_od;
    return m.rotor == PmRotor::Surface ? 99 : 100;
}

inline Json pm_coil_table(const PmMotor& m) {
    auto row = [&](int coil, int in, int out, const char* phase) {
        return Json{{"Coil No.", std::to_string(coil)},
                    {"in slot", std::to_string(in)},
                    {"Out slot", std::to_string(out)},
                    {"Phase", phase},
                    {"Turns", std::to_string(m.turns)}};
    };
    Json table = Json::array();
    if (m.winding == PmWinding::ToothCoils) {
        static const char* phases[3] = {"Phase A", "Phase B", "Phase C"};
        for (int s = 1; s <= m.slot_count; ++s)
            table.push_back(row(s, s, s % m.slot_count + 1, phases[(s - 1) % 3]));
        return table;
    }
    if (m.winding == PmWinding::SlotStar) {
        // Tooth k lies at k·p·360/Q electrical degrees from tooth 0; the six 60° belts
        // A+ C- B+ A- C+ B- centred on 0° decide phase and sense.
        static const char* belts[6] = {"Phase A", "Phase C", "Phase B", "Phase A", "Phase C", "Phase B"};
        const int p = m.poles / 2;
        for (int s = 1; s <= m.slot_count; ++s) {
            const int deg = ((s - 1) * p * 360 / m.slot_count + 30) % 360;
            const int belt = deg / 60;
            const int next = s % m.slot_count + 1;
            table.push_back(belt % 2 == 0 ? row(s, s, next, belts[belt]) : row(s, next, s, belts[belt]));
        }
        return table;
    }
    // Belts A+ C- B+ A- C+ B-; the coil from slot s runs a pole pitch on, entered the
    // other way round where slot s holds a "-" side.
    static const char* phases[3] = {"Phase A", "Phase C", "Phase B"};
    const int pitch = m.slot_count / m.poles, per_belt = std::max(1, pitch / 3);
    for (int s = 1; s <= m.slot_count; ++s) {
        const int belt = (s - 1) / per_belt;
        const int other = (s - 1 + pitch) % m.slot_count + 1;
        const bool reversed = belt % 2 == 1;
        table.push_back(reversed ? row(s, other, s, phases[belt % 3]) : row(s, s, other, phases[belt % 3]));
    }
    return table;
}

// The project data of the motor: the stator and winding values, the coil table, and the
// diameters, depth and family model preparation reads.
inline Json pm_motor_data(const PmMotor& m) {
    return Json{{"Mot_Family", "PMSM"},
                {"Inner_Outer", "Inner Rotor"},
                {"NumSlots", std::to_string(m.slot_count)},
                {"NumPoles", std::to_string(m.poles)},
                {"StatorOD", m.stator_od},
                {"StatorID", m.stator_id},
                {"RotorOD", pm_rotor_od(m)},
                {"RotorID", m.shaft},
                {"Corelength", "50"},
                {"Hs0", 0.5},
                {"Hs1", 1},
                {"Hs2", m.slot_depth},
                {"Bs0", 2.5},
                {"Bs1", m.slot_top},
                {"Bs2", m.slot_bottom},
                {"R1", 0.5},
                {"R2", 0.5},
                {"Winding", "Copper"},
                {"StatorSteel", m.steel},
                {"RotorSteel", m.steel},
                {"Magnet", m.magnet},
                {"WindingTable", pm_coil_table(m)}};
}

// Builds the assembled model temp_wdg.FEM in the current folder (temp_stator.FEM and
// temp_rotor.FEM on the way). Leaves the connection open on it.
inline void build_pm_assembly(const PmMotor& m) {
    const Json data = pm_motor_data(m);
    builders::Geo_Stator_IR(m.slot_count, m.stator_od, m.stator_id, 0.5, 1, m.slot_depth, 2.5, m.slot_top, m.slot_bottom,
                            0.5, 0.5, m.steel);
    if (m.rotor == PmRotor::Surface)
        builders::Geo_Rotor_IR_SPM(m.poles, pm_rotor_od(m), m.shaft, m.magnet_thickness, m.mag_reduction, m.embrace,
                                   m.steel, m.magnet);
    else if (m.rotor == PmRotor::V)
        builders::Geo_Rotor_IR_VIPM(m.poles, pm_rotor_od(m), m.shaft, 1, m.v_layer, {}, {}, m.magnet, m.steel);
    else
        builders::Geo_Rotor_IR_FlatIPM(m.poles, pm_rotor_od(m), m.shaft, 4, 20, 1, 2, 5, 1, 2, 30, m.steel, m.magnet);
    {
        // The placement prints the project data; the test log does not need it.
        MutedCout mute;
        winding::Drw_Wdg_DL_IR(data);
    }
    femm::opendocument("temp_wdg.FEM");
}

// Builds the motor in the current folder and saves the prepared model as `path`. Leaves
// the connection closed.
inline void build_pm_motor(const PmMotor& m, const std::string& path) {
    build_pm_assembly(m);
    modelprep::AddBoundaryCondition(pm_motor_data(m));
    // Pole 0 (its magnet magnetised outwards along +x) onto phase A's axis.
    modelprep::SetInitialAngle(m.phase_a_axis_deg);
    femm::mi_saveas(path);
    femm::closefemm();
}

}  // namespace test_support
