#include "core/winding/resistance.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <string>

#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/manager.hpp"
#include "core/winding/table_cells.h"

namespace winding {

namespace {

std::string_view strip(std::string_view s) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower_case(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The metal a name makes plain: "alum…" or a leading "Al" token is aluminium, "copper" or a
// leading "Cu" token copper ("AL-99", "Cu ETP"); anything else is unknown.
ConductorSource metal_of(std::string_view name) {
    const std::string lower = lower_case(strip(name));
    if (lower.find("alum") != std::string::npos) return ConductorSource::Aluminium;
    if (lower.find("copper") != std::string::npos) return ConductorSource::Copper;
    const std::string token = lower.substr(0, lower.find_first_not_of("abcdefghijklmnopqrstuvwxyz"));
    if (token == "al") return ConductorSource::Aluminium;
    if (token == "cu") return ConductorSource::Copper;
    return ConductorSource::Unknown;
}

double temp_coeff_of(ConductorSource metal) {
    return metal == ConductorSource::Aluminium ? ALUMINIUM_TEMP_COEFF : COPPER_TEMP_COEFF;
}

// Absent, null, zero, false or an empty text / list / record.
bool falsy(const Json& v) {
    if (v.is_null()) return true;
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_number()) return v.get<double>() == 0.0;
    if (v.is_string() || v.is_array() || v.is_object()) return v.empty();
    return false;
}

// ρ_ref·(1 + α·(T − T_ref)), floored so that no temperature makes it zero or less.
double at_temperature(double rho_ref, double alpha, double t_ref, double temperature) {
    return rho_ref * std::max(1e-06, 1.0 + alpha * (temperature - t_ref));
}

// The record's resistivity at `temperature`; none when it holds no usable conductivity.
std::optional<double> record_resistivity(const Json& rec, ConductorSource metal, double temperature) {
    const auto cond = rec.find("conductivity");
    if (cond == rec.end() || falsy(*cond)) return std::nullopt;
    const double cond_s_per_m = num::to_real(*cond) * 1e6;
    if (!(cond_s_per_m > 0.0) || !std::isfinite(cond_s_per_m)) return std::nullopt;
    const auto alpha = rec.find("temp_coeff_resistance");
    const double a = (alpha == rec.end() || alpha->is_null()) ? temp_coeff_of(metal) : num::to_real(*alpha);
    // A reference left blank in the dialog is stored as null: the conductivity is then
    // taken to hold at 20 °C, like a record without the key.
    const auto t_ref = rec.find("temp_coeff_ref_temp");
    const double t0 = (t_ref == rec.end() || t_ref->is_null()) ? 20.0 : num::to_real(*t_ref);
    return at_temperature(1.0 / cond_s_per_m, a, t0, temperature);
}

// The library record's resistivity; none when the library holds no usable one.
std::optional<double> library_resistivity(std::string_view name, ConductorSource metal, double temperature) {
    const Json lib = materials::_load_lib();
    const Json empty = Json::array();
    const Json& list = lib.is_object() && lib.contains("winding") ? lib.at("winding") : empty;
    if (!list.is_array()) throw std::invalid_argument("winding list is not a list");
    const std::string_view wanted = strip(name);
    for (const Json& rec : list) {
        if (!rec.is_object()) throw std::invalid_argument("winding record is not a record");
        const auto n = rec.find("name");
        std::string rec_name;
        if (n != rec.end()) rec_name = n->get<std::string>();  // a non-text name throws
        if (strip(rec_name) == wanted) return record_resistivity(rec, metal, temperature);
    }
    return std::nullopt;
}

// A material value as stored: only a text can name a record.
double resistivity_of(const Json& material, double temperature) {
    if (!material.is_string()) return COPPER_RESISTIVITY;
    return _get_winding_resistivity(material.get_ref<const std::string&>(), temperature);
}

// A slot cell that holds a value: absent, null and the empty text hold none.
const Json* slot_cell(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty()))
        return nullptr;
    return &*it;
}

// The slots between a coil's in and out slot the shorter way round (0 to Q/2), or none
// when the row lacks either slot.
std::optional<std::int64_t> coil_span(const Json& row, std::size_t i, std::int64_t num_slots) {
    const Json* in = slot_cell(row, "in slot");
    const Json* out = slot_cell(row, "Out slot");
    if (!in || !out) return std::nullopt;
    const std::string where = "WindingTable row " + std::to_string(i + 1);
    const auto wrap = [num_slots](std::int64_t k) {
        const std::int64_t r = k % num_slots;
        return r < 0 ? r + num_slots : r;
    };
    const std::int64_t d = wrap(wrap(cells::whole(*out, where + ", Out slot")) - wrap(cells::whole(*in, where + ", in slot")));
    return std::min(d, num_slots - d);
}

bool present(const Json& d, const char* key) {
    const auto it = d.find(key);
    if (it == d.end() || it->is_null()) return false;
    return !(it->is_string() && it->get_ref<const std::string&>().empty());
}

}  // namespace

Conductor resolve_conductor(std::string_view name, double temperature) {
    const ConductorSource metal = metal_of(name);
    try {
        if (const std::optional<double> rho = library_resistivity(name, metal, temperature))
            return {*rho, ConductorSource::Record};
    } catch (const std::exception&) {
        // A library or a record that cannot be read tells nothing; the name still does.
    }
    const double rho_20 = metal == ConductorSource::Aluminium ? ALUMINIUM_FALLBACK_RESISTIVITY : COPPER_RESISTIVITY;
    return {at_temperature(rho_20, temp_coeff_of(metal), 20.0, temperature), metal};
}

