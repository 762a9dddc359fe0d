#pragma once
// The single-phase induction-motor workbook: design, coil table, drive, double-revolving-
// field circuit, saturation map, rated point, losses at the rated slip, weights, winding
// detail and the torque-slip curve, ten sheets appended in order. It does not save; an
// entry of the wrong kind throws and ends the export, except in the loss breakdown, whose
// failure prints one line and leaves its note.
#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace im_workbook {

void write_im1ph_workbook(xlsx::Workbook& wb, const Json& proj_data, const Json& im_raw, const ExcelStyler& st);

// A capacitor drive: the upper-cased drive text holds "CAPACITOR" or "CS".
bool is_cstr(const Json& drive_type);

}  // namespace im_workbook
