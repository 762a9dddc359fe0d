/*
 * Times three steps of waveform import: reading a 10,000-row sheet, refusing an oversized one, and
 * resampling three phases to rotor steps. Each benchmark prepares its input before its loop, so
 * generating sines, writing files and normalizing cycles stay out of the measured time. The two
 * reading benchmarks go through a scratch file, which they delete once the loop ends. The
 * resampling one works purely in memory.
 */
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/export/xlsx/reader.hpp"
#include "core/waveform/cycle.hpp"
#include "core/waveform/workbook.hpp"
#include "support/xlsx_fixture.hpp"

namespace {

// Falls back to /tmp when TMPDIR is unset; a TMPDIR set to an empty string gives a path relative
// to the working directory.
std::string scratch(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    return (std::filesystem::path(tmp ? tmp : "/tmp") / name).string();
}

// A time column and three sine phases over 10,000 rows, under a header row.
std::string sine_workbook() {
    const std::string path = scratch("bench_waveform_10k.xlsx");
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Current Waveform");
    const char* names[] = {"Time", "Phase A", "Phase B", "Phase C"};
    for (int c = 0; c < 4; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), names[c], nullptr);
    for (int r = 0; r < 10'000; ++r) {
        // Runs from 0 to 0.9999, one period without repeating its end point. Phase p lags by p
        // thirds of a turn: at t = 0, Phase B is 10*sin(-120 deg), about -8.66.
        const double t = r / 10'000.0;
        worksheet_write_number(ws, static_cast<lxw_row_t>(r + 1), 0, t, nullptr);
        for (int p = 0; p < 3; ++p)
            worksheet_write_number(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(p + 1),
                                   10.0 * std::sin(2 * M_PI * t - p * 2 * M_PI / 3), nullptr);
    }
    // The file is written and wb freed here, so the path can be read only after this call.
    workbook_close(wb);
    return path;
}

void BM_ReadExcelRows10k(benchmark::State& state) {
    const std::string path = sine_workbook();
    for (auto _ : state) {
        const auto rows = waveform::read_excel_rows(path);
        // 10,000 data rows plus the header row.
        if (rows.size() != 10'001) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadExcelRows10k)->Unit(benchmark::kMillisecond);

// A sheet entry that declares 1,000 bytes and inflates past the part limit.
void BM_RefuseInflationBomb(benchmark::State& state) {
    auto parts = test_support::fixture_parts("calc_second_sheet.parts");
    // One byte over the limit, the smallest size that must be refused.
    test_support::part_named(parts, "xl/worksheets/sheet2.xml").bytes = test_support::big_sheet(xlsx::kMaxPartBytes + 1);
    const std::string path = scratch("bench_waveform_bomb.xlsx");
    test_support::write_zip(path, parts);
    parts.clear();
    // Has to follow write_zip, since it alters the finished file. With 1,000 declared, the excess
    // shows only while inflating.
    test_support::declare_size(path, "xl/worksheets/sheet2.xml", 1000);
    for (auto _ : state) {
        // ReadError is the expected outcome and ends the pass quietly; a normal return marks the
        // benchmark as failed.
        try {
            waveform::read_excel_rows(path);
            state.SkipWithError("the bomb was read");
        } catch (const xlsx::ReadError&) {
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_RefuseInflationBomb)->Unit(benchmark::kMillisecond);

void BM_ResampleToSteps(benchmark::State& state) {
    waveform::PhaseNorm norm;
    for (int p = 0; p < 3; ++p) {
        Json t = Json::array(), i = Json::array();
        for (int k = 0; k < 10'000; ++k) {
            t.push_back(k * 1e-5);
            i.push_back(10.0 * std::sin(2 * M_PI * k / 10'000.0 - p * 2 * M_PI / 3));
        }
        norm.emplace_back("Phase " + std::string(1, char('A' + p)), waveform::normalize_cycle(t, i));
    }
    // 360 steps have 359 gaps of about 0.2507 between them, which together span 720 / 8 = 90.
    for (auto _ : state) benchmark::DoNotOptimize(waveform::resample_to_steps(norm, 360, 8, 720.0 / 8 / 359));
}
BENCHMARK(BM_ResampleToSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
