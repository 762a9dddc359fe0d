/*
 * Draws and labels the coil regions of a stator whose main slots sit half a pitch after its
 * auxiliary slots. The single- and double-layer windings draw one slot of each kind, copy both
 * round the stator and then label the copies from the table's rows. The coil-table winding groups
 * the rows by phase and slot first, then draws each named slot by itself, because the number of
 * layers can differ from slot to slot. In each, a Placement takes the circuits and labels, and its
 * last save supplies the returned warnings. A coil's in side carries negative turns, its out side
 * positive.
 */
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

namespace {

// The room of a main ("_m") or auxiliary ("_a") slot of the ceiling-fan stator, as if it lay on +x.
SlotRoom fan_room(const Json& all_data, const std::string& sfx, const char* op) {
    // Appends the suffix, so "Hs0" reads Hs0_m or Hs0_a; StatorOD is read without one because both
    // kinds of slot share it.
    const auto f = [&](const char* key) { return num::fnum(all_data, key + sfx); };
    SlotCells c;
    c.D = num::fnum(all_data, "StatorOD");
    c.Hs0 = f("Hs0"), c.Hs1 = f("Hs1"), c.Hs2 = f("Hs2");
    c.Bs1 = f("Bs1"), c.Bs2 = f("Bs2"), c.R1 = f("R1"), c.R2 = f("R2");
    return slot_room(c, f("Bs0"), false, op);
}

// Every main and auxiliary slot's coil regions, `count` layers of each: drawn in main slot
// 1 (half a pitch on) and auxiliary slot 1 (on +x), then copied round.
struct FanLayers {
    std::vector<CoilLayer> main, aux;
};
// Both slots must be drawn before the single copy call, or the later one would exist only once.
// With 18 slots the pitch is 20 degrees: main at 10, auxiliary at 0, then 17 copies. The layers
// are returned because callers take their label radii from them.
FanLayers draw_fan_layers(const Json& all_data, std::size_t count, std::int64_t n, double pitch, const char* op) {
    FanLayers f;
    const SlotRoom main = fan_room(all_data, "_m", op);
    f.main = coil_layers(main, count);
    draw_layers(main, f.main, 0.5 * pitch);
    const SlotRoom aux = fan_room(all_data, "_a", op);
    f.aux = coil_layers(aux, count);
    draw_layers(aux, f.aux);
    copy_winding_round(pitch, static_cast<double>(n - 1));
    return f;
}

}  // namespace

std::vector<std::string> Drw_Wdg_SL_OR_CFIM(const Json& all_data) {
    constexpr const char* op = "Drw_Wdg_SL_OR_CFIM";
    Placement pl(all_data);
    pl.open();
    num::fnum(all_data, "R3_a");
    const std::int64_t n = whole_cell(all_data, "NumSlots");
    const double pitch = builders::checked_div(360, static_cast<double>(n), op, "NumSlots");

    const FanLayers layers = draw_fan_layers(all_data, 1, n, pitch, op);

    pl.load_winding_materials();
    // Turning a slot about the centre leaves its radius unchanged, so one radius per kind serves
    // all the copies.
    const double r_temp_a = layers.aux[0].mid();
    const double r_temp_m = layers.main[0].mid();
    pl.define_circuit("Main");
    pl.define_circuit("Aux");

    // The page builds NumSlots / 2 rows, a full winding has NumSlots: read what is there.
    const std::size_t total = table_size(all_data);
    // The n > 0 test keeps a negative count from becoming a huge unsigned number. With 18 slots, a
    // 9-row table gives 9 rows and a 20-row table gives 18.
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
        // Any phase other than "Main" takes the auxiliary radius and angle.
        const bool main = row.phase == "Main";
        const double r_temp = main ? r_temp_m : r_temp_a;
        const double shift = main ? pitch / 2 : 0.0;
        // Slot numbers start at 1, hence the pitch taken off: at 20 degrees a pitch, main slot 3
        // lies at 60 - 20 + 10 = 50 degrees and auxiliary slot 3 at 40.
        const double in_angle = static_cast<double>(row.in_slot) * pitch - pitch + shift;
        const double out_angle = static_cast<double>(row.out_slot) * pitch - pitch + shift;
        pl.label(builders::polar2cart(r_temp, in_angle), row.phase, -row.turns);
        pl.label(builders::polar2cart(r_temp, out_angle), row.phase, row.turns);
        // Each save overwrites the previous warnings, so the checks must come after the last row's
        // labels and before its save.
        if (i + 1 == rows) check_regions();
        warnings = pl.save();
    }
    // With no rows the loop above never saves, so the checks and the one save happen here.
    if (rows == 0) {
        check_regions();
        warnings = pl.save();
    }
    return warnings;
}

std::vector<std::string> Drw_Wdg_DL_OR_CFIM(const Json& all_data) {
    constexpr const char* op = "Drw_Wdg_DL_OR_CFIM";
    Placement pl(all_data);
    pl.open();
    const std::int64_t n = whole_cell(all_data, "NumSlots");
    const double pitch = builders::checked_div(360, static_cast<double>(n), op, "NumSlots");

    // Two layers of equal depth in every slot, the first at the air gap.
    const FanLayers layers = draw_fan_layers(all_data, 2, n, pitch, op);

    pl.load_winding_materials();
    const double r_temp_a_l1 = layers.aux[0].mid();
    const double r_temp_a_l2 = layers.aux[1].mid();
    const double r_temp_m_l1 = layers.main[0].mid();
    const double r_temp_m_l2 = layers.main[1].mid();
    pl.define_circuit("Main");
    pl.define_circuit("Aux");

    // Coil sides of one phase already labelled in one slot; "Main" k and "Aux" k are
    // different slots.
    std::map<std::pair<std::string, std::int64_t>, int> slot_occupancy;
    const auto place_cfim_label = [&](std::int64_t slot_num, const std::string& phase, std::int64_t turns_val) {
        // A phase and slot not met before start at 0. This is a reference into the map, so the
        // increment below is remembered, and the radius has to be chosen before it.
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
        // Table order decides the layers: if one phase has coils 1 to 4 and then 4 to 7, slot 4
        // gets the first coil's out side in layer 1 and the second coil's in side in layer 2.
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
    // Finds the sides of a key or appends an empty list for it. Appending can move the stored
    // lists, so use the returned reference at once and do not hold it across another call.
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

    constexpr const char* op = "Drw_Wdg_CW_OR_CFIM";
    const std::int64_t n = whole_cell(all_data, "NumSlots");
    const double pitch = builders::checked_div(360, static_cast<double>(n), op, "NumSlots");
    // The base angle is the slot's own, since nothing is copied round here: with 18 slots, slot 3
    // lies at 50 degrees for "Main" and at 40 for other phases.
    for (const auto& [key, coil_sides] : slot_map) {
        const auto& [p, s] = key;
        const bool main = p == "Main";
        const SlotRoom room = fan_room(all_data, main ? "_m" : "_a", op);
        const double base_angle = static_cast<double>(s - 1) * pitch + (main ? pitch / 2 : 0.0);
        // One layer per coil side, so layers[i] and coil_sides[i] belong together in the loop
        // below.
        const std::vector<CoilLayer> layers = coil_layers(room, coil_sides.size());
        draw_layers(room, layers, base_angle);
        for (std::size_t i = 0; i < coil_sides.size(); ++i)
            pl.label(builders::rotated_point(layers[i].mid(), 0, base_angle), p, coil_sides[i].turns);
    }
    return pl.save();
}

}  // namespace winding
