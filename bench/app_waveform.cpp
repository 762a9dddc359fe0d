// The waveform wizard with large tables: an import's work (read, split, three fills, one
// preview) and one preview redraw, offscreen.
#include <xlsxwriter.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/simulation/waveform/current_waveform_wizard.hpp"
#include "app_bench_main.hpp"
#include "core/waveform/workbook.hpp"

namespace {

// Data rows only; the header row comes on top.
constexpr int kRows = 10'000;

// Returns the path of a new file, which the caller has to remove.
std::string sine_workbook() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = (std::filesystem::path(tmp ? tmp : "/tmp") / "bench_app_waveform_10k.xlsx").string();
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Current Waveform");
    const char* names[] = {"Time", "Phase A", "Phase B", "Phase C"};
    for (int c = 0; c < 4; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), names[c], nullptr);
    for (int r = 0; r < kRows; ++r) {
        // The double divisor avoids integer division. Time runs from 0 to 0.9999; at row 2500 it
        // is 0.25, where Phase A peaks at 10.
        const double t = r / double(kRows);
        worksheet_write_number(ws, lxw_row_t(r + 1), 0, t, nullptr);
        for (int p = 0; p < 3; ++p)
            worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(p + 1), 10.0 * std::sin(2 * M_PI * t - p * 2.094),
                                   nullptr);
    }
    // Writes the file to disk and frees the workbook, so it must come before any read.
    workbook_close(wb);
    return path;
}

// Column 0 is the time, shared by all tables, and phase p takes column p + 1. The preview is drawn
// once, after the last fill.
void import_into(waveform::CurrentWaveformWizard& w, const std::string& path) {
    const auto [headers, data] = waveform::split_header(waveform::read_excel_rows(path));
    const waveform::Row times = waveform::column(data, 0);
    for (std::size_t p = 0; p < w._phases.size(); ++p)
        w._fill_table(w._tables.at(w._phases[p]), times, waveform::column(data, p + 1));
    w._update_preview();
}

// The wizard is reused, so later passes refill tables that already hold rows. The file is read on
// each pass and can go only after the loop.
void BM_ImportWorkbook10k(benchmark::State& state) {
    const std::string path = sine_workbook();
    waveform::CurrentWaveformWizard w;
    for (auto _ : state) import_into(w, path);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ImportWorkbook10k)->Unit(benchmark::kMillisecond);

void BM_PreviewRedraw10k(benchmark::State& state) {
    const std::string path = sine_workbook();
    waveform::CurrentWaveformWizard w;
    import_into(w, path);
    // The redraw works from the filled tables, so the file is no longer needed.
    std::filesystem::remove(path);
    for (auto _ : state) w._update_preview();
}
BENCHMARK(BM_PreviewRedraw10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_app_benchmarks(argc, argv); }
