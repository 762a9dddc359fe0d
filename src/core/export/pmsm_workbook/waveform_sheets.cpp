/*
 * Writes curves as columns against an index in the first column. _write_series_sheet is the one
 * place that lays out such a sheet; the writers here and those of other sheets only gather
 * SeriesColumn lists for it. Missing data travels as null and ends as blank cells, so a lost curve
 * costs its own values and not the sheet. The two waveform writers replace a study without an
 * angle list by a notice, and otherwise add notes on unresolved curves under the last row, which
 * can only be done once the series sheet exists.
 */
#include "core/export/pmsm_workbook/waveform_sheets.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/export/json_truth.hpp"
#include "core/export/record_read.hpp"
#include "core/export/sheet_rows.hpp"
#include "core/modelprep/dq/trajectory.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/study_record_marks.hpp"

namespace pmsm_workbook {

namespace {

using export_util::truthy;

// Static, so that part() can return a reference that outlives the call.
const Json& empty_map() {
    static const Json e = Json::object();
    return e;
}

// A section or record that is false (missing, null, empty) counts as an empty map.
const Json& part(const Json& m, const char* key) {
    // A value of another kind that is not false is passed on as it is, so a caller that needs a
    // map still has to test for one.
    const auto it = m.find(key);
    return it == m.end() || !truthy(*it) ? empty_map() : *it;
}

// The entry `key` of a record when the record is a map; null otherwise.
Json entry(const Json& record, const char* key) {
    // Returns a copy, and null for anything it cannot find, which lets the column lists be built
    // without a test at each key.
    if (!record.is_object()) return Json();
    const auto it = record.find(key);
    return it == record.end() ? Json() : *it;
}

// An error entry that is null or empty does not count as an error. An empty map passes too, and
// then gives columns with blank cells.
bool inductance_usable(const Json& ind) {
    if (!ind.is_object()) return false;
    const auto it = ind.find("error");
    return it == ind.end() || !truthy(*it);
}

// The phase names of `primary`, else of `fallback`, in their stored order.
std::vector<std::string> phases(const Json& primary, const Json& fallback) {
    // `fallback` is used only when `primary` has no phases at all; the two lists are not merged.
    // The names found here then serve both groups of columns, so a phase that only the second map
    // holds gets no column.
    const Json& from = primary.is_object() && !primary.empty() ? primary : fallback;
    std::vector<std::string> out;
    if (from.is_object())
        for (const auto& [name, value] : from.items()) out.push_back(name);
    return out;
}

// A phase missing from `map` still gets its column, with null data, so each group keeps the same
// phases in the same order.
void phase_columns(std::vector<SeriesColumn>& out, const std::vector<std::string>& names, const Json& map,
                   const std::string& before, const std::string& after) {
    for (const std::string& name : names) out.push_back({before + name + after, entry(map, name.c_str())});
}

// The section of a study whose angle list says it ran, else null.
const Json* series_section(const Json& results, const char* key) {
    // The result points into `results` and must not outlive it. The missing-key test comes before
    // the list is read.
    const Json& section = export_util::map_at(results, key, "results");
    if (!export_util::usable(section)) return nullptr;
    const auto angles = section.find("angles_degrees");
    if (angles == section.end() || !truthy(*angles)) return nullptr;
    return &section;
}

// Adds the sheet itself, so a caller has to return afterwards: going on to _write_series_sheet
// would add a second sheet of the same name.
void not_run(xlsx::Workbook& wb, const ExcelStyler& st, const char* sheet, const char* title, const std::string& notice) {
    xlsx::Sheet& ws = wb.add_sheet(sheet);
    st.write_title(ws, title);
    export_util::write_notice(ws, 2, notice);
}

// Under a series sheet's rows, a line for each marked curve: "Cogging Torque (Nm): not
// resolved at 10 steps; 144 steps resolve it".
void write_marks(xlsx::Sheet& ws, const Json& index_vals, const std::vector<std::pair<std::string, std::string>>& marks) {
    // The data starts in row 3, so 36 angles end at row 38, row 39 stays empty and the first note
    // goes to row 40. Empty notes take up no row. The index passed in must be the one the sheet
    // was written with, or the notes land on the data.
    int row = 3 + static_cast<int>(index_vals.is_array() ? index_vals.size() : 0) + 1;
    for (const auto& [header, note] : marks)
        if (!note.empty()) export_util::write_notice(ws, row++, header + ": " + note);
}

}  // namespace

// The index alone decides how many rows there are: a longer curve is cut at its end and a shorter
// one is filled up with blanks. The title is in row 1, the headers in row 2 and the data from row
// 3, which write_marks relies on.
xlsx::Sheet& _write_series_sheet(xlsx::Workbook& wb, const ExcelStyler& st, const std::string& sheet_name,
                                 const std::string& title, const std::string& index_label, const Json& index_vals,
                                 const std::vector<SeriesColumn>& columns) {
    // Tested before add_sheet, so an index of the wrong kind leaves no half-made sheet behind.
    if (!index_vals.is_array())
        throw std::runtime_error(sheet_name + ": the index is " + export_util::kind_of(index_vals) + ", not a list");
    xlsx::Sheet& ws = wb.add_sheet(sheet_name);
    st.write_title(ws, title);
    std::vector<std::string> headers{index_label};
    for (const SeriesColumn& c : columns) headers.push_back(c.header);
    st.write_header(ws, 2, headers);
    // One buffer serves all rows. That works because each pass assigns every cell, blanks
    // included, so nothing of the row before remains.
    std::vector<Json> values(columns.size() + 1);
    for (std::size_t r = 0; r < index_vals.size(); ++r) {
        values[0] = ExcelStyler::fmt(index_vals[r], 4);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const Json& data = columns[c].data;
            // The tests run from left to right: the kind, then the length, and only then is the
            // element read, so a short list is not read past its end.
            values[c + 1] = data.is_array() && r < data.size() && !data[r].is_null() ? ExcelStyler::fmt(data[r], 6)
                                                                                     : Json("");
        }
        st.write_row(ws, 3 + static_cast<int>(r), values, r % 2 == 0);
    }
    // The braces make one element of value 14, the index column; resize then fills the rest with
    // 16. Three curves give 14, 16, 16, 16.
    std::vector<double> widths{14};
    widths.resize(columns.size() + 1, 16);
    st.set_col_widths(ws, widths);
    return ws;
}

