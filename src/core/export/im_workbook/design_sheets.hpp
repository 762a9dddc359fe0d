#pragma once
// The first sheet of the induction-motor workbooks: the project's inputs by group, with a
// parameter table per family. The three-phase sheet ends with the synchronous speed.
#include <vector>

#include "core/export/design_sheets.hpp"
#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace im_workbook {

// Five groups, 34 rows.
const std::vector<export_util::ParamGroup>& PARAM_GROUPS_3PH();
// Five groups, 39 rows.
const std::vector<export_util::ParamGroup>& PARAM_GROUPS_1PH();

// The supply frequency, pole pairs and synchronous speed of the three-phase project. A
// missing, empty, zero or unreadable frequency reads 50 Hz, a pole count likewise 4; the
// pole count is truncated, then halved downwards (5 gives 2, 1 gives 0, -4 gives -2); the
// speed is 60 f / p for p above 0, else 0.
struct SyncSpeed {
    double f_s;
    double p;
    double n_s;
};
SyncSpeed sync_speed(const Json& proj_data);

// "Motor Design Parameters": the three-phase sheet adds "Synchronous Speed (RPM)", one
// decimal, after the last group.
void write_design_sheet_3ph(xlsx::Workbook& wb, const Json& proj_data, const ExcelStyler& st);
void write_design_sheet_1ph(xlsx::Workbook& wb, const Json& proj_data, const ExcelStyler& st);

}  // namespace im_workbook
