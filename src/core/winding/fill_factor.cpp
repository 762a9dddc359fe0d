#include "core/winding/fill_factor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/winding/drawn_slots.h"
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

// A slot cell naming a slot (a whole number from 1), else none: the coil table's own check
// refuses other cells before the fill factor is asked for.
std::optional<std::int64_t> slot_of(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty()))
        return std::nullopt;
    try {
        const std::int64_t s = cells::whole(*it, key);
        return s >= 1 ? std::optional(s) : std::nullopt;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// One winding's copper slot by slot: the fullest slot, and two layers of the largest coil
// for a double-layer winding whose rows name no slots; a fill above 1 is refused.
struct Winding {
    const char* name;   // "" for the one winding of a three-phase table
    std::string phase;  // the phase its regions of a drawing are for ("" for any)
    double turn_area;   // mm²
    std::string wires;  // the wire fields as the user gave them; "" when left blank
    double slot_area;   // mm², where the drawing gives none
    const std::optional<MarkedDrawing>* drawing;
    std::map<std::int64_t, double> copper;  // mm² per slot
    std::map<std::int64_t, std::int64_t> sides, turns;
    std::vector<double> unslotted;  // the own fill of each row naming no slot
    std::int64_t largest_unslotted = 0;

    // The slot's area: the drawing's regions for it as drawn (the allowance of the
    // parametric estimate is for a slot known only by its dimensions), else the one slot area.
    double area_of(std::optional<std::int64_t> s) const {
        if (s && *drawing && *s <= static_cast<std::int64_t>((*drawing)->slots.size()))
            return (*drawing)->slots[static_cast<std::size_t>(*s - 1)].area_for(phase);
        return slot_area;
    }

    // The row's own fill (its turns over its slot's area), its sides counted in their slots.
    double add(const Json& row, std::int64_t t) {
        const std::optional<std::int64_t> in = slot_of(row, "in slot"), out = slot_of(row, "Out slot");
        const double ff = row_ff(t, turn_area, area_of(in ? in : out));
        if (!in && !out) {
            unslotted.push_back(ff);
            largest_unslotted = std::max(largest_unslotted, std::abs(t));
        }
        for (const auto& s : {in, out})
            if (s) {
                copper[*s] += static_cast<double>(std::abs(t)) * turn_area;
                ++sides[*s];
                turns[*s] += std::abs(t);
            }
        return ff;
    }

    double fill(double dl_mult) const {
        double worst = dl_mult * largest(unslotted);
        std::optional<std::int64_t> worst_slot;
        double worst_area = slot_area;
        for (const auto& [s, cu] : copper) {
            const double area = area_of(s);
            if (!(area > 0.0)) continue;
            if (cu / area > worst) {
                worst = cu / area;
                worst_slot = s;
                worst_area = area;
            }
        }
        // A blank wire size is measured with the 1.0 mm wire that stands in for it: the
        // user has not said what wire fills the slot, and projects saved so still run.
        if (worst > 1.0 && wires.empty())
            infra::print_line("[WindingDesign] fill factor " + infra::format_fixed(worst, 4) +
                              " above 1 with the 1.0 mm wire taken for the blank wire size");
        else if (worst > 1.0) {
            const std::string what = *name ? std::string(" of the ") + name + " winding" : std::string();
            std::string where;
            if (worst_slot)
                where = "slot " + std::to_string(*worst_slot) + " holds " + std::to_string(sides.at(*worst_slot)) +
                        " coil side(s)" + what + ", " + std::to_string(turns.at(*worst_slot)) + " turns";
            else
                where = std::string(dl_mult > 1 ? "two layers of a " : "a ") + std::to_string(largest_unslotted) +
                        "-turn coil" + what + (dl_mult > 1 ? " fill a slot" : " fills a slot");
            throw std::invalid_argument(
                "The winding does not fit its slots: " + where + " of " + wires + " (" +
                infra::format_fixed(turn_area, 4) + " mm\u00b2 of copper a turn) in " +
                infra::format_fixed(worst_area, 4) + " mm\u00b2 of slot, a fill factor of " +
                infra::format_fixed(worst, 4) + ". Use fewer turns or a thinner wire, or check the slot.");
        }
        return worst;
    }
};

// "wire_size 1.0, num_wires 1", the keys read for the turn area.
std::string wire_text(const Json& d, const char* size_key, const char* count_key) {
    const auto shown = [&](const char* key) {
        const auto it = d.find(key);
        return std::string(key) + " " + (it == d.end() ? std::string("(none)") : infra::plain_form(*it));
    };
    return shown(size_key) + ", " + shown(count_key);
}

bool holds_entries(const Json& d, const char* key) {
    const auto it = d.find(key);
    return it != d.end() && !it->is_null() && !(it->is_string() && it->get_ref<const std::string&>().empty());
}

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
    // The slots as drawn, where the project holds its drawing's marked coil regions.
    const std::optional<MarkedDrawing> drawing = is_custom ? marked_drawing(all_data) : std::nullopt;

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
        const auto wires = [&](const char* size, const char* count) {
            if (holds_entries(all_data, size)) return wire_text(all_data, size, count);
            return holds_entries(all_data, "wire_size") ? wire_text(all_data, "wire_size", "num_wires") : std::string();
        };
        Winding main{"Main", "Main", turn_area_main, wires("wire_size_main", "num_wires_main"), slot_area_main, &drawing,
                     {}, {}, {}, {}, 0};
        Winding aux{"Aux", "Aux", turn_area_aux, wires("wire_size_aux", "num_wires_aux"), slot_area_aux, &drawing,
                    {}, {}, {}, {}, 0};
        for (Json& row : table) {
            const std::int64_t turns = cells::whole_or(row, "Turns", 0);
            if (text_is(row, "Phase", "Main"))
                row["FillFactor"] = main.add(row, turns);
            else if (text_is(row, "Phase", "Aux"))
                row["FillFactor"] = aux.add(row, turns);
        }
        return Json{{"Main", main.fill(dl_mult)}, {"Aux", aux.fill(dl_mult)}};
    }

    const double turn_area = num::total_wire_area_mm2(all_data, "wire_size", "num_wires");
    double slot_area = 0.0;
    if (is_custom)
        slot_area = num::fnum(all_data, "SlotArea", 0.0);
    else if (is_cfim)
        slot_area = _slot_area_from_params(all_data, "Bs1_a", "Bs2_a", "Hs2_a");
    else
        slot_area = _slot_area_from_params(all_data);
    const std::string wires = holds_entries(all_data, "wire_size") ? wire_text(all_data, "wire_size", "num_wires") : "";
    Winding all{"", "", turn_area, wires, slot_area, &drawing, {}, {}, {}, {}, 0};
    for (Json& row : table) row["FillFactor"] = all.add(row, cells::whole_or(row, "Turns", 0));
    return Json{{"all", all.fill(dl_mult)}};
}

}  // namespace winding