// Keeps length and positions, so entries still line up with their angles: 0.002, null times 1000
// gives 2, null. Anything but a list gives null, which becomes a blank column, while an entry that
// is neither null nor a number throws.
Json _scale_list(const Json& data, double factor) {
    if (!data.is_array()) return Json();
    Json out = Json::array();
    for (const Json& v : data) {
        if (v.is_null())
            out.push_back(nullptr);
        else if (v.is_number())
            out.push_back(v.get<double>() * factor);
        else
            throw std::runtime_error(std::string("an inductance list holds ") + export_util::kind_of(v) + ", not a number");
    }
    return out;
}

namespace {

// Works on its own copy of the list. A list that is missing altogether stays null, so its column
// is blank rather than filled with words.
Json named_gaps(Json list, bool named, const char* words) {
    if (named && list.is_array())
        for (Json& v : list)
            if (v.is_null()) v = words;
    return list;
}

}  // namespace

void write_no_load_waveforms_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st) {
    const Json* bemf = series_section(results, "back_emf");
    if (!bemf) {
        not_run(wb, st, "No-Load Waveforms", "No-Load Waveforms vs Rotor Angle",
                export_util::with_reason("Back-EMF simulation was not run or produced an error.",
                                         export_util::map_at(results, "back_emf", "results")));
        return;
    }
    const Json& emf = part(*bemf, "back_emf_V");
    const Json& flux = part(*bemf, "flux_linkages_Wb");
    const Json& core = part(*bemf, "core_loss_NL");
    const Json& ind = part(*bemf, "inductance");
    const std::vector<std::string> names = phases(emf, flux);
    std::vector<SeriesColumn> cols;
    phase_columns(cols, names, emf, "Induced Voltage ", " (V)");
    phase_columns(cols, names, flux, "Flux Linkage ", " (Wb)");
    cols.push_back({"Cogging Torque (Nm)", entry(*bemf, "torque_Nm")});
    // part() turns a missing loss section into an empty map, which passes this test: the three
    // columns then stay, with blank cells. Only a stored value of another kind drops them.
    if (core.is_object()) {
        cols.push_back({"Core Loss Stator NL (W)", entry(core, "per_step_stator_loss_W")});
        cols.push_back({"Core Loss Rotor NL (W)", entry(core, "per_step_rotor_loss_W")});
        cols.push_back({"Core Loss Total NL (W)", entry(core, "per_step_total_loss_W")});
    }
    if (inductance_usable(ind)) {
        cols.push_back({"Ld NL (mH)", _scale_list(entry(ind, "Ld_H"), 1000.0)});
        cols.push_back({"Lq NL (mH)", _scale_list(entry(ind, "Lq_H"), 1000.0)});
    }
    xlsx::Sheet& ws =
        _write_series_sheet(wb, st, "No-Load Waveforms", "No-Load Waveforms vs Rotor Angle (Back-EMF, Cogging, Flux, Losses)",
                            "Angle (deg)", bemf->at("angles_degrees"), cols);
    // The header texts here repeat those of the columns above, and a reader matches a note to its
    // curve by them, so the two have to change together.
    write_marks(ws, bemf->at("angles_degrees"),
                {{"Cogging Torque (Nm)", pmsm::not_resolved_of(*bemf, "torque_Nm")},
                 {"Core Loss Stator NL (W)", pmsm::not_resolved_of(core, "per_step_stator_loss_W")}});
}

