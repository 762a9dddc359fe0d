/*
 * Reads single fields out of a JSON record without throwing on a wrong type. The record readers
 * look the key up through member() and then check the type before converting. number_or() and
 * count_or() fall back to a plain value, while numbers_of() and grid_of() keep an absent field (an
 * empty list) apart from a malformed one (no value).
 */
#include "app/nvh/record_values.hpp"

#include <cmath>
#include <string>

#include "core/infra/num.hpp"

namespace nvh {

namespace {

// The pointer aims into the record, so it holds only while the record lives unchanged.
const Json* member(const Json& record, std::string_view key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(std::string(key));
    return it == record.end() ? nullptr : &*it;
}

std::optional<std::vector<double>> list_of(const Json& v) {
    if (!v.is_array()) return std::nullopt;
    std::vector<double> out;
    out.reserve(v.size());
    for (const Json& x : v) {
        if (!x.is_number()) return std::nullopt;
        out.push_back(x.get<double>());
    }
    return out;
}

}  // namespace

// Goes by emptiness, not meaning: the text "0" is true.
bool is_truthy(const Json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    return !v.empty();
}

double number_or(const Json& record, std::string_view key, double def) {
    const Json* v = member(record, key);
    if (!v) return def;
    if (v->is_number()) return v->get<double>();
    if (v->is_string())
        if (const auto x = num::parse_real(v->get_ref<const std::string&>())) return *x;
    return def;
}

std::int64_t count_or(const Json& record, std::string_view key) {
    const Json* v = member(record, key);
    if (!v || !v->is_number()) return 0;
    if (v->is_number_integer()) return v->get<std::int64_t>();
    const double x = v->get<double>();
    // NaN and infinities give 0 before the truncation sees them.
    return std::isfinite(x) ? num::saturating_trunc(x) : 0;
}

std::optional<std::vector<double>> numbers_of(const Json& record, std::string_view key) {
    const Json* v = member(record, key);
    if (!v) return std::vector<double>{};
    return list_of(*v);
}

std::optional<std::vector<std::vector<double>>> grid_of(const Json& record, std::string_view key) {
    const Json* v = member(record, key);
    if (!v) return std::vector<std::vector<double>>{};
    if (!v->is_array()) return std::nullopt;
    std::vector<std::vector<double>> out;
    for (const Json& row : *v) {
        auto r = list_of(row);
        // Rows must match the first in length: [[1,2],[3]] gives no value.
        if (!r || (!out.empty() && r->size() != out.front().size())) return std::nullopt;
        out.push_back(std::move(*r));
    }
    return out;
}

}  // namespace nvh
