/*
 * Fills the single-phase workbook by splitting the raw simulation record into its parts once and
 * handing them to one function per sheet. write_im1ph_workbook settles the drive type and the
 * torque-slip curve before the first sheet, so the sheets that use them agree on their source. The
 * rated sheet and the loss breakdown both start from the curve's rated operating point and turn to
 * the results where it has no value. The loss breakdown first has to find the curve point nearest
 * the rated slip, and it is the one step whose errors are caught. Sheets appear in the order of
 * the calls.
 */
#include "core/export/im_workbook/im1ph_workbook.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/export/design_sheets.hpp"
#include "core/export/im_workbook/curve_table.hpp"
#include "core/export/im_workbook/design_sheets.hpp"
#include "core/export/json_truth.hpp"
#include "core/export/record_read.hpp"
#include "core/export/sheet_rows.hpp"
#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace im_workbook {

namespace {

using export_util::map_at;
using export_util::truthy;
using export_util::value_at;

// Starts the line loss_sheet prints on failure and the notices write_curve_table prints for
// missing columns.
const char* const kTag = "[Export IM1ph]";

// Asks for presence, not for a useful value: a key stored as null counts as there, so callers
// using this keep the null instead of falling back. A value that is no map has no keys.
bool has(const Json& m, const char* key) { return m.is_object() && m.contains(key); }

// Shows some parts only for the drive that uses them: the start capacitance and switch speed need
// a capacitor drive, the split resistance a split-phase one, and otherwise the row reads "N/A".
// The run capacitance and the ESR do not depend on the drive type.
void drive_sheet(xlsx::Workbook& wb, const Json& proj_data, const Json& precomp, const Json& drive_t,
                 const Json& drive_p, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Drive Configuration");
    st.write_title(ws, "1-Phase IM \u2013 Drive / Capacitor Configuration");
    st.write_header(ws, 2, {"Parameter", "Value"});
    const bool cstr = is_cstr(drive_t);
    // Capacitances are stored in farads and shown in microfarads, so 0.00002 becomes 20. A
    // missing, null or zero value reads "N/A", while filled text or any other filled value that is
    // no number throws.
    auto micro_farads = [&](const char* key) -> Json {
        const Json v = value_at(drive_p, key, nullptr, "drive_params");
        if (!truthy(v)) return "N/A";
        if (!v.is_number())
            throw std::runtime_error(std::string("drive_params.") + key + " is " + export_util::kind_of(v) +
                                     ", not a number");
        return ExcelStyler::fmt(v.get<double>() * 1000000.0, 4);
    };
    const Json c_run = micro_farads("C_run_F");
    // Read before the drive type is considered, so an entry of the wrong kind ends the export even
    // when the row would have shown "N/A".
    const Json c_start = micro_farads("C_start_F");
    // An empty parameter map gives "N/A", but a filled map without the key gives the empty text
    // from _pv.
    const Json r_cap = truthy(drive_p) ? _pv(drive_p, "R_cap", 4, "drive_params") : Json("N/A");
    const Json r_split = truthy(drive_p) ? _pv(drive_p, "R_split", 4, "drive_params") : Json("N/A");
    // Presence decides, so a computed switch speed of 0 or null is kept and does not give way to
    // the project's percentage.
    const Json sw_speed = has(precomp, "sw_speed")            ? precomp.at("sw_speed")
                          : has(proj_data, "Switch_Speed_Pct") ? proj_data.at("Switch_Speed_Pct")
                                                               : Json("N/A");
    // An exact match, case included, unlike is_cstr: "split phase" in small letters leaves the
    // resistance at "N/A".
    const bool split = drive_t.is_string() && drive_t.get_ref<const std::string&>() == "Split Phase";
    export_util::write_label_rows(ws, st, 3,
                                  {{"Drive Type", truthy(drive_t) ? drive_t : Json("\u2014")},
                                   {"Run Capacitance (\u03bcF)", c_run},
                                   {"Start Capacitance (\u03bcF)", cstr ? c_start : Json("N/A")},
                                   {"Capacitor ESR (\u03a9)", r_cap},
                                   {"Split Resistance (\u03a9)", split ? r_split : Json("N/A")},
                                   {"Switch Speed (%)", cstr ? sw_speed : Json("N/A")}});
    st.set_col_widths(ws, {32, 25});
}

// The winding totals come from the top level of the record and their leakage parts from maps
// inside the precompute block. The parts are copied as stored and not summed here. The leading
// spaces in a label indent a part below its total.
void circuit_sheet(xlsx::Workbook& wb, const Json& im_raw, const Json& precomp, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Equivalent Circuit");
    st.write_title(ws, "1-Phase IM \u2013 DRF Equivalent Circuit Parameters");
    const Json& lls_main = map_at(precomp, "Lls_main", "precompute");
    const Json& lls_aux = map_at(precomp, "Lls_aux", "precompute");
    // The two transform factors taken from this map are written unrounded, unlike the reactances
    // above them.
    const Json& rr = map_at(precomp, "rotor_referred", "precompute");
    st.write_header(ws, 2, {"Parameter", "Value"});
    auto top = [&](const char* key, int dec) { return _pv(im_raw, key, dec, ""); };
    export_util::write_label_rows(ws, st, 3,
                                  {{"R1_main (\u03a9)", top("R1_main", 4)},
                                   {"R1_aux (\u03a9)", top("R1_aux", 4)},
                                   {"a_eff (turns ratio)", top("a_eff", 6)},
                                   {"X1_main total (\u03a9)", top("X1_main", 4)},
                                   {"  X_slot_main (\u03a9)", _pv(lls_main, "X_slot", 4, "Lls_main")},
                                   {"  X_diff_main (\u03a9)", _pv(lls_main, "X_diff", 4, "Lls_main")},
                                   {"  X_end_main (\u03a9)", _pv(lls_main, "X_end", 4, "Lls_main")},
                                   {"X1_aux total (\u03a9)", top("X1_aux", 4)},
                                   {"  X_slot_aux (\u03a9)", _pv(lls_aux, "X_slot", 4, "Lls_aux")},
                                   {"  X_diff_aux (\u03a9)", _pv(lls_aux, "X_diff", 4, "Lls_aux")},
                                   {"  X_end_aux (\u03a9)", _pv(lls_aux, "X_end", 4, "Lls_aux")},
                                   {"Xm_main saturated (\u03a9)", top("Xm_main", 4)},
                                   {"R2\u2019_main (\u03a9)", top("R2_prime_main", 4)},
                                   {"X2\u2019_main (\u03a9)", top("X2_prime_main", 4)},
                                   {"R2\u2019_aux (\u03a9)", top("R2_prime_aux", 4)},
                                   {"X2\u2019_aux (\u03a9)", top("X2_prime_aux", 4)},
                                   {"Transform main (N\u00b2\u00b7turns\u00b2)", value_at(rr, "transform_main", "", "")},
                                   {"Transform aux  (N\u00b2\u00b7turns\u00b2)", value_at(rr, "transform_aux", "", "")}});
    st.set_col_widths(ws, {38, 20});
}

void saturation_sheet(xlsx::Workbook& wb, const Json& lm_map, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Saturation Map");
    st.write_title(ws, "1-Phase IM – Main Winding Saturation Map (Stage 2)");
    // The map itself decides whether the table appears, since no status is read here as in the
    // three-phase workbook. The inductance is in henries, hence 6 places where the millihenry
    // table there has 4.
    write_saturation_rows(ws, st, truthy(lm_map), export_util::list_at(lm_map, "I_sweep", "magnetostatic_Lm_map"),
                          export_util::list_at(lm_map, "L_d_sweep", "magnetostatic_Lm_map"), "L_d (H)", 6);
}

// Two lookup orders meet on this sheet. Starting and pullout values prefer the results and fall
// back to the curve, while the rated values prefer the curve's rated point and fall back to the
// results.
void rated_sheet(xlsx::Workbook& wb, const Json& results, const Json& ts, const Json& rated_op, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Rated Operating Point");
    st.write_title(ws, "1-Phase IM \u2013 Rated Operating Point");
    st.write_header(ws, 2, {"Parameter", "Value"});
    // A point value of the results, else of the curve's summary map; a stored null stays.
    auto point = [&](const char* key, const char* map, const char* map_key) -> Json {
        if (has(results, key)) return results.at(key);
        const Json& m = map_at(ts, map, "ts_curve");
        return has(m, map_key) ? m.at(map_key) : Json("");
    };
    // The rated value, else (when it is empty once rounded) the full-load one.
    auto rated = [&](const char* key, int dec, const char* fallback) {
        Json v = _pv(rated_op, key, dec, "rated_operating_point");
        // The test sees the rounded value: a speed of 0.004 becomes 0.00 at 2 places, counts as
        // empty and gives way to the results. Slip, input power and output power pass no fallback
        // key, so they stay as they are.
        if (fallback && !truthy(v)) v = _pv(results, fallback, dec, "results");
        return v;
    };
    export_util::write_label_rows(
        ws, st, 3,
        {{"Rated Speed (RPM)", rated("rated_speed_rpm", 2, "speed_rpm")},
         {"Rated Slip (-)", rated("rated_slip", 6, nullptr)},
         {"Rated Torque (Nm)", rated("rated_torque_Nm", 3, "torque_Nm")},
         {"Rated Line Current (A rms)", rated("rated_line_current_A", 3, "I_line_A")},
         {"Rated Main Current (A rms)", rated("rated_main_current_A", 3, "I_main_A")},
         {"Rated Aux Current (A rms)", rated("rated_aux_current_A", 3, "I_aux_A")},
         {"Rated Power Factor", rated("rated_power_factor", 4, "power_factor")},
         {"Rated Efficiency (%)", rated("rated_efficiency_pct", 2, "efficiency")},
         {"Rated Input Power (W)", rated("rated_input_power_W", 2, nullptr)},
         {"Rated Output Power (W)", rated("rated_output_power_W", 2, nullptr)},
         {"Starting Torque (Nm)", ExcelStyler::fmt(point("T_start_Nm", "starting", "torque_Nm"), 3)},
         {"Pullout Torque (Nm)", ExcelStyler::fmt(point("T_pullout_Nm", "breakdown", "torque_Nm"), 3)},
         {"Pullout Slip (-)", ExcelStyler::fmt(point("s_pullout", "breakdown", "slip"), 4)}});
    st.set_col_widths(ws, {35, 25});
}

// A value read as a number for the rated-slip search; anything else is a failure.
double as_number(const Json& v, const char* what) {
    // Stricter than design_number in design_sheets.cpp: null, lists, maps and text that does not
    // parse end in the throw below instead of a default. Inside loss_rows that costs the
    // breakdown, not the export.
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_string())
        if (const auto x = num::parse_real(v.get_ref<const std::string&>())) return *x;
    throw std::runtime_error(std::string("cannot read ") + what + " " + infra::quoted_excerpt(v) + " as a number");
}

