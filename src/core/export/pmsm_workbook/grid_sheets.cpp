/*
 * Writes the efficiency map as one grid and the flux table as four maps stacked on one sheet. Both
 * take their data from the efficiency_map record and put a notice on the sheet when it is not
 * usable. The small cell helpers give headers, axis values and points their style, and grid_row
 * stops the export when a grid row is not a list. In both layouts column 1 holds the row axis, so
 * value j always goes to column 2 + j.
 */
#include "core/export/pmsm_workbook/grid_sheets.hpp"

#include "core/export/json_truth.hpp"
#include "core/export/record_read.hpp"
#include "core/export/sheet_rows.hpp"
#include "core/infra/text_form.hpp"

namespace pmsm_workbook {

namespace {

using export_util::list_at;
using export_util::map_at;

const xlsx::Font kAxisFont{"Arial", 9, true, std::nullopt};
const xlsx::Font kMapTitleFont{"Arial", 10, true, std::nullopt};
const xlsx::Alignment kCentred{xlsx::Horizontal::Center, xlsx::Vertical::Bottom};

void header_cell(xlsx::Sheet& ws, const ExcelStyler& st, int row, int col, Json value) {
    xlsx::Cell& c = ws.cell(row, col);
    c.value = xlsx::value_from_json(value);
    c.style.font = st.HDR_FONT;
    c.style.fill = st.HDR_FILL;
    c.style.alignment = kCentred;
}

// Used for speeds and for Id values alike, so a change to the single decimal place shows in both
// sheets.
void axis_cell(xlsx::Sheet& ws, const ExcelStyler& st, int row, const Json& value) {
    xlsx::Cell& c = ws.cell(row, 1);
    c.value = xlsx::value_from_json(ExcelStyler::fmt(value, 1));
    c.style.font = kAxisFont;
    c.style.fill = st.SEC_FILL;
}

// A null point is an empty text, still styled.
void value_cell(xlsx::Sheet& ws, const ExcelStyler& st, int row, int col, const Json& value) {
    xlsx::Cell& c = ws.cell(row, col);
    c.value = xlsx::value_from_json(value.is_null() ? Json("") : value);
    c.style.font = st.CELL_FONT;
    c.style.border = st.BORDER;
}

// Returns the same row it was given, once it is known to be a list. A null row throws too, since
// null is not an array; without the test it would count as having no values and leave an
// unexplained gap.
const Json& grid_row(const Json& row, const std::string& where) {
    if (!row.is_array()) throw std::runtime_error(where + " holds " + export_util::kind_of(row) + ", not a list");
    return row;
}

}  // namespace

void write_efficiency_grid_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Efficiency Map Grid");
    st.write_title(ws, "Efficiency Map – Efficiency % Grid  [rows=Speed, cols=Torque]");
    const Json& em = map_at(results, "efficiency_map", "results");
    if (!export_util::usable(em)) {
        export_util::write_notice(ws, 2,
                                  export_util::with_reason("Efficiency Map simulation was not run or produced an error.", em));
        return;
    }
    const Json& speeds = list_at(em, "speed_rpm_axis", "efficiency_map");
    const Json& torques = list_at(em, "torque_Nm_axis", "efficiency_map");
    const Json& grid = list_at(em, "efficiency_pct", "efficiency_map");
    // With an empty axis or grid the sheet keeps only its title: no notice, no frozen panes and no
    // widths.
    if (speeds.empty() || torques.empty() || grid.empty()) return;

    header_cell(ws, st, 2, 1, "Speed \\ Torque");
    for (std::size_t j = 0; j < torques.size(); ++j)
        header_cell(ws, st, 2, 2 + static_cast<int>(j), ExcelStyler::fmt(torques[j], 2));
    // The shorter of the two lists decides. With 20 speeds and 18 grid rows, 18 rows are written
    // and the last two speeds do not appear, whereas the flux maps keep an axis row that has no
    // data.
    const std::size_t rows = std::min(speeds.size(), grid.size());
    for (std::size_t k = 0; k < rows; ++k) {
        const int row = 3 + static_cast<int>(k);
        axis_cell(ws, st, row, speeds[k]);
        const Json& values = grid_row(grid[k], "efficiency_pct row " + std::to_string(k + 1));
        for (std::size_t j = 0; j < values.size(); ++j)
            value_cell(ws, st, row, 2 + static_cast<int>(j), ExcelStyler::fmt(values[j], 2));
    }
    // Freezing at B3 keeps rows 1 and 2 and column A in view, that is the title, the torque header
    // and the speeds.
    ws.freeze_panes("B3");
    ws.set_column_width(1, 14);
    for (std::size_t j = 0; j < torques.size(); ++j) ws.set_column_width(2 + static_cast<int>(j), 9);
}

