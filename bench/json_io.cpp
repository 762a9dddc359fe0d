/*
 * Times the writing and reading of one synthetic record of 96,000 doubles (8 sections of 6 curves
 * of 2000 points). The reader parses text the writer made from that same record, so both
 * throughputs count the same bytes, and building the record stays outside both timed loops.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"

// A results-file-like record: a few sections of long real-valued curves.
static Json curves_record() {
    Json r = Json::object();
    for (int s = 0; s < 8; ++s) {
        Json& sec = r["section_" + std::to_string(s)];
        for (int c = 0; c < 6; ++c) {
            Json arr = Json::array();
            // The amplitude falls from 1000 in section 0 to 125 in section 7, which varies the
            // digits to convert.
            for (int k = 0; k < 2000; ++k) arr.push_back(std::sin(0.001 * k * (c + 1)) * 1e3 / (s + 1));
            sec["curve_" + std::to_string(c)] = std::move(arr);
        }
        sec["label"] = "Ünï section";
    }
    return r;
}

static void BM_WriteJson(benchmark::State& state) {
    const Json r = curves_record();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = infra::write_json(r, 4);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteJson);

static void BM_ReadJson(benchmark::State& state) {
    const std::string text = infra::write_json(curves_record(), 4);
    for (auto _ : state) benchmark::DoNotOptimize(infra::read_json(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadJson);