// The project number, `fallback` when it is false-like.
double project_number(const Json& proj_data, const char* key, double fallback) {
    const Json v = value_at(proj_data, key, nullptr, "project data");
    // The fallback covers only false-like values. Filled text that is no number still throws
    // through as_number.
    return truthy(v) ? as_number(v, key) : fallback;
}

// Settles the rated slip, finds the nearest point of the curve and reads the losses and both
// powers at that one index, so the rows describe the same operating point. Problems are thrown for
// loss_sheet to report.
export_util::LabelRows loss_rows(const Json& proj_data, const Json& results, const Json& ts, const Json& rated_op,
                                 const Json& slip_arr) {
    // Filled text or a filled map also passes the caller's truth test, so the kind is checked
    // before anything is indexed.
    if (!slip_arr.is_array()) throw std::runtime_error("the curve's slip is not a list");
    const Json rs = value_at(rated_op, "rated_slip", "", "rated_operating_point");
    double rated_slip = 0.0;
    // A stored slip of 0 counts as absent, and the slip is then derived from the speed.
    if (truthy(rs)) {
        rated_slip = as_number(rs, "rated_slip");
    } else {
        // Without a speed n stays 0, which makes the slip 1 and leads the search to the point
        // nearest standstill.
        const double n = has(results, "speed_rpm") ? as_number(results.at("speed_rpm"), "speed_rpm") : 0.0;
        const double f = project_number(proj_data, "Supply_Frequency_Hz", 50.0);
        const double p = std::floor(std::trunc(project_number(proj_data, "NumPoles", 2.0)) / 2.0);
        // A stored 0 is false-like and has already become 2 poles, so it does not end here. A
        // single pole does: 1 / 2 floors to 0 pairs, and the division below would have no finite
        // result.
        if (p == 0) throw std::runtime_error("no pole pair: NumPoles gives p = 0");
        const double n_sync = 60.0 * f / p;
        if (n_sync == 0) throw std::runtime_error("the synchronous speed is zero");
        // For example 1450 RPM at 50 Hz with 4 poles: n_sync is 1500 and the slip 1 - 1450 / 1500
        // = 0.0333.
        rated_slip = 1.0 - n / n_sync;
    }
    // The point nearest the rated slip; a NaN distance is farther than any number and ties
    // go to the lowest index.
    std::size_t fl_idx = 0;
    // Not a real distance yet: the pass at index 0 overwrites it unconditionally.
    double best = 0.0;
    for (std::size_t i = 0; i < slip_arr.size(); ++i) {
        const Json& s = slip_arr[i];
        // The check covers the whole list, not just the chosen point, so a single null slip
        // anywhere gives up the breakdown. The message counts entries from 1.
        if (!s.is_number())
            throw std::runtime_error("slip entry " + std::to_string(i + 1) + " is " + export_util::kind_of(s) +
                                     ", not a number");
        const double d = std::abs(s.get<double>() - rated_slip);
        // With a rated slip of 0.0333 and slips 1, 0.5, 0.04, 0.02 the distances are 0.9667,
        // 0.4667, 0.0067 and 0.0133, so index 2 wins. The test on best lets a real distance
        // replace a NaN taken from the first entry, which no comparison with < could do.
        if (i == 0 || (!std::isnan(d) && (std::isnan(best) || d < best))) {
            fl_idx = i;
            best = d;
        }
    }
    // A power list shorter than the slip list gives the empty text instead of a read past its end,
    // and loss_breakdown_rows then leaves the total empty. A value that is no list throws.
    auto at = [&](const char* key) -> Json {
        const Json list = value_at(ts, key, Json::array(), "ts_curve");
        if (!list.is_array()) throw std::runtime_error(std::string("ts_curve.") + key + " is not a list");
        return fl_idx < list.size() ? list[fl_idx] : Json("");
    };
    // Runs before the losses are read, so a loss held in the wrong form is reported by its name.
    // The flag selects the single-phase balance here and in curve_losses.
    check_loss_lists(ts, true);
    std::vector<std::pair<im::Loss, std::optional<double>>> losses;
    // A loss without a number at this index is kept as an empty optional, so its row still
    // appears, with a blank value.
    for (const im::LossSeries& series : im::curve_losses(ts, true))
        losses.emplace_back(series.loss, im::loss_at(series, fl_idx));
    return loss_breakdown_rows(losses, at("P_in_W"), at("P_out_W"));
}

