/*
 * Writes a project's inputs and its coil table as styled rows, with the header in row 2 and data
 * from row 3. The coil table gets a sheet and title of its own, while the inputs go onto the sheet
 * passed in. The returned row and shading let a caller carry on below the inputs.
 */
#include "core/export/design_sheets.hpp"

#include <string>

#include "core/export/record_read.hpp"

namespace export_util {

ParamRowsEnd write_param_rows(xlsx::Sheet& ws, const ExcelStyler& st, const std::vector<ParamGroup>& groups,
                              const Json& proj_data) {
    st.write_header(ws, 2, {"Parameter", "Value"});
    int row = 3;
    // Runs on across the groups, since band rows use up row numbers but take no shading: after a
    // group of three rows the next group starts shaded.
    bool alt = false;
    for (const ParamGroup& group : groups) {
        st.write_section_title(ws, row, group.title, 2);
        ++row;
        for (const ParamRow& r : group.rows) {
            Json value = value_at(proj_data, r.key, "", "project data");
            // Only the switches are truth values; a "1" text of a check box stays a text.
            if (value.is_boolean()) value = value.get<bool>() ? "Yes" : "No";
            st.write_row(ws, row, {r.label, value}, alt);
            alt = !alt;
            ++row;
        }
    }
    return {row, alt};
}

void write_winding_sheet(xlsx::Workbook& wb, const Json& proj_data, const ExcelStyler& st) {
    xlsx::Sheet& ws = wb.add_sheet("Winding Table");
    st.write_title(ws, "Winding Layout Table");
    const Json& table = list_at(as_map(proj_data, "project data"), "WindingTable", "project data");
    st.write_header(ws, 2, {"Coil No.", "In Slot", "Out Slot", "Phase", "Turns"});
    int row = 3;
    for (const Json& coil : table) {
        // Row 3 holds the first coil, so row - 2 is its position from 1, used here and as the
        // fallback coil number.
        const std::string where = "WindingTable row " + std::to_string(row - 2);
        const Json& c = as_map(coil, where);
        auto field = [&](const char* key, const Json& fallback) { return value_at(c, key, fallback, where); };
        st.write_row(ws, row,
                     {field("Coil No.", row - 2), field("in slot", ""), field("Out slot", ""), field("Phase", ""),
                      field("Turns", "")},
                     row % 2 == 0);
        ++row;
    }
    st.set_col_widths(ws, {12, 12, 12, 16, 12});
}

}  // namespace export_util
