#pragma once
// The winding side of the machine model, from the coil table: the phase names, the
// series turns of each phase, the fundamental winding factor, and the electrical offsets
// the waveform studies give each phase.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"

namespace analytic::mec {

// The coil rows of WindingTable (none when absent or null). A table that is not a list
// or a row that is not a map throws std::invalid_argument naming the row.
std::vector<const Json*> coil_rows(const Json& all_data);
// |Turns| of the row (0 when absent); a Turns that is no whole number ("10.5", "")
// throws std::invalid_argument naming the row (from 1).
double row_turns(const Json& row, std::size_t index);

// Phase name -> series turns (turns per parallel path), in phase-list order.
using TurnsMap = std::vector<std::pair<std::string, double>>;

// The distinct non-empty Phase texts of WindingTable in code-point order. A Phase that is
// not a text, a row that is not a map or a table that is not a list throws
// std::invalid_argument naming the row.
std::vector<std::string> _get_phases(const Json& all_data);

// Σ|Turns| of each phase's rows over max(1, Parallel_Paths, else parallel_paths). A Turns
// that is no whole number ("10.5", "") throws std::invalid_argument naming the row.
TurnsMap _get_turns_per_phase(const Json& all_data);

// kd·kp with full-pitch coils: 0.95 for no slots, 0.93 below one slot per pole and
// phase, else the distribution factor at q rounded half to even, held in [0.5, 1].
// NumPoles 0 throws std::domain_error.
double _calc_winding_factor(const Json& all_data);

// The entry for `phase`, or nullptr.
const double* turns_of(const TurnsMap& map, const std::string& phase);
// The first phase's turns, or 100 when there is none.
double reference_turns(const std::vector<std::string>& phases, const TurnsMap& map);

// Electrical offsets by place: three or more phases 0, −2π/3, +2π/3 and 0 for the rest;
// two phases 0 and −π; one phase 0.
std::vector<double> phase_offsets(std::size_t phase_count);

}  // namespace analytic::mec
