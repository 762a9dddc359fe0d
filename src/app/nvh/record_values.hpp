#pragma once
// Tolerant reads of an NVH record's fields for the window: a missing or malformed field
// takes the default, so nothing shown ever raises.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"

namespace nvh {

// Empty texts, lists and maps, zero, false and null are false.
bool is_truthy(const Json& v);
// The field as a real when it is a number (or a number text), else def.
double number_or(const Json& record, std::string_view key, double def);
// The field as a whole number when it is a number, else 0.
std::int64_t count_or(const Json& record, std::string_view key);
// A list of numbers; no value for anything else. A missing field is an empty list.
std::optional<std::vector<double>> numbers_of(const Json& record, std::string_view key);
// A list of equally long lists of numbers; no value for anything else.
std::optional<std::vector<std::vector<double>>> grid_of(const Json& record, std::string_view key);

}  // namespace nvh
