#pragma once
// Two eight-pole, 24-slot permanent-magnet motors drawn by the project's own builders for
// the engine checks that need a whole machine: the inner-rotor stator, a surface-magnet or
// a flat interior-magnet rotor, a full-pitch double-layer three-phase winding ("Phase A",
// "Phase B", "Phase C" in that order counter-clockwise) and the prepared air gap with its
// sliding band. The rotor is turned so that pole 0's magnet axis lies on phase A's axis:
// band angle 0 is then the d-axis position.
#include <gtest/gtest.h>

#include <string>

#include "core/builders/rotor/rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/json.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/winding/winding.h"

namespace test_support {

enum class PmRotor { Surface, Interior };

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
};

inline double pm_rotor_od(const PmMotor& m) { return m.rotor == PmRotor::Surface ? 99 : 100; }

// The project data of the motor: the stator and winding values, the coil table, and the
// diameters, depth and family model preparation reads.
inline Json pm_motor_data(const PmMotor& m) {
    Json table = Json::array();
    // One slot per phase belt: A+ C- B+ A- C+ B- ...; the coil from slot s runs three slots
    // on, entered the other way round where slot s holds a "-" side.
    static const char* phases[3] = {"Phase A", "Phase C", "Phase B"};
    for (int s = 1; s <= kPmSlots; ++s) {
        const int other = (s + 2) % kPmSlots + 1;
        const bool reversed = (s - 1) % 2 == 1;
        table.push_back(Json{{"Coil No.", std::to_string(s)},
                             {"in slot", std::to_string(reversed ? other : s)},
                             {"Out slot", std::to_string(reversed ? s : other)},
                             {"Phase", phases[(s - 1) % 3]},
                             {"Turns", std::to_string(m.turns)}});
    }
    return Json{{"Mot_Family", "PMSM"},
                {"Inner_Outer", "Inner Rotor"},
                {"NumSlots", std::to_string(kPmSlots)},
                {"NumPoles", std::to_string(kPmPoles)},
                {"StatorOD", 150},
                {"StatorID", 102},
                {"RotorOD", pm_rotor_od(m)},
                {"Corelength", "50"},
                {"Hs0", 0.5},
                {"Hs1", 1},
                {"Hs2", 12},
                {"Bs1", m.slot_top},
                {"Bs2", m.slot_bottom},
                {"R1", 0.5},
                {"R2", 0.5},
                {"Winding", "Copper"},
                {"WindingTable", table}};
}

// Builds the motor in the current folder (temp_stator.FEM, temp_rotor.FEM, temp_wdg.FEM
// on the way) and saves the prepared model as `path`. Leaves the connection closed.
inline void build_pm_motor(const PmMotor& m, const std::string& path) {
    const Json data = pm_motor_data(m);
    builders::Geo_Stator_IR(kPmSlots, 150, 102, 0.5, 1, 12, 2.5, m.slot_top, m.slot_bottom, 0.5, 0.5, m.steel);
    if (m.rotor == PmRotor::Surface)
        builders::Geo_Rotor_IR_SPM(kPmPoles, pm_rotor_od(m), 30, 3, 1, 0.8, m.steel, m.magnet);
    else
        builders::Geo_Rotor_IR_FlatIPM(kPmPoles, pm_rotor_od(m), 30, 4, 20, 1, 2, 5, 1, 2, 30, m.steel, m.magnet);
    // The placement prints the project data; the test log does not need it.
    testing::internal::CaptureStdout();
    try {
        winding::Drw_Wdg_DL_IR(data);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
    femm::opendocument("temp_wdg.FEM");
    modelprep::AddBoundaryCondition(data);
    // Pole 0 (its magnet magnetised outwards along +x) onto phase A's axis.
    modelprep::SetInitialAngle(kPmPhaseAAxisDeg);
    femm::mi_saveas(path);
    femm::closefemm();
}

}  // namespace test_support
