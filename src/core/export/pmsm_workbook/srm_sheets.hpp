#pragma once
// The sheets of the motors without magnets. A switched-reluctance motor's on-load study is
// its static sweep of one phase: its figures (phases, rotor poles, stroke frequency,
// strokes a revolution, aligned and unaligned flux linkage and inductance, peak static
// torque) in place of the torque-ripple sheet, and its curves over the rotor-pole pitch in
// place of the on-load waveforms. A motor without magnets has no back-EMF: its no-load
// sheets say so instead of tables of zeros, keeping the no-load inductance where the study
// computed it.
#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace pmsm_workbook {

// "SRM Static Study".
void write_srm_static_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);
// "Static Characteristic": angle, torque, each phase's current and flux linkage, and the
// excited phase's inductance.
void write_srm_characteristic_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);
// "Back EMF Analysis" and "No-Load Waveforms" of a motor without magnets.
void write_no_magnet_back_emf_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);
void write_no_magnet_no_load_waveforms_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);

}  // namespace pmsm_workbook
