// One coil region per slot: drawn in slot 1, copied round, one label per coil side.
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "core/builders/builder_geometry.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/winding/frame.h"
#include "core/winding/winding.h"

namespace winding {

std::vector<std::string> single_layer(const Json& all_data, Rotor rotor) {
    const bool inner = rotor == Rotor::Inner;
    const char* op = inner ? "Drw_Wdg_SL_IR" : "Drw_Wdg_SL_OR";
    Placement pl(all_data);
    pl.open();
    if (is_family(all_data, "SRM")) {
        // Returning normally would leave an older temp_wdg.FEM in use as if this had worked.
        const std::string msg = "SRM winding design not yet implemented.";
        std::cout << msg << std::endl;
        throw std::runtime_error(msg);
    }
    const SlotCells cells = slot_cells(all_data, inner);
    const auto [D, Hs0, Hs1, Hs2, Bs1, Bs2, R1, R2] = cells;

    const double x1 = coil_start(all_data, cells, inner);
    const double y1 = coil_half_width(Bs1, Bs2, R1, R2);
    const double x2 = inner ? x1 + 0.9 * Hs2 : x1 - 0.9 * Hs2;
    draw_boxes({coil_box(x1, x2, y1)});

    const std::int64_t n = whole_cell(all_data, "NumSlots");
    const double pitch = builders::checked_div(360, static_cast<double>(n), op, "NumSlots");
    copy_winding_round(pitch, static_cast<double>(n - 1));

    pl.load_winding_materials();
    const double r = 0.5 * (x1 + x2);
    for (const auto& name : fixed_circuits(all_data)) pl.define_circuit(name);

    const auto rows = static_cast<std::int64_t>(std::trunc(0.5 * static_cast<double>(n)));
    for (std::int64_t i = 0; i < rows; ++i) {
        const CoilRow row = read_row(all_data, static_cast<std::size_t>(i));
        const Point pin = builders::polar2cart(r, slot_angle(row.in_slot, n));
        const Point pout = builders::polar2cart(r, slot_angle(row.out_slot, n));
        pl.label(pin, row.phase, -row.turns);
        pl.label(pout, row.phase, row.turns);
    }
    for (std::int64_t s = 1; s <= n; ++s)
        pl.expect_label(builders::polar2cart(r, slot_angle(s, n)), "The coil region of slot " + std::to_string(s));
    return pl.save();
}

}  // namespace winding
