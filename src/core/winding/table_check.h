#pragma once
// Whether every row of a coil table names slots the stator has and a real number of
// turns, before anything is computed or drawn from it.
#include <cstdint>
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

namespace winding {

// The rows that cannot be wound, one line each ("Row 7: out slot 99 is not between 1 and
// 36"), at most `most_lines` of them and then how many more; none when every row is
// usable. A row's "in slot" and "Out slot" must be whole numbers from 1 to `slot_count` and
// name two slots, its "Turns" a whole number of at least 1 and its "Phase" not empty. Tooth
// coils (`tooth_coils`, switched-reluctance stators) name their tooth in "in slot" and may
// leave "Out slot" empty. A table that is not a list of rows is one line of its own.
std::optional<std::string> coil_table_problem(const Json& rows, std::int64_t slot_count, bool tooth_coils,
                                              std::size_t most_lines = 10);

}  // namespace winding
