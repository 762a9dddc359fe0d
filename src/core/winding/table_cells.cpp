/*
 * Turns stored table cells and settings into checked values, so that a bad one fails with an
 * exception naming the key, row or divisor. Integer readings go through one conversion, which the
 * defaulting reader reuses.
 */
#include "core/winding/table_cells.h"

#include <stdexcept>
#include <string>

#include "core/infra/num.hpp"

namespace winding::cells {

std::int64_t whole(const Json& value, std::string_view what) {
    // A stored true or false counts as 1 or 0 here, where the shared reader refuses it.
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    try {
        return num::whole_number(value);
    } catch (const std::invalid_argument& e) {
        // Only invalid_argument is reworded with the cell's name in front; another exception type
        // passes through unchanged.
        throw std::invalid_argument(std::string(what) + ": " + e.what());
    }
}

std::int64_t whole_or(const Json& d, std::string_view key, std::int64_t def) {
    const auto it = d.find(std::string(key));
    if (it == d.end()) return def;
    // A key that is present but null is converted too and so throws; the default does not cover
    // it.
    return whole(*it, key);
}

const Json& table_rows(const Json& all_data, const Json& empty) {
    const auto it = all_data.find("WindingTable");
    if (it == all_data.end()) return empty;
    if (!it->is_array()) throw std::invalid_argument("WindingTable: not a list of rows");
    for (std::size_t i = 0; i < it->size(); ++i)
        if (!(*it)[i].is_object())
            throw std::invalid_argument("WindingTable: row " + std::to_string(i + 1) + " is not a record");
    // The result refers into all_data, or is the caller's own empty list, so whichever it is must
    // outlive the use of the rows.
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
