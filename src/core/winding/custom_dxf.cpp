#include "core/winding/custom_dxf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string_view>

#include "core/builders/builder_geometry.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/winding/frame.h"
#include "fem/text/excerpt.hpp"

namespace winding {

namespace {
struct Side {
    std::string phase;
    std::int64_t turns;
};

// A row cell by whole-number conversion, `def` when the cell is absent.
std::int64_t cell_or(const Json& row, std::string_view key, std::size_t i, std::int64_t def) {
    auto it = row.find(key);
    if (it == row.end()) return def;
    try {
        return num::whole_number(*it);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument("WindingTable row " + std::to_string(i + 1) + ", \"" + std::string(key) +
                                    "\": " + e.what());
    }
}

double scalar(const Json& d, const std::string& base, const std::string& sfx) {
    const double v = num::fnum(d, base + sfx);
    return v == 0.0 ? num::fnum(d, base) : v;
}

bool measured(double v) { return std::isfinite(v) && v > 0; }
}  // namespace

CoilDims _coil_dims(const Json& all_data, const std::string& phase) {
    const std::string sfx = phase == "Main" ? "_m" : phase == "Aux" ? "_a" : "";
    return {scalar(all_data, "CoilRStart", sfx), scalar(all_data, "CoilRDepth", sfx),
            scalar(all_data, "CoilHalfWidth", sfx)};
}

std::vector<std::string> Drw_Wdg_custom(const Json& all_data) {
    Placement pl(all_data);
    pl.open(false);

    const Json* table = nullptr;
    if (all_data.is_object()) {
        auto it = all_data.find("WindingTable");
        if (it != all_data.end() && !it->is_null()) table = &*it;
    }
    if (table && !table->is_array()) throw std::invalid_argument("WindingTable: not a list of rows");
    if (!table || table->empty()) return pl.save();

    pl.load_winding_materials();

    std::map<std::int64_t, std::vector<Side>> slot_map;
    std::vector<std::string> unique_phase;
    for (std::size_t i = 0; i < table->size(); ++i) {
        const Json& row = (*table)[i];
        if (!row.is_object())
            throw std::invalid_argument("WindingTable row " + std::to_string(i + 1) + ": not a record");
        const std::int64_t in_slot = cell_or(row, "in slot", i, 0);
        const std::int64_t out_slot = cell_or(row, "Out slot", i, 0);
        std::string phase = "Phase A";
        if (auto it = row.find("Phase"); it != row.end())
            phase = it->is_string() ? it->get<std::string>() : infra::plain_form(*it);
        const std::int64_t turns = cell_or(row, "Turns", i, 0);
        add_phase(unique_phase, phase);
        if (in_slot > 0) slot_map[in_slot].push_back({phase, -turns});
        if (out_slot > 0) slot_map[out_slot].push_back({phase, turns});
    }

    // An unmeasured region collapses every rectangle onto the machine centre, where the
    // label would turn the shaft into winding.
    for (const auto& [slot, sides] : slot_map)
        for (const auto& side : sides) {
            const CoilDims dims = _coil_dims(all_data, side.phase);
            if (!measured(dims.r_s) || !measured(dims.r_d))
                throw std::invalid_argument("Coil region of phase '" + fem::text::excerpt(side.phase) +
                                            "' is not measured (CoilRStart and CoilRDepth must be positive): "
                                            "complete the coil step of the CAD import wizard.");
        }

    for (const auto& p : unique_phase) pl.define_circuit(p);

    const std::int64_t n = all_data.contains("NumSlots") ? whole_cell(all_data, "NumSlots") : 1;
    const bool is_outer = [&] {
        auto it = all_data.find("InnerOuter");
        if (it == all_data.end()) return false;
        const std::string text = it->is_string() ? it->get<std::string>() : infra::plain_form(*it);
        return text.find("Outer") != std::string::npos;
    }();
    for (const auto& [slot, sides] : slot_map)
        if (slot > n)
            for (const auto& side : sides)
                pl.warn("Warning: a coil side of phase '" + fem::text::excerpt(side.phase) + "' lies in slot " + std::to_string(slot) +
                        ", outside 1 to " + std::to_string(n) + "; it is not drawn.");

    for (std::int64_t s = 1; s <= n; ++s) {
        auto it = slot_map.find(s);
        if (it == slot_map.end()) continue;
        const auto& coil_side = it->second;
        const double n_layers = static_cast<double>(coil_side.size());
        const double slot_angle = static_cast<double>(s - 1) * (360.0 / static_cast<double>(n));
        for (std::size_t i = 0; i < coil_side.size(); ++i) {
            const CoilDims dims = _coil_dims(all_data, coil_side[i].phase);
            const double layer_height = 0.9 * dims.r_d / n_layers;
            const double k = static_cast<double>(i);
            const double r_inner = is_outer ? dims.r_s + dims.r_d - k * layer_height : dims.r_s + k * layer_height;
            const double r_outer = is_outer ? r_inner - 0.8 * layer_height : r_inner + 0.8 * layer_height;
            const double y_w = std::max(0.1, dims.h_w);
            coil_rectangle(r_inner, r_outer, y_w, slot_angle);
            const double r_mid = (r_inner + r_outer) / 2.0;
            pl.label(builders::rotated_point(r_mid, 0, slot_angle), coil_side[i].phase, coil_side[i].turns);
        }
    }
    return pl.save();
}

}  // namespace winding
