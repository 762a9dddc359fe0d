#pragma once
// Reading the coil table (WindingTable) the way the engine's winding quantities need it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace im {

struct Coil {
    std::string phase;
    std::int64_t turns = 0;
    std::int64_t in_slot = 0;
    std::int64_t out_slot = 0;
};

// The rows of WindingTable; none when it is absent, null or empty. Anything else that is
// not a list of row maps throws std::invalid_argument.
const Json& coil_rows(const Json& all_data);

// A row's "Phase" cell as text; "" when it is absent or null.
std::string phase_of(const Json& row);

// The "Turns", "in slot" and "Out slot" cells as whole numbers (a missing cell is 0);
// a cell that is no whole number throws std::invalid_argument naming the row (from 1)
// and the cell.
Coil read_coil(const Json& row, std::size_t index);

// A row's "Turns" cell alone, read as read_coil reads it.
std::int64_t coil_turns(const Json& row, std::size_t index);

// The phase named in the most rows, the earliest on a tie; "" when no row names one.
std::string chosen_phase(const Json& rows);

// The span of a coil in slots: |out - in| taken the short way round the stator (a coil
// from slot 33 to slot 5 of 36 spans 8 slots); 0 or a distance of at least Q_s stays as
// it is, for the callers to pass over.
std::int64_t coil_span(std::int64_t in_slot, std::int64_t out_slot, std::int64_t Q_s);

// The circuits of phases A, B and C: the table's distinct non-empty phase names sorted as
// text, "Main" and "Aux" left out, the first three; "Phase A", "Phase B", "Phase C" when
// fewer than three remain.
std::vector<std::string> phase_circuits(const Json& all_data);

// The coil sides of `phase`'s rows with turns > 0, in table order, each coil's in-side
// (direction -1) before its out-side (+1); a side only where its slot number is > 0.
struct CoilSide {
    std::int64_t slot = 0;
    int direction = 0;
    std::int64_t turns = 0;
};
struct PhaseSides {
    std::vector<CoilSide> sides;
    std::vector<std::int64_t> pitches;  // coil_span of each coil with both slots > 0
};
PhaseSides phase_sides(const Json& rows, const std::string& phase, std::int64_t Q_s);

}  // namespace im
