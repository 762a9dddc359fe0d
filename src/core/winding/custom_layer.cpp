// Any number of coil sides per slot, stacked from the slot opening in table order, each
// drawn at its own slot; or tooth coils named by their "in slot".
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/winding/frame.h"
#include "core/winding/winding.h"

namespace winding {

namespace {
struct Side {
    std::string phase;
    std::int64_t turns;
};

bool is_srm(const Json& d) {
    if (!d.is_object()) return false;
    auto it = d.find("Mot_Family");
    return it != d.end() && it->is_string() && it->get_ref<const std::string&>() == "SRM";
}

// Phases in order of first appearance, so recorded streams are reproducible.
void add_phase(std::vector<std::string>& phases, const std::string& p) {
    for (const auto& q : phases)
        if (q == p) return;
    phases.push_back(p);
}

std::vector<std::string> slot_branch(Placement& pl, bool inner) {
    const Json& d = pl.data();
    std::map<std::int64_t, std::vector<Side>> slot_map;
    std::vector<std::string> phases;
    const std::size_t rows = table_size(d);
    for (std::size_t i = 0; i < rows; ++i) {
        const CoilRow row = read_row(d, i);
        add_phase(phases, row.phase);
        slot_map[row.in_slot].push_back({row.phase, -row.turns});
        slot_map[row.out_slot].push_back({row.phase, row.turns});
    }
    for (const auto& p : phases) pl.define_circuit(p);

    const std::int64_t n = whole_cell(d, "NumSlots");
    const double D = num::fnum(d, inner ? "StatorID" : "StatorOD");
    const double Hs0 = num::fnum(d, "Hs0"), Hs1 = num::fnum(d, "Hs1"), Hs2 = num::fnum(d, "Hs2");
    const double Bs1 = num::fnum(d, "Bs1"), Bs2 = num::fnum(d, "Bs2");
    const double R1 = num::fnum(d, "R1"), R2 = num::fnum(d, "R2");
    const double s = inner ? 1 : -1;
    const double r_start = 0.5 * D + s * (Hs0 + Hs1);
    for (const auto& [slot, sides] : slot_map)
        if (slot < 1 || slot > n)
            for (const auto& side : sides)
                pl.warn("Warning: a coil side of phase '" + side.phase + "' lies in slot " + std::to_string(slot) +
                        ", outside 1 to " + std::to_string(n) + "; it is not drawn.");

    for (std::int64_t k = 1; k <= n; ++k) {
        auto it = slot_map.find(k);
        if (it == slot_map.end() || it->second.empty()) continue;
        const auto& sides = it->second;
        const double total_height = 0.9 * Hs2;
        const double layer_height = total_height / static_cast<double>(sides.size());
        const double angle = static_cast<double>(k - 1) * (360 / static_cast<double>(n));
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const double r_inner = r_start + s * static_cast<double>(i) * layer_height;
            const double r_outer = r_inner + s * 0.8 * layer_height;
            double y_w = -1;
            if (Bs1 <= Bs2)
                y_w = 0.5 * (Bs1 - 1.5 * R2);
            else if (Bs2 < Bs1)
                y_w = 0.5 * (Bs2 - 1.5 * R1);
            const Point local[4] = {{r_inner, y_w}, {r_outer, y_w}, {r_outer, -y_w}, {r_inner, -y_w}};
            Point c[4];
            for (int j = 0; j < 4; ++j) c[j] = builders::rotated_point(local[j].x, local[j].y, angle);
            for (int j = 0; j < 4; ++j) {
                const Point a = c[j], b = c[(j + 1) % 4];
                femm::mi_drawline(a.x, a.y, b.x, b.y);
                const Point m = builders::midpoint(a, b);
                femm::mi_selectsegment(m.x, m.y);
                femm::mi_setgroup(kWindingGroup);
                femm::mi_clearselected();
            }
            const double r_mid = (r_inner + r_outer) / 2;
            pl.label(builders::rotated_point(r_mid, 0, angle), sides[i].phase, sides[i].turns);
        }
    }
    return pl.save();
}

std::vector<std::string> tooth_branch(Placement& pl, bool inner, const char* op) {
    const Json& d = pl.data();
    const std::int64_t nt = whole_cell(d, "NumTeeth");
    const double OD = num::fnum(d, "StatorOD"), ID = num::fnum(d, "StatorID");
    const double embrace = num::fnum(d, "Embrace"), yoke = num::fnum(d, "YokeThickness");
    const std::size_t rows = table_size(d);
    std::vector<std::string> phases;
    for (std::size_t i = 0; i < rows; ++i) {
        const Json& row = d.at("WindingTable").at(i);
        const Json* p = row.is_object() && row.contains("Phase") ? &row.at("Phase") : nullptr;
        if (!p) throw std::invalid_argument("WindingTable row " + std::to_string(i + 1) + ", \"Phase\": missing");
        add_phase(phases, p->is_string() ? p->get<std::string>() : p->dump());
    }
    for (const auto& p : phases) pl.define_circuit(p);

    const double tooth_length = (0.5 * OD - 0.5 * ID) - yoke;
    const double r_start = inner ? 0.5 * ID + 0.1 * tooth_length : 0.5 * OD - 0.1 * (0.5 * (OD - ID) - yoke);
    const double r_end = inner ? r_start + 0.4 * tooth_length : r_start - 0.4 * tooth_length;
    const double tooth_angle = builders::checked_div(embrace * 360, static_cast<double>(nt), op, "NumTeeth");
    const double th_start = 0.5 * tooth_angle + (inner ? 0.1 : 0.2) * tooth_angle;
    const double th_end = th_start + 0.3 * tooth_angle;
    const Point p1 = builders::polar2cart(r_start, th_start), p2 = builders::polar2cart(r_end, th_start);
    const Point p3 = builders::polar2cart(r_end, th_end), p4 = builders::polar2cart(r_start, th_end);
    for (const auto& [a, b] : {std::pair{p1, p2}, std::pair{p3, p4}}) {
        femm::mi_drawline(a.x, a.y, b.x, b.y);
        const Point m = builders::midpoint(a, b);
        femm::mi_selectsegment(m.x, m.y);
        femm::mi_setgroup(kWindingGroup);
        femm::mi_clearselected();
    }
    for (const auto& [a, b] : {std::pair{p2, p3}, std::pair{p1, p4}}) {
        femm::mi_drawarc(a.x, a.y, b.x, b.y, th_end - th_start, builders::kMaxSegDeg);
        const Point m = builders::midpoint(a, b);
        femm::mi_selectarcsegment(m.x, m.y);
        femm::mi_setgroup(kWindingGroup);
        femm::mi_clearselected();
    }
    femm::mi_selectgroup(kWindingGroup);
    femm::mi_mirror(0, 0, OD, 0);
    femm::mi_selectgroup(kWindingGroup);
    femm::mi_copyrotate(0, 0, 360 / static_cast<double>(nt), static_cast<double>(nt - 1));
    femm::mi_clearselected();

    const double r_center = 0.5 * (r_start + r_end);
    const double th_in = -0.5 * (th_start + th_end), th_out = 0.5 * (th_start + th_end);
    pl.load_winding_materials();
    for (std::size_t i = 0; i < rows; ++i) {
        const CoilRow row = read_row(d, i, false);
        const double offset = static_cast<double>(row.in_slot - 1) * 360 / static_cast<double>(nt);
        pl.label(builders::polar2cart(r_center, offset + th_in), row.phase, -row.turns);
        pl.label(builders::polar2cart(r_center, offset + th_out), row.phase, row.turns);
    }
    for (std::int64_t t = 0; t < nt; ++t) {
        const double offset = static_cast<double>(t) * 360 / static_cast<double>(nt);
        pl.expect_label(builders::polar2cart(r_center, offset + th_in), "The coil sector before tooth " + std::to_string(t + 1));
        pl.expect_label(builders::polar2cart(r_center, offset + th_out), "The coil sector after tooth " + std::to_string(t + 1));
    }
    return pl.save();
}
}  // namespace

std::vector<std::string> custom_layer(const Json& all_data, Rotor rotor) {
    const bool inner = rotor == Rotor::Inner;
    Placement pl(all_data);
    pl.open();
    pl.load_winding_materials();
    return is_srm(all_data) ? tooth_branch(pl, inner, inner ? "Drw_Wdg_CW_IR" : "Drw_Wdg_CW_OR")
                            : slot_branch(pl, inner);
}

}  // namespace winding
