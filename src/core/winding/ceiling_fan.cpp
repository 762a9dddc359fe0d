#include "core/winding/ceiling_fan.h"

#include <algorithm>
#include <cstdint>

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
    f("Bs0_m");
    const double bs1_m = f("Bs1_m"), bs2_m = f("Bs2_m"), r1_m = f("R1_m"), r2_m = f("R2_m");
    const double hs0_a = f("Hs0_a"), hs1_a = f("Hs1_a"), hs2_a = f("Hs2_a");
    f("Bs0_a");
    const double bs1_a = f("Bs1_a"), bs2_a = f("Bs2_a"), r1_a = f("R1_a"), r2_a = f("R2_a");
    f("R3_a");
    const std::int64_t n = whole_cell(all_data, "NumSlots");
    const double pitch = builders::checked_div(360, static_cast<double>(n), "Drw_Wdg_SL_OR_CFIM", "NumSlots");

    // Main region: the narrower body width less 1.5 radii; −1 when a width is no number.
    const double total_height = 0.9 * hs2_m;
    const double slot_angle_m = 0.5 * pitch;
    const double r_inner = 0.5 * od - hs0_m - hs1_m;
    const double r_outer = r_inner - total_height;
    const double y_w = bs1_m <= bs2_m ? 0.5 * (bs1_m - 1.5 * r2_m) : bs2_m < bs1_m ? 0.5 * (bs2_m - 1.5 * r1_m) : -1.0;
    const Point corners[4] = {{r_inner, y_w}, {r_outer, y_w}, {r_outer, -y_w}, {r_inner, -y_w}};
    Point main_pts[4];
    for (int j = 0; j < 4; ++j) main_pts[j] = builders::rotated_point(corners[j].x, corners[j].y, slot_angle_m);
    for (int j = 0; j < 4; ++j) {
        const Point a = main_pts[j], b = main_pts[(j + 1) % 4];
        femm::mi_drawline(a.x, a.y, b.x, b.y);
        const Point m = builders::midpoint(a, b);
        femm::mi_selectsegment(m.x, m.y);
        femm::mi_setgroup(kWindingGroup);
        femm::mi_clearselected();
    }

    // Auxiliary region, on the +x axis.
    const double x1_a = 0.5 * od - hs0_a - hs1_a;
    const double y1_a = bs2_a < bs1_a ? 0.5 * bs2_a - r1_a : 0.5 * bs1_a - r2_a;
    const double x2_a = x1_a - 0.9 * hs2_a;
    const Point aux[4] = {{x1_a, y1_a}, {x2_a, y1_a}, {x2_a, -y1_a}, {x1_a, -y1_a}};
    for (int j = 0; j < 4; ++j) femm::mi_drawline(aux[j].x, aux[j].y, aux[(j + 1) % 4].x, aux[(j + 1) % 4].y);
    for (int j = 0; j < 4; ++j) {
        const Point m = builders::midpoint(aux[j], aux[(j + 1) % 4]);
        femm::mi_selectsegment(m.x, m.y);
    }
    femm::mi_setgroup(kWindingGroup);
    femm::mi_clearselected();

    femm::mi_selectgroup(kWindingGroup);
    femm::mi_copyrotate(0, 0, pitch, static_cast<double>(n - 1));
    femm::mi_clearselected();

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

}  // namespace winding
