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
#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "core/winding/resistance.h"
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
// closed afterwards. A "Custom" coil table (the single-phase windings) is placed coil by coil.
enum class ImTable { SingleLayer, Custom };
inline void draw_im_motor(const Json& data, ImTable table = ImTable::SingleLayer) {
    const auto f = [&](const char* key) { return modelprep::_fget(data, key, 0.0); };
    const std::string steel = data.value("StatorSteel", "M-19 Steel");
    testing::internal::CaptureStdout();
    try {
        builders::Geo_Stator_IR(f("NumSlots"), f("StatorOD"), f("StatorID"), f("Hs0"), f("Hs1"), f("Hs2"), f("Bs0"),
                                f("Bs1"), f("Bs2"), f("R1"), f("R2"), steel);
        builders::Geo_Rotor_IR_IM(f("NumSlots_r"), f("RotorOD"), f("RotorID"), f("Hs01_r"), f("Hs0_r"), f("Hs1_r"),
                                  f("Hs2_r"), f("Bs0_r"), f("Bs1_r"), f("Bs2_r"), f("R1_r"), f("R2_r"),
                                  data.value("RotorBar", "Aluminium"), data.value("RotorSteel", steel));
        if (table == ImTable::Custom)
            winding::Drw_Wdg_CW_IR(data);
        else
            winding::Drw_Wdg_SL_IR(data);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        if (femm::default_client().is_open()) femm::closefemm();
        throw;
    }
    testing::internal::GetCapturedStdout();
    if (femm::default_client().is_open()) femm::closefemm();
}


// A 4 kW, 4-pole, 400 V star motor: 36 stator slots with a double-layer winding pitched
// 7/9 (12 coils of 19 turns per phase in series), 28 bars, a 0.35 mm gap.
inline Json im_4kw_data() {
    Json t = Json::array();
    for (int k = 1; k <= 36; ++k) {
        // Belts of 3 slots: A+ C- B+ A- C+ B-; the coil whose top side lies in slot k.
        const int belt = ((k - 1) / 3) % 6;
        static const char* names[6] = {"Phase A", "Phase C", "Phase B", "Phase A", "Phase C", "Phase B"};
        const int other = (k + 7 - 1) % 36 + 1;
        const bool plus = belt % 2 == 0;
        t.push_back(Json{{"Coil No.", std::to_string(k)}, {"in slot", std::to_string(plus ? k : other)},
                         {"Out slot", std::to_string(plus ? other : k)}, {"Phase", names[belt]}, {"Turns", "19"}});
    }
    return Json{{"NumPoles", "4"},         {"NumSlots", "36"},       {"NumSlots_r", "28"},
                {"Corelength", "125"},     {"StatorID", "110"},      {"StatorOD", "175"},
                {"RotorOD", "109.3"},      {"RotorID", "38"},        {"Line_Voltage_V", "400"},
                {"Supply_Frequency_Hz", "50"}, {"Connection", "Y"},  {"Motor_Temperature", "75"},
                {"Hs0", "0.8"},            {"Hs1", "1.0"},           {"Hs2", "14.5"},
                {"Bs0", "2.8"},            {"Bs1", "5.2"},           {"Bs2", "7.4"},
                {"Hs01_r", "0"},           {"Hs0_r", "0.8"},         {"Bs0_r", "1.0"},
                {"Hs1_r", "1.0"},          {"Bs1_r", "5.0"},         {"Hs2_r", "12"},
                {"Bs2_r", "2.5"},          {"EndRingHeight", "14"},  {"EndRingThickness", "10"},
                {"RotorBar", "Aluminium"}, {"Winding", "Copper"},    {"wire_size", "0.8"},
                {"num_wires", "2"},        {"phase_resistance", "Phase A: 1.8500, Phase B: 1.8500, Phase C: 1.8500"},
                {"Rated_Speed_RPM", "1440"}, {"WindingTable", t}};
}

// The single-phase motor of the tests: the reference motor's laminations and cage with a
// "Main" winding (slots 1→7, 2→8, 13→19, 14→20, 175 turns a coil) and an "Aux" winding
// 90 electrical degrees on (4→10, 5→11, 16→22, 17→23, 180 turns), 230 V at 50 Hz on a
// permanent split capacitor of 8 µF: a 4-pole capacitor-run motor of about 200 W.
inline Json im_1ph_table(int main_turns = 175, int aux_turns = 180) {
    Json t = Json::array();
    int n = 0;
    const auto add = [&](const char* phase, int in, int turns) {
        t.push_back(Json{{"Coil No.", std::to_string(++n)},
                         {"in slot", std::to_string(in)},
                         {"Out slot", std::to_string(in + 6)},
                         {"Phase", phase},
                         {"Turns", std::to_string(turns)}});
    };
    for (int in : {1, 2, 13, 14}) add("Main", in, main_turns);
    for (int in : {4, 5, 16, 17}) add("Aux", in, aux_turns);
    return t;
}

// The project data of that motor as the pages leave them; `phase_resistance` as the
// winding page writes it from winding::GetResistance (copper at 20 °C).
inline Json im_1ph_data(const std::string& drive = "PSC") {
    Json d = im_reference_data();
    d["Mot_Family"] = "Single phase Induction motor";
    d["Line_Voltage_V"] = "230";
    d["Drive_Type"] = drive;
    d["Run_Capacitance_uF"] = "8";
    d["Start_Capacitance_uF"] = "60";
    d["Rated_Speed_RPM"] = "1400";
    d["Winding_Main"] = "Copper";
    d["Winding_Aux"] = "Copper";
    d["WindingTable"] = im_1ph_table();
    Json copy = d;
    testing::internal::CaptureStdout();
    const Json r = winding::GetResistance(copy, 20.0);
    testing::internal::GetCapturedStdout();
    d["phase_resistance"] = "Main: " + infra::format_fixed(r.at("Main").get<double>(), 4) +
                            ", Aux: " + infra::format_fixed(r.at("Aux").get<double>(), 4);
    return d;
}

}  // namespace test_support
