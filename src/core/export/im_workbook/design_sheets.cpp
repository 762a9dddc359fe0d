/*
 * Writes the opening sheet of both induction-motor workbooks: a title, the project's inputs under
 * group headings, and the column widths. Static tables pair each printed label with the project
 * key it is read from, and write_param_rows takes them together with the project data. The
 * three-phase writer puts the synchronous speed on the row where that call ended, while the
 * single-phase writer ends with its last group. sync_speed reads its two inputs through
 * design_number, so an unusable frequency or pole count takes a default instead of ending the
 * export.
 */
#include "core/export/im_workbook/design_sheets.hpp"

#include <cmath>
#include <optional>

#include "core/export/json_truth.hpp"
#include "core/export/record_read.hpp"
#include "core/infra/num.hpp"

namespace im_workbook {

namespace {

// The geometry groups both families show alike.
export_util::ParamGroup stator_geometry() {
    // Both families' tables take a copy of this group, so a row changed here changes both
    // workbooks. The second text of each pair must match the project key exactly.
    return {"Stator Geometry",
            {{"Number of Stator Slots", "NumSlots"},
             {"Stator OD (mm)", "StatorOD"},
             {"Stator ID (mm)", "StatorID"},
             {"Core Length (mm)", "Corelength"},
             {"Hs0 (mm)", "Hs0"},
             {"Hs1 (mm)", "Hs1"},
             {"Hs2 (mm)", "Hs2"},
             {"Bs0 (mm)", "Bs0"},
             {"Bs1 (mm)", "Bs1"},
             {"Bs2 (mm)", "Bs2"}}};
}

export_util::ParamGroup rotor_geometry() {
    return {"Rotor Geometry",
            {{"Number of Rotor Slots", "NumSlots_r"}, {"Rotor OD (mm)", "RotorOD"}, {"Rotor ID (mm)", "RotorID"}}};
}

}  // namespace

const std::vector<export_util::ParamGroup>& PARAM_GROUPS_3PH() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const std::vector<export_util::ParamGroup> groups = {
        {"Supply & Configuration",
         {{"Motor Family", "Mot_Family"},
          {"Number of Poles", "NumPoles"},
          {"Supply Frequency (Hz)", "Supply_Frequency_Hz"},
          {"Line Voltage (V)", "Line_Voltage_V"},
          {"Connection", "Connection"},
          {"Motor Temperature (\u00b0C)", "Motor_Temperature"},
          {"Rated Speed (RPM)", "Rated_Speed_RPM"},
          {"Drive Type", "IM_Drive_Type"},
          {"Parallel Paths", "parallel_paths"},
          {"Friction & Windage (W)", "Pfw"}}},
        stator_geometry(),
        rotor_geometry(),
        {"Materials",
         {{"Stator Steel", "StatorSteel"}, {"Rotor Steel", "RotorSteel"}, {"Winding", "Winding"}, {"Rotor Bar", "RotorBar"}}},
        {"Winding Parameters",
         {{"Number of Layers", "num_layers"},
          {"Wire Size (mm)", "wire_size"},
          {"Number of Wires", "num_wires"},
          {"DE Overhang (mm)", "de_overhang"},
          {"NDE Overhang (mm)", "nde_overhang"},
          {"Fill Factor", "fill_factor"},
          {"Phase Resistance", "phase_resistance"}}},
    };
    return groups;
}

