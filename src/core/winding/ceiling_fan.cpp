#include "core/winding/ceiling_fan.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "core/builders/builder_geometry.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/winding/frame.h"

namespace winding {

std::vector<std::string> Drw_Wdg_SL_OR_CFIM(const Json& all_data) {
    Placement pl(all_data);
    pl.open();
    const auto f = [&](const char* key) { return num::fnum(all_data, key); };
    const double od = f("StatorOD");
    const double hs0_m = f("Hs0_m"), hs1_m = f("Hs1_m"), hs2_m = f("Hs2_m");
    const double bs0_m = f("Bs0_m");
    const double bs1_m = f("Bs1_m"), bs2_m = f("Bs2_m"), r1_m = f("R1_m"), r2_m = f("R2_m");
    const double hs0_a = f("Hs0_a"), hs1_a = f("Hs1_a"), hs2_a = f("Hs2_a");
    const double bs0_a = f("Bs0_a");
    const double bs1_a = f("Bs1_a"), bs2_a = f("Bs2_a"), r1_a = f("R1_a"), r2_a = f("R2_a");
    f("R3_a");
    const std::int64_t n = whole_cell(all_data, "NumSlots");
    const double pitch = builders::checked_div(360, static_cast<double>(n), "Drw_Wdg_SL_OR_CFIM", "NumSlots");

    const double total_height = 0.9 * hs2_m;
    const double slot_angle_m = 0.5 * pitch;
    const double r_inner = coil_start(od, bs0_m, hs0_m, hs1_m, false);
    const double r_outer = r_inner - total_height;
    coil_rectangle(r_inner, r_outer, narrow_coil_half_width(bs1_m, bs2_m, r1_m, r2_m), slot_angle_m);

    // Auxiliary region, on the +x axis.
    const double x1_a = coil_start(od, bs0_a, hs0_a, hs1_a, false);
    const double y1_a = coil_half_width(bs1_a, bs2_a, r1_a, r2_a);
    const double x2_a = x1_a - 0.9 * hs2_a;
    draw_boxes({coil_box(x1_a, x2_a, y1_a)});

    copy_winding_round(pitch, static_cast<double>(n - 1));

    pl.load_winding_materials();
    const double r_temp_a = 0.5 * (x1_a + x2_a);
    const double r_temp_m = 0.5 * (r_inner + r_outer);
    pl.define_circuit("Main");
    pl.define_circuit("Aux");

    // The page builds NumSlots / 2 rows, a full winding has NumSlots: read what is there.
    const std::size_t total = table_size(all_data);
    const std::size_t rows = std::min<std::size_t>(total, n > 0 ? static_cast<std::size_t>(n) : 0);
    const auto check_regions = [&] {
        for (std::int64_t k = 1; k <= n; ++k) {
            const double a = static_cast<double>(k - 1) * pitch;
            pl.expect_label(builders::polar2cart(r_temp_m, a + pitch / 2),
                            "The coil region of main slot " + std::to_string(k));
            pl.expect_label(builders::polar2cart(r_temp_a, a),
                            "The coil region of auxiliary slot " + std::to_string(k));
        }
    };
    std::vector<std::string> warnings;
    for (std::size_t i = 0; i < rows; ++i) {
        const CoilRow row = read_row(all_data, i);
        const bool main = row.phase == "Main";
        const double r_temp = main ? r_temp_m : r_temp_a;
        const double shift = main ? pitch / 2 : 0.0;
        const double in_angle = static_cast<double>(row.in_slot) * pitch - pitch + shift;
        const double out_angle = static_cast<double>(row.out_slot) * pitch - pitch + shift;
        pl.label(builders::polar2cart(r_temp, in_angle), row.phase, -row.turns);
        pl.label(builders::polar2cart(r_temp, out_angle), row.phase, row.turns);
        if (i + 1 == rows) check_regions();
        warnings = pl.save();
    }
    if (rows == 0) {
        check_regions();
        warnings = pl.save();
    }
    return warnings;
}

std::vector<std::string> Drw_Wdg_DL_OR_CFIM(const Json& all_data) {
    Placement pl(all_data);
    pl.open();
    const auto f = [&](const char* key) { return num::fnum(all_data, key); };
    const double od = f("StatorOD");
    const double hs0_m = f("Hs0_m"), hs1_m = f("Hs1_m"), hs2_m = f("Hs2_m");
    const double bs1_m = f("Bs1_m"), bs2_m = f("Bs2_m"), r1_m = f("R1_m"), r2_m = f("R2_m");
    const double hs0_a = f("Hs0_a"), hs1_a = f("Hs1_a"), hs2_a = f("Hs2_a");
    const double bs1_a = f("Bs1_a"), bs2_a = f("Bs2_a"), r1_a = f("R1_a"), r2_a = f("R2_a");
    const double bs0_m = f("Bs0_m"), bs0_a = f("Bs0_a");
    const std::int64_t n = whole_cell(all_data, "NumSlots");
    const double pitch = builders::checked_div(360, static_cast<double>(n), "Drw_Wdg_DL_OR_CFIM", "NumSlots");
    const double total_height = 0.9 * hs2_m;
    const double layer_height = total_height / 2;
    const double slot_angle_m = 0.5 * pitch;
    const double r_start = coil_start(od, bs0_m, hs0_m, hs1_m, false);

    // Two main layers of equal depth, the first at the air gap.
    for (int i = 0; i < 2; ++i) {
        const double r_inner = r_start - i * layer_height;
        coil_rectangle(r_inner, r_inner - 0.8 * layer_height, narrow_coil_half_width(bs1_m, bs2_m, r1_m, r2_m), slot_angle_m);
    }

    // Two auxiliary layers, 0.4 and 0.3 of the body deep, on the +x axis.
    const double x1_a_l1 = coil_start(od, bs0_a, hs0_a, hs1_a, false);
    const double w = coil_half_width(bs1_a, bs2_a, r1_a, r2_a);
    const double x2_a_l1 = x1_a_l1 - 0.4 * hs2_a;
    const double x1_a_l2 = x1_a_l1 - 0.6 * hs2_a;
    const double x2_a_l2 = x1_a_l1 - 0.9 * hs2_a;
    draw_boxes({coil_box(x1_a_l1, x2_a_l1, w), coil_box(x1_a_l2, x2_a_l2, w)});

    copy_winding_round(pitch, static_cast<double>(n - 1));

    pl.load_winding_materials();
    const double r_temp_a_l1 = 0.5 * (x1_a_l1 + x2_a_l1);
    const double r_temp_a_l2 = 0.5 * (x1_a_l2 + x2_a_l2);
    const double r_temp_m_l1 = r_start - 0.4 * layer_height;
    const double r_temp_m_l2 = r_start - 1.4 * layer_height;
    pl.define_circuit("Main");
    pl.define_circuit("Aux");

    // Coil sides of one phase already labelled in one slot; "Main" k and "Aux" k are
    // different slots.
    std::map<std::pair<std::string, std::int64_t>, int> slot_occupancy;
    const auto place_cfim_label = [&](std::int64_t slot_num, const std::string& phase, std::int64_t turns_val) {
        int& count = slot_occupancy[{phase, slot_num}];
        const bool main = phase == "Main";
        const double radius = main ? (count == 0 ? r_temp_m_l1 : r_temp_m_l2) : (count == 0 ? r_temp_a_l1 : r_temp_a_l2);
        const double angle = static_cast<double>(slot_num - 1) * pitch + (main ? pitch / 2 : 0.0);
        ++count;
        pl.label(builders::polar2cart(radius, angle), phase, turns_val);
    };
    const std::size_t rows = table_size(all_data);
    for (std::size_t i = 0; i < rows; ++i) {
        const CoilRow row = read_row(all_data, i);
        place_cfim_label(row.in_slot, row.phase, -row.turns);
        place_cfim_label(row.out_slot, row.phase, row.turns);
    }
    for (std::int64_t k = 1; k <= n; ++k) {
        const double a = static_cast<double>(k - 1) * pitch;
        const std::string s = std::to_string(k);
        pl.expect_label(builders::polar2cart(r_temp_m_l1, a + pitch / 2), "Layer 1 of main slot " + s);
        pl.expect_label(builders::polar2cart(r_temp_m_l2, a + pitch / 2), "Layer 2 of main slot " + s);
        pl.expect_label(builders::polar2cart(r_temp_a_l1, a), "Layer 1 of auxiliary slot " + s);
        pl.expect_label(builders::polar2cart(r_temp_a_l2, a), "Layer 2 of auxiliary slot " + s);
    }
    return pl.save();
}

std::vector<std::string> Drw_Wdg_CW_OR_CFIM(const Json& all_data) {
    Placement pl(all_data);
    pl.open(false);
    pl.load_winding_materials();

    struct Side {
        std::string phase;
        std::int64_t turns;
    };
    using Key = std::pair<std::string, std::int64_t>;
    // Keys in the order the table first names them; few enough for a linear search.
    std::vector<std::pair<Key, std::vector<Side>>> slot_map;
    std::vector<std::string> unique_phases;
    const auto sides_of = [&](const Key& key) -> std::vector<Side>& {
        for (auto& [k, sides] : slot_map)
            if (k == key) return sides;
        return slot_map.emplace_back(key, std::vector<Side>{}).second;
    };
    const std::size_t rows = table_size(all_data);
    for (std::size_t i = 0; i < rows; ++i) {
        const CoilRow row = read_row(all_data, i);
        add_phase(unique_phases, row.phase);
        for (const auto& [slot, sign] : {std::pair{row.in_slot, -1}, std::pair{row.out_slot, 1}})
            sides_of({row.phase, slot}).push_back({row.phase, row.turns * sign});
    }
    for (const auto& p : unique_phases) pl.define_circuit(p);

    const double od = num::fnum(all_data, "StatorOD");
    const std::int64_t n = whole_cell(all_data, "NumSlots");
    const double pitch = builders::checked_div(360, static_cast<double>(n), "Drw_Wdg_CW_OR_CFIM", "NumSlots");
    for (const auto& [key, coil_sides] : slot_map) {
        const auto& [p, s] = key;
        const bool main = p == "Main";
        const std::string sfx = main ? "_m" : "_a";
        const auto f = [&](const char* base) { return num::fnum(all_data, base + sfx); };
        const double hs0 = f("Hs0"), hs1 = f("Hs1"), hs2 = f("Hs2");
        const double bs0 = f("Bs0"), bs1 = f("Bs1"), bs2 = f("Bs2"), r1 = f("R1");
        const double r_start = coil_start(od, bs0, hs0, hs1, false);
        const double layer_h = 0.9 * hs2 / static_cast<double>(coil_sides.size());
        const double base_angle = static_cast<double>(s - 1) * pitch + (main ? pitch / 2 : 0.0);
        const double y_w = 0.5 * (std::min(bs1, bs2) - 1.2 * r1);
        for (std::size_t i = 0; i < coil_sides.size(); ++i) {
            const double r_top = r_start - static_cast<double>(i) * layer_h;
            const double r_bot = r_top - 0.85 * layer_h;
            coil_rectangle(r_top, r_bot, y_w, base_angle);
            pl.label(builders::rotated_point((r_top + r_bot) / 2, 0, base_angle), p, coil_sides[i].turns);
        }
    }
    return pl.save();
}

}  // namespace winding
