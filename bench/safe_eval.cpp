// Formula evaluation: the excitation formula as evaluated once per phase and rotor step,
// and a power tower that must be refused at once instead of being built.
#include <benchmark/benchmark.h>

#include "core/modelprep/expr/safe_eval.hpp"

using namespace modelprep::expr;

static void BM_ExcitationFormula(benchmark::State& state) {
    Env env = {{"time", Value::real(0.001)}, {"Time", Value::real(0.001)}, {"t", Value::real(0.001)}};
    for (auto _ : state) benchmark::DoNotOptimize(safe_eval("10*1.414*sin(2*pi*50*time)", env));
}
BENCHMARK(BM_ExcitationFormula);

static void BM_PowerTowerRefused(benchmark::State& state) {
    for (auto _ : state) {
        try {
            safe_eval("((2**1000)**1000)**1000");
        } catch (const OverflowError& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}
BENCHMARK(BM_PowerTowerRefused)->Unit(benchmark::kMicrosecond);

static void BM_LongSum(benchmark::State& state) {
    std::string text = "1";
    for (int i = 0; i < 999; ++i) text += "+1";
    for (auto _ : state) benchmark::DoNotOptimize(safe_eval(text));
}
BENCHMARK(BM_LongSum)->Unit(benchmark::kMicrosecond);
