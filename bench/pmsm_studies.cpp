// The two rotor-stepping studies on the benchmark motor (models/ipm_36s6p_band.txt: 36
// slots, 6 poles, band in the gap, about 53 000 elements), one core, counted apart: the
// engine's solves and the study's own work beside them (circuit reads, samplings, the
// records).
#include <benchmark/benchmark.h>

#include <string>

#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "pmsm_bench_support.hpp"

namespace {

using bench_pmsm::QuietStdout;

// own_s: the study's time beside the solves; of it, load_s reading the model and
// solution files and points_s the engine's point queries.
void report(benchmark::State& state, double total, const bench_pmsm::SolveClock& clock, int count) {
    state.counters["solves"] = count;
    state.counters["solve_s"] = clock.seconds();
    state.counters["own_s"] = total - clock.seconds();
    state.counters["load_s"] = clock.load_seconds();
    state.counters["points_s"] = clock.point_seconds();
}

void bemf_study(benchmark::State& state, bool losses) {
    bench_pmsm::WorkFolder folder("qvl_bench_bemf");
    bench_pmsm::save_band_model("temp_Bemf.FEM");
    Json data = bench_pmsm::band_model_data();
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
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), clock, 37);
    }
}

void BM_BemfStudy(benchmark::State& state) { bemf_study(state, false); }
BENCHMARK(BM_BemfStudy)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_BemfStudyLosses(benchmark::State& state) { bemf_study(state, true); }
BENCHMARK(BM_BemfStudyLosses)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_TorqueRippleStudy(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_ripple");
    bench_pmsm::save_band_model("temp_TorqueRipple.FEM");
    Json data = bench_pmsm::band_model_data();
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
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), clock, 36);
    }
}
BENCHMARK(BM_TorqueRippleStudy)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
