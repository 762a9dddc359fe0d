#pragma once
// Row writers the workbooks share: the one-line note of a sheet with nothing to show, and
// a column of label/value rows shaded on even row numbers.
#include <string>
#include <utility>
#include <vector>

#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace export_util {

// A plain value in column A, no style.
inline void write_notice(xlsx::Sheet& ws, int row, const std::string& text) { ws.set_value(row, 1, text); }

using LabelRows = std::vector<std::pair<std::string, Json>>;

// Row first_row + k holds label k and its value; even rows are shaded.
inline void write_label_rows(xlsx::Sheet& ws, const ExcelStyler& st, int first_row, const LabelRows& rows) {
    int row = first_row;
    for (const auto& [label, value] : rows) {
        st.write_row(ws, row, {label, value}, row % 2 == 0);
        ++row;
    }
}

}  // namespace export_util
