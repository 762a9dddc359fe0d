#pragma once
// The permanent-magnet workbook: twelve sheets of design inputs, summaries, study results,
// maps, look-up tables and waveforms, appended in order to an empty workbook. It does not
// save; an entry of the wrong kind throws and ends the export.
#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace pmsm_workbook {

void write_pmsm_workbook(xlsx::Workbook& wb, const Json& proj_data, const Json& results, const ExcelStyler& st);

}  // namespace pmsm_workbook
