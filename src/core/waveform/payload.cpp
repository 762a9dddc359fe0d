/*
 * Converts the wizard's phase tables to the stored record and back, and prepares the record for
 * interpolation. serialize turns every cell into a real, while deserialize checks only the shape
 * and leaves the elements alone. normalize_payload therefore runs deserialize first and leaves the
 * reading of the numbers to normalize_cycle. Errors about a phase carry its name, so the user can
 * find the table concerned.
 */
#include "core/waveform/payload.hpp"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace waveform {

namespace {

std::string where(const std::string& phase, const char* list) {
    return "phase " + infra::quote_excerpt(phase) + ", \"" + list + "\"";
}

// The list under `key`, or an empty one when the table has none.
const Json& list_of(const Json& table, const char* key, const std::string& phase) {
    // Static because a reference to it is returned. Otherwise the result refers into `table`,
    // which must outlive its use.
    static const Json empty = Json::array();
    const auto it = table.find(key);
    if (it == table.end()) return empty;
    if (!it->is_array()) throw std::invalid_argument(where(phase, key) + " is not a list");
    return *it;
}

const Json& table_of(const std::string& phase, const Json& table) {
    if (!table.is_object()) throw std::invalid_argument("phase " + infra::quote_excerpt(phase) + " is not a map");
    return table;
}

// Unlike normalize_cycle, which drops a row with an unreadable cell, this refuses the whole list.
// The texts "inf" and "nan" do read as numbers and pass; normalize_payload is where they are
// refused.
Json reals_of(const Json& list, const std::string& phase, const char* key) {
    Json out = Json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& v = list[i];
        std::optional<double> x;
        if (v.is_number()) x = v.get<double>();
        else if (v.is_string()) x = num::parse_real(v.get_ref<const std::string&>());
        if (!x)
            throw std::invalid_argument(where(phase, key) + " element " + std::to_string(i) + " is not a number: " +
                                        infra::quoted_excerpt(v));
        out.push_back(*x);
    }
    return out;
}

// The first of a cycle's points left out for a value that is not finite, and how many more.
std::string non_finite_point(const std::string& phase, const Json& table, const std::vector<std::size_t>& rows) {
    // `rows` must not be empty. Its indices count from 0 and the message from 1: rows 2 and 5 give
    // "row 3" and "(and 1 more)".
    const std::size_t k = rows.front();
    const Json& time = table["time"][k];
    // The time is tested first, so a row with both values bad is reported by its time.
    const bool time_bad = !std::isfinite(_to_float(time).value_or(0.0));
    const Json& value = time_bad ? time : table["current"][k];
    std::string why = "phase " + infra::quote_excerpt(phase) + ", row " + std::to_string(k + 1) + ": the " +
                      (time_bad ? "time " : "current ") + infra::quoted_excerpt(value) + " is not a finite number";
    if (rows.size() > 1) why += " (and " + std::to_string(rows.size() - 1) + " more)";
    return why;
}

}  // namespace

Json serialize(const Json& phase_tables) {
    if (!phase_tables.is_null() && !phase_tables.is_object())
        throw std::invalid_argument("the phase tables are not a map");
    Json phases = Json::object();
    if (phase_tables.is_object()) {
        for (const auto& [phase, raw] : phase_tables.items()) {
            const Json& table = table_of(phase, raw);
            Json entry = Json::object();
            entry["time"] = reals_of(list_of(table, "time", phase), phase, "time");
            entry["current"] = reals_of(list_of(table, "current", phase), phase, "current");
            phases[phase] = std::move(entry);
        }
    }
    return Json{{"phases", std::move(phases)}};
}

Json deserialize(const Json& payload) {
    Json out = Json::object();
    if (!payload.is_object()) return out;
    const auto it = payload.find("phases");
    if (it == payload.end()) return out;
    if (!it->is_object()) throw std::invalid_argument("\"phases\" is not a map");
    for (const auto& [phase, raw] : it->items()) {
        const Json& table = table_of(phase, raw);
        out[phase] = Json{{"time", list_of(table, "time", phase)}, {"current", list_of(table, "current", phase)}};
    }
    return out;
}

PhaseNorm normalize_payload(const Json& payload) {
    PhaseNorm out;
    // items() refers to the map it is called on, so the result needs a name that lives through the
    // loop.
    const Json tables = deserialize(payload);
    for (const auto& [phase, table] : tables.items()) {
        // deserialize puts both keys into every table, with [] for a missing list, so these
        // lookups find them.
        Cycle cycle = normalize_cycle(table["time"], table["current"]);
        // Only non-finite values stop the run here. A phase with too few points goes on as an
        // empty cycle, which resample_phase turns into zeros.
        if (!cycle.non_finite.empty()) throw std::invalid_argument(non_finite_point(phase, table, cycle.non_finite));
        out.emplace_back(phase, std::move(cycle));
    }
    return out;
}

}  // namespace waveform
