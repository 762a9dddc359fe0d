// The permanent-magnet workbook of a full run of the 36-slot benchmark motor: three phases,
// 60 rotor steps per study, six 1000-sample air-gap arrays, a 50-point torque-speed curve, a
// 30 x 25 efficiency grid and a 21 x 21 look-up table, written and saved.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/export/excel_styler.hpp"
#include "core/export/workbook_writers.hpp"
#include "core/export/xlsx/workbook.hpp"

namespace {

// Deterministic filler, so each run builds the same numbers. The step of 0.1047 rad is close to
// 2*pi/60: 60 samples make one full period, while 1000 samples run through nearly 17.
Json wave(int n, double amplitude, double phase) {
    Json out = Json::array();
    for (int i = 0; i < n; ++i) out.push_back(amplitude * std::sin(0.1047 * i + phase));
    return out;
}

// The outer index is the row: grid(30, 25, 95) gives 30 arrays of 25 values. The shift of 0.3 rad
// per row keeps neighbouring rows from being copies of each other.
Json grid(int rows, int cols, double scale) {
    Json out = Json::array();
    for (int r = 0; r < rows; ++r) out.push_back(wave(cols, scale, 0.3 * r));
    return out;
}

// The offsets 2.094 and 4.189 rad are 2*pi/3 and 4*pi/3, which makes a balanced three-phase set.
Json per_phase(int n, double amplitude) {
    return {{"Phase A", wave(n, amplitude, 0.0)}, {"Phase B", wave(n, amplitude, 2.094)}, {"Phase C", wave(n, amplitude, 4.189)}};
}

// The figures add up: 41.2 + 6.3 = 47.5 W, and since the per-step waves share phase 0, 41 + 6 = 47
// holds at each step too. Pass the study's step count as n so these arrays match its angle array.
Json losses(int n) {
    return {{"stator_core_loss_W", 41.2},         {"rotor_core_loss_W", 6.3},         {"total_core_loss_W", 47.5},
            {"electrical_freq_Hz", 100.0},        {"kh", 0.0123456789},               {"kc", 4.5e-05},
            {"n", 1.8},                           {"per_step_stator_loss_W", wave(n, 41, 0)},
            {"per_step_rotor_loss_W", wave(n, 6, 0)}, {"per_step_total_loss_W", wave(n, 47, 0)}};
}

// Builds the nested results object that is handed whole to _export_data_pmsm. Arrays taken per
// rotor step have `steps` entries and the air-gap arrays `samples`, so a new array should use the
// constant of its group.
Json full_run() {
    constexpr int steps = 60, samples = 1000;
    Json angles = Json::array();
    // Multiplying by 1.0 pushes doubles, 0.0 to 59.0, instead of integers.
    for (int i = 0; i < steps; ++i) angles.push_back(i * 1.0);
    Json analysis = Json::object();
    for (const char* ph : {"Phase A", "Phase B", "Phase C"})
        analysis[ph] = {{"RMS_V", 120.5}, {"Max_V", 170.2}, {"Peak_to_Peak_V", 340.4}, {"THD_percent", 2.1}};
    const Json bemf = {{"simulation_parameters", {{"RPM", 3000}, {"NumSteps", steps}, {"NumPoles", 6}}},
                       {"angles_degrees", angles},
                       {"back_emf_V", per_phase(steps, 170)},
                       {"flux_linkages_Wb", per_phase(steps, 0.09)},
                       {"torque_Nm", wave(steps, 0.3, 0)},
                       {"back_emf_analysis", analysis},
                       {"core_loss_NL", losses(steps)},
                       {"magnet_loss_NL", {{"total_magnet_loss_W", 2.1}, {"magnet_mass_kg", 0.8}}},
                       {"inductance", {{"Ld_H", wave(steps, 0.002, 0)}, {"Lq_H", wave(steps, 0.004, 0)}}},
                       {"Bn_NL", wave(samples, 0.9, 0)},
                       {"Bt_NL", wave(samples, 0.1, 0)},
                       {"Bmag_NL", wave(samples, 0.95, 0)}};
    // Reuses the same angles as the back-EMF block. The copper loss agrees with its parts: three
    // phases of 40.0 W make the 120.0 W total.
    const Json tr = {{"angles_degrees", angles},
                     {"torque_Nm", wave(steps, 25, 0)},
                     {"phase_currents_A", per_phase(steps, 40)},
                     {"flux_linkages_Wb", per_phase(steps, 0.12)},
                     {"torque_statistics", {{"average_Nm", 25.0}, {"ripple_percent", 4.2}}},
                     {"copper_loss",
                      {{"R_dc_per_phase_Ohm", 0.05}, {"avg_total_copper_loss_W", 120.0},
                       {"per_phase_avg_copper_loss_W", {{"Phase A", 40.0}, {"Phase B", 40.0}, {"Phase C", 40.0}}},
                       {"per_step_total_copper_loss_W", wave(steps, 120, 0)}}},
                     {"core_loss_L", losses(steps)},
                     {"magnet_loss_L", {{"total_magnet_loss_W", 3.0}}},
                     {"inductance", {{"Ld_H", wave(steps, 0.002, 0)}, {"Lq_H", wave(steps, 0.004, 0)}}},
                     {"Bn_L", wave(samples, 1.0, 0)},
                     {"Bt_L", wave(samples, 0.2, 0)},
                     {"Bmag_L", wave(samples, 1.1, 0)}};
    // Not const, unlike its neighbours, because the loop below adds the arrays.
    Json curve = {{"simulation_parameters", {{"I_max", 60.0}, {"V_max", 230.9}}}, {"base_speed_rpm", 3000.0}};
    // Each key gets the same 50 samples: the lengths agree, but the values bear no physical
    // relation to one another.
    for (const char* key : {"speed_rpm", "torque_Nm", "power_W", "I_d", "I_q", "gamma_deg", "voltage_V"})
        curve[key] = wave(50, 100, 0);
    // Both axes have 21 entries to fit the 21 x 21 maps; resize them together, along with
    // grid_n_id and grid_n_iq below.
    const Json lut = {{"Id_axis", wave(21, 60, 0)},          {"Iq_axis", wave(21, 60, 1)},
                      {"psi_d_map", grid(21, 21, 0.1)},      {"psi_q_map", grid(21, 21, 0.1)},
                      {"Ld_map", grid(21, 21, 0.002)},       {"Lq_map", grid(21, 21, 0.004)},
                      {"psi_pm_Wb", 0.093457},               {"inductance_type", "Apparent"},
                      {"rotor_steps", 5}};
    // Efficiency rows follow the 30 speeds and columns the 25 torques, so the order of the
    // arguments to grid matters.
    const Json map = {{"simulation_parameters", {{"I_max", 60.0}, {"grid_n_id", 21}, {"grid_n_iq", 21}}},
                      {"speed_rpm_axis", wave(30, 6000, 0)},
                      {"torque_Nm_axis", wave(25, 50, 0)},
                      {"efficiency_pct", grid(30, 25, 95)},
                      {"flux_lut", lut}};
    return {{"material_weights", {{"stator_weight", 12.3}, {"total_weight", 20.1}}},
            {"back_emf", bemf},
            {"torque_ripple", tr},
            {"torque_speed_curve", curve},
            {"efficiency_map", map}};
}

// Results and project are built once before the loop. The timed part is creating the workbook and
// styler, filling, saving, counting the cells and destroying both objects.
void BM_PmsmWorkbook(benchmark::State& state) {
    export_util::register_workbook_writers();
    const Json results = full_run();
    const Json project = {{"Mot_Family", "PMSM"}, {"NumSlots", "36"}};
    // The process id keeps benchmark processes running at the same time from saving over each
    // other's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qvl_bench_pmsm_" + std::to_string(::getpid()) + ".xlsx");
    std::size_t cells = 0;
    for (auto _ : state) {
        // A new workbook per iteration, so sheets from the previous pass don't pile up.
        xlsx::Workbook wb;
        const ExcelStyler st;
        _export_data_pmsm(wb, project, results, st);
        wb.save(path.string());
        // Reset on each pass, so the counter reports the cells of one workbook and not a sum that
        // grows with the iteration count.
        cells = 0;
        for (std::size_t i = 0; i < wb.sheet_count(); ++i) cells += wb.sheet(i).cell_count();
    }
    state.counters["cells"] = static_cast<double>(cells);
    // Each pass saves to the same path, so one removal after the loop is enough.
    std::filesystem::remove(path);
}
BENCHMARK(BM_PmsmWorkbook)->Unit(benchmark::kMillisecond);

}  // namespace
