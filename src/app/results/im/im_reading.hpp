#pragma once
// How the induction-motor tables read a results record and the project data. Records come
// as the JSON reader gives them (integers, reals, truth values, NaN and null kept apart);
// the readers never guess at a malformed part: asking an entry of something that is no
// object, or reading a list that is none, throws an error naming the part.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/results/im_populator.hpp"
#include "core/im/loss_balance.hpp"
#include "core/infra/json/json.hpp"

namespace results::im {

// The number of a value: null, "", [] give `d`; a number as it is, true 1 and false 0, a
// text by num::parse_real (blanks around it allowed); anything else (other text, a
// non-empty list, a map) gives `d`. Never throws.
double _f(const Json& v, double d = 0.0);

// Null, false, a zero number, "", [] and {}; the text "0" and NaN are not empty.
bool is_empty(const Json& v);

// "A, else B": `a` unless it is empty, else `b` (taken even when empty).
const Json& either(const Json& a, const Json& b);
const Json& either(const Json& a, const Json& b, const Json& c);

// The value a null Json reference stands for, and an empty map.
const Json& none();
const Json& empty_map();

// map[key], none() when the key is missing; throws when `map` is no object, naming it `what`.
const Json& get(const Json& map, std::string_view key, std::string_view what);
bool has(const Json& map, std::string_view key, std::string_view what);
// map[key] as stored, {} when the key is missing.
const Json& part(const Json& map, std::string_view key, std::string_view what);
// map[key], {} when it is missing or empty.
const Json& part_or_empty(const Json& map, std::string_view key, std::string_view what);
// map[key] as a list: [] when missing or null; throws when it is any other value.
const Json& list(const Json& map, std::string_view key, std::string_view what);

// x cut toward zero; throws naming `key` when x is not finite.
std::int64_t integer_part(double x, std::string_view key);

// The index of the finite entry nearest `target`, the lowest on a tie; 0 when the list is
// empty or holds no finite entry (or `target` is not finite). Entries that are not numbers
// throw (truth values count as 1 and 0).
std::size_t nearest_index(const Json& values, double target, std::string_view what);
// The largest finite entry, none when there is none; entries that are not numbers throw.
std::optional<double> largest_finite(const Json& values, std::string_view what);

// The project record as a map: a record that is no map reads as {}, so the tables look up
// entries in it without a type check of their own.
Json project_map(ResultsServices& services);

// A value shown as a name: a text as it is, null as "", anything else in its plain form.
std::string name_text(const Json& v);

// A loss breakdown at full load: every loss of the balance (im::point_losses, or a curve's
// at its point) under the layout's row for it (`row_of`; 0 for a loss the record lacks), then
// under `totals` the total, input less output (never below 0), the output and the input. The
// friction and windage are the run's own (its P_fw_W), which its shaft output took off, so the
// total holds them as it holds every other loss.
using LossValues = std::vector<std::pair<::im::Loss, std::optional<double>>>;
void write_losses(RowSink& rows, ImSection section, const LossValues& losses, const char* (*row_of)(::im::Loss),
                  const char* const (&totals)[3], double p_in, double p_out);

}  // namespace results::im
