// The PMSM driver's own costs: the material-weight step (one cold solve of the builders'
// 36-slot 6-pole motor, pmsm_motor.hpp), writing a results file of full size, and a skewed
// back-EMF study spread over worker processes (this executable serves as the worker).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/infra/pool/task_registry.hpp"
#include "core/infra/pool/worker.hpp"
#include "core/modelprep/skew.hpp"
#include "core/pmsm/material_weights.hpp"
#include "core/pmsm/results_file.hpp"
#include "core/pmsm/skew_parallel.hpp"
#include "pmsm_bench_support.hpp"
#include "pmsm_motor.hpp"

namespace {

using bench_pmsm::QuietStdout;

void BM_MaterialWeights(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_weights");
    bench_pmsm::build_pmsm_motor();
    const Json data = bench_pmsm::pmsm_motor_data();
    for (auto _ : state) {
        const Json w = pmsm::materialweightPMSM(data);
        benchmark::DoNotOptimize(w["total_weight"].get<double>());
    }
}
BENCHMARK(BM_MaterialWeights)->Unit(benchmark::kMillisecond)->Iterations(3);

Json series(int n, double phase) {
    Json a = Json::array();
    for (int k = 0; k < n; ++k) a.push_back(std::sin(0.1 * k + phase));
    return a;
}

// A study record of 37 steps: three phases, torque, losses per step and the five
// air-gap profiles of 1000 points, as the studies write them.
Json study_record(const char* tag) {
    Json r = Json::object();
    r["angles_degrees"] = series(37, 0);
    for (const char* key : {"flux_linkages_Wb", "back_emf_V", "phase_currents_A"})
        r[key] = Json{{"Phase A", series(37, 0)}, {"Phase B", series(37, 2)}, {"Phase C", series(37, 4)}};
    r["torque_Nm"] = series(37, 1);
    r[std::string("core_loss_") + tag] = Json{{"per_step_total_loss_W", series(37, 3)}, {"total_core_loss_W", 12.5}};
    for (const char* b : {"Bx_", "By_", "Bn_", "Bt_", "Bmag_"}) r[std::string(b) + tag] = series(1000, 0.5);
    return r;
}

void BM_SaveResults(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_results");
    Json master = Json::object();
    master["material_weights"] = Json{{"total_weight", 9.9}, {"fill_factor", NAN}};
    master["back_emf"] = study_record("NL");
    master["torque_ripple"] = study_record("L");
    master["torque_speed_curve"] = Json{{"speed_rpm", series(50, 0)}, {"torque_Nm", series(50, 1)}};
    Json map = Json::object();
    for (const char* key : {"efficiency_pct", "total_loss_W", "copper_loss_W", "core_loss_W"}) {
        Json grid = Json::array();
        for (int i = 0; i < 50; ++i) grid.push_back(series(50, i));
        map[key] = grid;
    }
    master["efficiency_map"] = map;
    for (auto _ : state) pmsm::save_all_results(master, ".");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(pmsm::kResultsFileName));
}
BENCHMARK(BM_SaveResults)->Unit(benchmark::kMillisecond);

// On the band model of bench_pmsm_studies: the builders' motor meshes to 137 000
// elements, its slices (30° smallest angle) to 335 000, and the engine refuses the band of
// its turned slices.
void BM_SkewBemfPooled(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_skew");
    bench_pmsm::save_band_model("temp_Bemf.FEM");
    const Json data = bench_pmsm::band_model_data();
    femm::openfemm(1);
    femm::opendocument("temp_Bemf.FEM");
    modelprep::SetSkew(100, "continuous skew", "rotor skew", 10, 3, "Medium", "temp_Bemf.FEM");
    femm::closefemm();
    const Json extra{{"NumPoles", 6},           {"NumSteps", 36}, {"SaveSteps", false},
                     {"Inner_Outer", "Inner Rotor"}, {"winding_table", data["WindingTable"]},
                     {"RPM", 1000.0},           {"parallel_paths", 1}};
    bench_pmsm::Cores cores(3);
    for (auto _ : state) {
        QuietStdout quiet;
        const auto slices = pmsm::_run_skew_slices_parallel("bemf", "temp_Bemf.FEM", 3, data, nullptr, {}, 37, extra);
        if (!slices) state.SkipWithError("the slices did not run on the pool");
    }
}
BENCHMARK(BM_SkewBemfPooled)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    pool::register_pool_tasks();
    if (pool::is_pool_worker(argc, argv)) return pool::run_pool_worker(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
