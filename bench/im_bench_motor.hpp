#pragma once
// The benchmark cage motor of the induction-motor benchmarks: 36 slots, 4 poles, 28 bars,
// StatorOD 200, StatorID 125, RotorOD 124, RotorID 40, Corelength 100 mm, "M-19 Steel",
// full 360°, a single-layer full-pitch winding of 40-turn coils, 400 V star at 50 Hz.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/infra/json/json.hpp"

namespace im_bench {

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
                {"Hs01_r", "0.5"},                 {"Hs0_r", "0.7"},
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

// Standard output to /dev/null while it lives, so the engine's console costs what it
// costs without filling the report.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

}  // namespace im_bench
