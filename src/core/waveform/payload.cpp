#include "core/waveform/payload.hpp"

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
    const Json tables = deserialize(payload);
    for (const auto& [phase, table] : tables.items())
        out.emplace_back(phase, normalize_cycle(table["time"], table["current"]));
    return out;
}

}  // namespace waveform
