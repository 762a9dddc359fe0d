#pragma once
// The two sheets every workbook opens with: the project's inputs group by group, and the
// coil table.
#include <vector>

#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace export_util {

struct ParamRow {
    const char* label;
    const char* key;  // the project-data key, exactly as stored
};

struct ParamGroup {
    const char* title;
    std::vector<ParamRow> rows;
};

struct ParamRowsEnd {
    int row;   // the row after the last one written
    bool alt;  // the shading the next parameter row would take
};

// The header "Parameter", "Value" in row 2, then from row 3 each group's band and its
// rows: the project value as stored (a truth value as "Yes"/"No", a missing key empty),
// shaded on every second parameter row from the first, band rows not counted.
ParamRowsEnd write_param_rows(xlsx::Sheet& ws, const ExcelStyler& st, const std::vector<ParamGroup>& groups,
                              const Json& proj_data);

// "Winding Table": one row per coil of the project's WindingTable, its "Coil No." or its
// position when it has none. A coil row that is not a map throws.
void write_winding_sheet(xlsx::Workbook& wb, const Json& proj_data, const ExcelStyler& st);

}  // namespace export_util
