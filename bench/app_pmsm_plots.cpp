// The permanent-magnet graphs drawn offscreen on the Graphs page from a full-size results file
// (two 37-step studies with losses, inductances and 1000 gap samples, a 50 x 50 efficiency map
// with its loss grids, an 11 x 11 flux table): each of the 23 leaves, and the export of the 18
// numbered images at 150 dpi.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <streambuf>
#include <string>

#include "app/graphs/graph_tables.hpp"
#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app_bench_main.hpp"
#include "graphs_bench_support.hpp"
#include "core/infra/json/writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace graphs_bench;

Json wave(int n, double amplitude, double phase) {
    Json out = Json::array();
    for (int k = 0; k < n; ++k) out.push_back(amplitude * std::sin(2 * std::numbers::pi * k / (n - 1) + phase));
    return out;
}

Json phases(int n, double amplitude) {
    return Json{{"Phase A", wave(n, amplitude, 0)}, {"Phase B", wave(n, amplitude, -2.0944)},
                {"Phase C", wave(n, amplitude, 2.0944)}};
}

Json study(bool on_load) {
    const int n = 37;
    const std::string t = on_load ? "L" : "NL";
    Json s{{"angles_degrees", Json::array()}, {"flux_linkages_Wb", phases(n, 0.05)}, {"torque_Nm", wave(n, 0.3, 0)}};
    for (int k = 0; k < n; ++k) s["angles_degrees"].push_back(2.5 * k);
    if (on_load) {
        s["phase_currents_A"] = phases(n, 20);
        s["torque_Nm"] = wave(n, 0.4, 0);
        for (auto& v : s["torque_Nm"]) v = v.get<double>() + 6.8;
        s["copper_loss"] = {{"per_step_total_copper_loss_W", wave(n, 3, 0)}};
        s["inductance"] = {{"type", "Apparent"}, {"Ld_H", wave(n, 1e-4, 0)}, {"Lq_H", wave(n, 2e-4, 0)},
                           {"Ld_avg_H", 4.7e-4}, {"Lq_avg_H", 1.9e-3}};
    } else {
        s["back_emf_V"] = phases(n, 29.4);
        s["inductance"] = {{"type", "Incremental (perturbation)"}, {"Ld_H", wave(n, 1e-4, 0)}, {"Lq_H", wave(n, 2e-4, 0)},
                           {"Ld_avg_H", 4.7e-4}, {"Lq_avg_H", 1.9e-3}};
    }
    for (auto& v : s["inductance"]["Ld_H"]) v = v.get<double>() + 5e-4;
    for (auto& v : s["inductance"]["Lq_H"]) v = v.get<double>() + 1.9e-3;
    s["core_loss_" + t] = {{"per_step_stator_loss_W", wave(n, 2, 0)}, {"per_step_rotor_loss_W", wave(n, 1, 0)}};
    s["magnet_loss_" + t] = {{"per_step_loss_W", wave(n, 0.3, 0)}};
    s["Bn_" + t] = wave(1000, 0.9, 0.1);
    return s;
}

// A map grid over 50 speeds and 50 torques with the corner past the torque envelope null.
Json map_grid(double base, double speed_gain, double torque_gain) {
    Json g = Json::array();
    for (int i = 0; i < 50; ++i) {
        Json row = Json::array();
        for (int j = 0; j < 50; ++j) {
            if (j > 49 - i / 2) {
                row.push_back(nullptr);
                continue;
            }
            row.push_back(base + speed_gain * i + torque_gain * j + 0.05 * ((i * 7 + j * 3) % 11));
        }
        g.push_back(row);
    }
    return g;
}

std::string full_size_file() {
    Json f;
    f["back_emf"] = study(false);
    f["torque_ripple"] = study(true);
    Json speeds = Json::array(), torques = Json::array();
    for (int i = 0; i < 50; ++i) speeds.push_back(i == 0 ? 0.01 : 100.0 * i), torques.push_back(0.5 * i);
    f["torque_speed_curve"] = {{"speed_rpm", speeds}, {"torque_Nm", wave(50, 7, 0)}, {"power_W", wave(50, 3000, 0)},
                               {"base_speed_rpm", 2000.0}, {"max_speed_rpm", 4900.0}};
    Json map{{"speed_rpm_axis", speeds}, {"torque_Nm_axis", torques}};
    map["efficiency_pct"] = map_grid(62, 0.6, 0.2);
    map["P_cu_W"] = map_grid(10, 1, 20);
    map["P_core_W"] = map_grid(5, 4, 0.5);
    map["P_mag_W"] = map_grid(0.1, 0.2, 0.01);
    map["P_loss_W"] = map_grid(20, 6, 21);
    Json axis = Json::array(), ld = Json::array(), lq = Json::array();
    for (int i = 0; i < 11; ++i) axis.push_back(-50.0 + 10 * i);
    for (int i = 0; i < 11; ++i) {
        Json a = Json::array(), b = Json::array();
        for (int j = 0; j < 11; ++j) a.push_back(4e-4 + 1e-6 * i * j), b.push_back(1.9e-3 - 2e-6 * i * j);
        ld.push_back(a), lq.push_back(b);
    }
    map["flux_lut"] = {{"inductance_type", "Apparent"}, {"Id_axis", axis}, {"Iq_axis", axis}, {"Ld_map", ld}, {"Lq_map", lq}};
    f["efficiency_map"] = map;
    return infra::write_json(f, 4);
}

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
