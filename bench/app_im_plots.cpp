// The three-phase induction-motor graphs drawn offscreen on the Graphs page from the golden
// record of a fixed T-circuit (200 slips): each leaf (clear, draw, replot) and the export.
#include <filesystem>
#include <string>

#include "app/graphs/graph_registry.hpp"
#include "app/graphs/graph_tables.hpp"
#include "app_bench_main.hpp"
#include "graphs_bench_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace graphs_bench;

GraphsPage& loaded_page() {
    static GraphsPage* page = [] {
        const fs::path dir = bench_dir("bench_app_im_plots");
        fs::copy_file(fs::path(QVL_BENCH_DIR) / "../tests/data/graphs/im/three_phase.json", dir / "im_simulation_results.json",
                      fs::copy_options::overwrite_existing);
        return shown_page(dir);
    }();
    return *page;
}

void BM_DrawLeaf(benchmark::State& state, std::string key) { draw_leaf(state, loaded_page(), key); }

void BM_ExportAllGraphs(benchmark::State& state) {
    export_all(state, loaded_page(), bench_dir("bench_app_im_plots") / "export");
}
BENCHMARK(BM_ExportAllGraphs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    graphs::register_graphs();
    for (const auto& item : graphs::kImExports)
        if (graphs::find_graph(item.key) && std::string(item.key).find("_fd_") == std::string::npos)
            benchmark::RegisterBenchmark((std::string("BM_DrawLeaf/") + item.key).c_str(), BM_DrawLeaf, std::string(item.key))
                ->Unit(benchmark::kMillisecond);
    return run_app_benchmarks(argc, argv);
}
