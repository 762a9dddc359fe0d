// The three-phase induction-motor graphs drawn offscreen on the Graphs page from the golden
// record of a fixed T-circuit (200 slips): each leaf (clear, draw, replot) and the export.
// Then the V/f drive's efficiency map over 451 scattered operating points: the whole graph,
// and its band cutting alone.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>

#include "app/graphs/graph_registry.hpp"
#include "app/graphs/graph_tables.hpp"
#include "app/plot/tri_bands.hpp"
#include "app_bench_main.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "graphs_bench_support.hpp"
#include "support/checkout_paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace graphs_bench;

const fs::path kThreePhase = checkout::test_data_dir() / "graphs/im/three_phase.json";

GraphsPage& loaded_page() {
    static GraphsPage* page = [] {
        const fs::path dir = bench_dir("bench_app_im_plots");
        fs::copy_file(kThreePhase, dir / "im_simulation_results.json", fs::copy_options::overwrite_existing);
        return shown_page(dir);
    }();
    return *page;
}

void BM_DrawLeaf(benchmark::State& state, std::string key) { draw_leaf(state, loaded_page(), key); }

void BM_ExportAllGraphs(benchmark::State& state) {
    export_all(state, loaded_page(), bench_dir("bench_app_im_plots") / "export");
}
BENCHMARK(BM_ExportAllGraphs)->Unit(benchmark::kMillisecond)->Iterations(3);

// A V/f sweep of a 4-pole 50 Hz motor of 27.8 Nm rated torque (about 4 kW): 41 frequencies from
// 2.5 to 100 Hz, 11 loads from 5 % to 100 % of the torque limit (constant to 50 Hz, then falling
// with the flux in field weakening). Each point's speed is the synchronous speed less the slip
// (45 rpm at rated torque and flux, growing as torque over flux squared), and speed and torque
// carry the scatter of a measurement (0.2 % and 0.5 %). Efficiency from stator copper
// (magnetising and torque currents), rotor copper (slip times air-gap power), core loss (f^1.5
// times flux squared), friction and windage, and stray load loss.
struct VfMap {
    std::vector<double> speed, torque, efficiency;
};

const VfMap& vf_map() {
    static const VfMap map = [] {
        VfMap m;
        constexpr double kRatedT = 27.8, kR1 = 1.2, kIm = 3.5, kIt = 7.0, kSlipRpm = 45.0;
        const auto scatter = [](int i, int j, double phase) { return std::sin(12.9898 * i + 78.233 * j + phase); };
        for (int i = 0; i < 41; ++i) {
            const double f = 2.5 + 97.5 * i / 40.0, n_sync = 30.0 * f, flux = std::min(1.0, 50.0 / f);
            for (int j = 0; j < 11; ++j) {
                const double t = kRatedT * flux * (0.05 + 0.095 * j) * (1.0 + 0.005 * scatter(i, j, 1.7));
                const double n = (n_sync - kSlipRpm * t / (kRatedT * flux * flux)) * (1.0 + 0.002 * scatter(i, j, 0.0));
                const double w_sync = n_sync * std::numbers::pi / 30.0, w = n * std::numbers::pi / 30.0;
                const double i_t = kIt * t / (kRatedT * flux), i_m = kIm * flux;
                const double p_in = t * w_sync + 3.0 * kR1 * (i_m * i_m + i_t * i_t) +
                                    120.0 * std::pow(f / 50.0, 1.5) * flux * flux;
                const double p_out = t * w - 15.0 * std::pow(n / 1500.0, 2) - 10.0 * n / 1500.0 - 0.005 * t * w;
                m.speed.push_back(n), m.torque.push_back(t), m.efficiency.push_back(100.0 * p_out / p_in);
            }
        }
        return m;
    }();
    return map;
}

// The golden three-phase record with the V/f map as its efficiency section.
std::string vf_record() {
    std::ifstream in(kThreePhase, std::ios::binary);
    Json record = infra::read_json(std::string(std::istreambuf_iterator<char>(in), {}));
    const VfMap& m = vf_map();
    const auto peak = std::size_t(std::max_element(m.efficiency.begin(), m.efficiency.end()) - m.efficiency.begin());
    record["drive_method"] = "V/f";
    record["results"]["efficiency_map"] = {
        {"map_type", "V/f_2D"},
        {"speed_rpm", m.speed},
        {"torque_Nm", m.torque},
        {"efficiency", m.efficiency},
        {"peak_efficiency", {{"speed_rpm", m.speed[peak]}, {"torque_Nm", m.torque[peak]}, {"efficiency", m.efficiency[peak]}}}};
    return infra::write_json(record, 1);
}

GraphsPage& map_page() {
    static GraphsPage* page = [] {
        const fs::path dir = bench_dir("bench_app_im_plots_vf");
        std::ofstream(dir / "im_simulation_results.json", std::ios::binary) << vf_record();
        return shown_page(dir);
    }();
    return *page;
}

// Triangulation, 20 filled bands with both open ends, 5 labelled iso-lines, the colour bar, the
// peak star and one replot.
void BM_DrawEffMapVf(benchmark::State& state) {
    draw_leaf(state, map_page(), "im_eff_map");
    state.counters["points"] = double(vf_map().speed.size());
}
BENCHMARK(BM_DrawEffMapVf)->Unit(benchmark::kMillisecond);

// The map's 20 levels over the same points, as the graph cuts them.
std::vector<double> vf_levels(const plot::TriMesh& mesh) {
    const auto [lo, hi] = std::minmax_element(mesh.z.begin(), mesh.z.end());
    std::vector<double> edges;
    for (int k = 0; k < 20; ++k) edges.push_back(*lo + (*hi - *lo) * k / 19.0);
    edges.back() = *hi;
    return edges;
}

void BM_Triangulate(benchmark::State& state) {
    const VfMap& m = vf_map();
    for (auto _ : state) benchmark::DoNotOptimize(plot::triangulate(m.speed, m.torque, m.efficiency));
}
BENCHMARK(BM_Triangulate)->Unit(benchmark::kMillisecond);

void BM_TriBands(benchmark::State& state) {
    const VfMap& m = vf_map();
    const plot::TriMesh mesh = plot::triangulate(m.speed, m.torque, m.efficiency);
    const std::vector<double> edges = vf_levels(mesh);
    std::size_t polygons = 0;
    for (auto _ : state) {
        const plot::Isobands b = plot::tri_bands(mesh, edges, true, true);
        polygons = b.below.size() + b.above.size();
        for (const auto& band : b.bands) polygons += band.size();
        benchmark::DoNotOptimize(polygons);
    }
    state.counters["triangles"] = double(mesh.triangles.size());
    state.counters["polygons"] = double(polygons);
}
BENCHMARK(BM_TriBands)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    graphs::register_graphs();
    for (const auto& item : graphs::kImExports)
        if (graphs::find_graph(item.key) && std::string(item.key).find("_fd_") == std::string::npos)
            benchmark::RegisterBenchmark((std::string("BM_DrawLeaf/") + item.key).c_str(), BM_DrawLeaf, std::string(item.key))
                ->Unit(benchmark::kMillisecond);
    return run_app_benchmarks(argc, argv);
}
