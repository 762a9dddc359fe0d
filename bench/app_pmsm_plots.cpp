// The permanent-magnet graphs drawn offscreen on the Graphs page from a full-size results file
// (two 37-step studies with losses, inductances and 1000 gap samples, a 50 x 50 efficiency map
// with its loss grids, an 11 x 11 flux table): each of the 23 leaves, and the export of the 18
// numbered images at 150 dpi.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

#include "app/graphs/graph_tables.hpp"
#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app_bench_main.hpp"
#include "graphs_bench_support.hpp"
#include "pmsm_full_record.hpp"
#include "core/infra/json/writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace graphs_bench;

std::string full_size_file() { return infra::write_json(pmsm_record::full_size_record(), 4); }

// The page, with the full-size file loaded from the bench folder and the figure at 9 x 6 in.
GraphsPage& loaded_page() {
    static GraphsPage* page = [] {
        const fs::path dir = bench_dir("bench_app_pmsm_plots");
        std::ofstream(dir / "pmsm_simulation_results.json", std::ios::binary) << full_size_file();
        return shown_page(dir);
    }();
    return *page;
}

void BM_DrawLeaf(benchmark::State& state, std::string key) { draw_leaf(state, loaded_page(), key); }

void BM_ExportAllGraphs(benchmark::State& state) {
    export_all(state, loaded_page(), bench_dir("bench_app_pmsm_plots") / "export");
}
BENCHMARK(BM_ExportAllGraphs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    for (const auto& row : graphs::_GRAPH_KEY_PMSM)
        benchmark::RegisterBenchmark((std::string("BM_DrawLeaf/") + row.key).c_str(), BM_DrawLeaf, std::string(row.key))
            ->Unit(benchmark::kMillisecond);
    return run_app_benchmarks(argc, argv);
}