void loss_sheet(xlsx::Workbook& wb, const Json& proj_data, const Json& results, const Json& ts, const Json& rated_op,
                const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Loss Breakdown");
    st.write_title(ws, "1-Phase IM \u2013 Loss Breakdown at Rated Point");
    st.write_header(ws, 2, {"Loss Component", "Power (W)"});
    const Json slip_arr = value_at(ts, "slip", Json::array(), "ts_curve");
    export_util::LabelRows rows;
    // A missing or empty slip list is the ordinary case of a project not yet simulated: nothing is
    // printed and the empty rows lead to the note.
    if (truthy(slip_arr)) {
        try {
            rows = loss_rows(proj_data, results, ts, rated_op, slip_arr);
        } catch (const std::exception& e) {
            // The error ends here, so the weights, winding detail and curve sheets are still
            // written.
            infra::print_line(std::string(kTag) + " Loss breakdown: " + e.what());
            rows.clear();
        }
    }
    if (!rows.empty())
        export_util::write_label_rows(ws, st, 3, rows);
    else
        export_util::write_notice(ws, 3, "Loss data not available \u2014 run simulation first.");
    st.set_col_widths(ws, {35, 20});
}

void weights_sheet(xlsx::Workbook& wb, const Json& proj_data, const Json& im_raw, const Json& mw,
                   const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Material Weights");
    st.write_title(ws, "1-Phase IM \u2013 Material Weights");
    st.write_header(ws, 2, {"Component", "Material", "Mass (kg)"});
    // Fills rows 3 to 8. Row 9 stays blank, and the fill factors below rely on that by using fixed
    // rows 10 and 11.
    write_weight_rows(ws, st, proj_data, mw, "Stator Copper (Main+Aux)", "Winding_Main");
    auto fill_factor = [&](const char* key) {
        // Chosen for each key on its own, so one fill factor can come from the simulation and the
        // other from the project. A null stored in the record still wins over the project's value.
        const Json& from = has(im_raw, key) ? im_raw : proj_data;
        return _pv(from, key, 4, "");
    };
    st.write_row(ws, 10, {"Fill Factor \u2013 Main", "", fill_factor("fill_factor_main")}, false);
    st.write_row(ws, 11, {"Fill Factor \u2013 Aux", "", fill_factor("fill_factor_aux")}, false);
    st.set_col_widths(ws, {30, 28, 16});
}

