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
    const SlotRoom room = slot_room(all_data, slot_cells(all_data, inner), inner, op);
    const std::vector<CoilLayer> layers = coil_layers(room, 1);
    draw_layers(room, layers);

    const std::int64_t n = whole_cell(all_data, "NumSlots");
    const double pitch = builders::checked_div(360, static_cast<double>(n), op, "NumSlots");
    // The region in slot 1 already counts as one, so n slots need n - 1 copies: 36 slots give a
    // pitch of 10 degrees and 35 copies.
    copy_winding_round(pitch, static_cast<double>(n - 1));

    pl.load_winding_materials();
    const double r = layers[0].mid();
    for (const auto& name : fixed_circuits(all_data)) pl.define_circuit(name);

    // With one coil side per slot and two sides per coil, n slots hold n/2 coils. Rows past that
    // count are not read, and an odd count rounds down: 9 slots read 4 rows.
    const auto rows = static_cast<std::int64_t>(std::trunc(0.5 * static_cast<double>(n)));
    for (std::int64_t i = 0; i < rows; ++i) {
        const CoilRow row = read_row(all_data, static_cast<std::size_t>(i));
        const Point pin = builders::polar2cart(r, slot_angle(row.in_slot, n));
        const Point pout = builders::polar2cart(r, slot_angle(row.out_slot, n));
        // The two sides of a coil take opposite signs, negative on the in side and positive on the
        // out side, because the same current goes down one slot and returns through the other.
        pl.label(pin, row.phase, -row.turns);
        pl.label(pout, row.phase, row.turns);
    }
    // This walks the slots instead of the rows, so a slot that no row named is checked too: with 9
    // slots, 4 rows reach at most 8.
    for (std::int64_t s = 1; s <= n; ++s)
        pl.expect_label(builders::polar2cart(r, slot_angle(s, n)), "The coil region of slot " + std::to_string(s));
    return pl.save();
}

}  // namespace winding