void write_on_load_waveforms_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st) {
    const Json* tr = series_section(results, "torque_ripple");
    if (!tr) {
        not_run(wb, st, "On-Load Waveforms", "On-Load Waveforms vs Rotor Angle",
                export_util::with_reason("Torque-Ripple simulation was not run or produced an error.",
                                         export_util::map_at(results, "torque_ripple", "results")));
        return;
    }
    const Json& currents = part(*tr, "phase_currents_A");
    const Json& flux = part(*tr, "flux_linkages_Wb");
    const Json& copper = part(*tr, "copper_loss");
    const Json& core = part(*tr, "core_loss_L");
    const Json& ind = part(*tr, "inductance");
    // The phases come from the currents, and from the flux linkages only when there are no
    // currents.
    const std::vector<std::string> names = phases(currents, flux);
    std::vector<SeriesColumn> cols;
    cols.push_back({"Torque (Nm)", entry(*tr, "torque_Nm")});
    phase_columns(cols, names, currents, "Current ", " (A)");
    phase_columns(cols, names, flux, "Flux Linkage ", " (Wb)");
    if (copper.is_object()) cols.push_back({"Copper Loss Total (W)", entry(copper, "per_step_total_copper_loss_W")});
    if (core.is_object()) {
        cols.push_back({"Core Loss Stator L (W)", entry(core, "per_step_stator_loss_W")});
        cols.push_back({"Core Loss Rotor L (W)", entry(core, "per_step_rotor_loss_W")});
        cols.push_back({"Core Loss Total L (W)", entry(core, "per_step_total_loss_W")});
    }
    if (inductance_usable(ind)) {
        // A step without an apparent inductance says why, in the results page's words.
        const bool apparent = !ind.contains("type") || ind["type"] != "Incremental";
        cols.push_back({"Ld (mH)", named_gaps(_scale_list(entry(ind, "Ld_H"), 1000.0), apparent, modelprep::dq::kLdUndefined)});
        cols.push_back({"Lq (mH)", named_gaps(_scale_list(entry(ind, "Lq_H"), 1000.0), apparent, modelprep::dq::kLqUndefined)});
    }
    xlsx::Sheet& ws =
        _write_series_sheet(wb, st, "On-Load Waveforms", "On-Load Waveforms vs Rotor Angle (Torque, Currents, Flux, Losses)",
                            "Angle (deg)", tr->at("angles_degrees"), cols);
    // The torque curve carries the notes of two statistics, its mean and its ripple, taken from
    // torque_statistics rather than from the curve's own key.
    write_marks(ws, tr->at("angles_degrees"),
                {{"Torque (Nm)", pmsm::said_marks({{"mean", pmsm::not_resolved_of(part(*tr, "torque_statistics"), "average_Nm")},
                                                   {"ripple", pmsm::not_resolved_of(part(*tr, "torque_statistics"), "ripple_percent")}},
                                                  "; ")},
                 {"Core Loss Stator L (W)", pmsm::not_resolved_of(core, "per_step_stator_loss_W")}});
}

// Reads both studies through part() and not series_section, so one study is enough and no angle
// list is needed; the other study's columns are then blank. With `magnets` false, stored no-load
// arrays are not looked at.
void write_air_gap_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st, bool magnets) {
    const Json& bemf = part(export_util::as_map(results, "results"), "back_emf");
    const Json& tr = part(export_util::as_map(results, "results"), "torque_ripple");
    std::vector<SeriesColumn> cols;
    // Without magnets the gap holds no field at no load.
    if (magnets)
        cols = {{"Bn No-Load (T)", entry(bemf, "Bn_NL")}, {"Bt No-Load (T)", entry(bemf, "Bt_NL")},
                {"Bmag No-Load (T)", entry(bemf, "Bmag_NL")}};
    for (SeriesColumn c : std::vector<SeriesColumn>{{"Bn On-Load (T)", entry(tr, "Bn_L")},
                                                    {"Bt On-Load (T)", entry(tr, "Bt_L")},
                                                    {"Bmag On-Load (T)", entry(tr, "Bmag_L")}})
        cols.push_back(std::move(c));
    // The longest array sets the number of rows, and _write_series_sheet fills the shorter ones
    // with blanks. Entries that are not lists add nothing, so zero means that no curve has a
    // sample.
    std::size_t n = 0;
    for (const SeriesColumn& c : cols)
        if (c.data.is_array()) n = std::max(n, c.data.size());
    if (n == 0) {
        not_run(wb, st, "Air-Gap Flux Density", "Air-Gap Flux Density", "No air-gap flux-density arrays available.");
        return;
    }
    // The index is a plain count from 1, so three samples give 1, 2, 3. No-load and on-load values
    // share a row by their position in the arrays alone.
    Json samples = Json::array();
    for (std::size_t i = 1; i <= n; ++i) samples.push_back(static_cast<std::int64_t>(i));
    _write_series_sheet(wb, st, "Air-Gap Flux Density", "Air-Gap Flux Density Around the Air Gap (per sample point)",
                        "Sample", samples, cols);
}

}  // namespace pmsm_workbook
