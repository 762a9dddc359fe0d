/*
 * Merges the point maps of the skew slices into one, then flattens a map into a list of its
 * present points plus grids of flux linkage and torque. Missing points are null in point maps, NaN
 * in grids and null again in JSON lists.
 */
#include "core/pmsm/effmap/tables.hpp"

#include <cmath>
#include <limits>

#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/effmap/rotor_sweeps.hpp"
#include "core/pmsm/losses/record_values.hpp"

namespace pmsm {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// The first map sets the shape. A smaller slice makes at() throw, and no maps at all give an empty
// result.
PointMap _combine_pt_maps(const std::vector<PointMap>& maps) {
    if (maps.empty()) return {};
    const std::size_t n_id = maps.front().size(), n_iq = n_id ? maps.front().front().size() : 0;
    PointMap out = empty_point_map(n_id, n_iq);
    const double n = static_cast<double>(maps.size());
    for (std::size_t i = 0; i < n_id; ++i) {
        for (std::size_t j = 0; j < n_iq; ++j) {
            // One slice without the point leaves the combined cell null, since a partial sum would
            // understate torque and flux linkage.
            bool all = true;
            for (const auto& m : maps) all = all && !m.at(i).at(j).is_null();
            if (!all) continue;
            const Json& first = maps.front()[i][j];
            double torque = 0.0, psi_d = 0.0, psi_q = 0.0;
            for (const auto& m : maps) {
                torque += m[i][j].at("torque").get<double>();
                psi_d += m[i][j].at("psi_d").get<double>();
                psi_q += m[i][j].at("psi_q").get<double>();
            }
            Json losses = Json::object();
            // The first slice names the losses; another slice that lacks one of them makes at()
            // throw. Torques of 2, 3 and 4 add up to 9, while base losses of 10, 20 and 30 become
            // their mean, 20.
            for (const auto& [key, v] : first.at("base_losses").items()) {
                double sum = 0.0;
                for (const auto& m : maps) sum += m[i][j].at("base_losses").at(key).get<double>();
                losses[key] = sum / n;
            }
            out[i][j] = Json{{"I_d", first.at("I_d")},   {"I_q", first.at("I_q")},
                             {"I_mag", first.at("I_mag")}, {"gamma_deg", first.at("gamma_deg")},
                             {"torque", torque},           {"psi_d", psi_d},
                             {"psi_q", psi_q},             {"psi_total", std::hypot(psi_d, psi_q)},
                             {"base_losses", std::move(losses)}};
            // A slice's note holds for the whole stack; of the fit's misses, each loss's largest.
            for (const auto& m : maps) {
                // If several slices carry the same note, the last one's text stays.
                for (const char* note : {kRotorSideNotResolved, kStatorNotResolved, kSlottingNotResolved, kRotorSweepsFailed})
                    if (m[i][j].contains(note)) out[i][j][note] = m[i][j][note];
                if (const auto it = m[i][j].find(kRotorFitMisses); it != m[i][j].end() && it->is_object())
                    for (const auto& [loss, miss] : it->items()) {
                        Json& kept = out[i][j][kRotorFitMisses][loss];
                        // The first miss fills the null entry; after that only a larger one
                        // replaces it, so 0.02 followed by 0.05 keeps 0.05.
                        if (kept.is_null() || real_or(miss, "miss", 0.0) > real_or(kept, "miss", 0.0)) kept = miss;
                    }
            }
        }
    }
    return out;
}

// The grids keep a place for each cell, whereas lut skips the null ones, so a position in lut is
// not a grid index.
LutAndMaps _lut_and_maps(const PointMap& pm) {
    LutAndMaps out;
    for (const auto& row : pm) {
        out.psi_d_map.emplace_back(row.size(), kNaN);
        out.psi_q_map.emplace_back(row.size(), kNaN);
        out.torque_map.emplace_back(row.size(), kNaN);
        for (std::size_t j = 0; j < row.size(); ++j) {
            if (row[j].is_null()) continue;
            out.lut.push_back(row[j]);
            out.psi_d_map.back()[j] = row[j].at("psi_d").get<double>();
            out.psi_q_map.back()[j] = row[j].at("psi_q").get<double>();
            out.torque_map.back()[j] = row[j].at("torque").get<double>();
        }
    }
    return out;
}

Json _grid_to_list(const Grid& arr) {
    Json out = Json::array();
    for (const auto& row : arr) {
        Json r = Json::array();
        for (double v : row) r.push_back(std::isnan(v) ? Json() : Json(v));
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace pmsm
