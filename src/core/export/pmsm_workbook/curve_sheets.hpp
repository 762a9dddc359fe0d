#pragma once
// Sheets 6 and 7 of the permanent-magnet workbook: the torque-speed study's settings and
// curve, and the efficiency-map study's settings and summary figures.
#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace pmsm_workbook {

void write_torque_speed_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);
void write_map_parameters_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);

}  // namespace pmsm_workbook
