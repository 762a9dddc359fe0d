// The Results page loading induction-motor files in a main window whose pages 2 and 3 hold
// the motor: the engine's three-phase file of the 36-slot benchmark motor (200 slips) and a
// single-phase file of 206 slip points in the run's layout, each filling every row of its
// layout and the stator loading.
#include <QComboBox>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "../tests/app/shell/temp_home.hpp"
#include "app/results/im/im_sections.hpp"
#include "app/results/results_page.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/page_factory.hpp"
#include "app_bench_main.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "quiet_output.hpp"
#include "support/checkout_paths.hpp"

namespace {

namespace fs = std::filesystem;

using bench_support::QuietConsole;

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, which
// the caller passes on unchecked.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const fs::path kData = checkout::test_data_dir() / "results" / "im";

// Hands out whatever record sits in `values` and ignores updates, so the design a benchmark sets
// cannot be changed through this page.
struct Design : GeometryPageInterface {
    Json get_values() override { return values; }
    void update_fields(const Json&) override {}
    void reset_geometry_source() override {}
    // Starts as an empty object, so a read made while the window is still being built finds an
    // object and not null.
    Json values = Json::object();
};

// Returns an empty record, so the winding reaches the other pages only through the "WindingTable"
// key of the Design record.
struct Winding : WindingPageInterface {
    Json get_values() override { return Json::object(); }
    void update_fields(const Json&) override {}
    QComboBox* num_layers_input() const override { return nullptr; }
    void refresh_theme() override {}
};

// Reports no run in progress and null results, which leaves the file in the results folder as the
// source of the figures.
struct Simulation : SimulationPageInterface {
    using SimulationPageInterface::SimulationPageInterface;
    Json get_values() override { return Json::object(); }
    void update_fields(const Json&) override {}
    Json get_simulation_results() const override { return nullptr; }
    bool simulation_running() const override { return false; }
};

struct Graphs : GraphsPageInterface {
    using GraphsPageInterface::GraphsPageInterface;
    void update_fields(const Json&) override {}
    void refresh_theme() override {}
};

// Gives the window the page types above and keeps a way back to the geometry page, whose record is
// filled in later.
struct Pages : PageFactory {
    std::unique_ptr<GeometryPageInterface> make_geometry_page() override {
        auto p = std::make_unique<Design>();
        // The raw pointer has to be taken before the return, which moves ownership out of `p`.
        design = p.get();
        return p;
    }
    std::unique_ptr<WindingPageInterface> make_winding_page() override { return std::make_unique<Winding>(); }
    std::unique_ptr<SimulationPageInterface> make_simulation_page(MainWindow* w) override {
        return std::make_unique<Simulation>(w);
    }
    std::unique_ptr<GraphsPageInterface> make_graphs_page(MainWindow* w) override { return std::make_unique<Graphs>(w); }
    // Not owned, and null until make_geometry_page() has run. It is valid only as long as the
    // window keeps the page.
    Design* design = nullptr;
};

// Evenly spaced values with both ends included, so n must be at least 2: n = 1 would divide zero
// by zero. For list_of(206, 1.0, 0.001) the step is -0.999 / 205, about -0.00487, and i = 205
// lands on 0.001.
Json list_of(int n, double a, double b) {
    Json out = Json::array();
    for (int i = 0; i < n; ++i) out.push_back(a + (b - a) * i / (n - 1));
    return out;
}

// A single-phase record in the run's layout: 206 slips and their per-point lists.
std::string single_phase_file() {
    const int n = 206;
    Json ts = Json::object();
    // Slip falls from 1 (standstill) to almost 0, so the points run in order of rising speed.
    ts["slip"] = list_of(n, 1.0, 0.001);
    // Each of these lists is the same ramp from 1 to 300. Only their length matches the slips; the
    // values are not a physical curve, and efficiency too climbs to 300.
    for (const char* k : {"speed_rpm", "torque_Nm", "current_rms_A", "I_main_A", "I_aux_A", "I_line_A", "power_factor",
                          "P_forward_W", "P_backward_W", "P_mech_W", "P_in_W", "P_input_W", "P_out_W", "P_cu_main_W",
                          "P_cu_aux_W", "P_core_W", "efficiency"})
        ts[k] = list_of(n, 1.0, 300.0);
    // list_of() yields numbers only, so the one boolean per slip is built by hand.
    Json flags = Json::array();
    for (int i = 0; i < n; ++i) flags.push_back(false);
    ts["aux_disconnected"] = flags;
    // The speeds agree with the slips for a synchronous speed of 1500 rpm: (1 - 0.3) * 1500 = 1050
    // here and (1 - 0.06) * 1500 = 1410 at full load.
    ts["breakdown"] = {{"torque_Nm", 2.6}, {"slip", 0.3}, {"speed_rpm", 1050.0}};
    ts["starting"] = {{"torque_Nm", 0.9}, {"current_A", 4.1}};
    ts["full_load"] = {{"torque_Nm", 1.3},  {"slip", 0.06},       {"speed_rpm", 1410.0}, {"efficiency", 68.0},
                       {"I_line_A", 1.6},   {"I_main_A", 1.3},    {"I_aux_A", 0.7},      {"power_factor", 0.93},
                       {"aux_disconnected", false}};
    ts["rated_operating_point"] = {{"rated_line_current_A", 1.6}, {"rated_main_current_A", 1.3},
                                   {"rated_aux_current_A", 0.7}};
    const Json lls = {{"X_slot", 2.1}, {"X_diff", 1.4}, {"X_end", 0.6}};
    // The weights add up: main and auxiliary copper 1.9 + 1.2 = 3.1 kg, and iron, bars, rings and
    // copper 23.36 kg, given as 23.4.
    Json f = {{"schema_version", 1},
              {"motor_family", "Single phase Induction motor"},
              {"solver", "equivalent-circuit-1ph"},
              {"material_weights",
               {{"stator_iron_kg", 11.8}, {"rotor_iron_kg", 7.6}, {"rotor_bar_kg", 0.51}, {"end_ring_kg", 0.35},
                {"stator_copper_kg", 3.1}, {"total_kg", 23.4}, {"stator_material", "M-19 Steel"},
                {"rotor_material", "M-19 Steel"}, {"bar_material", "Aluminium"}, {"winding_material", "Copper"},
                {"rotor_inertia_kgm2", 0.018}, {"stator_copper_main_kg", 1.9}, {"stator_copper_aux_kg", 1.2},
                {"winding_material_main", "Copper"}, {"winding_material_aux", "Copper"}}},
              {"fill_factor_main", 0.41},
              {"fill_factor_aux", 0.36},
              {"precompute", {{"f_s", 50.0}, {"V_phase", 230.0}, {"T_op", 75.0}, {"Lls_main", lls}, {"Lls_aux", lls},
                              {"sw_speed", 75.0}}},
              {"R1_main", 1.8}, {"R1_aux", 2.9}, {"X1_main", 4.1}, {"X1_aux", 5.2}, {"a_eff", 1.1},
              {"Lm_main_analytical", 0.31}, {"Xm_main_analytical", 97.4}, {"R2_prime_main", 2.2},
              {"X2_prime_main", 3.3}, {"R2_prime_aux", 2.7}, {"X2_prime_aux", 4.0}, {"drive_type", "PSC"},
              {"drive_params", {{"C_run_F", 8e-06}, {"C_start_F", 6e-05}, {"R_split", 5.0}, {"R_cap", 0.5}}},
              {"Lm_FEMM", 0.28}, {"Xm_main", 88.0},
              {"magnetostatic_Lm_map", {{"I_rated_peak", 1.9}}},
              {"ts_curve", ts}, {"torque_slip_curve", ts},
              {"results", {{"I_main_A", 1.3}, {"I_aux_A", 0.7}, {"I_line_A", 1.6}}}};
    // The curve is in the record twice, as "ts_curve" and "torque_slip_curve". With 19 lists of
    // 206 entries in each copy, that is 7828 entries to parse, the bulk of the file.
    return infra::write_json(f, 2);
}

// Builds a whole main window around one results file and one design, so that a benchmark has only
// to call load_all_results() on `page`.
class Window {
public:
    // The order matters: the file is written first, the window is built next because that creates
    // the geometry page, and only then can the design be stored through pages_.design.
    Window(const std::string& file, const Json& design) {
        folder_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "bench_app_results_im";
        fs::create_directories(folder_);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the page reads it. Both benchmarks use this name, and each Window replaces the
        // file of the one before.
        std::ofstream(folder_ / "im_simulation_results.json", std::ios::binary) << file;
        results::im::install_im_tables();
        window_ = std::make_unique<MainWindow>(&pages_);
        pages_.design->values = design;
        window_->motor_selection_page->motor_family->setCurrentText(QStringLiteral("Three phase Induction motor"));
        // The window holds the page under another type. It must really be a ResultsPage, since the
        // next line uses the pointer at once.
        page = dynamic_cast<ResultsPage*>(window_->results_page);
        page->results_dir = folder_.string();
    }
    // Borrowed from window_, so it must not be used after this Window is gone.
    ResultsPage* page = nullptr;

private:
    // Members are destroyed in reverse order: window_ goes before pages_, whose address it was
    // given, and home_ is there from before the window is built until after it is gone.
    TempHome home_;
    Pages pages_;
    std::unique_ptr<MainWindow> window_;
    fs::path folder_;
};

// The 36-slot benchmark motor as the engine's run had it.
Json three_phase_design() { return infra::read_json(read_file(kData / "im_3ph_real_project.json")); }

// The same laminations wound with three 60-turn "Main" and two 80-turn "Aux" coils a pole pair.
Json single_phase_design() {
    // Starts from the three-phase record and replaces only its winding table, so all other design
    // data stay the same in both benchmarks.
    Json d = three_phase_design();
    Json t = Json::array();
    // Turns and slots are stored as text. The second pole pair lies 36 / 2 = 18 slots further on,
    // so slots 1, 2, 3 repeat as 19, 20, 21, and the auxiliary slots 5, 6 as 23, 24.
    for (int in : {1, 2, 3, 19, 20, 21}) t.push_back(Json{{"Phase", "Main"}, {"Turns", "60"}, {"in slot", std::to_string(in)}});
    for (int in : {5, 6, 23, 24}) t.push_back(Json{{"Phase", "Aux"}, {"Turns", "80"}, {"in slot", std::to_string(in)}});
    d["WindingTable"] = t;
    return d;
}

// `probe` is a pointer to a member of ResultsPage, so the same function can check the loss section
// of either motor type.
void load(benchmark::State& state, const std::string& file, const Json& design,
          ResultsPage::Section* ResultsPage::*probe) {
    // Window building and file writing stay outside the timed loop. The library may call a
    // benchmark function several times to settle its iteration count, and each call then builds a
    // new window.
    Window w(file, design);
    QuietConsole quiet;
    for (auto _ : state) w.page->load_all_results();
    // Every row of the layout and the stator loading are filled, or the figure means nothing.
    bool filled = w.page->im_loading_section->get_field_value("electric_loading") != "";
    // One empty text is enough to turn `filled` false. The check runs after the loop, so it costs
    // no measured time and sees the rows left by the last load.
    for (const auto& [key, text] : (w.page->*probe)->get_all_values()) filled = filled && !text.empty();
    if (!filled) state.SkipWithError("the page did not fill its rows");
}

void BM_LoadIm3phResults(benchmark::State& state) {
    load(state, read_file(kData / "im_3ph_real_run.json"), three_phase_design(), &ResultsPage::im_3ph_loss_section);
}
// The macro registers the benchmark during static initialisation, so the list is complete before
// main() starts.
BENCHMARK(BM_LoadIm3phResults)->Unit(benchmark::kMillisecond);

void BM_LoadIm1phResults(benchmark::State& state) {
    load(state, single_phase_file(), single_phase_design(), &ResultsPage::im_1ph_loss_section);
}
BENCHMARK(BM_LoadIm1phResults)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_app_benchmarks(argc, argv); }
