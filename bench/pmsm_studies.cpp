// The two rotor-stepping studies on the benchmark motor (models/ipm_36s6p_band.txt: 36
// slots, 6 poles, band in the gap, about 53 000 elements), one core, counted apart: the
// engine's solves and the study's own work beside them (circuit reads, samplings, the
// records).
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "pmsm_bench_support.hpp"
#include "pmsm_motor.hpp"
#include "replay_model.hpp"

namespace {

using bench_pmsm::QuietStdout;

// The project data of the band model: its diameters, phases and steels.
Json band_model_data() {
    Json table = Json::array();
    for (const char* p : {"Phase A", "Phase B", "Phase C"}) table.push_back(Json{{"Phase", p}, {"Turns", "20"}});
    return Json{{"Inner_Outer", "Inner Rotor"}, {"InnerOuter", "Inner Rotor"}, {"NumSlots", "36"}, {"NumPoles", "6"},
                {"StatorOD", "150"},   {"StatorID", "100"},  {"RotorOD", "98.5"}, {"RotorID", "30"},
                {"Hs0", "1"},          {"Hs1", "0"},         {"Hs2", "11"},      {"Corelength", "100"},
                {"StatorSteel", "M-19 Steel"}, {"RotorSteel", "M-19 Steel"}, {"Magnet", "N42"},
                {"Winding", "Copper"}, {"WindingTable", table}, {"Speed_RPM", "1000"},
                {"phase_resistance", "Phase A: 0.3, Phase B: 0.3, Phase C: 0.3"}};
}

// The band model replayed into an engine session and saved as `file` in the current folder.
void save_band_model(const std::string& file) {
    const auto engine = bench::replay_model(std::filesystem::current_path().string(), "ipm_36s6p_band.txt");
    const std::string r = engine->execute("mi_saveas(\"" + file + "\")");
    if (!r.empty() && r[0] == 'e') throw std::runtime_error(r);
}

void report(benchmark::State& state, double total, double solves, int count) {
    state.counters["solves"] = count;
    state.counters["solve_s"] = solves;
    state.counters["own_s"] = total - solves;
}

void bemf_study(benchmark::State& state, bool losses) {
    bench_pmsm::WorkFolder folder("qvl_bench_bemf");
    save_band_model("temp_Bemf.FEM");
    Json data = band_model_data();
    if (losses) {
        data["CoreLoss_Enabled"] = true;
        data["MagnetEddyLoss_Enabled"] = true;
    }
    bench_pmsm::SolveClock clock;
    for (auto _ : state) {
        clock.reset();
        const auto t0 = std::chrono::steady_clock::now();
        {
            QuietStdout quiet;
            femm::openfemm(1);
            femm::opendocument("temp_Bemf.FEM");
            const Json r = pmsm::getbemf("temp_Bemf.FEM", 6, 36, false, "Inner Rotor", data["WindingTable"], 1000.0, 1, data);
            benchmark::DoNotOptimize(r.size());
        }
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), clock.seconds(), 37);
    }
}

void BM_BemfStudy(benchmark::State& state) { bemf_study(state, false); }
BENCHMARK(BM_BemfStudy)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_BemfStudyLosses(benchmark::State& state) { bemf_study(state, true); }
BENCHMARK(BM_BemfStudyLosses)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_TorqueRippleStudy(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_ripple");
    save_band_model("temp_TorqueRipple.FEM");
    Json data = band_model_data();
    data["Drive_Method"] = "0deg advanced angle";
    data["Current (A)"] = "10";
    data["Num Steps_TorqueSim"] = "36";
    bench_pmsm::SolveClock clock;
    for (auto _ : state) {
        clock.reset();
        const auto t0 = std::chrono::steady_clock::now();
        {
            QuietStdout quiet;
            femm::openfemm(1);
            femm::opendocument("temp_TorqueRipple.FEM");
            const Json r = pmsm::CurrentStepping(data, "temp_TorqueRipple.FEM");
            benchmark::DoNotOptimize(r.size());
        }
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), clock.seconds(), 36);
    }
}
BENCHMARK(BM_TorqueRippleStudy)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
