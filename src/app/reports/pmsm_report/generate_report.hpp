#pragma once
// "Generate Report": asks where to save, hands induction-motor projects to their report
// and writes the permanent-magnet report for every other family.
#include <functional>
#include <string>

#include "app/reports/report_kit.hpp"
#include "core/infra/json/json.hpp"

class GraphsPage;

namespace reports {

// The induction-motor report the button hands over to; tests may put another in its place.
using ImReportEntry = std::function<void(GraphsPage& page, const std::string& save_path, bool is_1ph)>;
ImReportEntry& im_report_entry();

// Installs generate_pdf_report as the body of the graphs page's "Generate Report".
void install_pdf_reports();

namespace pmsm {

void generate_pdf_report(GraphsPage& page);
// What follows the chosen path for a permanent-magnet family: the pictures in a private
// folder, the story, the file, and the outcome in a message box.
void write_report(GraphsPage& page, const std::string& save_path, const Json& proj_data, const Json& results,
                  const ReportImages& images);

}  // namespace pmsm
}  // namespace reports
