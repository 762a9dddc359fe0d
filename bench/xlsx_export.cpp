// The workbook layer at the size of a full permanent-magnet export of the benchmark motor:
// twelve sheets, about 20,000 styled cells, built through the styler and saved.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"

namespace {

constexpr int kSheets = 12;
constexpr int kCells = 20'000;

// Sheet i gets a title, a header of `cols` labels and data rows of reals through fmt.
void build(xlsx::Workbook& wb, const ExcelStyler& st) {
    const int cols[kSheets] = {2, 5, 2, 5, 2, 7, 2, 26, 22, 13, 14, 7};
    int weight = 0;
    for (int c : cols) weight += c;
    for (int i = 0; i < kSheets; ++i) {
        xlsx::Sheet& ws = wb.add_sheet("Sheet " + std::to_string(i + 1));
        st.write_title(ws, "Results " + std::to_string(i + 1));
        std::vector<std::string> header;
        for (int c = 0; c < cols[i]; ++c) header.push_back("Column " + std::to_string(c + 1));
        st.write_header(ws, 2, header);
        const int rows = kCells / weight;
        std::vector<Json> values(static_cast<std::size_t>(cols[i]));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols[i]; ++c) values[static_cast<std::size_t>(c)] = ExcelStyler::fmt(std::sin(r * 0.1 + c) * 100.0, 6);
            st.write_row(ws, 3 + r, values, r % 2 == 0);
        }
        st.set_col_widths(ws, std::vector<double>(static_cast<std::size_t>(cols[i]), 16.0));
    }
}

void BM_BuildAndSave(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qvl_bench_xlsx_" + std::to_string(::getpid()) + ".xlsx");
    const ExcelStyler st;
    std::size_t cells = 0;
    for (auto _ : state) {
        xlsx::Workbook wb;
        build(wb, st);
        wb.save(path.string());
        cells = 0;
        for (std::size_t i = 0; i < wb.sheet_count(); ++i) cells += wb.sheet(i).cell_count();
    }
    state.counters["cells"] = static_cast<double>(cells);
    std::filesystem::remove(path);
}
BENCHMARK(BM_BuildAndSave)->Unit(benchmark::kMillisecond);

void BM_BuildOnly(benchmark::State& state) {
    const ExcelStyler st;
    for (auto _ : state) {
        xlsx::Workbook wb;
        build(wb, st);
        benchmark::DoNotOptimize(wb.sheet_count());
    }
}
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMillisecond);

}  // namespace
