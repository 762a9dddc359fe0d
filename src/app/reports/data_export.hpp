#pragma once
// The graphs page's "Export Data": everything known about the project, its inputs and its
// results, in one workbook the user names. The family decides the writer (the two
// induction-motor workbooks, else the permanent-magnet one) and the proposed name
// ("<project or simulation_data>_pmsm.xlsx", "_im3ph", "_im1ph") in the working folder.
// The file is written only once the whole workbook is built, through a temporary file
// beside it: a writer's error or a failed save shows "Export Error" and leaves an existing
// file as it was. Runs on the interface thread; the page is the parent of every box.
class GraphsPage;

namespace reports {

void export_data_to_excel(GraphsPage& page);

// Makes export_data_to_excel the body of the page's "Export Data".
void install_data_export();

}  // namespace reports
