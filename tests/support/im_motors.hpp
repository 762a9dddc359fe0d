#pragma once
// The reference small cage motor of the induction-motor tests: 24 slots, 4 poles, a
// single-layer full-pitch three-phase winding ("Phase A", "Phase B", "Phase C"
// counter-clockwise, 130 turns a coil), 28 "Aluminium" bars, "M-19 Steel", a 0.5 mm gap,
// 400 V star at 50 Hz; and a deep-bar variant with bars about 20 mm deep. Sharp slot
// corners and the coarse mesh setting keep the engine tests quick (about 43,000 elements).
#include <gtest/gtest.h>

#include <string>

#include "core/builders/cage/cage_rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/json.hpp"
#include "core/modelprep/readers.hpp"
#include "core/winding/winding.h"

namespace test_support {

inline constexpr int kImSlots = 24;
inline constexpr int kImPoles = 4;
inline constexpr int kImBars = 28;

enum class ImBars { Shallow, Deep };

// The coil table: per pole pair, phase A enters slots 1, 2 and leaves 7, 8; B and C follow
// 4 slots (120 electrical degrees) apart.
inline Json im_reference_table(int turns = 130) {
    Json t = Json::array();
    int n = 0;
    const char* names[3] = {"Phase A", "Phase B", "Phase C"};
    for (int base : {1, 13})
        for (int ph = 0; ph < 3; ++ph)
            for (int k = 0; k < 2; ++k) {
                const int in = (base + 4 * ph + k - 1) % kImSlots + 1;
                const int out = (in + 6 - 1) % kImSlots + 1;
                t.push_back(Json{{"Coil No.", std::to_string(++n)},
                                 {"in slot", std::to_string(in)},
                                 {"Out slot", std::to_string(out)},
                                 {"Phase", names[ph]},
                                 {"Turns", std::to_string(turns)}});
            }
    return t;
}

// The project data as the pages leave them (numbers as texts).
inline Json im_reference_data(ImBars bars = ImBars::Shallow) {
    const bool deep = bars == ImBars::Deep;
    return Json{{"Mot_Family", "Induction Motor"},
                {"Inner_Outer", "Inner Rotor"},
                {"NumSlots", std::to_string(kImSlots)},
                {"NumPoles", std::to_string(kImPoles)},
                {"NumSlots_r", std::to_string(kImBars)},
                {"StatorOD", "150"},
                {"StatorID", "90.2"},
                {"RotorOD", "89"},
                {"RotorID", deep ? "20" : "30"},
                {"Corelength", "60"},
                {"Hs0", "1"},
                {"Hs1", "1"},
                {"Hs2", "14"},
                {"Bs0", "2.5"},
                {"Bs1", "5"},
                {"Bs2", "7"},
                {"R1", "0"},
                {"R2", "0"},
                {"Hs01_r", "0"},
                {"Hs0_r", "0.5"},
                {"Hs1_r", "1"},
                {"Hs2_r", deep ? "18" : "10"},
                {"Bs0_r", "1"},
                {"Bs1_r", deep ? "3.5" : "4"},
                {"Bs2_r", deep ? "1.5" : "2.5"},
                {"R1_r", "0"},
                {"R2_r", "0"},
                {"EndRingHeight", "12"},
                {"EndRingThickness", "8"},
                {"StatorSteel", "M-19 Steel"},
                {"RotorSteel", "M-19 Steel"},
                {"RotorBar", "Aluminium"},
                {"Winding", "Copper"},
                {"wire_size", "0.6"},
                {"num_wires", "1"},
                {"phase_resistance", "Phase A: 9.6000, Phase B: 9.6000, Phase C: 9.6000"},
                {"Motor_Temperature", "75"},
                {"Connection", "Y"},
                {"Line_Voltage_V", "400"},
                {"Supply_Frequency_Hz", "50"},
                {"Rated_Speed_RPM", "1420"},
                {"Mesh_Density", "Coarse"},
                {"WindingTable", im_reference_table()}};
}

// Draws the motor of `data` in the current folder with the project's builders, leaving
// temp_stator.FEM, temp_rotor.FEM and the assembled temp_wdg.FEM; the connection is
// closed afterwards.
inline void draw_im_motor(const Json& data) {
    const auto f = [&](const char* key) { return modelprep::_fget(data, key, 0.0); };
    const std::string steel = data.value("StatorSteel", "M-19 Steel");
    testing::internal::CaptureStdout();
    try {
        builders::Geo_Stator_IR(f("NumSlots"), f("StatorOD"), f("StatorID"), f("Hs0"), f("Hs1"), f("Hs2"), f("Bs0"),
                                f("Bs1"), f("Bs2"), f("R1"), f("R2"), steel);
        builders::Geo_Rotor_IR_IM(f("NumSlots_r"), f("RotorOD"), f("RotorID"), f("Hs01_r"), f("Hs0_r"), f("Hs1_r"),
                                  f("Hs2_r"), f("Bs0_r"), f("Bs1_r"), f("Bs2_r"), f("R1_r"), f("R2_r"),
                                  data.value("RotorBar", "Aluminium"), data.value("RotorSteel", steel));
        winding::Drw_Wdg_SL_IR(data);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        if (femm::default_client().is_open()) femm::closefemm();
        throw;
    }
    testing::internal::GetCapturedStdout();
    if (femm::default_client().is_open()) femm::closefemm();
}

}  // namespace test_support
