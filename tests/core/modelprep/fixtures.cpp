/*
 * Loads a saved model back from disk and reduces it to plain values that tests can compare: region
 * messages, labels, and the ends of arcs with a boundary. Every function reads the file itself, so
 * the model must be saved before the call.
 */
#include "fixtures.hpp"

#include "fem/geom/regions.hpp"
#include "fem/io/fem_file.hpp"

namespace modelprep::testing {

std::vector<std::string> region_audit(const std::filesystem::path& model) {
    const auto doc = fem::io::load_fem(model);
    const auto map = fem::geom::find_regions(doc);
    std::vector<std::string> out;
    for (const auto& issue : fem::geom::region_issues(map, doc)) out.push_back(issue.message);
    return out;
}

std::vector<LabelInfo> model_labels(const std::filesystem::path& model) {
    const auto doc = fem::io::load_fem(model);
    std::vector<LabelInfo> out;
    for (const auto& l : doc.labels) out.push_back({l.x, l.y, l.group, l.material});
    return out;
}

std::vector<std::vector<double>> boundary_arcs(const std::filesystem::path& model) {
    const auto doc = fem::io::load_fem(model);
    std::vector<std::vector<double>> out;
    for (const auto& a : doc.arcs)
        if (!a.boundary.empty()) {
            // An arc stores its ends as node indices; the n0 to n1 direction is kept in the
            // result.
            const auto& n0 = doc.nodes[static_cast<std::size_t>(a.n0)];
            const auto& n1 = doc.nodes[static_cast<std::size_t>(a.n1)];
            out.push_back({n0.x, n0.y, n1.x, n1.y});
        }
    return out;
}

}  // namespace modelprep::testing
