// The Results page with a full-size permanent-magnet file (two 37-step studies with
// losses and 1000 flux samples each, a 50 x 50 efficiency map: about 1 MB): read, parse and
// fill; and the two export forms of the 50 rows it then shows.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <streambuf>
#include <string>

#include "app/results/results_page.hpp"
#include "app_bench_main.hpp"
#include "core/export/results_export.hpp"
#include "core/infra/json/writer.hpp"
#include "quiet_output.hpp"

namespace {

namespace fs = std::filesystem;

using bench_support::QuietConsole;

// Creating a folder that already exists is not an error, so each benchmark can call this without
// caring which one runs first.
fs::path bench_dir() {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp ? tmp : "/tmp") / "bench_app_results_page";
    fs::create_directories(dir);
    return dir;
}

// One full sine period with both ends included, so the last value equals the first up to rounding.
// n must be at least 2, as n = 1 divides by zero. In series(37, 90, 0) the step is 10 degrees, and
// k = 9 gives the peak of 90.
Json series(int n, double amplitude, double phase) {
    Json out = Json::array();
    for (int k = 0; k < n; ++k) out.push_back(amplitude * std::sin(2 * std::numbers::pi * k / (n - 1) + phase));
    return out;
}

// The shift of 2.0944 rad is 2 pi / 3, or 120 degrees, which makes a balanced three-phase set.
Json phases(int n, double amplitude) {
    return Json{{"Phase A", series(n, amplitude, 0)},
                {"Phase B", series(n, amplitude, -2.0944)},
                {"Phase C", series(n, amplitude, 2.0944)}};
}

// Stator and rotor shares add up to the core total: for 12.5 W they are 8.75 W and 3.75 W, with a
// magnet loss of 0.625 W.
Json loss_record(double total, int n) {
    return Json{{"stator_core_loss_W", 0.7 * total}, {"rotor_core_loss_W", 0.3 * total},
                {"total_core_loss_W", total},        {"total_magnet_loss_W", total / 20},
                {"electrical_freq_Hz", 100.0},       {"per_step_loss_W", series(n, total, 0)}};
}

// One field study of 37 steps with its flux samples, in the writer's layout.
Json study(const char* tag, bool on_load) {
    const int steps = 37, samples = 1000;
    // A std::string, so that `k + t` below joins text; two plain character pointers cannot be
    // added.
    const std::string t = tag;
    Json s{{"simulation_parameters", {{"filename", "temp.FEM"}, {"NumSteps", steps}, {"RPM", 1500.0}}},
           {"angles_degrees", series(steps, 90, 0)},
           {"flux_linkages_Wb", phases(steps, 0.05)},
           {"torque_Nm", series(steps, 0.3, 0)}};
    // The load study carries currents, torque statistics and copper loss, the no-load study
    // back-EMF instead. All keys after this branch are common to both and differ only in their
    // tag.
    if (on_load) {
        s["phase_currents_A"] = phases(steps, 20);
        s["torque_statistics"] = {{"average_Nm", 6.8}, {"maximum_Nm", 7.7}, {"minimum_Nm", 5.3}, {"ripple_percent", 34.9}};
        s["copper_loss"] = {{"R_dc_per_phase_Ohm", 0.1216}, {"R_ac_per_phase_Ohm", 0.1217}, {"k_ac", 1.001},
                            {"avg_total_copper_loss_W", 73.0}, {"per_step_total_copper_loss_W", series(steps, 73, 0)}};
    } else {
        s["back_emf_V"] = phases(steps, 29.4);
        // Made an object first, and the loop then adds one entry per phase. The peak to peak value
        // is twice the maximum, 2 * 29.4 = 58.8.
        s["back_emf_analysis"] = Json::object();
        for (const char* p : {"Phase A", "Phase B", "Phase C"})
            s["back_emf_analysis"][p] = {{"RMS_V", 20.1}, {"Max_V", 29.4}, {"Peak_to_Peak_V", 58.8}, {"THD_percent", 0.33}};
    }
    s["core_loss_" + t] = loss_record(12.5, steps);
    s["magnet_loss_" + t] = loss_record(0.38, steps);
    // The tag completes the key, for example "Bx_NL" or "Bx_L". These five lists hold 5000 of the
    // study's numbers, far more than its 37-step lists together.
    for (const char* k : {"Bx_", "By_", "Bn_", "Bt_", "Bmag_"}) s[k + t] = series(samples, 0.9, 0.1);
    for (const char* k : {"Bn_rms_", "Bt_rms_", "Bmag_avg_", "Bmax_", "Bs_tooth_", "Bs_yoke_", "Br_yoke_"})
        s[k + t] = 0.75;
    s["inductance"] = {{"type", "Apparent"}, {"Ld_avg_H", 0.00047}, {"Lq_avg_H", 0.0019}, {"Ld_H", series(steps, 1e-3, 0)}};
    return s;
}

