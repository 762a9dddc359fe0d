#include <benchmark/benchmark.h>

#include "fem/session.hpp"

// Cost of one round trip through the command interpreter.
static void BM_SessionRoundTrip(benchmark::State& state) {
    fem::Session s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.execute("mi_addnode(0.1,0.3333333333333333)"));
    }
}
BENCHMARK(BM_SessionRoundTrip);
