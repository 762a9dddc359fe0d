/*
 * Builds the whole permanent-magnet workbook by calling the sheet writers one after another on the
 * same workbook. Two facts from the project data, whether the motor has magnets and whether it is
 * a switched-reluctance one, choose between alternative writers.
 */
#include "core/export/pmsm_workbook/pmsm_workbook.hpp"

#include "core/export/design_sheets.hpp"
#include "core/export/pmsm_workbook/curve_sheets.hpp"
#include "core/export/pmsm_workbook/design_sheets.hpp"
#include "core/export/pmsm_workbook/grid_sheets.hpp"
#include "core/export/pmsm_workbook/srm_sheets.hpp"
#include "core/export/pmsm_workbook/study_sheets.hpp"
#include "core/export/pmsm_workbook/waveform_sheets.hpp"
#include "core/export/record_read.hpp"
#include "core/pmsm/families.hpp"

namespace pmsm_workbook {

// The call order is the sheet order, and each alternative fills the same slot as its counterpart.
// Nothing is caught here, so an exception from one writer leaves the workbook with the sheets
// added before it.
void write_pmsm_workbook(xlsx::Workbook& wb, const Json& proj_data, const Json& results_in, const ExcelStyler& st) {
    const Json& results = export_util::as_map(results_in, "results");
    // A motor without magnets has no back-EMF; a switched-reluctance motor's on-load study
    // is its static sweep.
    const bool magnets = !pmsm::magnet_free_family(proj_data);
    // Tested apart from magnets: a magnet-free motor of another family still gets the ordinary
    // on-load sheets.
    const bool srm = pmsm::switched_reluctance_family(proj_data);
    write_design_sheet(wb, proj_data, st);
    export_util::write_winding_sheet(wb, proj_data, st);
    write_summary_sheet(wb, results, st, magnets);
    if (magnets) write_back_emf_sheet(wb, results, st);
    else write_no_magnet_back_emf_sheet(wb, results, st);
    if (srm) write_srm_static_sheet(wb, results, st);
    else write_on_load_sheet(wb, results, st);
    write_torque_speed_sheet(wb, results, st);
    write_map_parameters_sheet(wb, results, st);
    write_efficiency_grid_sheet(wb, results, st);
    write_flux_lut_sheet(wb, results, st);
    if (magnets) write_no_load_waveforms_sheet(wb, results, st);
    else write_no_magnet_no_load_waveforms_sheet(wb, results, st);
    if (srm) write_srm_characteristic_sheet(wb, results, st);
    else write_on_load_waveforms_sheet(wb, results, st);
    write_air_gap_sheet(wb, results, st, magnets);
}

}  // namespace pmsm_workbook
