#pragma once
// Small readers shared by the loss models for library entries and loss records.
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/switches.hpp"

namespace pmsm {

// `s` without the blanks around it.
std::string stripped(std::string_view s);
// A text without the blanks around it; std::invalid_argument naming `what` for a non-text.
std::string stripped_text(const Json& v, std::string_view what);

// lib[category] as a list (absent: empty); std::invalid_argument for a library that is
// not a map or a member that is not a list.
const std::vector<Json>& library_list(const Json& lib, std::string_view category);

// entry[key], or `def` when absent; std::invalid_argument for an entry that is not a map.
Json entry_value(const Json& entry, std::string_view key, const Json& def = nullptr);

// record[key] as a real when present and a number, else `def`.
double real_or(const Json& record, std::string_view key, double def);

// record[key] as a list of reals when present, else empty.
std::vector<double> reals_or_empty(const Json& record, std::string_view key);

// v extended with 0.0 to at least n entries.
std::vector<double> padded(std::vector<double> v, std::size_t n);
// The first n entries of v (all of them when v is shorter).
std::vector<double> first_n(const std::vector<double>& v, std::size_t n);

// The note of a figure the record marks as not resolved (record["not_resolved"][key]),
// empty when it has none.
std::string not_resolved_of(const Json& record, std::string_view key);

// A record's number that must be there: std::out_of_range naming a missing key,
// std::invalid_argument naming a value that is no number.
double required_number(const Json& record, std::string_view key);

}  // namespace pmsm
