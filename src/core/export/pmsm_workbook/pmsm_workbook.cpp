#include "core/export/pmsm_workbook/pmsm_workbook.hpp"

#include "core/export/design_sheets.hpp"
#include "core/export/pmsm_workbook/curve_sheets.hpp"
#include "core/export/pmsm_workbook/design_sheets.hpp"
#include "core/export/pmsm_workbook/grid_sheets.hpp"
#include "core/export/pmsm_workbook/study_sheets.hpp"
#include "core/export/pmsm_workbook/waveform_sheets.hpp"
#include "core/export/record_read.hpp"

namespace pmsm_workbook {

void write_pmsm_workbook(xlsx::Workbook& wb, const Json& proj_data, const Json& results_in, const ExcelStyler& st) {
    const Json& results = export_util::as_map(results_in, "results");
    write_design_sheet(wb, proj_data, st);
    export_util::write_winding_sheet(wb, proj_data, st);
    write_summary_sheet(wb, results, st);
    write_back_emf_sheet(wb, results, st);
    write_on_load_sheet(wb, results, st);
    write_torque_speed_sheet(wb, results, st);
    write_map_parameters_sheet(wb, results, st);
    write_efficiency_grid_sheet(wb, results, st);
    write_flux_lut_sheet(wb, results, st);
    write_no_load_waveforms_sheet(wb, results, st);
    write_on_load_waveforms_sheet(wb, results, st);
    write_air_gap_sheet(wb, results, st);
}

}  // namespace pmsm_workbook
