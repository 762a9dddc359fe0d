#pragma once
// What the permanent-magnet report's capture leaves for its sections: the graphs redrawn
// for print, the two flux pictures of sections 4 and 5, the cross-section, the winding
// diagram and the two flux pictures of section 8.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace reports::pmsm {

struct GraphRow {
    const char* key;
    const char* caption;
};
// The graphs the report captures, in order.
const std::vector<GraphRow>& graph_list();

struct Picture {
    std::string key, path, caption;
};

struct Pictures {
    std::vector<Picture> img_paths;       // captured graphs, in graph_list order
    std::vector<Picture> flux_img_paths;  // "flux_nl", "flux_l"
    std::optional<std::string> geo_img_path, wdg_img_path, fd_s8_nl, fd_s8_ol;

    const Picture* graph(const std::string& key) const { return find(img_paths, key); }
    const Picture* flux(const std::string& key) const { return find(flux_img_paths, key); }

private:
    static const Picture* find(const std::vector<Picture>& list, const std::string& key) {
        for (const Picture& p : list)
            if (p.key == key) return &p;
        return nullptr;
    }
};

}  // namespace reports::pmsm
