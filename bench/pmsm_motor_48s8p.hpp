#pragma once
// A 48-slot 8-pole V-magnet traction motor drawn by the project's own builders, after a
// published machine: StatorOD 264, bore 161.9, rotor 160.4 on a 111 mm shaft, flat
// shoulders (Hs1 = 0), one V layer of N42 per pole, M-19 steel, a full-pitch single-layer
// winding of 8 turns a coil (phase A in slots 1-2 returning in 7-8, B and C 4 and 8 slots
// on), 50.8 mm stack. build_pmsm_motor_48s8p() leaves temp_wdg.FEM in the current folder.
#include <string>

#include "core/builders/rotor/rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/json.hpp"
#include "core/winding/winding.h"
#include "pmsm_bench_support.hpp"
#include "pmsm_motor.hpp"

namespace bench_pmsm {

inline builders::VLayer motor_48s8p_layer() {
    builders::VLayer L;
    L.MagVAngle = 145;
    L.MagCAngle = 34;
    L.BridgeLength = 1.5;
    L.WebLength = 3;
    L.WebThickness = 2;
    L.MagLength = 17.5;
    L.MagThickness = 6.5;
    L.MagSeparation = 1.5;
    L.MagPost = 2;
    return L;
}

inline Json pmsm_motor_48s8p_data() {
    const Json table = belt_winding_table(48, "8");
    const builders::VLayer L = motor_48s8p_layer();
    auto num = [](double v) { return Json(v).dump(); };
    return Json{{"Mot_Family", "PMSM"}, {"Inner_Outer", "Inner Rotor"}, {"InnerOuter", "Inner Rotor"},
                {"Motor_Type", "V-shaped IPM"},
                {"NumSlots", "48"},     {"NumPoles", "8"},              {"StatorOD", "264"},
                {"StatorID", "161.9"},  {"RotorOD", "160.4"},           {"RotorID", "111"},
                {"Corelength", "50.8"}, {"Hs0", "1.03"},                {"Hs1", "0"},
                {"Hs2", "29.5"},        {"Bs0", "1.93"},                {"Bs1", "3.9"},
                {"Bs2", "6.2"},         {"R1", "0.6"},                  {"R2", "0.3"},
                {"NumMagnetLayers", "1"},
                {"Magnet V angle (Layer 1)", num(L.MagVAngle)}, {"Mag centre angle (Layer 1)", num(L.MagCAngle)},
                {"Bridge Length (Layer 1)", num(L.BridgeLength)}, {"Web Length (Layer 1)", num(L.WebLength)},
                {"Web Thickness (Layer 1)", num(L.WebThickness)}, {"Magnet Length (Layer 1)", num(L.MagLength)},
                {"Magnet Thickness (Layer 1)", num(L.MagThickness)},
                {"Magnet Separation (Layer 1)", num(L.MagSeparation)}, {"Magnet Post (Layer 1)", num(L.MagPost)},
                {"StatorSteel", "M-19 Steel"}, {"RotorSteel", "M-19 Steel"}, {"Magnet", "N42"},
                {"Winding", "Copper"},  {"Wire Diameter", "1"},         {"WindingTable", table},
                {"phase_resistance", "Phase A: 0.02, Phase B: 0.02, Phase C: 0.02"}};
}

// Stator, rotor and winding in the current folder; the connection is closed afterwards.
inline void build_pmsm_motor_48s8p() {
    femm::openfemm(1);
    builders::Geo_Stator_IR(48, 264, 161.9, 1.03, 0, 29.5, 1.93, 3.9, 6.2, 0.6, 0.3, "M-19 Steel");
    builders::Geo_Rotor_IR_VIPM(8, 160.4, 111, 1, motor_48s8p_layer(), {}, {}, "N42", "M-19 Steel");
    {
        QuietStdout quiet;  // the placement prints the project data
        winding::Drw_Wdg_SL_IR(pmsm_motor_48s8p_data());
    }
    femm::closefemm();
}

}  // namespace bench_pmsm
