#include "core/dxf/polygons.hpp"

#include <algorithm>

#include "core/dxf/records.hpp"
#include "core/infra/text_form.hpp"

namespace dxf {

std::vector<Geometry> polygons_from_linework(const std::vector<Geometry>& lines, double snap_tol) {
    std::vector<Geometry> faces;
    if (!lines.empty()) {
        Geometry merged = Geometry::multi_line_string(std::vector<Geometry>(lines)).unary_union();
        try {
            merged = merged.with_precision(snap_tol);
        } catch (const GeosError&) {
            // The unreduced union still polygonizes.
        }
        faces = merged.polygonize();
    }
    std::vector<std::pair<double, Geometry>> kept;
    for (auto& f : faces) {
        const double a = f.area();
        if (a > MIN_AREA) kept.emplace_back(a, std::move(f));
    }
    if (kept.empty())
        throw DxfValidationError("Geometry did not close into any polygon. Check that loops are continuous within the " +
                                 infra::format_real(snap_tol) + " mm snapping tolerance.");
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Geometry> out;
    out.reserve(kept.size());
    for (auto& k : kept) out.push_back(std::move(k.second));
    return out;
}

std::vector<Geometry> load_dxf_polygons(const std::string& path, double snap_tol, DxfReadInfo* info) {
    return polygons_from_linework(load_dxf_linework(path, snap_tol, info), snap_tol);
}

}  // namespace dxf