double _get_winding_resistivity(std::string_view name, double temperature) {
    return resolve_conductor(name, temperature).rho;
}

double coil_turn_length(const Json& row, std::size_t i, const TurnGeometry& g) {
    // The end turns cross the bore over the coil's own span, the shorter way round between
    // its slots; a row that names no slots is taken to span a pole pitch.
    const std::optional<std::int64_t> span = g.num_slots > 0 ? coil_span(row, i, g.num_slots) : std::optional<std::int64_t>{};
    const double arc = span ? std::numbers::pi * g.bore * (static_cast<double>(*span) / static_cast<double>(g.num_slots))
                            : cells::divide(std::numbers::pi * g.bore, static_cast<double>(g.num_poles), "NumPoles");
    return 2.0 * (g.straight + arc);
}

Json GetResistance(Json& all_data, double temperature) {
    const double core_length = num::fnum(all_data, "Corelength", 100.0) / 1000.0;
    const double de_overhang = num::fnum(all_data, "de_overhang", 10.0) / 1000.0;
    const double nde_overhang = num::fnum(all_data, "nde_overhang", 10.0) / 1000.0;
    const std::int64_t parallel_paths = cells::whole_or(all_data, "parallel_paths", 1);
    const double stator_id = num::fnum(all_data, "StatorID", 100.0) / 1000.0;
    const std::int64_t num_poles = cells::whole_or(all_data, "NumPoles", 1);
    const std::int64_t num_slots = cells::whole_or(all_data, "NumSlots", 10);

    cells::divide(1.0, static_cast<double>(num_slots), "NumSlots");
    if (num_slots < 0) throw std::invalid_argument("NumSlots must be positive, not " + std::to_string(num_slots));
    const TurnGeometry geometry{core_length + de_overhang + nde_overhang, stator_id, num_slots, num_poles};
    const auto turn_length = [&](const Json& row, std::size_t i) { return coil_turn_length(row, i, geometry); };

    Json no_rows = Json::array();
    cells::table_rows(all_data, no_rows);  // a list of records, or absent
    Json& table = all_data.contains("WindingTable") ? all_data["WindingTable"] : no_rows;

    bool is_spim = false;
    for (const Json& row : table) {
        const auto p = row.find("Phase");
        if (p != row.end() && p->is_string() && p->get_ref<const std::string&>() == "Main") is_spim = true;
    }

    Json totals = Json::object();
    const auto add = [&](Json& row, const std::string& phase, double coil_r) {
        row["Resistance_Coil"] = coil_r;
        if (!totals.contains(phase)) totals[phase] = 0.0;
        totals[phase] = totals[phase].get<double>() + coil_r;
    };

    if (is_spim) {
        const Json legacy = all_data.contains("Winding") ? all_data["Winding"] : Json("Copper");
        const Json winding_main = present(all_data, "Winding_Main") ? all_data["Winding_Main"] : legacy;
        const Json winding_aux = present(all_data, "Winding_Aux") ? all_data["Winding_Aux"] : legacy;
        if (!present(all_data, "Winding_Main"))
            infra::print_line(
                "[WindingDesign] SPIM detected but Winding_Main missing — using legacy Winding for both windings");
        const double rho_main = resistivity_of(winding_main, temperature);
        const double rho_aux = resistivity_of(winding_aux, temperature);
        const double area_main =
            num::total_wire_area_m2(all_data, "wire_size_main", "num_wires_main", 1.0, "wire_size", "num_wires");
        const double area_aux =
            num::total_wire_area_m2(all_data, "wire_size_aux", "num_wires_aux", 1.0, "wire_size", "num_wires");
        for (std::size_t i = 0; i < table.size(); ++i) {
            Json& row = table[i];
            const std::string phase = cells::phase_of(row, i);
            const std::int64_t turns = cells::whole_or(row, "Turns", 0);
            const bool main = phase == "Main";
            const double rho = main ? rho_main : rho_aux;
            const double coil_r = cells::divide(rho * static_cast<double>(turns) * turn_length(row, i),
                                                main ? area_main : area_aux, "wire area");
            add(row, phase, coil_r);
        }
    } else {
        const Json material = all_data.contains("Winding") ? all_data["Winding"] : Json("Copper");
        const double rho = resistivity_of(material, temperature);
        const double area = num::total_wire_area_m2(all_data, "wire_size", "num_wires");
        for (std::size_t i = 0; i < table.size(); ++i) {
            Json& row = table[i];
            const std::string phase = cells::phase_of(row, i);
            const std::int64_t turns = cells::whole_or(row, "Turns", 0);
            const double coil_r =
                cells::divide(rho * static_cast<double>(turns) * turn_length(row, i), area, "wire area");
            infra::print_line(infra::format_real(coil_r));
            add(row, phase, coil_r);
        }
    }

    Json answer = Json::object();
    const double paths_sq = static_cast<double>(parallel_paths) * static_cast<double>(parallel_paths);
    for (auto it = totals.begin(); it != totals.end(); ++it)
        answer[it.key()] = cells::divide(it.value().get<double>(), paths_sq, "parallel_paths");
    return answer;
}

}  // namespace winding
