// The analytical PMSM solver end to end: SimulateMEC with all four studies on the
// dimensions of the 36-slot, 6-pole benchmark motor (models/ipm_36s6p.txt), shipped
// material library, results file into a temporary folder, console to /dev/null.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/analytic/pmsm/driver.hpp"
#include "im_bench_motor.hpp"

namespace {

Json motor() {
    Json table = Json::array();
    const char* phases[3] = {"Phase A", "Phase B", "Phase C"};
    for (int c = 0; c < 18; ++c) table.push_back(Json{{"Phase", phases[c % 3]}, {"Turns", "20"}});
    return Json{{"NumSlots", "36"},     {"NumPoles", "6"},        {"StatorOD", "150"},    {"StatorID", "100"},
                {"RotorOD", "98.5"},    {"RotorID", "30"},        {"Corelength", "100"},  {"MagThickness", "4"},
                {"Embrace", "0.7"},     {"Bs0", "2.5"},           {"Hs0", "1"},           {"Hs1", "0"},
                {"Hs2", "11"},          {"Bs1", "5"},             {"Bs2", "8"},           {"Magnet", "N42"},
                {"StatorSteel", "M-19 Steel"}, {"RotorSteel", "M-19 Steel"}, {"Winding", "Copper"},
                {"phase_resistance", "Phase A: 0.3100, Phase B: 0.3100, Phase C: 0.3100"},
                {"Current (A)", "10"},  {"Speed_RPM", "1500"},    {"DC Bus Voltage (V)", "300"},
                {"CoreLoss_Enabled", true}, {"MagnetEddyLoss_Enabled", true},
                {"BackEMF_Enabled", true}, {"TorqueRipple_Enabled", true}, {"TorqueSpeedCurve_Enabled", true},
                {"EfficiencyMap_Enabled", true}, {"WindingTable", table}};
}

void BM_SimulateMEC(benchmark::State& state) {
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qvl_bench_mec_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Json data = motor();
    {
        // The inner block ends this object's life right after the loop, before the clean-up and
        // before control returns to the benchmark library.
        im_bench::QuietStdout quiet;
        // Every pass reuses the same folder, and the solver's file output counts in the measured
        // time.
        for (auto _ : state) benchmark::DoNotOptimize(analytic::mec::SimulateMEC(data, {}, dir.string()));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SimulateMEC)->Unit(benchmark::kMillisecond);

}  // namespace
