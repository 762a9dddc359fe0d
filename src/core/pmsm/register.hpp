#pragma once
// Start-up of the PMSM engine's tables: its pool tasks by name ("_skew_slice_worker",
// "_eff_points_worker") and the study table's slots. Called by
// pool::register_pool_tasks(), so the application, its worker processes and the test
// mains hold the same tables, and by SimulatePMSM itself. Safe to call twice: slots
// already filled are kept, and a table a StudyOverride stands in is left as it is.
namespace pmsm {

void register_pmsm();

}  // namespace pmsm
