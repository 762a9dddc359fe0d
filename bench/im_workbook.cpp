// The two induction-motor workbooks of full runs: the three-phase record with its 200-point
// torque-slip curve of fifteen columns, 15-point saturation map and 10-row rotor table; the
// single-phase record with its 206-point slip sweep. Each written and saved.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/export/excel_styler.hpp"
#include "core/export/workbook_writers.hpp"
#include "core/export/xlsx/workbook.hpp"

namespace {

// Evenly spaced values with both ends included: ramp(15, 0.5, 7.5) steps by 0.5, since 7 / 14 =
// 0.5. n must be at least 2, because the step divides by n - 1.
Json ramp(int n, double from, double to) {
    Json out = Json::array();
    for (int i = 0; i < n; ++i) out.push_back(from + (to - from) * i / (n - 1));
    return out;
}

Json curve(int n, const std::vector<const char*>& keys) {
    // The point count picks the slip range: the 200-point curve ends at standstill, slip 1.0,
    // while the 206-point one goes on to 1.5. Each key gets the same 1 to 100 ramp, so the columns
    // carry bulk, not physics.
    Json ts = {{"slip", ramp(n, 0.001, n > 200 ? 1.5 : 1.0)}};
    for (const char* key : keys) ts[key] = ramp(n, 1.0, 100.0);
    ts["starting"] = {{"torque_Nm", 15.0}, {"current_A", 40.0}};
    ts["breakdown"] = {{"torque_Nm", 25.0}, {"slip", 0.2}, {"speed_rpm", 1200.0}};
    return ts;
}

Json three_phase() {
    Json rotor = Json::array();
    // Slip frequency follows s at a 50 Hz supply: row 3 has s = 0.3 and 15 Hz. Row 0 is
    // synchronous speed, with both at zero.
    for (int i = 0; i < 10; ++i)
        rotor.push_back({{"s", 0.1 * i}, {"f_slip_Hz", 5.0 * i}, {"R_r_mOhm", 1.2}, {"L_lr_uH", 3.4}, {"k_r_eff", 1.1},
                         {"source", "FEA_frozen_mu"}});
    const Json ts = curve(200, {"speed_rpm", "torque_Nm", "current_rms_A", "I_r_rms_A", "P_gap_W", "P_mech_W",
                                "P_cu_stator_W", "P_cu_rotor_W", "P_core_W", "P_fw_W", "P_in_W", "P_out_W",
                                "power_factor", "efficiency"});
    // The same curve is stored under two keys inside results; the single-phase record holds its
    // two copies at the top level instead.
    return {{"lm_saturation_map", {{"status", "complete"}, {"I_table", ramp(15, 1, 15)}, {"Ld_table_mH", ramp(15, 90, 40)}}},
            {"rotor_params", {{"status", "complete"}, {"table", rotor}}},
            {"material_weights", {{"stator_iron_kg", 10.0}, {"total_kg", 20.0}}},
            {"results",
             {{"equivalent_circuit", {{"Rs_ohm", 0.5}, {"N_s", 120}}},
              {"rated_operating_point", {{"rated_speed_rpm", 1450.0}, {"rated_slip", 0.033}}},
              {"rated_torque", {{"P_in_W", 5000.0}, {"P_out_W", 4400.0}}},
              {"torque_slip_curve", ts},
              {"ts_curve", ts}}}};
}

Json single_phase() {
    Json ts = curve(206, {"speed_rpm", "torque_Nm", "I_line_A", "current_rms_A", "I_main_A", "I_aux_A", "power_factor",
                          "efficiency", "P_cu_main_W", "P_cu_aux_W", "P_cu_rotor_W", "P_core_W", "P_fw_W",
                          "P_in_W", "P_out_W"});
    // Slip and speed agree for 4 poles at 50 Hz: 1500 rpm * (1 - 0.05) = 1425.
    ts["rated_operating_point"] = {{"rated_slip", 0.05}, {"rated_speed_rpm", 1425.0}};
    return {{"drive_type", "PSC"},
            {"drive_params", {{"C_run_F", 1.5e-05}, {"C_start_F", 3e-05}, {"R_cap", 0.0025}, {"R_split", 5.0}}},
            {"precompute", {{"N_main", 200}, {"a_eff", 1.2}, {"Lls_main", {{"X_slot", 1.0}}}}},
            {"magnetostatic_Lm_map", {{"I_sweep", ramp(15, 0.5, 7.5)}, {"L_d_sweep", ramp(15, 0.3, 0.2)}}},
            {"results", {{"speed_rpm", 1425.0}, {"T_start_Nm", 3.0}}},
            {"ts_curve", ts},
            {"torque_slip_curve", ts},
            {"material_weights", {{"stator_iron_kg", 3.0}}}};
}

template <bool kSinglePhase>
void BM_ImWorkbook(benchmark::State& state) {
    // Registration and the building of the record stay ahead of the loop, so neither is timed.
    export_util::register_workbook_writers();
    const Json record = kSinglePhase ? single_phase() : three_phase();
    const Json project = {{"NumPoles", "4"}, {"Supply_Frequency_Hz", "50"}};
    // The process id keeps concurrent runs from writing to one file. Both instantiations share the
    // path, which works because they run one after the other and each removes the file at its end.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qvl_bench_im_" + std::to_string(::getpid()) + ".xlsx");
    for (auto _ : state) {
        // A new workbook per pass, so sheets from earlier passes don't pile up and each pass does
        // the same work.
        xlsx::Workbook wb;
        const ExcelStyler st;
        if (kSinglePhase)
            _export_data_im1ph(wb, project, record, st);
        else
            _export_data_im3ph(wb, project, record, st);
        // The save is inside the timed loop, so the figure includes disk output; later passes
        // write to the same path.
        wb.save(path.string());
    }
    std::filesystem::remove(path);
}
// Name replaces the template spelling in the report and in benchmark filters.
BENCHMARK(BM_ImWorkbook<false>)->Name("BM_Im3phWorkbook")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImWorkbook<true>)->Name("BM_Im1phWorkbook")->Unit(benchmark::kMillisecond);

}  // namespace
