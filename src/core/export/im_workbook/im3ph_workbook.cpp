/*
 * Fills the three-phase workbook from the project inputs and the raw simulation record.
 * write_im3ph_workbook first picks each block, some from the top level of the record and others
 * from its results map, and then passes it to one function per sheet. Those functions share
 * nothing but the workbook they append to, so the order of the calls is the order of the sheets.
 * Losses come from a stored rated point, with no search along the curve as in the single-phase
 * workbook. Errors are not caught here, so one thrown while a sheet is written ends the export at
 * that sheet.
 */
#include "core/export/im_workbook/im3ph_workbook.hpp"

#include "core/export/design_sheets.hpp"
#include "core/export/im_workbook/curve_table.hpp"
#include "core/export/im_workbook/design_sheets.hpp"
#include "core/export/json_truth.hpp"
#include "core/export/record_read.hpp"
#include "core/export/sheet_rows.hpp"

namespace im_workbook {

namespace {

using export_util::LabelRows;
using export_util::map_at;
using export_util::truthy;
using export_util::value_at;

// Starts the notices write_curve_table prints for columns without data.
const char* const kTag = "[Export IM3ph]";

// An empty first map counts as absent. The second is returned whatever it holds, so the caller may
// still receive an empty map.
const Json& first_filled(const Json& m, const char* first, const char* second, const char* where) {
    const Json& a = map_at(m, first, where);
    if (truthy(a)) return a;
    return map_at(m, second, where);
}

void circuit_sheet(xlsx::Workbook& wb, const Json& ec, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Equivalent Circuit");
    st.write_title(ws, "3-Phase IM \u2013 Equivalent Circuit Parameters");
    st.write_header(ws, 2, {"Parameter", "Value"});
    const char* w = "equivalent_circuit";
    // Six places in henries resolve one microhenry: 0.0042137 H shows as 0.004214. Turns, rotor
    // bars and pole pairs are written as stored, without rounding.
    export_util::write_label_rows(ws, st, 3,
                                  {{"R_s (\u03a9)", _pv(ec, "Rs_ohm", 6, w)},
                                   {"L_ls (H)", _pv(ec, "Lls_H", 6, w)},
                                   {"L_m rated (H)", _pv(ec, "Lm_H", 6, w)},
                                   {"L_lr\u2019 (H)", _pv(ec, "Llr_prime_H", 6, w)},
                                   {"R_r\u2019 DC (\u03a9)", _pv(ec, "Rr_prime_ohm", 6, w)},
                                   {"N_s (turns/phase)", value_at(ec, "N_s", "", w)},
                                   {"N_r (rotor bars)", value_at(ec, "N_r", "", w)},
                                   {"k_ws (winding factor)", _pv(ec, "k_ws", 6, w)},
                                   {"Pole pairs (p)", value_at(ec, "p", "", w)}});
    st.set_col_widths(ws, {35, 25});
}

void saturation_sheet(xlsx::Workbook& wb, const Json& lm_map, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Saturation Map");
    st.write_title(ws, "Magnetising Inductance Saturation Map (Stage 2)");
    const Json status = value_at(lm_map, "status", nullptr, "lm_saturation_map");
    // An aborted sweep keeps its (empty) table; only a failed one has nothing to show.
    const bool shown = truthy(lm_map) && !(status.is_string() && status.get_ref<const std::string&>() == "error");
    // Stands in for both lists when nothing is shown, so the lists of a failed map are neither
    // read nor checked.
    static const Json kNone = Json::array();
    write_saturation_rows(ws, st, shown, shown ? export_util::list_at(lm_map, "I_table", "lm_saturation_map") : kNone,
                          shown ? export_util::list_at(lm_map, "Ld_table_mH", "lm_saturation_map") : kNone, "L_d (mH)",
                          4);
}

void rotor_sheet(xlsx::Workbook& wb, const Json& im_raw, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Rotor Parameters vs Freq");
    st.write_title(ws, "Rotor Parameters vs Slip Frequency (Stage 3)");
    // A record that is no map (a stopped stage of another form) has no table either.
    static const Json kNoTable = Json::array();
    // Looked up by hand because a record of another kind must lead to the note and not to an
    // error. The search needs im_raw to be a map, which write_im3ph_workbook has made sure of.
    const auto rp = im_raw.find("rotor_params");
    const Json& table =
        rp != im_raw.end() && rp->is_object() ? export_util::list_at(*rp, "table", "rotor_params") : kNoTable;
    if (!table.empty()) {
        st.write_header(ws, 2, {"Slip (-)", "f_slip (Hz)", "R_r (m\u03a9)", "L_lr (\u03bcH)", "k_r_eff", "Source"});
        int row = 3;
        for (const Json& entry : table) {
            // Data starts on sheet row 3, so row - 2 numbers the table entries from 1 in error
            // messages.
            const std::string where = "rotor_params.table row " + std::to_string(row - 2);
            const Json& r = export_util::as_map(entry, where);
            // A number missing from an entry is shown as 0, while a missing source is left blank.
            auto number = [&](const char* key, int dec) { return ExcelStyler::fmt(value_at(r, key, 0, where), dec); };
            // The last argument alternates the row style, starting with false on row 3 and true on
            // row 4.
            st.write_row(ws, row,
                         {number("s", 4), number("f_slip_Hz", 3), number("R_r_mOhm", 4), number("L_lr_uH", 4),
                          number("k_r_eff", 4), value_at(r, "source", "", where)},
                         row % 2 == 0);
            ++row;
        }
        // Keeps the title and header rows in view while scrolling. The branch with the note has no
        // header to hold, so it freezes nothing.
        ws.freeze_panes("A3");
    } else {
        export_util::write_notice(ws, 2, "Rotor parameter table not available (Stage 3 not run or failed).");
    }
    st.set_col_widths(ws, {14, 14, 14, 14, 14, 20});
}

// There is no fallback to the results as on the single-phase sheet: a value missing from the rated
// point leaves its cell empty.
void rated_sheet(xlsx::Workbook& wb, const Json& rated_op, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Rated Operating Point");
    st.write_title(ws, "3-Phase IM \u2013 Rated Operating Point");
    st.write_header(ws, 2, {"Parameter", "Value"});
    const char* w = "rated_operating_point";
    export_util::write_label_rows(ws, st, 3,
                                  {{"Rated Speed (RPM)", _pv(rated_op, "rated_speed_rpm", 2, w)},
                                   {"Rated Slip (-)", _pv(rated_op, "rated_slip", 6, w)},
                                   {"Rated Torque (Nm)", _pv(rated_op, "rated_torque_Nm", 3, w)},
                                   {"Rated Line Current (A rms)", _pv(rated_op, "rated_line_current_A", 3, w)},
                                   {"Rated Power Factor", _pv(rated_op, "rated_power_factor", 4, w)},
                                   {"Rated Efficiency (%)", _pv(rated_op, "rated_efficiency_pct", 2, w)},
                                   {"Rated Input Power (W)", _pv(rated_op, "rated_input_power_W", 2, w)},
                                   {"Rated Output Power (W)", _pv(rated_op, "rated_output_power_W", 2, w)}});
    st.set_col_widths(ws, {35, 25});
}

// The starting, breakdown and full-load maps each hold a torque under the same key, so it is the
// map passed in, not the key, that tells the three torque rows apart.
void key_points_sheet(xlsx::Workbook& wb, const Json& ts, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("T-S Curve Summary");
    st.write_title(ws, "3-Phase IM \u2013 T-S Curve Key Points");
    st.write_header(ws, 2, {"Parameter", "Value"});
    const Json& starting = map_at(ts, "starting", "ts_curve");
    const Json& breakdown = map_at(ts, "breakdown", "ts_curve");
    const Json& full_load = map_at(ts, "full_load", "ts_curve");
    export_util::write_label_rows(ws, st, 3,
                                  {{"Starting Torque (Nm)", _pv(starting, "torque_Nm", 3, "starting")},
                                   {"Starting Current (A rms)", _pv(starting, "current_A", 3, "starting")},
                                   {"Pullout Torque (Nm)", _pv(breakdown, "torque_Nm", 3, "breakdown")},
                                   {"Pullout Slip (-)", _pv(breakdown, "slip", 4, "breakdown")},
                                   {"Pullout Speed (RPM)", _pv(breakdown, "speed_rpm", 1, "breakdown")},
                                   {"Full-Load Torque (Nm)", _pv(full_load, "torque_Nm", 3, "full_load")},
                                   {"Full-Load Efficiency (%)", _pv(full_load, "efficiency", 2, "full_load")}});
    st.set_col_widths(ws, {35, 25});
}

void loss_sheet(xlsx::Workbook& wb, const Json& rated_pt, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Loss Breakdown");
    st.write_title(ws, "3-Phase IM \u2013 Loss Breakdown at Rated Point");
    st.write_header(ws, 2, {"Loss Component", "Power (W)"});
    // An empty rated point leaves the title, the header and the note, and nothing is printed.
    if (truthy(rated_pt)) {
        const char* w = "rated_torque";
        // The losses and both powers are read from the same stored point, so the total, input less
        // output, belongs to the losses listed above it. The false flag selects the three-phase
        // balance.
        export_util::write_label_rows(ws, st, 3,
                                      loss_breakdown_rows(im::point_losses(rated_pt, false),
                                                          value_at(rated_pt, "P_in_W", "", w),
                                                          value_at(rated_pt, "P_out_W", "", w)));
    } else {
        export_util::write_notice(ws, 3, "Loss data not available \u2014 run simulation first.");
    }
    st.set_col_widths(ws, {32, 20});
}

void weights_sheet(xlsx::Workbook& wb, const Json& proj_data, const Json& mw, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Material Weights");
    st.write_title(ws, "3-Phase IM \u2013 Material Weights");
    st.write_header(ws, 2, {"Component", "Material", "Mass (kg)"});
    write_weight_rows(ws, st, proj_data, mw, "Stator Copper", "Winding");
    // The fill factor is a project input, yet its row appears only when there are weights. It uses
    // fixed row 10, below the weight rows 3 to 8 and a blank row 9.
    if (truthy(mw))
        st.write_row(ws, 10, {"Fill Factor", "", value_at(proj_data, "fill_factor", "", "project data")}, false);
    st.set_col_widths(ws, {22, 28, 16});
}

void curve_sheet(xlsx::Workbook& wb, const Json& ts, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("T-S Curve Data");
    st.write_title(ws, "3-Phase IM \u2013 Torque-Slip Curve (motoring: s \u2208 [0,1])");
    // The order of this list is the column order, with the slip first. The current turns to
    // I_stator_A when current_rms_A is empty.
    std::vector<CurveColumn> columns{{"Slip (-)", "slip", {}},
                                     {"Speed (RPM)", "speed_rpm", {}},
                                     {"Torque (Nm)", "torque_Nm", {}},
                                     {"Current RMS (A)", "current_rms_A", {"I_stator_A"}},
                                     {"Power Factor", "power_factor", {}},
                                     {"Efficiency (%)", "efficiency", {}}};
    // The losses follow the three-phase balance, so their number and order are set there and not
    // in this function.
    for (CurveColumn& c : loss_columns(ts, false)) columns.push_back(std::move(c));
    // When the curve has no P_mech_W list this column takes P_out_W, which also has its own column
    // below, and both then show the same figures.
    columns.push_back({"P_mech (W)", "P_mech_W", {"P_out_W"}});
    columns.push_back({"P_in (W)", "P_in_W", {"P_input_W"}});
    columns.push_back({"P_out (W)", "P_out_W", {}});
    write_curve_table(ws, st, ts, kTag, columns);
}

}  // namespace

void write_im3ph_workbook(xlsx::Workbook& wb, const Json& proj_data, const Json& im_raw_in, const ExcelStyler& st) {
    // The lookups from here down run before the first sheet is added, so a wrong kind found among
    // them ends the export with none of these sheets appended.
    const Json& im_raw = export_util::as_map(im_raw_in, "im_raw");
    const Json& results = map_at(im_raw, "results", "");
    const Json& top_ec = map_at(im_raw, "equivalent_circuit", "");
    // The circuit at the top level wins unless it is empty, and only then is the one inside the
    // results looked up.
    const Json& ec = truthy(top_ec) ? top_ec : map_at(results, "equivalent_circuit", "results");
    const Json& lm_map = map_at(im_raw, "lm_saturation_map", "");
    const Json& mw = map_at(im_raw, "material_weights", "");
    // Both keys are looked up inside the results, with torque_slip_curve first. The single-phase
    // workbook reads them from the top level of the record and in the opposite order.
    const Json& ts = first_filled(results, "torque_slip_curve", "ts_curve", "results");
    const Json& rated_op = map_at(results, "rated_operating_point", "results");
    // A record separate from rated_operating_point: this one feeds the loss breakdown, the other
    // the rated sheet, and either can be present without the other.
    const Json& rated_pt = map_at(results, "rated_torque", "results");

    write_design_sheet_3ph(wb, proj_data, st);
    export_util::write_winding_sheet(wb, proj_data, st);
    circuit_sheet(wb, ec, st);
    saturation_sheet(wb, lm_map, st);
    rotor_sheet(wb, im_raw, st);
    rated_sheet(wb, rated_op, st);
    key_points_sheet(wb, ts, st);
    loss_sheet(wb, rated_pt, st);
    weights_sheet(wb, proj_data, mw, st);
    curve_sheet(wb, ts, st);
}

}  // namespace im_workbook
