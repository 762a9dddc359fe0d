#pragma once
// The induction-motor report's content: title block and sections 1 to 11 from the project
// data, the derived sources and the pictures.
#include <optional>
#include <string>
#include <vector>

#include "app/reports/im_report/im_sources.hpp"
#include "app/reports/pdf/elements.hpp"
#include "core/infra/json/json.hpp"

namespace reports::im {

struct Captured {
    std::string key, path, caption;
};

struct ImPictures {
    std::vector<Captured> img_paths;  // in graph_list order
    std::optional<std::string> geo_img_path, wdg_img_path, fd_rated;
};

struct GraphRow {
    const char* key;
    const char* caption;
};
const std::vector<GraphRow>& graph_list(bool is_1ph);

void im_title_block(pdf::Story& story, const ImSources& s);
void im_sections_1_5(pdf::Story& story, const Json& proj_data, const Json& im, const ImSources& s,
                     const ImPictures& pics);
void im_sections_6_11(pdf::Story& story, const ImSources& s, const ImPictures& pics);

pdf::Story build_im_story(const Json& proj_data, const Json& im, const ImSources& s, const ImPictures& pics);

}  // namespace reports::im
