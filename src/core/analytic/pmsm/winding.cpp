/*
 * Turns the coil table into the few numbers the machine model needs. Access to the table goes
 * through coil_rows, which checks its shape, while row_phase and row_turns check single cells and
 * name the faulty row. _get_phases fixes the phase order, and the turns map follows it. That order
 * matters beyond naming, because phase_offsets assigns angles purely by position.
 */
#include "core/analytic/pmsm/winding.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <stdexcept>

#include "core/analytic/pmsm/inputs.hpp"
#include "core/infra/num.hpp"
#include "core/infra/rounding.hpp"
#include "core/infra/text_form.hpp"

namespace analytic::mec {

namespace {

// Indices count from 0 in the code and from 1 in messages.
std::string row_name(std::size_t index) { return "WindingTable row " + std::to_string(index + 1); }

// The row's phase name, or nothing for a missing or empty one.
std::optional<std::string> row_phase(const Json& row, std::size_t index) {
    const Json* ph = member(row, "Phase");
    // Emptiness is tested before the type, so an empty value that is no text counts as a missing
    // phase instead of throwing.
    if (!ph || !truthy(row, "Phase")) return std::nullopt;
    if (!ph->is_string())
        throw std::invalid_argument(row_name(index) + ": Phase " + infra::quoted_excerpt(*ph) + " is not a text");
    return ph->get<std::string>();
}

}  // namespace

// The pointers reach into all_data and hold only while that document lives unchanged. No row is
// skipped, so a position in the result is also the table row that error messages name.
std::vector<const Json*> coil_rows(const Json& all_data) {
    std::vector<const Json*> rows;
    const Json* t = member(all_data, "WindingTable");
    if (!t || t->is_null()) return rows;
    if (!t->is_array()) throw std::invalid_argument("WindingTable is not a list of coil rows");
    for (std::size_t i = 0; i < t->size(); ++i) {
        if (!(*t)[i].is_object()) throw std::invalid_argument(row_name(i) + " is not a coil row");
        rows.push_back(&(*t)[i]);
    }
    return rows;
}

double row_turns(const Json& row, std::size_t index) {
    const Json* turns = member(row, "Turns");
    if (!turns) return 0.0;
    try {
        // The sign is dropped, so rows of 20 and −20 turns add up to 40 instead of cancelling.
        return std::fabs(static_cast<double>(num::whole_number(*turns)));
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(row_name(index) + ": Turns " + infra::quoted_excerpt(*turns) + " is not a whole number");
    }
}

std::vector<std::string> _get_phases(const Json& all_data) {
    const std::vector<const Json*> rows = coil_rows(all_data);
    // The set both sorts and removes duplicates: rows C, A, B, A give A, B, C, and phase_offsets
    // then places B at −120° and C at +120°.
    std::set<std::string> names;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (auto ph = row_phase(*rows[i], i)) names.insert(*ph);
    return {names.begin(), names.end()};
}

TurnsMap _get_turns_per_phase(const Json& all_data) {
    const std::vector<const Json*> rows = coil_rows(all_data);
    // Parallel_Paths wins over parallel_paths, and the floor of 1 keeps the division below valid.
    // Four rows of 20 turns in one phase with 2 paths give 40 series turns.
    const std::int64_t pp = std::max<std::int64_t>(1, _iget(all_data, "Parallel_Paths", _iget(all_data, "parallel_paths", 1)));
    TurnsMap out;
    for (const std::string& phase : _get_phases(all_data)) {
        double total = 0.0;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (row_phase(*rows[i], i) == phase) total += row_turns(*rows[i], i);
        out.emplace_back(phase, total / static_cast<double>(pp));
    }
    return out;
}

double _calc_winding_factor(const Json& all_data) {
    const std::int64_t poles = _iget(all_data, "NumPoles", 4);
    const std::int64_t slots = _iget(all_data, "NumSlots", 12);
    // Fewer than three named phases still count as three, so an empty table is rated as a
    // three-phase winding.
    const double phases = static_cast<double>(std::max<std::size_t>(_get_phases(all_data).size(), 3));
    const double q_spp = static_cast<double>(slots) / (nonzero(static_cast<double>(poles), "NumPoles") * phases);
    // Also returns for a negative ratio, and leaves before alpha_s would divide by zero slots.
    if (q_spp <= 0.0) return 0.95;
    if (q_spp < 1.0) return 0.93;
    // Electrical angle between neighbouring slots. 36 slots on 4 poles with 3 phases give 20° and
    // q = 3, so kd = sin 30° / (3·sin 10°) ≈ 0.960.
    const double alpha_s = std::numbers::pi * static_cast<double>(poles) / static_cast<double>(slots);
    // 1.5 and 2.5 both round to 2. q_spp is at least 1 here, so q cannot become 0.
    const double q = infra::round_half_even(q_spp, 0);
    const double denom = q * std::sin(alpha_s / 2.0);
    const double kd = std::fabs(denom) > 1e-12 ? std::sin(q * alpha_s / 2.0) / denom : 1.0;
    const double kp = 1.0;
    return std::max(0.5, std::min(1.0, std::fabs(kd * kp)));
}

// The pointer refers to an entry of `map` and must not outlive it or a change to it.
const double* turns_of(const TurnsMap& map, const std::string& phase) {
    for (const auto& [name, turns] : map)
        if (name == phase) return &turns;
    return nullptr;
}

double reference_turns(const std::vector<std::string>& phases, const TurnsMap& map) {
    if (phases.empty()) return 100.0;
    const double* n = turns_of(map, phases.front());
    // A first phase that the map lacks gets the same 100 turns as an empty phase list.
    return n ? *n : 100.0;
}

std::vector<double> phase_offsets(std::size_t phase_count) {
    using std::numbers::pi;
    std::vector<double> out(phase_count, 0.0);
    if (phase_count >= 3) {
        out[1] = -2.0 * pi / 3.0;
        out[2] = 2.0 * pi / 3.0;
    } else if (phase_count == 2) {
        out[1] = -pi;
    }
    return out;
}

}  // namespace analytic::mec
