#include "core/winding/fill_factor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/winding/table_cells.h"

namespace winding {

namespace {

bool text_is(const Json& d, const char* key, std::string_view want) {
    const auto it = d.find(key);
    return it != d.end() && it->is_string() && it->get_ref<const std::string&>() == want;
}

double row_ff(std::int64_t turns, double turn_area, double slot_area) {
    return slot_area > 0.0 ? static_cast<double>(turns) * turn_area / slot_area : 0.0;
}

double largest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

double _slot_area_from_params(const Json& all_data, std::string_view bs1_key, std::string_view bs2_key,
                              std::string_view hs2_key) {
    const double bs1 = 0.95 * num::fnum(all_data, bs1_key, 10.0);
    const double bs2 = 0.95 * num::fnum(all_data, bs2_key, 10.0);
    const double hs2 = 0.95 * num::fnum(all_data, hs2_key, 10.0);
    // Hs2 is the body's depth along the slot centre line, so the body is a plain trapezoid.
    return (bs1 + bs2) / 2.0 * hs2;
}

Json GetFillFactor(Json& all_data) {
    const auto t = all_data.find("WindingTable");
    if (t == all_data.end() || t->is_null() || (t->is_array() && t->empty()) ||
        (t->is_string() && t->get_ref<const std::string&>().empty()))
        return Json{{"all", 0.0}};
    const Json none = Json::array();
    cells::table_rows(all_data, none);  // a list of records, before any row changes
    Json& table = *t;

    const bool is_double = text_is(all_data, "num_layers", "Double Layer");
    const double dl_mult = is_double ? 2.0 : 1.0;
    const bool is_cfim = text_is(all_data, "MotorType", "Ceiling fan stator Induction motor (PSC)");
    const bool is_custom = text_is(all_data, "GeometrySource", "custom_dxf");

    bool is_spim = false;
    for (const Json& row : table)
        if (text_is(row, "Phase", "Main") || text_is(row, "Phase", "Aux")) {
            is_spim = true;
            break;
        }

    if (is_spim) {
        const auto ws = all_data.find("wire_size_main");
        if (ws == all_data.end() || ws->is_null() || (ws->is_string() && ws->get_ref<const std::string&>().empty()))
            infra::print_line(
                "[WindingDesign] SPIM detected but wire_size_main missing — using legacy wire_size for both windings");
        const double turn_area_main =
            num::total_wire_area_mm2(all_data, "wire_size_main", "num_wires_main", 1.0, "wire_size", "num_wires");
        const double turn_area_aux =
            num::total_wire_area_mm2(all_data, "wire_size_aux", "num_wires_aux", 1.0, "wire_size", "num_wires");
        double slot_area_main = 0.0;
        double slot_area_aux = 0.0;
        if (is_custom) {
            const double raw = num::fnum(all_data, "SlotArea", 0.0);
            slot_area_main = num::fnum(all_data, "SlotArea_m", raw);
            slot_area_aux = num::fnum(all_data, "SlotArea_a", raw);
        } else if (is_cfim) {
            slot_area_main = _slot_area_from_params(all_data, "Bs1_m", "Bs2_m", "Hs2_m");
            slot_area_aux = _slot_area_from_params(all_data, "Bs1_a", "Bs2_a", "Hs2_a");
        } else {
            slot_area_main = slot_area_aux = _slot_area_from_params(all_data);
        }
        std::vector<double> ff_main, ff_aux;
        for (Json& row : table) {
            const std::int64_t turns = cells::whole_or(row, "Turns", 0);
            if (text_is(row, "Phase", "Main")) {
                const double ff = row_ff(turns, turn_area_main, slot_area_main);
                row["FillFactor"] = ff;
                ff_main.push_back(ff);
            } else if (text_is(row, "Phase", "Aux")) {
                const double ff = row_ff(turns, turn_area_aux, slot_area_aux);
                row["FillFactor"] = ff;
                ff_aux.push_back(ff);
            }
        }
        return Json{{"Main", dl_mult * largest(ff_main)}, {"Aux", dl_mult * largest(ff_aux)}};
    }

    const double turn_area = num::total_wire_area_mm2(all_data, "wire_size", "num_wires");
    double slot_area = 0.0;
    if (is_custom)
        slot_area = num::fnum(all_data, "SlotArea", 0.0);
    else if (is_cfim)
        slot_area = _slot_area_from_params(all_data, "Bs1_a", "Bs2_a", "Hs2_a");
    else
        slot_area = _slot_area_from_params(all_data);
    std::vector<double> fill_factors;
    for (Json& row : table) {
        const double ff = row_ff(cells::whole_or(row, "Turns", 0), turn_area, slot_area);
        row["FillFactor"] = ff;
        fill_factors.push_back(ff);
    }
    return Json{{"all", dl_mult * largest(fill_factors)}};
}

}  // namespace winding
