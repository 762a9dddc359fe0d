#pragma once
// Sheets 1 and 3 of the permanent-magnet workbook (sheet 2 is the shared coil table): the
// project's inputs group by group, and the material study's weights and drive figures.
#include <vector>

#include "core/export/design_sheets.hpp"
#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace pmsm_workbook {

// Seven groups, 59 rows.
const std::vector<export_util::ParamGroup>& PARAM_GROUPS();

void write_design_sheet(xlsx::Workbook& wb, const Json& proj_data, const ExcelStyler& st);
// `magnets` false (a motor without them): no magnet material or weight rows.
void write_summary_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st, bool magnets = true);

}  // namespace pmsm_workbook
