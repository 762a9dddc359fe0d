#pragma once
// The permanent-magnet report's pictures, made into the report's temporary folder: the
// graphs redrawn on the page's canvas in the light look, the flux-density pictures of the
// no-load and on-load solutions, the cross-section, the winding diagram and the two
// pictures of section 8. A picture that cannot be made is left out with a console line;
// an error of the page's own drawing passes on.
#include <string>

#include "app/reports/pmsm_report/pictures.hpp"
#include "app/reports/report_kit.hpp"
#include "core/infra/json/json.hpp"

class GraphsPage;

namespace reports::pmsm {

Pictures capture_pictures(GraphsPage& page, const Json& proj_data, const std::string& tmp_dir,
                          const ReportImages& images);

// The flux loop of sections 4.5 and 5.5 on this thread's solver connection.
void capture_flux_pictures(const std::string& tmp_dir, Pictures& pics);

}  // namespace reports::pmsm
