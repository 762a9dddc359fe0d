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
#include "fem/text/excerpt.hpp"

namespace winding {

namespace {
// One coil side in a slot; turns are already signed, negative for the in side and positive for the
// out side.
struct Side {
    std::string phase;
    std::int64_t turns;
};

// Collects the whole table before drawing, because a slot's layer count is known only once every
// row has been read. A row with 20 turns from slot 1 to slot 4 adds -20 to slot 1 and +20 to slot
// 4.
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
    const SlotRoom room = slot_room(d, slot_cells(d, inner), inner, inner ? "Drw_Wdg_CW_IR" : "Drw_Wdg_CW_OR");
    // Sides outside 1 to n only get a warning here; the drawing loop below never reaches their
    // slots.
    for (const auto& [slot, sides] : slot_map)
        if (slot < 1 || slot > n)
            for (const auto& side : sides)
                pl.warn("Warning: a coil side of phase '" + fem::text::excerpt(side.phase) + "' lies in slot " + std::to_string(slot) +
                        ", outside 1 to " + std::to_string(n) + "; it is not drawn.");

    for (std::int64_t k = 1; k <= n; ++k) {
        auto it = slot_map.find(k);
        if (it == slot_map.end() || it->second.empty()) continue;
        const auto& sides = it->second;
        // The loop body runs only for n of at least 1, so the division is sound. With 24 slots,
        // slot 3 lies at 2 * 15 = 30 degrees.
        const double angle = static_cast<double>(k - 1) * (360 / static_cast<double>(n));
        // Layers are cut afresh for each slot, so a slot with two sides and one with three both
        // fill the same room.
        const std::vector<CoilLayer> layers = coil_layers(room, sides.size());
        draw_layers(room, layers, angle);
        for (std::size_t i = 0; i < sides.size(); ++i)
            pl.label(builders::rotated_point(layers[i].mid(), 0, angle), sides[i].phase, sides[i].turns);
    }
    return pl.save();
}

// Draws one tooth-side sector, mirrors it to the tooth's other side, copies the pair round all
// teeth and then labels by row. A row's out slot plays no part.
std::vector<std::string> tooth_branch(Placement& pl, bool inner, const char* op) {
    const Json& d = pl.data();
    const std::int64_t nt = whole_cell(d, "NumTeeth");
    const double OD = num::fnum(d, "StatorOD"), ID = num::fnum(d, "StatorID");
    const double embrace = num::fnum(d, "Embrace"), yoke = num::fnum(d, "YokeThickness");
    const std::size_t rows = table_size(d);
    std::vector<std::string> phases;
    // This first pass collects the circuits and rejects a row without a phase before any geometry
    // is drawn. A phase that is not a string is named by its JSON text.
    for (std::size_t i = 0; i < rows; ++i) {
        const Json& row = d.at("WindingTable").at(i);
        const Json* p = row.is_object() && row.contains("Phase") ? &row.at("Phase") : nullptr;
        if (!p) throw std::invalid_argument("WindingTable row " + std::to_string(i + 1) + ", \"Phase\": missing");
        add_phase(phases, p->is_string() ? p->get<std::string>() : p->dump());
    }
    for (const auto& p : phases) pl.define_circuit(p);

    const ToothSector t = tooth_sector(inner, nt, OD, ID, embrace, yoke, op);
    coil_edge(t.p1, t.p2);
    coil_edge(t.p3, t.p4);
    // The two arcs close the sector between the straight edges. FEMM selects the arc nearest the
    // given point, so the point need not lie on it. Each arc must join the winding group, or the
    // group selection below would leave it out of the mirror and the copies.
    for (const auto& [a, b] : {std::pair{t.p2, t.p3}, std::pair{t.p1, t.p4}}) {
        femm::mi_drawarc(a.x, a.y, b.x, b.y, t.th_end - t.th_start, builders::kMaxSegDeg);
        const Point m = builders::midpoint(a, b);
        femm::mi_selectarcsegment(m.x, m.y);
        femm::mi_setgroup(kWindingGroup);
        femm::mi_clearselected();
    }
    femm::mi_selectgroup(kWindingGroup);
    // The mirror line runs from the centre along +x, the axis of the first tooth; OD only supplies
    // a second point on it.
    femm::mi_mirror(0, 0, OD, 0);
    copy_winding_round(t.tooth_pitch, static_cast<double>(nt - 1));

    pl.load_winding_materials();
    for (std::size_t i = 0; i < rows; ++i) {
        const CoilRow row = read_row(d, i, false);
        // The cast comes first, so the angle is not truncated to a whole number: with 12 teeth, in
        // slot 3 gives 2 * 360 / 12 = 60 degrees.
        label_tooth_coil(pl, t, static_cast<double>(row.in_slot - 1) * 360 / static_cast<double>(nt), row.phase,
                         row.turns);
    }
    expect_tooth_sectors(pl, nt, t.r_center, t.th_in, t.th_out);
    return pl.save();
}
}  // namespace

std::vector<std::string> custom_layer(const Json& all_data, Rotor rotor) {
    const bool inner = rotor == Rotor::Inner;
    Placement pl(all_data);
    pl.open();
    pl.load_winding_materials();
    // The SRM family has coils wound on teeth, and every other family takes the slot layout. Both
    // branches rely on the opened placement and save it themselves.
    return is_family(all_data, "SRM") ? tooth_branch(pl, inner, inner ? "Drw_Wdg_CW_IR" : "Drw_Wdg_CW_OR")
                            : slot_branch(pl, inner);
}

}  // namespace winding