// Row arithmetic for start_row 4 and three Id values: title in 4, header in 5, data in 6 to 8, r
// ends at 9 and the result is 10, which leaves row 9 empty.
int _write_lut_map(xlsx::Sheet& ws, const ExcelStyler& st, const Json& id_axis, const Json& iq_axis, int start_row,
                   const std::string& title, const Json& grid, double scale, int dec) {
    xlsx::Cell& t = ws.cell(start_row, 1);
    t.value = title;
    t.style.font = kMapTitleFont;
    int r = start_row + 1;
    header_cell(ws, st, r, 1, "Id \\ Iq");
    for (std::size_t j = 0; j < iq_axis.size(); ++j)
        header_cell(ws, st, r, 2 + static_cast<int>(j), ExcelStyler::fmt(iq_axis[j], 1));
    ++r;
    for (std::size_t i = 0; i < id_axis.size(); ++i, ++r) {
        axis_cell(ws, st, r, id_axis[i]);
        // The axis value is already written, so an Id without a grid row keeps its label; r still
        // advances because it is stepped in the loop header.
        if (i >= grid.size()) continue;
        const Json& values = grid_row(grid[i], title + " row " + std::to_string(i + 1));
        for (std::size_t j = 0; j < values.size(); ++j) {
            const Json& v = values[j];
            // Tested before the multiplication, which needs a number. Null is let through as a gap
            // in the map, while text or a boolean ends the export with the map's title in the
            // message.
            if (!v.is_null() && !v.is_number())
                throw std::runtime_error(title + " holds " + export_util::kind_of(v) + ", not a number");
            value_cell(ws, st, r, 2 + static_cast<int>(j),
                       v.is_null() ? Json() : ExcelStyler::fmt(v.get<double>() * scale, dec));
        }
    }
    return r + 1;
}

void write_flux_lut_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Flux & Inductance LUT");
    st.write_title(ws, "Flux & d/q Inductance LUT  [rows=Id (A), cols=Iq (A)]");
    const Json& em = map_at(results, "efficiency_map", "results");
    // Static so that the reference below can bind to it and stay valid; it lets the later tests
    // treat an unusable study and an empty table alike.
    static const Json kNoTable = Json::object();
    const Json& lut = export_util::usable(em) ? map_at(em, "flux_lut", "efficiency_map") : kNoTable;
    const auto axis_present = [&](const char* key) {
        const auto it = lut.find(key);
        return it != lut.end() && export_util::truthy(*it);
    };
    // An axis that is an empty list counts as absent, because truthy is false for it. The reason
    // in the notice is taken from the study record, not from the table.
    if (lut.empty() || !axis_present("Id_axis") || !axis_present("Iq_axis")) {
        export_util::write_notice(
            ws, 2,
            export_util::with_reason("Flux / Inductance LUT not available (efficiency map not run, or produced an error).",
                                     em));
        return;
    }
    const Json& id_axis = list_at(lut, "Id_axis", "flux_lut");
    const Json& iq_axis = list_at(lut, "Iq_axis", "flux_lut");
    const auto text = [&](const char* key, const Json& fallback) {
        const auto it = lut.find(key);
        return infra::plain_form(it == lut.end() ? fallback : *it);
    };
    // A missing psi_pm_Wb is printed as 0, while the two text entries after it fall back to an
    // empty text.
    const auto psi = lut.find("psi_pm_Wb");
    export_util::write_notice(ws, 2,
                              "psi_pm = " + infra::plain_form(ExcelStyler::fmt(psi == lut.end() ? Json(0) : *psi, 6)) +
                                  " Wb   |   Inductance type: " + text("inductance_type", "") +
                                  "   |   Rotor steps: " + text("rotor_steps", ""));
    struct Map {
        const char* title;
        const char* key;
        double scale;
        int dec;
    };
    // The scale is applied to each stored value before rounding: an Ld of 0.00215 becomes 2.15 in
    // the mH map. The flux maps keep their values with 1.0.
    static const Map kMaps[] = {{"psi_d (Wb)", "psi_d_map", 1.0, 6},
                                {"psi_q (Wb)", "psi_q_map", 1.0, 6},
                                {"Ld (mH)", "Ld_map", 1000.0, 4},
                                {"Lq (mH)", "Lq_map", 1000.0, 4}};
    // Row 2 holds the caption and row 3 stays empty. Each call returns the start of the next map,
    // so with three Id values the maps begin at rows 4, 10, 16 and 22.
    int row = 4;
    for (const Map& m : kMaps)
        row = _write_lut_map(ws, st, id_axis, iq_axis, row, m.title, list_at(lut, m.key, "flux_lut"), m.scale, m.dec);
    ws.set_column_width(1, 12);
    for (std::size_t j = 0; j < iq_axis.size(); ++j) ws.set_column_width(2 + static_cast<int>(j), 10);
}

}  // namespace pmsm_workbook