// An n x n list of rows. Each row is shifted by another 0.01 rad, so the rows are not copies of
// one another.
Json grid(int n, double scale) {
    Json g = Json::array();
    for (int i = 0; i < n; ++i) g.push_back(series(n, scale, 0.01 * i));
    return g;
}

// The figures fit together: the four weights sum to 6.535, given as 6.54, and the available
// voltage is 48 / sqrt(6) = 19.5959.
std::string full_size_file() {
    Json f;
    f["material_weights"] = {{"filename", "temp_material_weight.FEM"}, {"stator_weight", 3.12}, {"rotor_weight", 2.82},
                             {"magnet_weight", 0.216}, {"winding_weight", 0.379}, {"total_weight", 6.54},
                             {"stator_material", "M-19 Steel"}, {"rotor_material", "M-19 Steel"},
                             {"winding_material", "Copper"}, {"magnet_material", "N42"}, {"dc_bus", 48.0},
                             {"available_voltage", 19.5959}, {"resistance", "Phase A: 0.1000, Phase B: 0.1000"},
                             {"fill_factor", 0.4548}, {"rotor_inertia", 0.00414}};
    f["back_emf"] = study("NL", false);
    f["torque_ripple"] = study("L", true);
    f["torque_speed_curve"] = {{"speed_rpm", series(45, 1500, 0)}, {"torque_Nm", series(45, 7, 0)},
                               {"I_d", series(45, -6.8, 0.5)},     {"I_q", series(45, 18.8, 0.5)},
                               {"max_speed_rpm", 1516.4}};
    f["efficiency_map"] = Json::object();
    // Nine grids of 50 x 50 make 22,500 numbers, more than twice the 10,000 gap samples of the two
    // studies, so the map dominates the parsing.
    for (const char* k : {"speed_rpm", "torque_Nm", "efficiency_pct", "total_loss_W", "copper_loss_W", "core_loss_W",
                          "id_A", "iq_A", "voltage_V"})
        f["efficiency_map"][k] = grid(50, 90);
    return infra::write_json(f, 4);
}

// The static is initialised by the first call only, so the file is generated and written once per
// process. All callers reach it during setup, before their timed loop.
const fs::path& results_folder() {
    static const fs::path dir = [] {
        const fs::path d = bench_dir();
        std::ofstream(d / "pmsm_simulation_results.json", std::ios::binary) << full_size_file();
        return d;
    }();
    return dir;
}

void BM_LoadPmsmResults(benchmark::State& state) {
    ResultsPage page;
    page.results_dir = results_folder().string();
    // The call above has already written the file, which file_size() needs: it throws when the
    // file is missing.
    state.counters["file_bytes"] =
        static_cast<double>(fs::file_size(results_folder() / "pmsm_simulation_results.json"));
    QuietConsole quiet;
    // The same page is loaded again on each pass, so building its widgets is not part of the
    // figure.
    for (auto _ : state) page.load_all_results();
}
BENCHMARK(BM_LoadPmsmResults)->Unit(benchmark::kMillisecond);

// Loads a page just to collect its rows. They are returned by value because the page is destroyed
// on return.
exports::ResultsMap shown_rows() {
    ResultsPage page;
    page.results_dir = results_folder().string();
    {
        // The inner block ends the silence as soon as the load is done, before the rows are
        // collected.
        QuietConsole quiet;
        page.load_all_results();
    }
    return page.get_all_results();
}

void BM_ExportCsv(benchmark::State& state) {
    // The rows are gathered once, ahead of the loop, so that only the export itself is timed.
    const exports::ResultsMap rows = shown_rows();
    const std::string path = (bench_dir() / "results.csv").string();
    for (auto _ : state) exports::_export_to_csv(path, rows);
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

void BM_ExportXlsx(benchmark::State& state) {
    const exports::ResultsMap rows = shown_rows();
    const std::string path = (bench_dir() / "results.xlsx").string();
    // Each pass writes to the same path, so the folder does not grow with the number of
    // iterations.
    for (auto _ : state) exports::_export_to_excel(path, rows);
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_app_benchmarks(argc, argv); }