void winding_detail_sheet(xlsx::Workbook& wb, const Json& proj_data, const Json& precomp, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Winding Detail");
    st.write_title(ws, "1-Phase IM \u2013 Winding Parameters (Stage 1)");
    st.write_header(ws, 2, {"Parameter", "Value"});
    // Turns, layers and wire data go out exactly as stored, with a blank for a missing key. The
    // winding factors and the ratio are the rows rounded to 6 places.
    auto stored = [](const Json& m, const char* key) { return value_at(m, key, "", ""); };
    export_util::write_label_rows(ws, st, 3,
                                  {{"N_main (turns/phase)", stored(precomp, "N_main")},
                                   {"N_aux (turns/phase)", stored(precomp, "N_aux")},
                                   {"k_ws_main", _pv(precomp, "k_ws_main", 6, "precompute")},
                                   {"k_ws_aux", _pv(precomp, "k_ws_aux", 6, "precompute")},
                                   {"a_eff (effective ratio)", _pv(precomp, "a_eff", 6, "precompute")},
                                   {"Parallel Paths", stored(proj_data, "parallel_paths")},
                                   {"Layers", stored(proj_data, "num_layers")},
                                   {"Wire Size \u2013 Main (mm)", stored(proj_data, "wire_size_main")},
                                   {"Wire Size \u2013 Aux (mm)", stored(proj_data, "wire_size_aux")},
                                   {"Num Wires \u2013 Main", stored(proj_data, "num_wires_main")},
                                   {"Num Wires \u2013 Aux", stored(proj_data, "num_wires_aux")}});
    st.set_col_widths(ws, {35, 20});
}

