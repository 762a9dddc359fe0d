#include "core/winding/table_cells.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace winding::cells {

std::int64_t whole(const Json& value, std::string_view what) {
    const std::string name(what);
    if (value.is_string()) {
        const auto n = num::parse_int_text(value.get_ref<const std::string&>());
        if (!n) throw std::invalid_argument(name + ": not a whole number: '" + value.get<std::string>() + "'");
        return *n;
    }
    if (value.is_number_integer()) return num::to_whole(value);
    if (value.is_number_float()) {
        const double x = value.get<double>();
        if (!std::isfinite(x)) throw std::invalid_argument(name + ": not a whole number: " + infra::format_real(x));
        return num::saturating_trunc(x);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    throw std::invalid_argument(name + ": not a whole number: " + value.dump());
}

std::int64_t whole_or(const Json& d, std::string_view key, std::int64_t def) {
    const auto it = d.find(std::string(key));
    if (it == d.end()) return def;
    return whole(*it, key);
}

const Json& table_rows(const Json& all_data, const Json& empty) {
    const auto it = all_data.find("WindingTable");
    if (it == all_data.end()) return empty;
    if (!it->is_array()) throw std::invalid_argument("WindingTable: not a list of rows");
    for (std::size_t i = 0; i < it->size(); ++i)
        if (!(*it)[i].is_object())
            throw std::invalid_argument("WindingTable: row " + std::to_string(i + 1) + " is not a record");
    return *it;
}

std::string phase_of(const Json& row, std::size_t index) {
    const auto it = row.find("Phase");
    if (it == row.end()) return {};
    if (!it->is_string())
        throw std::invalid_argument("WindingTable: row " + std::to_string(index + 1) + ": Phase is not a text");
    return it->get<std::string>();
}

double divide(double a, double b, std::string_view what) {
    if (b == 0.0) throw std::domain_error("division by zero: " + std::string(what));
    return a / b;
}

}  // namespace winding::cells