const std::vector<export_util::ParamGroup>& PARAM_GROUPS_1PH() {
    // Main and auxiliary windings have their own material, wire and fill-factor keys here. The
    // drive type is read from Drive_Type, whereas the three-phase table reads IM_Drive_Type.
    static const std::vector<export_util::ParamGroup> groups = {
        {"Supply & Configuration",
         {{"Motor Family", "Mot_Family"},
          {"Number of Poles", "NumPoles"},
          {"Supply Frequency (Hz)", "Supply_Frequency_Hz"},
          {"Line Voltage (V)", "Line_Voltage_V"},
          {"Motor Temperature (\u00b0C)", "Motor_Temperature"},
          {"Rated Speed (RPM)", "Rated_Speed_RPM"},
          {"Drive Type", "Drive_Type"},
          {"Run Capacitance (\u03bcF)", "Run_Capacitance_uF"},
          {"Start Capacitance (\u03bcF)", "Start_Capacitance_uF"},
          {"Capacitor ESR (\u03a9)", "Capacitor_ESR_ohm"},
          {"Split Resistance (\u03a9)", "Split_Resistance_ohm"},
          {"Switch Speed (%)", "Switch_Speed_Pct"}}},
        stator_geometry(),
        rotor_geometry(),
        {"Materials",
         {{"Stator Steel", "StatorSteel"},
          {"Rotor Steel", "RotorSteel"},
          {"Winding (Main)", "Winding_Main"},
          {"Winding (Aux)", "Winding_Aux"},
          {"Rotor Bar", "RotorBar"}}},
        {"Winding Parameters",
         {{"Number of Layers", "num_layers"},
          {"Wire Size \u2013 Main (mm)", "wire_size_main"},
          {"Wire Size \u2013 Aux (mm)", "wire_size_aux"},
          {"Number of Wires \u2013 Main", "num_wires_main"},
          {"Number of Wires \u2013 Aux", "num_wires_aux"},
          {"Parallel Paths", "parallel_paths"},
          {"Fill Factor \u2013 Main", "fill_factor_main"},
          {"Fill Factor \u2013 Aux", "fill_factor_aux"},
          {"Phase Resistance", "phase_resistance"}}},
    };
    return groups;
}

namespace {

// A project number: `fallback` when missing, false-like or not readable as a finite number.
double design_number(const Json& proj_data, const char* key, double fallback) {
    // The null default gives a missing key the same exit as a stored null or zero on the next
    // line.
    const Json v = export_util::value_at(proj_data, key, nullptr, "project data");
    if (!export_util::truthy(v)) return fallback;
    std::optional<double> x;
    if (v.is_number() || v.is_boolean())
        x = v.get<double>();
    else if (v.is_string())
        x = num::parse_real(v.get_ref<const std::string&>());
    // Text that parses to infinity or NaN takes the fallback too, so sync_speed calculates with
    // finite inputs.
    return x && std::isfinite(*x) ? *x : fallback;
}

}  // namespace

SyncSpeed sync_speed(const Json& proj_data) {
    const double f_s = design_number(proj_data, "Supply_Frequency_Hz", 50.0);
    // Truncation comes before halving: 3.9 poles count as 3 and give 1 pair, and -3 gives
    // floor(-1.5) = -2.
    const double p = std::floor(std::trunc(design_number(proj_data, "NumPoles", 4.0)) / 2.0);
    // The test guards the division, and a negative pair count reads 0 as well. With 50 Hz and 4
    // poles, p is 2 and the speed 60 * 50 / 2 = 1500 RPM.
    return {f_s, p, p > 0 ? 60.0 * f_s / p : 0.0};
}

void write_design_sheet_3ph(xlsx::Workbook& wb, const Json& proj_data, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Motor Design Parameters");
    st.write_title(ws, "3-Phase IM \u2013 Motor Design Parameters");
    const SyncSpeed s = sync_speed(proj_data);
    // The returned row and stripe flag let the speed row follow the last group, so rows can be
    // added to the tables without changing a row number here.
    const export_util::ParamRowsEnd end = export_util::write_param_rows(ws, st, PARAM_GROUPS_3PH(), proj_data);
    st.write_row(ws, end.row, {"Synchronous Speed (RPM)", ExcelStyler::fmt(s.n_s, 1)}, end.alt);
    st.set_col_widths(ws, {32, 40});
}

void write_design_sheet_1ph(xlsx::Workbook& wb, const Json& proj_data, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Motor Design Parameters");
    st.write_title(ws, "1-Phase IM \u2013 Motor Design Parameters");
    // The end position is dropped because nothing follows the last group on this sheet.
    export_util::write_param_rows(ws, st, PARAM_GROUPS_1PH(), proj_data);
    st.set_col_widths(ws, {32, 40});
}

}  // namespace im_workbook