void curve_sheet(xlsx::Workbook& wb, const Json& ts, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("T-S Curve Data");
    st.write_title(ws, "1-Phase IM \u2013 Torque-Slip Curve (motoring: s \u2208 [0,1])");
    // The order of this list is the column order, and the slip must stay first. The line current
    // turns to current_rms_A when the curve has no filled I_line_A list.
    std::vector<CurveColumn> columns{{"Slip (-)", "slip", {}},
                                     {"Speed (RPM)", "speed_rpm", {}},
                                     {"Torque (Nm)", "torque_Nm", {}},
                                     {"I_line (A rms)", "I_line_A", {"current_rms_A"}},
                                     {"I_main (A rms)", "I_main_A", {}},
                                     {"I_aux (A rms)", "I_aux_A", {}},
                                     {"Power Factor", "power_factor", {}},
                                     {"Efficiency (%)", "efficiency", {}}};
    // The loss columns come from the balance itself, so a loss added there appears here without a
    // change to this list. They stand between the efficiency and the powers.
    for (CurveColumn& c : loss_columns(ts, true)) columns.push_back(std::move(c));
    columns.push_back({"P_in (W)", "P_in_W", {"P_input_W"}});
    columns.push_back({"P_out (W)", "P_out_W", {}});
    columns.push_back({"T_pulsating (Nm)", "T_pulsating_Nm", {}});
    write_curve_table(ws, st, ts, kTag, columns);
}

}  // namespace

