#pragma once
// The three family writers of the data export, each filling an empty workbook from the
// project data and the family's results through the styler. They do not save. The slots
// are filled at start-up by register_workbook_writers(); a slot left empty throws
// std::runtime_error "the <family> workbook writer is not available in this build".
#include <functional>

#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace export_util {

using WorkbookWriter =
    std::function<void(xlsx::Workbook& wb, const Json& proj_data, const Json& family_results, const ExcelStyler& st)>;

enum class WriterSlot { Pmsm, Im3ph, Im1ph };

// Installs `writer` (an empty function empties the slot) and returns the one it replaced.
WorkbookWriter set_workbook_writer(WriterSlot slot, WorkbookWriter writer);

// Fills the slots with the writers this build has.
void register_workbook_writers();

}  // namespace export_util

// The family writers, called through their slots.
void _export_data_pmsm(xlsx::Workbook& wb, const Json& proj_data, const Json& results, const ExcelStyler& st);
void _export_data_im3ph(xlsx::Workbook& wb, const Json& proj_data, const Json& im_raw, const ExcelStyler& st);
void _export_data_im1ph(xlsx::Workbook& wb, const Json& proj_data, const Json& im_raw, const ExcelStyler& st);
