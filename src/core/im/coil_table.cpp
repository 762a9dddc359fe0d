/*
 * Turns the rows of the coil table into phase names, turns, spans and signed coil sides. The
 * table's shape is checked in one place, while cells are converted only when a row is read, so a
 * bad number surfaces at that point. Functions that take rows rely on the caller having obtained
 * them through the shape check. Phase names are compared as exact text throughout.
 */
#include "core/im/coil_table.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "core/im/inputs.hpp"
#include "core/infra/num.hpp"
#include "core/modelprep/readers.hpp"

namespace im {

namespace {

// Callers get a reference, so the empty list has to outlive the call.
const Json& no_rows() {
    static const Json empty = Json::array();
    return empty;
}

std::int64_t cell(const Json& row, const char* key, std::size_t index) {
    const Json* v = modelprep::find_member(row, key);
    if (!v) return 0;
    try {
        return num::whole_number(*v);
    } catch (const std::invalid_argument& e) {
        // The index counts from 0 and the message from 1, so callers must pass the row's position
        // in the whole table.
        throw std::invalid_argument("[SimulateIM] WindingTable row " + std::to_string(index + 1) + ", cell '" + key +
                                    "': " + e.what());
    }
}

}  // namespace

const Json& coil_rows(const Json& all_data) {
    const Json* t = modelprep::find_member(all_data, "WindingTable");
    if (!t || t->is_null() || t->empty() || (t->is_string() && t->get_ref<const std::string&>().empty()))
        return no_rows();
    if (!t->is_array()) throw std::invalid_argument("[SimulateIM] 'WindingTable' is not a list of coil rows.");
    // Every row is checked before the table is returned, so one bad row rejects it whole.
    for (std::size_t i = 0; i < t->size(); ++i)
        if (!(*t)[i].is_object())
            throw std::invalid_argument("[SimulateIM] WindingTable row " + std::to_string(i + 1) +
                                        " is not a coil row.");
    return *t;
}

std::string phase_of(const Json& row) {
    const Json* v = modelprep::find_member(row, "Phase");
    return v ? value_text(*v) : std::string();
}

Coil read_coil(const Json& row, std::size_t index) {
    Coil c;
    c.phase = phase_of(row);
    c.turns = cell(row, "Turns", index);
    c.in_slot = cell(row, "in slot", index);
    c.out_slot = cell(row, "Out slot", index);
    return c;
}

std::int64_t coil_turns(const Json& row, std::size_t index) { return cell(row, "Turns", index); }

std::vector<std::string> phase_circuits(const Json& all_data) {
    std::vector<std::string> names;
    for (const Json& row : coil_rows(all_data)) {
        const std::string ph = phase_of(row);
        // These names take no place among the three, so a table with only Main and Aux ends in the
        // default names.
        if (ph.empty() || ph == "Main" || ph == "Aux") continue;
        if (std::find(names.begin(), names.end(), ph) == names.end()) names.push_back(ph);
    }
    std::sort(names.begin(), names.end());
    // Names found are dropped, not topped up, when there are fewer than three: "A" and "B" alone
    // give the three defaults.
    if (names.size() < 3) return {"Phase A", "Phase B", "Phase C"};
    names.resize(3);
    return names;
}

std::string chosen_phase(const Json& rows) {
    std::map<std::string, std::size_t> count;
    std::vector<std::string> first_seen;
    for (const Json& row : rows) {
        const std::string ph = phase_of(row);
        if (ph.empty()) continue;
        // The map starts a new name at 0, so the old count is 0 only at its first row. The
        // separate list keeps table order, which the sorted map would lose.
        if (count[ph]++ == 0) first_seen.push_back(ph);
    }
    std::string best;
    std::size_t most = 0;
    for (const std::string& ph : first_seen)
        if (count[ph] > most) {
            most = count[ph];
            best = ph;
        }
    return best;
}

std::int64_t coil_span(std::int64_t in_slot, std::int64_t out_slot, std::int64_t Q_s) {
    const std::int64_t d = out_slot > in_slot ? out_slot - in_slot : in_slot - out_slot;
    // The guard keeps the result from going negative: a distance of 40 with Q_s = 36 would
    // otherwise give -4.
    return (d > 0 && d < Q_s) ? std::min(d, Q_s - d) : d;
}

PhaseSides phase_sides(const Json& rows, const std::string& phase, std::int64_t Q_s) {
    PhaseSides out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Other phases are skipped before their cells are read, so a bad number there does not
        // throw here.
        if (phase_of(rows[i]) != phase) continue;
        const Coil c = read_coil(rows[i], i);
        if (c.turns <= 0) continue;
        if (c.in_slot > 0) out.sides.push_back({c.in_slot, -1, c.turns});
        if (c.out_slot > 0) out.sides.push_back({c.out_slot, +1, c.turns});
        // A coil from slot 1 to 9 with 10 turns and Q_s = 36 adds sides (1, -1, 10) and (9, +1,
        // 10) and pitch 8. A coil with one valid slot adds a side but no pitch, so the two lists
        // do not line up by index.
        if (c.in_slot > 0 && c.out_slot > 0) out.pitches.push_back(coil_span(c.in_slot, c.out_slot, Q_s));
    }
    return out;
}

}  // namespace im
