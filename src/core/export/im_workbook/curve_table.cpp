/*
 * Fills workbook sheets with an induction motor's torque-slip curve, losses, saturation map and
 * weights. Values come from JSON records, are rounded by ExcelStyler::fmt and go out through the
 * styler from row 3, with even rows shaded. loss_columns turns the loss series into ready-made
 * columns that write_curve_table can take beside those it looks up by key. Absent data becomes a
 * blank cell, a skipped column or a notice, whereas a curve entry of the wrong kind throws.
 */
#include "core/export/im_workbook/curve_table.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/export/json_truth.hpp"
#include "core/export/record_read.hpp"
#include "core/export/sheet_rows.hpp"
#include "core/infra/log.hpp"
#include "core/infra/rounding.hpp"

namespace im_workbook {

// A missing key yields an empty text, which fmt leaves alone, so the cell shows blank and not 0.
Json _pv(const Json& d, const char* key, int dec, const char* where) {
    return ExcelStyler::fmt(export_util::value_at(d, key, "", where), dec);
}

// Tries the main key, then the fallbacks in order, and stops at the first truthy value. The result
// may still be falsy or not a list, so the caller has to test both.
Json _col(const Json& ts, const std::string& tag, const char* key, const std::vector<const char*>& fallbacks) {
    Json arr = export_util::value_at(ts, key, Json::array(), "ts_curve");
    for (const char* fb : fallbacks) {
        if (export_util::truthy(arr)) break;
        arr = export_util::value_at(ts, fb, Json::array(), "ts_curve");
    }
    if (!export_util::truthy(arr)) infra::print_line(tag + " ts_curve missing '" + key + "' \u2013 column skipped");
    return arr;
}

void write_curve_table(xlsx::Sheet& ws, const ExcelStyler& st, const Json& ts, const std::string& tag,
                       const std::vector<CurveColumn>& columns) {
    const Json slip_arr = export_util::value_at(ts, "slip", Json::array(), "ts_curve");
    if (!export_util::truthy(slip_arr)) {
        export_util::write_notice(ws, 2, "T-S curve data not found. Run a simulation first.");
        return;
    }
    if (!slip_arr.is_array()) throw std::runtime_error("ts_curve.slip is " + std::string(export_util::kind_of(slip_arr)) + ", not a list");
    // Keeps positions and not slips, so that every column is read at the same curve point. Slips
    // 1.2, 1.0, 0.5, -0.1 give positions 1 and 2, written to rows 3 and 4.
    std::vector<std::size_t> mot_idx;
    for (std::size_t i = 0; i < slip_arr.size(); ++i) {
        const Json& s = slip_arr[i];
        // NaN fails both comparisons.
        if (s.is_number() && s.get<double>() >= 0.0 && s.get<double>() <= 1.0) mot_idx.push_back(i);
    }
    // The first column is the slip list itself: only its heading is taken from columns, which must
    // therefore not be empty.
    std::vector<std::string> headings{columns.front().heading};
    std::vector<Json> lists{slip_arr};
    for (std::size_t c = 1; c < columns.size(); ++c) {
        Json arr;
        // Values supplied with the column replace the lookup, so its key then serves only the
        // messages.
        if (columns[c].values) {
            arr = *columns[c].values;
            if (!export_util::truthy(arr))
                infra::print_line(tag + " ts_curve missing '" + columns[c].key + "' \u2013 column skipped");
        } else {
            arr = _col(ts, tag, columns[c].key, columns[c].fallbacks);
        }
        // Skipped before either list grows, which keeps headings and lists in step and closes the
        // gap in the sheet.
        if (!export_util::truthy(arr)) continue;
        if (!arr.is_array())
            throw std::runtime_error(std::string("ts_curve.") + columns[c].key + " is " + export_util::kind_of(arr) +
                                     ", not a list");
        headings.emplace_back(columns[c].heading);
        lists.push_back(std::move(arr));
    }
    st.write_header(ws, 2, headings);
    std::vector<Json> values(lists.size());
    int row = 3;
    // A list shorter than the slip list gives blank cells at its missing positions instead of
    // being read past its end.
    for (const std::size_t idx : mot_idx) {
        for (std::size_t c = 0; c < lists.size(); ++c)
            values[c] = idx < lists[c].size() ? ExcelStyler::fmt(lists[c][idx], 6) : Json("");
        st.write_row(ws, row, values, row % 2 == 0);
        ++row;
    }
    ws.freeze_panes("A3");
    std::vector<double> widths{12};
    // resize fills only the added entries, so the slip column stays 12 wide and the others get 14.
    widths.resize(lists.size(), 14);
    st.set_col_widths(ws, widths);
}

namespace {

// A loss's column heading.
const char* loss_heading(im::Loss loss) {
    // With no default case, a compiler can warn when a new loss lacks a heading; a value outside
    // the list falls through to an empty text.
    switch (loss) {
        case im::Loss::stator_copper: return "P_cu_stator (W)";
        case im::Loss::main_copper: return "P_cu_main (W)";
        case im::Loss::aux_copper: return "P_cu_aux (W)";
        case im::Loss::rotor_copper: return "P_cu_rotor (W)";
        case im::Loss::core: return "P_core (W)";
        case im::Loss::friction_windage: return "P_fw (W)";
    }
    return "";
}

// A loss's row label.
const char* loss_label(im::Loss loss) {
    switch (loss) {
        case im::Loss::stator_copper: return "Stator Copper Loss (W)";
        case im::Loss::main_copper: return "Main Winding Copper Loss (W)";
        case im::Loss::aux_copper: return "Aux Winding Copper Loss (W)";
        case im::Loss::rotor_copper: return "Rotor Copper Loss (W)";
        case im::Loss::core: return "Core Loss (W)";
        case im::Loss::friction_windage: return "Friction & Windage Loss (W)";
    }
    return "";
}

}  // namespace

// Looks at both the current and the older key of each loss, whichever of them is in use. A falsy
// value passes as absent, while a truthy one that is not a list throws.
void check_loss_lists(const Json& ts, bool single_phase) {
    for (const im::Loss loss : im::balance_losses(single_phase)) {
        const im::LossKey k = im::loss_key(loss);
        for (const char* key : {k.key, k.older}) {
            // A loss without an older key has null here.
            if (!key) continue;
            const Json v = export_util::value_at(ts, key, Json::array(), "ts_curve");
            if (export_util::truthy(v) && !v.is_array())
                throw std::runtime_error(std::string("ts_curve.") + key + " is " + export_util::kind_of(v) +
                                         ", not a list");
        }
    }
}

std::vector<CurveColumn> loss_columns(const Json& ts, bool single_phase) {
    // Runs first, so a malformed list is reported by its key before the series are computed.
    check_loss_lists(ts, single_phase);
    std::vector<CurveColumn> out;
    for (const im::LossSeries& series : im::curve_losses(ts, single_phase)) {
        Json values = Json::array();
        // A NaN becomes null, which write_row leaves as a styled cell without a value.
        for (const double w : series.watts) values.push_back(std::isnan(w) ? Json() : Json(w));
        out.push_back({loss_heading(series.loss), im::loss_key(series.loss).key, {}, std::move(values)});
    }
    return out;
}

// The total is rounded once, from the unrounded powers, so it can differ from the difference of
// the two rows shown. Powers of 100.004 and 90.006 appear as 100 and 90.01, yet the total is 10
// and not 9.99. A loss without a figure gets a blank cell and keeps its row.
export_util::LabelRows loss_breakdown_rows(const std::vector<std::pair<im::Loss, std::optional<double>>>& losses,
                                           const Json& p_in, const Json& p_out) {
    export_util::LabelRows rows;
    for (const auto& [loss, watts] : losses)
        rows.emplace_back(loss_label(loss), watts ? ExcelStyler::fmt(*watts, 2) : Json(""));
    // Input less output power, which the losses above make up.
    const Json total = p_in.is_number_float() && p_out.is_number_float()
                           ? Json(infra::round_half_even(p_in.get<double>() - p_out.get<double>(), 2))
                           : Json("");
    rows.emplace_back("Input Power (W)", ExcelStyler::fmt(p_in, 2));
    rows.emplace_back("Output Power (W)", ExcelStyler::fmt(p_out, 2));
    rows.emplace_back("Total Loss (W)", total);
    return rows;
}

void write_saturation_rows(xlsx::Sheet& ws, const ExcelStyler& st, bool shown, const Json& currents,
                           const Json& inductances, const char* inductance_heading, int inductance_dec) {
    if (shown) {
        st.write_header(ws, 2, {"I_peak (A)", inductance_heading});
        // Currents and inductances are paired by position, and entries of the longer list without
        // a partner are dropped.
        const std::size_t n = std::min(currents.size(), inductances.size());
        for (std::size_t k = 0; k < n; ++k) {
            const int row = 3 + static_cast<int>(k);
            st.write_row(ws, row, {ExcelStyler::fmt(currents[k], 6), ExcelStyler::fmt(inductances[k], inductance_dec)},
                         row % 2 == 0);
        }
        ws.freeze_panes("A3");
    } else {
        export_util::write_notice(ws, 2, "Saturation map not available (FEMM Stage 2 not run or failed).");
    }
    st.set_col_widths(ws, {16, 16});
}

void write_weight_rows(xlsx::Sheet& ws, const ExcelStyler& st, const Json& proj_data, const Json& mw,
                       const char* copper_label, const char* copper_material_key) {
    struct Row {
        const char* component;
        const char* material;  // null: none
        const char* mass;
    };
    // Every mass, the total included, is read from mw and not added up here, so the total row
    // shows the stored figure even if the parts do not sum to it. The copper label and key come
    // from the caller.
    const Row rows[] = {{"Stator Iron", "StatorSteel", "stator_iron_kg"},
                        {"Rotor Iron", "RotorSteel", "rotor_iron_kg"},
                        {"Rotor Bar", "RotorBar", "rotor_bar_kg"},
                        // The project names no end-ring material: the rings are cast with the bars.
                        {"End Ring", "RotorBar", "end_ring_kg"},
                        {copper_label, copper_material_key, "stator_copper_kg"},
                        {"Total", nullptr, "total_kg"}};
    int row = 3;
    for (const Row& r : rows) {
        const Json material = r.material ? export_util::value_at(proj_data, r.material, "", "project data") : Json("");
        st.write_row(ws, row, {r.component, material, _pv(mw, r.mass, 4, "material_weights")}, row % 2 == 0);
        ++row;
    }
}

}  // namespace im_workbook
