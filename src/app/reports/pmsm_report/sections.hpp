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
void no_load_sections(pdf::Story& story, const Json& results, const Pictures& pics);    // 3, 4
void on_load_section(pdf::Story& story, const Json& results, const Pictures& pics);     // 5
void closing_sections(pdf::Story& story, const Json& results, const Pictures& pics);    // 6, 7, 8

// The whole story: the title block and sections 1 to 8.
pdf::Story build_story(const Json& proj_data, const Json& results, const Pictures& pics);

// A real to `decimals` places as the report shows it; a value that is not a number (a text,
// null, a boolean) through report_fmt, unrounded.
std::string fixed_or_plain(const Json& v, int decimals);

}  // namespace reports::pmsm
