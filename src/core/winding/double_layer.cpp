// Two coil regions per slot, split radially, or tooth coils beside every tooth of a
// switched-reluctance stator.
#include <iostream>
#include <map>
#include <stdexcept>

#include "core/builders/builder_geometry.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/winding/frame.h"
#include "core/winding/winding.h"

namespace winding {

namespace {
// Draws the layer edges in one slot, copies them round the stator, then labels the regions. The
// copying must come first: labels join the same group and would be copied along with the edges.
std::vector<std::string> slot_branch(Placement& pl, bool inner, const char* op) {
    const Json& d = pl.data();
    const SlotRoom room = slot_room(d, slot_cells(d, inner), inner, op);
    const std::vector<CoilLayer> layers = coil_layers(room, 2);
    draw_layers(room, layers);

    const std::int64_t n = whole_cell(d, "NumSlots");
    const double pitch = builders::checked_div(360, static_cast<double>(n), op, "NumSlots");
    // The slot just drawn is the first, so n - 1 copies complete the ring: 36 slots give a pitch
    // of 10 degrees and 35 copies.
    copy_winding_round(pitch, static_cast<double>(n - 1));

    pl.load_winding_materials();
    const double r1 = layers[0].mid(), r2 = layers[1].mid();
    for (const auto& name : fixed_circuits(d)) pl.define_circuit(name);

    std::map<std::int64_t, int> occupancy;
    // Table order decides the layer: the first side to name a slot goes at r1, the second at r2. A
    // third is reported and gets no label, so its turns are absent from the model.
    auto place = [&](std::int64_t slot, const std::string& phase, std::int64_t turns) {
        int& count = occupancy[slot];
        double r = 0;
        if (count == 0) {
            r = r1;
            count = 1;
        } else if (count == 1) {
            r = r2;
            count = 2;
        } else {
            pl.warn("Warning: Slot " + std::to_string(slot) + " is already full!");
            return;
        }
        pl.label(builders::polar2cart(r, slot_angle(slot, n)), phase, turns);
    };
    // One coil a slot, hence n rows; a shorter table makes read_row throw.
    for (std::int64_t i = 0; i < n; ++i) {
        const CoilRow row = read_row(d, static_cast<std::size_t>(i));
        // The two sides carry the same turns with opposite signs, as the current goes down one
        // slot and back up the other.
        place(row.in_slot, row.phase, -row.turns);
        place(row.out_slot, row.phase, row.turns);
    }
    for (std::int64_t k = 1; k <= n; ++k) {
        pl.expect_label(builders::polar2cart(r1, slot_angle(k, n)), "Layer 1 of slot " + std::to_string(k));
        pl.expect_label(builders::polar2cart(r2, slot_angle(k, n)), "Layer 2 of slot " + std::to_string(k));
    }
    return pl.save();
}

// Outlines the coil sector on one side of the tooth on +x, mirrors it to the other side, then
// copies the pair to the remaining teeth before any label is placed.
std::vector<std::string> tooth_branch(Placement& pl, bool inner, const char* op) {
    const Json& d = pl.data();
    const std::int64_t nt = whole_cell(d, "NumTeeth");
    const double OD = num::fnum(d, "StatorOD"), ID = num::fnum(d, "StatorID");
    const double embrace = num::fnum(d, "Embrace"), yoke = num::fnum(d, "YokeThickness");
    const ToothSector t = tooth_sector(inner, nt, OD, ID, embrace, yoke, op);
    const Point &p1 = t.p1, &p2 = t.p2, &p3 = t.p3, &p4 = t.p4;
    femm::mi_drawline(p1.x, p1.y, p2.x, p2.y);
    femm::mi_drawline(p3.x, p3.y, p4.x, p4.y);
    for (const Point m : {builders::midpoint(p1, p2), builders::midpoint(p3, p4)}) femm::mi_selectsegment(m.x, m.y);
    femm::mi_setgroup(kWindingGroup);
    femm::mi_clearselected();
    // FEMM draws arcs counter-clockwise from the first point to the second, so the end at th_start
    // is named first.
    femm::mi_drawarc(p2.x, p2.y, p3.x, p3.y, t.th_end - t.th_start, builders::kMaxSegDeg);
    femm::mi_drawarc(p1.x, p1.y, p4.x, p4.y, t.th_end - t.th_start, builders::kMaxSegDeg);
    for (const Point m : {builders::midpoint(p2, p3), builders::midpoint(p1, p4)}) femm::mi_selectarcsegment(m.x, m.y);
    femm::mi_setgroup(kWindingGroup);
    femm::mi_clearselected();
    femm::mi_selectgroup(kWindingGroup);
    // Mirroring about the x axis keeps the selected original, which leaves two sectors beside the
    // tooth.
    femm::mi_mirror(0, 0, OD, 0);
    femm::mi_clearselected();
    copy_winding_round(t.tooth_pitch, static_cast<double>(nt - 1));

    pl.load_winding_materials();
    for (const char* name : {"Phase A", "Phase B", "Phase C"}) pl.define_circuit(name);
    const std::size_t rows = table_size(d);
    for (std::size_t i = 0; i < rows; ++i) {
        const CoilRow row = read_row(d, i);
        // Row i belongs to tooth i + 1: with 12 teeth the second row lies at 30 degrees.
        label_tooth_coil(pl, t, static_cast<double>(i) * 360 / static_cast<double>(nt), row.phase, row.turns);
    }
    expect_tooth_sectors(pl, nt, t.r_center, t.th_in, t.th_out);
    return pl.save();
}
}  // namespace

std::vector<std::string> double_layer(const Json& all_data, Rotor rotor) {
    const bool inner = rotor == Rotor::Inner;
    const char* op = inner ? "Drw_Wdg_DL_IR" : "Drw_Wdg_DL_OR";
    Placement pl(all_data);
    pl.open();
    return is_family(all_data, "SRM") ? tooth_branch(pl, inner, op) : slot_branch(pl, inner, op);
}

}  // namespace winding
