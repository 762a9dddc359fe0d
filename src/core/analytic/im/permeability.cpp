/*
 * Turns a steel name and a flux density into an absolute permeability, from a B-H table for steels
 * marked nonlinear and from the constant ux otherwise. The record is looked up on each call, but
 * its raw table comes from a process-wide map guarded by one mutex. Interpolation runs after the
 * lock is released. Since the map is keyed by name alone, the first table stored under a name
 * serves later calls until the map is cleared.
 */
#include "core/analytic/im/permeability.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/analytic/im/inputs.hpp"

namespace analytic::mec_im {

namespace {

std::mutex& bh_mutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::shared_ptr<const Json>, std::less<>>& bh_cache() {
    static std::map<std::string, std::shared_ptr<const Json>, std::less<>> cache;
    return cache;
}

// Shared ownership keeps a table alive for a caller still reading it when the map is cleared. A
// record with no bh_data is cached as an empty array.
std::shared_ptr<const Json> cached_table(const std::string& name, const Json& record) {
    std::lock_guard lock(bh_mutex());
    auto& cache = bh_cache();
    if (const auto it = cache.find(name); it != cache.end()) return it->second;
    const Json* data = member(record, "bh_data");
    auto table = std::make_shared<const Json>(data ? *data : Json::array());
    cache.emplace(name, table);
    return table;
}

bool nonlinear(const Json& record) {
    const Json* type = member(record, "bh_curve_type");
    return type && type->is_string() && type->get_ref<const std::string&>() == "Nonlinear B-H Curve";
}

}  // namespace

double _bh_to_mu(const Json& bh_data, double B) {
    if (bh_data.is_null() || (bh_data.is_array() && bh_data.empty()) || B <= 0.0) return MU_0 * 10000.0;
    std::vector<std::pair<double, double>> pts;
    try {
        if (!bh_data.is_array()) throw std::invalid_argument("B-H table is not a list");
        for (const Json& row : bh_data) {
            if (!row.is_array()) throw std::invalid_argument("B-H row is not a list");
            // A short row is merely skipped, while a row that is not a list abandons the whole
            // table.
            if (row.size() < 2) continue;
            const double b = number_of(row[0]);
            if (!(b > 0.0)) continue;
            const double h = number_of(row[1]);
            if (!(h > 0.0)) continue;
            pts.emplace_back(b, h);
        }
    } catch (const std::exception&) {
        return MU_0 * 1000.0;
    }
    if (pts.empty()) return MU_0 * 10000.0;
    std::stable_sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto& [b0, h0] = pts.front();
    double H;
    if (B <= b0) {
        H = h0 * B / b0;
    } else if (pts.size() == 1) {
        // One point: the origin line is the table's only segment.
        H = h0 * B / b0;
    } else if (B >= pts.back().first) {
        const auto& [bl, hl] = pts.back();
        const auto& [bp, hp] = pts[pts.size() - 2];
        // The floor on the width keeps two last points with equal B from dividing by zero.
        H = hl + (B - bl) * (hl - hp) / std::max(bl - bp, 1e-09);
    } else {
        // The segment after the last point with B_k <= B: never of zero width.
        const auto hi = std::upper_bound(pts.begin(), pts.end(), B, [](double x, const auto& p) { return x < p.first; });
        // B lies strictly between the first and last points here, so hi has a predecessor and is
        // not the end. With points (1.0, 100) and (1.5, 300), B = 1.2 gives H = 100 + 0.2·200/0.5
        // = 180.
        const auto lo = hi - 1;
        H = lo->second + (B - lo->first) * (hi->second - lo->second) / (hi->first - lo->first);
    }
    // Flooring H at 1 A/m bounds the quotient when the table gives a tiny or negative field.
    return B / std::max(H, 1.0);
}

double _saturated_permeability(double B, const Json& material_name) {
    const std::shared_ptr<const Json> rec = _find_mat(material_name, "steel");
    if (!rec) return MU_0 * 2000.0;
    if (nonlinear(*rec)) {
        const std::string name = material_name.is_string() ? material_name.get<std::string>() : text_of(material_name);
        return _bh_to_mu(*cached_table(name, *rec), B);
    }
    return MU_0 * record_number(*rec, "ux", 2000.0);
}

void reset_bh_cache() {
    std::lock_guard lock(bh_mutex());
    bh_cache().clear();
}

}  // namespace analytic::mec_im
