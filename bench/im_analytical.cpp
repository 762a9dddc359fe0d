// The analytical stage of every three-phase induction-motor run, on the benchmark cage
// motor's project data, with the shipped material library.
#include <benchmark/benchmark.h>

#include "core/im/precompute.hpp"
#include "core/im/single_phase/precompute_1ph.hpp"
#include "im_bench_motor.hpp"

namespace {

void BM_PrecomputeAll(benchmark::State& state) {
    const Json data = im_bench::bench_motor_data();
    im_bench::QuietStdout quiet;
    for (auto _ : state) {
        Json d = data;
        benchmark::DoNotOptimize(im::precompute_all(d));
    }
}
BENCHMARK(BM_PrecomputeAll)->Unit(benchmark::kMillisecond);

void BM_PrecomputeAll1ph(benchmark::State& state) {
    const Json data = im_bench::bench_motor_1ph_data();
    im_bench::QuietStdout quiet;
    for (auto _ : state) {
        Json d = data;
        benchmark::DoNotOptimize(im::precompute_all_1ph(d));
    }
}
BENCHMARK(BM_PrecomputeAll1ph)->Unit(benchmark::kMillisecond);

}  // namespace
