#pragma once
// The PMSM benchmarks' motor, drawn by the project's own builders at the size of
// models/ipm_36s6p: 36 slots, 6 poles, StatorOD 150, bore 100, rotor 98.5 on a 30 mm
// shaft, flat interior magnets (N42, 4 × 28 mm), M-19 steel, a full-pitch single-layer
// winding of 20 turns (phase A in slots 1-2 returning in 7-8, B and C 40° and 80° on),
// 100 mm stack. build_pmsm_motor() leaves temp_wdg.FEM in the current folder.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/builders/rotor/rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/json.hpp"
#include "core/winding/winding.h"
#include "pmsm_bench_support.hpp"

namespace bench_pmsm {

// A full-pitch single-layer table for a multiple of 12 slots: belts of two slots per phase
// (phase A in slots 1-2 returning in 7-8, B and C 4 and 8 slots on).
inline Json belt_winding_table(int slot_count, const char* turns) {
    Json table = Json::array();
    const char* phases[3] = {"Phase A", "Phase B", "Phase C"};
    for (int g = 0; g < slot_count / 12; ++g)  // pole pairs
        for (int p = 0; p < 3; ++p)       // phases
            for (int s = 0; s < 2; ++s) {  // the two slots of a belt
                const int in = 12 * g + 4 * p + s + 1;
                table.push_back(Json{{"Coil No.", std::to_string(table.size() + 1)},
                                     {"in slot", std::to_string(in)},
                                     {"Out slot", std::to_string((in + 5) % slot_count + 1)},
                                     {"Phase", phases[p]},
                                     {"Turns", turns}});
            }
    return table;
}

inline Json pmsm_motor_data() {
    const Json table = belt_winding_table(36, "20");
    return Json{{"Mot_Family", "PMSM"}, {"Inner_Outer", "Inner Rotor"}, {"InnerOuter", "Inner Rotor"},
                {"NumSlots", "36"},     {"NumPoles", "6"},              {"StatorOD", "150"},
                {"StatorID", "100"},    {"RotorOD", "98.5"},            {"RotorID", "30"},
                {"Corelength", "100"},  {"Hs0", "1"},                   {"Hs1", "0"},
                {"Hs2", "11"},          {"Bs0", "2.5"},                 {"Bs1", "5"},
                {"Bs2", "8"},           {"R1", "0.5"},                  {"R2", "0.5"},
                {"StatorSteel", "M-19 Steel"}, {"RotorSteel", "M-19 Steel"}, {"Magnet", "N42"},
                {"Winding", "Copper"},  {"Wire Diameter", "1"},         {"WindingTable", table},
                {"phase_resistance", "Phase A: 0.3, Phase B: 0.3, Phase C: 0.3"}};
}

// Stator, rotor and winding in the current folder; the connection is closed afterwards.
inline void build_pmsm_motor() {
    femm::openfemm(1);
    builders::Geo_Stator_IR(36, 150, 100, 1, 0, 11, 2.5, 5, 8, 0.5, 0.5, "M-19 Steel");
    builders::Geo_Rotor_IR_FlatIPM(6, 98.5, 30, 4, 28, 1, 2, 5, 1, 2, 45, "M-19 Steel", "N42");
    {
        QuietStdout quiet;  // the placement prints the project data
        winding::Drw_Wdg_SL_IR(pmsm_motor_data());
    }
    femm::closefemm();
}

}  // namespace bench_pmsm
