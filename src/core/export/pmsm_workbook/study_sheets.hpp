#pragma once
// Sheets 4 and 5 of the permanent-magnet workbook: the no-load (back-EMF) and on-load
// (torque-ripple) studies as label/value sections with a per-phase table; a loss model
// that was switched off or failed leaves only its own section out.
#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace pmsm_workbook {

void write_back_emf_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);
void write_on_load_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);

}  // namespace pmsm_workbook
