#pragma once
// Whether a coil table winds the motor's pole count: the share of its turns that links the
// fundamental field of that many poles (the table's winding factor there). A table laid out
// for another pole count may link none of it, and a run would then look for a magnetising
// current that does not exist.
#include <cstdint>
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

namespace winding {

// No winding of any use comes near this; a table laid out for another pole count falls to 0.
inline constexpr double kLeastWindingFactor = 0.05;

struct PoleFit {
    std::int64_t slots = 0, poles = 0;
    // The winding factor at `poles`: three phases together, as the turning field they make in
    // the stronger sense, else the weakest phase alone (named in `phase`).
    double factor = 0.0;
    std::string phase;
    std::int64_t shortest_span = 0, longest_span = 0;  // coil spans, slots
    // The pole count the table links best (the fewest poles on a tie), 0 when it links none.
    std::int64_t best_poles = 0;
    double best_factor = 0.0;

    bool fits() const { return factor >= kLeastWindingFactor; }
};

// The fit of `rows` (a coil table whose rows all read as coils) to `poles` poles on `slots`
// slots; none without a coil of positive turns, for counts below 2 poles or 1 slot or above
// the slots a stator may have, or for rows that do not read.
std::optional<PoleFit> pole_fit(const Json& rows, std::int64_t slots, std::int64_t poles);

// The project's WindingTable against its NumSlots and NumPoles, worded for the user, naming
// the pole count, the coils' span against the pole pitch and the winding factor; none when
// it fits or there is nothing to weigh: no table, rows the table check refuses, a count
// missing or odd, tooth coils of a switched-reluctance motor.
std::optional<std::string> pole_count_problem(const Json& all_data);

// "36Q / 6P" for a table that fits its pole count; the pole count a table that does not is
// laid out for ("36Q / 4P"), or the slots alone; and the line that says so.
struct FitLabel {
    std::string centre;
    std::string notice;  // empty when the table fits
};
FitLabel fit_label(const Json& rows, std::int64_t slots, std::int64_t poles);

}  // namespace winding
