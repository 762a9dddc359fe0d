#pragma once
// The three-phase induction-motor workbook: design, coil table, equivalent circuit,
// saturation map, rotor parameters, rated point, curve key points, losses, weights and the
// torque-slip curve, ten sheets appended in order. It does not save; an entry of the wrong
// kind throws and ends the export.
#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace im_workbook {

void write_im3ph_workbook(xlsx::Workbook& wb, const Json& proj_data, const Json& im_raw, const ExcelStyler& st);

}  // namespace im_workbook
