#pragma once
// The benchmark cage motor of the induction-motor benchmarks: 36 slots, 4 poles, 28 bars,
// StatorOD 200, StatorID 125, RotorOD 124, RotorID 40, Corelength 100 mm, "M-19 Steel",
// full 360°, a single-layer full-pitch winding of 40-turn coils, 400 V star at 50 Hz.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/builders/cage/cage_rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/json.hpp"
#include "core/modelprep/readers.hpp"
#include "core/winding/winding.h"
#include "quiet_output.hpp"

namespace im_bench {

using bench_support::QuietStdout;

inline Json bench_motor_table() {
    Json t = Json::array();
    const char* names[3] = {"Phase A", "Phase B", "Phase C"};
    int n = 0;
    for (int base : {1, 19})
        for (int ph = 0; ph < 3; ++ph)
            for (int k = 0; k < 3; ++k) {
                const int in = base + 6 * ph + k;
                t.push_back(Json{{"Coil No.", std::to_string(++n)},
                                 {"in slot", std::to_string(in)},
                                 {"Out slot", std::to_string((in + 9 - 1) % 36 + 1)},
                                 {"Phase", names[ph]},
                                 {"Turns", "40"}});
            }
    return t;
}

inline Json bench_motor_data() {
    return Json{{"Mot_Family", "Induction Motor"}, {"Inner_Outer", "Inner Rotor"},
                {"NumSlots", "36"},                {"NumPoles", "4"},
                {"NumSlots_r", "28"},              {"StatorOD", "200"},
                {"StatorID", "125"},               {"RotorOD", "124"},
                {"RotorID", "40"},                 {"Corelength", "100"},
                {"Hs0", "1"},                      {"Hs1", "1.5"},
                {"Hs2", "20"},                     {"Bs0", "3"},
                {"Bs1", "6"},                      {"Bs2", "8.5"},
                {"R1", "0.5"},                     {"R2", "0.5"},
                {"Hs01_r", "0"},                   {"Hs0_r", "0.7"},
                {"Hs1_r", "1"},                    {"Hs2_r", "14"},
                {"Bs0_r", "1.2"},                  {"Bs1_r", "6"},
                {"Bs2_r", "3"},                    {"R1_r", "0.3"},
                {"R2_r", "0.3"},                   {"EndRingHeight", "16"},
                {"EndRingThickness", "12"},        {"StatorSteel", "M-19 Steel"},
                {"RotorSteel", "M-19 Steel"},      {"RotorBar", "Aluminium"},
                {"Winding", "Copper"},             {"wire_size", "1.0"},
                {"num_wires", "2"},                {"phase_resistance", "Phase A: 0.9000, Phase B: 0.9000, Phase C: 0.9000"},
                {"Motor_Temperature", "75"},       {"Connection", "Y"},
                {"Line_Voltage_V", "400"},         {"Supply_Frequency_Hz", "50"},
                {"Rated_Speed_RPM", "1450"},       {"Mesh_Density", "Medium"},
                {"WindingTable", bench_motor_table()}};
}

// The single-phase benchmark motor: the same machine with a "Main" winding of three 60-turn
// full-pitch coils a pole pair and an "Aux" winding of two 80-turn coils 90 electrical
// degrees on, 230 V at 50 Hz on a permanent split capacitor of 8 µF.
inline Json bench_motor_1ph_table() {
    Json t = Json::array();
    int n = 0;
    const auto add = [&](const char* phase, int in, int turns) {
        t.push_back(Json{{"Coil No.", std::to_string(++n)},
                         {"in slot", std::to_string(in)},
                         {"Out slot", std::to_string(in + 9)},
                         {"Phase", phase},
                         {"Turns", std::to_string(turns)}});
    };
    for (int in : {1, 2, 3, 19, 20, 21}) add("Main", in, 60);
    // Main's coils centre on slot 2 (and 20), 20 electrical degrees a slot: 4.5 slots on.
    for (int in : {6, 7, 24, 25}) add("Aux", in, 80);
    return t;
}

inline Json bench_motor_1ph_data() {
    Json d = bench_motor_data();
    d["Mot_Family"] = "Single phase Induction motor";
    d["Line_Voltage_V"] = "230";
    d["Drive_Type"] = "PSC";
    d["Run_Capacitance_uF"] = "8";
    d["Rated_Speed_RPM"] = "1420";
    d["phase_resistance"] = "Main: 1.8000, Aux: 2.9000";
    d["WindingTable"] = bench_motor_1ph_table();
    return d;
}

// Draws the motor of `data` with the builders in the current folder (temp_wdg.FEM last)
// and closes the connection.
inline void draw_bench_motor(const Json& data, bool custom_table = false) {
    const auto f = [&](const char* key) { return modelprep::_fget(data, key, 0.0); };
    QuietStdout quiet;
    builders::Geo_Stator_IR(f("NumSlots"), f("StatorOD"), f("StatorID"), f("Hs0"), f("Hs1"), f("Hs2"), f("Bs0"),
                            f("Bs1"), f("Bs2"), f("R1"), f("R2"), "M-19 Steel");
    builders::Geo_Rotor_IR_IM(f("NumSlots_r"), f("RotorOD"), f("RotorID"), f("Hs01_r"), f("Hs0_r"), f("Hs1_r"),
                              f("Hs2_r"), f("Bs0_r"), f("Bs1_r"), f("Bs2_r"), f("R1_r"), f("R2_r"), "Aluminium",
                              "M-19 Steel");
    if (custom_table)
        winding::Drw_Wdg_CW_IR(data);
    else
        winding::Drw_Wdg_SL_IR(data);
    femm::closefemm();
}

// A scratch folder made the current folder, with the engine behind the solver connection
// and the motor drawn in it (a "Custom" table coil by coil); removed at the end of the program.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& tag, Json motor = bench_motor_data(), bool custom_table = false) {
        femm::set_endpoint_factory(&femm::make_engine_endpoint);
        dir_ = std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        data = std::move(motor);
        draw_bench_motor(data, custom_table);
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(dir_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    const std::filesystem::path& dir() const { return dir_; }

    Json data;

private:
    std::filesystem::path dir_;
};

}  // namespace im_bench