bool is_cstr(const Json& drive_type) {
    // A drive type that is not text is searched in its plain text form, so a null or a number gets
    // an answer instead of an error.
    std::string text = drive_type.is_string() ? drive_type.get<std::string>() : infra::plain_form(drive_type);
    // Only the letters a to z change, so the result does not depend on the locale and the bytes of
    // other UTF-8 characters stay intact.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Matches anywhere in the text: "Capacitor Run" passes by the first word and "cscr" by the
    // second, while "Split Phase" holds neither.
    return text.find("CAPACITOR") != std::string::npos || text.find("CS") != std::string::npos;
}

void write_im1ph_workbook(xlsx::Workbook& wb, const Json& proj_data, const Json& im_raw_in, const ExcelStyler& st) {
    // The lookups from here down come before the first sheet is added, so a wrong kind found among
    // them ends the export with none of these sheets appended.
    const Json& im_raw = export_util::as_map(im_raw_in, "im_raw");
    const Json& precomp = map_at(im_raw, "precompute", "");
    const Json& mw = map_at(im_raw, "material_weights", "");
    const Json& lm_map = map_at(im_raw, "magnetostatic_Lm_map", "");
    // The simulated drive type wins whenever its key exists, even when it is stored as null. The
    // project's own choice serves only when the key is absent.
    const Json drive_t = has(im_raw, "drive_type") ? im_raw.at("drive_type")
                                                   : value_at(proj_data, "Drive_Type", "", "project data");
    const Json& drive_p = map_at(im_raw, "drive_params", "");
    const Json& results = map_at(im_raw, "results", "");
    const Json& curve = map_at(im_raw, "ts_curve", "");
    // An empty ts_curve counts as absent, and only then is the second key looked at.
    const Json& ts = truthy(curve) ? curve : map_at(im_raw, "torque_slip_curve", "");
    // Taken from whichever curve was chosen above, so the rated values and the plotted points
    // belong together.
    const Json& rated_op = map_at(ts, "rated_operating_point", "ts_curve");

    write_design_sheet_1ph(wb, proj_data, st);
    export_util::write_winding_sheet(wb, proj_data, st);
    drive_sheet(wb, proj_data, precomp, drive_t, drive_p, st);
    circuit_sheet(wb, im_raw, precomp, st);
    saturation_sheet(wb, lm_map, st);
    rated_sheet(wb, results, ts, rated_op, st);
    loss_sheet(wb, proj_data, results, ts, rated_op, st);
    weights_sheet(wb, proj_data, im_raw, mw, st);
    winding_detail_sheet(wb, proj_data, precomp, st);
    curve_sheet(wb, ts, st);
}

}  // namespace im_workbook
