// The whole three-phase induction-motor run on the benchmark cage motor (its 26 solves),
// the torque-slip sweep alone, and the writing of the full results file; the whole
// single-phase run of the same machine wound "Main"/"Aux" (17 solves, 206 slip points) and
// its slip sweep alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/im/precompute.hpp"
#include "core/im/results_file.hpp"
#include "core/im/run.hpp"
#include "core/im/single_phase/drf_sweep_1ph.hpp"
#include "core/im/single_phase/precompute_1ph.hpp"
#include "core/im/single_phase/rotor_curves_1ph.hpp"
#include "core/im/torque_slip.hpp"
#include "im_bench_motor.hpp"

namespace {

// Times whole runs, single sweeps and the results writer on two drawn motors, each kept in a
// folder object that is built once and shared. The three-phase run leaves its result in `record`,
// which the writer benchmark then reuses. Building either folder changes the process's current
// folder, so both whole-run benchmarks switch back to their own before timing.
struct Folder {
    im_bench::BenchFolder bench{"qvl_bench_im_run"};
    Json& data = bench.data;
    Json record;
};

// Built on the first call, so the motor is drawn only if a benchmark that needs it runs; the
// scratch folder goes at program exit.
Folder& folder() {
    static Folder f;
    return f;
}

void BM_SimulateIM(benchmark::State& state) {
    Folder& f = folder();
    std::filesystem::current_path(f.bench.dir());
    im_bench::QuietStdout quiet;
    for (auto _ : state) {
        // A fresh copy each pass, so nothing a run writes into its input can reach the next pass
        // or the other benchmarks.
        Json d = f.data;
        f.record = im::SimulateIM(d);
    }
}
// Pinned to one pass; otherwise the library would choose the repeat count itself.
BENCHMARK(BM_SimulateIM)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EquivalentCircuitCurve(benchmark::State& state) {
    Folder& f = folder();
    Json d = f.data;
    Json pre;
    {
        im_bench::QuietStdout quiet;
        pre = im::precompute_all(d);
    }
    // These entries and the two curves below are set by hand, so the sweep is timed without any
    // field solve before it.
    pre["Lm_rated"] = pre["Lm"];
    pre["P_iron_stator_W"] = 60.0;
    pre["rotor_iron_mass_kg"] = 5.0;
    pre["iron_loss_props"] = {{"k_h", 0.02}, {"k_e", 4e-05}};
    const double R = pre["R_r_ref"].get<double>(), L = pre["L_lr"].get<double>();
    // At f = 50 the resistance is 1.2 R and the inductance below 0.9 L.
    const im::RotorCurve R_r = [R](double f) { return R * (1.0 + 0.004 * f); };
    const im::RotorCurve L_lr = [L](double f) { return L * (1.0 - 0.002 * f); };
    im_bench::QuietStdout quiet;
    for (auto _ : state) benchmark::DoNotOptimize(im::EquivalentCircuitCurve(d, pre, R_r, L_lr));
}
BENCHMARK(BM_EquivalentCircuitCurve)->Unit(benchmark::kMillisecond);

void BM_WriteResults(benchmark::State& state) {
    Folder& f = folder();
    // Null when the run benchmark was filtered out; the record is then made here, outside the
    // timed loop.
    if (f.record.is_null()) {
        im_bench::QuietStdout quiet;
        Json d = f.data;
        f.record = im::SimulateIM(d);
    }
    im_bench::QuietStdout quiet;
    for (auto _ : state) im::_write_results(f.record, f.bench.dir().string());
}
BENCHMARK(BM_WriteResults)->Unit(benchmark::kMillisecond);

struct Folder1ph {
    // `true` draws the winding from the table coil by coil, as "Main" and "Aux" differ in turns.
    im_bench::BenchFolder bench{"qvl_bench_im_run_1ph", im_bench::bench_motor_1ph_data(), true};
    Json& data = bench.data;
};

Folder1ph& folder_1ph() {
    static Folder1ph f;
    return f;
}

void BM_SimulateIM1ph(benchmark::State& state) {
    Folder1ph& f = folder_1ph();
    std::filesystem::current_path(f.bench.dir());
    im_bench::QuietStdout quiet;
    for (auto _ : state) {
        Json d = f.data;
        benchmark::DoNotOptimize(im::SimulateIM(d));
    }
}
BENCHMARK(BM_SimulateIM1ph)->Unit(benchmark::kSecond)->Iterations(1);

// Needs no drawn motor: circuit values and rotor curves come from the project data, before timing
// starts.
void BM_DrfSlipSweep1ph(benchmark::State& state) {
    Json d = im_bench::bench_motor_1ph_data();
    Json pre;
    im::RotorCurves1ph curves;
    {
        im_bench::QuietStdout quiet;
        pre = im::precompute_all_1ph(d);
        curves = im::_build_rotor_curves_1ph(d, pre);
    }
    const double Xm = pre["Xm_main_analytical"].get<double>();
    const Json iron = {{"mass_kg", 5.0}, {"B_rms_T", 0.8}};
    im_bench::QuietStdout quiet;
    for (auto _ : state)
        benchmark::DoNotOptimize(im::_drf_slip_sweep_1ph(d, pre, Xm, 3000.0, curves, 40.0, iron, [](std::int64_t, std::int64_t, const std::string&) {}));
}
BENCHMARK(BM_DrfSlipSweep1ph)->Unit(benchmark::kMillisecond);

}  // namespace
