#pragma once
// The permanent-magnet report's content: project data, results and pictures in, elements
// out. Each builder appends its part to the story in section order.
#include <string>

#include "app/reports/pdf/elements.hpp"
#include "app/reports/pmsm_report/pictures.hpp"
#include "core/infra/json/json.hpp"

namespace reports::pmsm {

void title_block(pdf::Story& story, const Json& proj_data, const std::string& title);
void design_sections(pdf::Story& story, const Json& proj_data, const Pictures& pics);   // 1, 2
// `magnets` false (a motor without them): no magnet rows, and no back-EMF tables of zeros.
void no_load_sections(pdf::Story& story, const Json& results, const Pictures& pics, bool magnets = true);  // 3, 4
// `srm`: section 5 is the switched-reluctance static study.
void on_load_section(pdf::Story& story, const Json& results, const Pictures& pics, bool srm = false);  // 5
void closing_sections(pdf::Story& story, const Json& results, const Pictures& pics, bool magnets = true);  // 6, 7, 8

// "PMSM Simulation Report", or the family's name for the reluctance motors
// ("Switched-Reluctance Motor Simulation Report", ...).
std::string report_title(const Json& proj_data);
// The whole story: the title block and sections 1 to 8, as the project's family has them.
pdf::Story build_story(const Json& proj_data, const Json& results, const Pictures& pics);

// A real to `decimals` places as the report shows it; a value that is not a number (a text,
// null, a boolean) through report_fmt, unrounded.
std::string fixed_or_plain(const Json& v, int decimals);

}  // namespace reports::pmsm
