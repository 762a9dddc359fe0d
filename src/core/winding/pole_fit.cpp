/*
 * Judges whether a coil table suits a motor's pole count by its winding factor, the share of the
 * turns that adds up at a given number of pole pairs. The rows become phases with coil sides and
 * turns, factor_at rates them at the motor's poles, and pole_fit then searches the pole counts for
 * the one the table serves best. pole_count_problem words a misfit as a message, and fit_label as
 * a short caption with a note. A table that cannot be read gives no result.
 */
#include "core/winding/pole_fit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "core/im/coil_table.hpp"
#include "core/im/winding_factor.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/geometry_inputs.hpp"
#include "core/modelprep/readers.hpp"
#include "core/winding/table_check.h"
#include "core/winding/winding_layout.h"

namespace winding {

namespace {

using Phasor = std::complex<double>;

// The winding factor is divided by turns, so read_table keeps only phases where the sum is above
// zero.
struct Phase {
    std::string name;
    std::vector<im::CoilSide> sides;
    double turns = 0.0;  // over both sides of every coil
};

struct Table {
    std::vector<Phase> phases;  // sorted by name
    std::int64_t shortest = 0, longest = 0;
};

// Gives nothing for a table that is not an array, holds a row that is not an object, or has no
// phase with turns. Rows without a phase name add no phase.
std::optional<Table> read_table(const Json& rows, std::int64_t slots) {
    if (!rows.is_array()) return std::nullopt;
    std::vector<std::string> names;
    for (const Json& row : rows) {
        if (!row.is_object()) return std::nullopt;
        const std::string name = im::phase_of(row);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    Table t;
    try {
        for (const std::string& name : names) {
            const im::PhaseSides ps = im::phase_sides(rows, name, slots);
            Phase p{name, ps.sides, 0.0};
            for (const im::CoilSide& s : ps.sides) p.turns += static_cast<double>(s.turns);
            for (const std::int64_t span : ps.pitches) {
                // A shortest of 0 means no span yet, so the first is taken as it is: spans 9 then
                // 7 leave shortest 7 and longest 9.
                t.shortest = t.shortest == 0 ? span : std::min(t.shortest, span);
                t.longest = std::max(t.longest, span);
            }
            if (p.turns > 0) t.phases.push_back(std::move(p));
        }
    } catch (const std::invalid_argument&) {
        // One phase whose rows are refused discards the whole table; no factor is worked out from
        // the phases left.
        return std::nullopt;
    }
    if (t.phases.empty()) return std::nullopt;
    return t;
}

// The winding factor of `t` at p pole pairs, and the phase it is of ("" for three together).
std::pair<double, std::string> factor_at(const Table& t, std::int64_t slots, std::int64_t pole_pairs) {
    // Mechanical angle between neighbouring slots in radians: 36 slots give 10 degrees. pole_fit
    // has already turned away a slot count below 1.
    const double slot_angle = 2.0 * std::numbers::pi / static_cast<double>(slots);
    std::vector<Phasor> e;
    for (const Phase& p : t.phases) e.push_back(im::side_phasor(p.sides, pole_pairs, slot_angle));
    if (t.phases.size() == 3) {
        // The field three phases make turns one way or the other: the stronger of the two
        // sequences, per turn of the whole winding.
        const Phasor a = std::polar(1.0, 2.0 * std::numbers::pi / 3.0);
        // Phasors of length 95 set 120 degrees apart, with 100 turns per phase, add up to 285 in
        // one sequence and cancel in the other, so the factor is 285 / 300 = 0.95. Which sequence
        // wins depends on how the names sort, hence both are tried.
        const double forward = std::abs(e[0] + a * e[1] + a * a * e[2]);
        const double backward = std::abs(e[0] + a * a * e[1] + a * e[2]);
        const double turns = t.phases[0].turns + t.phases[1].turns + t.phases[2].turns;
        return {std::max(forward, backward) / turns, std::string()};
    }
    // Any other number of phases is rated by its weakest one, so a good main winding cannot hide
    // an auxiliary one that does not fit.
    std::pair<double, std::string> weakest{std::numeric_limits<double>::infinity(), std::string()};
    for (std::size_t k = 0; k < e.size(); ++k)
        // Windings alike (to rounding) name the first.
        if (const double f = std::abs(e[k]) / t.phases[k].turns; f < weakest.first - 1e-9)
            weakest = {f, t.phases[k].name};
    return weakest;
}

// A missing, null or empty cell and a count of zero or less all come back as no value, so callers
// need only one test.
std::optional<std::int64_t> count_at(const Json& data, const char* key) {
    const Json* v = modelprep::find_member(data, key);
    if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) return std::nullopt;
    const std::int64_t n = layout::diagram_count(*v);
    return n > 0 ? std::optional(n) : std::nullopt;
}

// The singular is chosen from the formatted text, so a value that rounds to 1 also reads "1 slot".
std::string slots_text(double n) {
    const std::string s = infra::format_general(n, 6);
    return s + (s == "1" ? " slot" : " slots");
}

}  // namespace

// Callers pass an even pole count, because poles / 2 below drops the remainder of an odd one.
std::optional<PoleFit> pole_fit(const Json& rows, std::int64_t slots, std::int64_t poles) {
    // Beyond the slots a stator may have, the geometry's check speaks; the search below would
    // only take long.
    const double most_slots = inputs::geometry::num_slots.highest->value;
    if (slots < 1 || poles < 2 || static_cast<double>(slots) > most_slots) return std::nullopt;
    const std::optional<Table> t = read_table(rows, slots);
    if (!t) return std::nullopt;
    PoleFit fit;
    fit.slots = slots;
    fit.poles = poles;
    std::tie(fit.factor, fit.phase) = factor_at(*t, slots, poles / 2);
    fit.shortest_span = t->shortest;
    fit.longest_span = t->longest;
    // Beyond half the slots a pole-pair count only repeats a smaller one's factor. A table far
    // larger than any stator's is not searched.
    std::size_t sides = 0;
    for (const Phase& ph : t->phases) sides += ph.sides.size();
    const std::int64_t most_pairs = std::max<std::int64_t>(1, slots / 2);
    // The product is formed in double so that it cannot overflow. The early return still carries
    // the factor and spans at the motor's own poles, only without a better pole count.
    if (static_cast<double>(sides) * static_cast<double>(most_pairs) > 5e7) return fit;
    for (std::int64_t p = 1; p <= most_pairs; ++p) {
        const double f = factor_at(*t, slots, p).first;
        // The margin keeps the smaller pole count when two factors agree to rounding, since p
        // rises. A best at p = 2 is stored as 4 poles.
        if (f >= kLeastWindingFactor && f > fit.best_factor + 1e-9) {
            fit.best_factor = f;
            fit.best_poles = 2 * p;
        }
    }
    return fit;
}

// No value means either that the table fits or that it cannot be judged: an "SRM" family, no rows,
// a missing count or an odd number of poles.
std::optional<std::string> pole_count_problem(const Json& all_data) {
    const Json* family = modelprep::find_member(all_data, "Mot_Family");
    if (family && family->is_string() && family->get_ref<const std::string&>() == "SRM") return std::nullopt;
    const Json* rows = modelprep::find_member(all_data, "WindingTable");
    const std::optional<std::int64_t> slots = count_at(all_data, "NumSlots"), poles = count_at(all_data, "NumPoles");
    if (!rows || !rows->is_array() || rows->empty() || !slots || !poles || *poles % 2 != 0) return std::nullopt;
    // A row that cannot be wound is the table check's to name.
    if (coil_table_problem(*rows, *slots, false)) return std::nullopt;
    const std::optional<PoleFit> fit = pole_fit(*rows, *slots, *poles);
    if (!fit || fit->fits()) return std::nullopt;

    // Equal spans print once, as "9 slots", and differing ones as a range, as "7 to 9 slots". The
    // pole pitch beside them is slots over poles: 36 slots and 4 poles give 9.
    const std::string P = std::to_string(fit->poles);
    const std::string span = fit->shortest_span == fit->longest_span
                                 ? slots_text(static_cast<double>(fit->longest_span))
                                 : std::to_string(fit->shortest_span) + " to " +
                                       slots_text(static_cast<double>(fit->longest_span));
    std::string text = (fit->phase.empty() ? std::string("The coil table")
                                           : "The " + infra::quote_excerpt(fit->phase) + " winding of the coil table") +
                       " does not fit " + P + " poles: its coils span " + span + ", where " +
                       std::to_string(fit->slots) + " slots and " + P + " poles make a pole pitch of " +
                       slots_text(static_cast<double>(fit->slots) / static_cast<double>(fit->poles)) +
                       ", and its winding factor at " + P + " poles is " + infra::format_fixed(fit->factor, 3) + ".";
    // Another pole count is offered only when the search found one; otherwise the message just
    // asks for a new layout.
    if (fit->best_poles > 0)
        text += " It is laid out for " + std::to_string(fit->best_poles) + " poles (winding factor " +
                infra::format_fixed(fit->best_factor, 3) + ").";
    text += "\n\nLay out the coil table for " + P + " poles on the Winding page";
    if (fit->best_poles > 0) text += ", or give the motor the " + std::to_string(fit->best_poles) + " poles the table is laid out for";
    return text + ".";
}

// Returns the caption and a note that is empty unless a misfit was found. With 36 slots, a table
// laid out for 4 poles and a motor of 6, the caption reads "36Q / 4P" and the note names both
// counts. An odd pole count or an unreadable table is captioned with the motor's own poles.
FitLabel fit_label(const Json& rows, std::int64_t slots, std::int64_t poles) {
    const std::string Q = std::to_string(slots);
    if (poles < 1) return {Q + " slots", ""};
    const std::string P = std::to_string(poles);
    const std::optional<PoleFit> fit = poles % 2 == 0 ? pole_fit(rows, slots, poles) : std::nullopt;
    if (!fit || fit->fits()) return {Q + "Q / " + P + "P", ""};
    if (fit->best_poles == 0) return {Q + " slots", "This table does not fit the motor's " + P + " poles"};
    const std::string B = std::to_string(fit->best_poles);
    return {Q + "Q / " + B + "P", "Laid out for " + B + " poles: it does not fit the motor's " + P};
}

}  // namespace winding
