/*
 * Reduces the coil table to one entry per phase, picks one entry as the reference phase and
 * derives the pitch factor and series turns from it, while the distribution factor comes from the
 * slot and pole counts alone. _winding_factor drives this: it rejects zero counts first, because
 * the helpers and the fallback divide by them. A table that yields no phase takes fixed fallback
 * values instead of failing.
 */
#include "core/analytic/im/winding.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <utility>

#include "core/analytic/im/inputs.hpp"
#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace analytic::mec_im {

namespace {

using std::numbers::pi;

// One phase's rows merged: turns is the sum over its rows, while pitch holds the value of the row
// read last.
struct PhaseRows {
    std::string phase;
    std::int64_t turns = 0, pitch = 0;
};

std::int64_t cell(const Json& row, const char* key, std::int64_t def) {
    const Json* v = member(row, key);
    return v ? num::whole_number(*v) : def;
}

// The table's phases in order of first appearance.
std::vector<PhaseRows> phases(const Json& all_data, std::int64_t num_slots) {
    std::vector<PhaseRows> out;
    const Json* table = member(all_data, "WindingTable");
    if (!table || !table->is_array()) return out;
    for (const Json& row : *table) {
        const Json* p = member(row, "Phase");
        const std::string ph = p ? text_of(*p) : std::string();
        const std::int64_t turns = std::llabs(cell(row, "Turns", 0));
        const std::int64_t in_s = cell(row, "in slot", 1), out_s = cell(row, "Out slot", 1);
        // C++ % keeps the sign of the dividend, so the remainder is shifted and reduced again to
        // land in 0..num_slots-1. In slot 34 and out slot 3 of 36 give -31, then 5.
        std::int64_t pitch = num_slots != 0 ? ((out_s - in_s) % num_slots + num_slots) % num_slots : 0;
        // Equal slots, including a row with neither slot given, count as a full turn of the bore.
        if (pitch == 0) pitch = num_slots;
        auto it = std::find_if(out.begin(), out.end(), [&](const PhaseRows& r) { return r.phase == ph; });
        if (it == out.end()) {
            it = out.insert(out.end(), PhaseRows{});
            it->phase = ph;
        }
        it->turns += turns;
        it->pitch = pitch;
    }
    return out;
}

const PhaseRows* reference(const std::vector<PhaseRows>& all) {
    // The names are tried in this order over the whole table, so "Phase A" wins even when "Main"
    // comes first.
    for (const char* name : {"Phase A", "A", "Main"})
        for (const PhaseRows& r : all)
            if (r.phase == name) return &r;
    return all.empty() ? nullptr : &all.front();
}

// Distribution factor of a winding whose phase belts repeat every `z` slots of one
// phase: z is the numerator of q = Q/(6p) in lowest terms, so q itself for integral-slot
// windings. Written with the real q this would exceed 1 for q < 1 (tooth coils).
double distribution_factor(std::int64_t num_slots, std::int64_t num_poles) {
    const std::int64_t Q = std::llabs(num_slots), six_p = 3 * std::llabs(num_poles);
    // 36 slots and 4 poles: gcd(36, 12) = 12, z = 3, factor 0.960. 12 slots and 10 poles: gcd(12,
    // 30) = 6, z = 2, factor 0.966. Q must not be 0 here.
    const double z = static_cast<double>(Q / std::gcd(Q, six_p));
    const double s = std::sin(pi / (6.0 * z));
    if (std::fabs(s) < 1e-12) return 1.0;
    return std::sin(pi / 6.0) / (z * s);
}

}  // namespace

WindingRecord _winding_factor(const Json& all_data) {
    const std::int64_t num_slots = _iget(all_data, "NumSlots", 36);
    const std::int64_t num_poles = _iget(all_data, "NumPoles", 4);
    const std::int64_t par_paths = std::max<std::int64_t>(1, _iget(all_data, "parallel_paths", 1));
    if (num_slots == 0) throw std::domain_error("division by zero (NumSlots is 0)");
    if (num_poles == 0) throw std::domain_error("division by zero (NumPoles is 0)");
    const double S = static_cast<double>(num_slots), P = static_cast<double>(num_poles);
    const double q = S / (3.0 * P);
    const double k_d = distribution_factor(num_slots, num_poles);

    const std::vector<PhaseRows> all = phases(all_data, num_slots);
    const PhaseRows* ref = reference(all);
    if (!ref) {
        infra::print_line("[MEC_IM] No winding table \u2014 using k_w=0.92, N_ph=100 fallback.");
        // With no coil to measure, the pitch is the whole-number pole pitch, which matches the k_p
        // of 1.0.
        return {0.92, 100, 0.92, 1.0, q, num_slots / num_poles, par_paths};
    }
    const double pole_pitch = S / P;
    // Pitch 7 on a pole pitch of 9 gives sin(70°) = 0.940. The sign turns negative once the pitch
    // passes two pole pitches, hence the absolute value in k_w.
    const double k_p = std::sin((pi / 2.0) * static_cast<double>(ref->pitch) / pole_pitch);
    const double k_w = std::fabs(k_d * k_p);
    // Integer division drops the remainder: 100 turns over 3 paths give 33. The floor of 1 keeps
    // N_ph usable when the table holds no turns.
    const std::int64_t N_ph = std::max<std::int64_t>(1, ref->turns / par_paths);
    infra::print_line("[MEC_IM] Winding: k_d=" + infra::format_fixed(k_d, 4) + ", k_p=" + infra::format_fixed(k_p, 4) +
                      ", k_w=" + infra::format_fixed(k_w, 4) + ", N_ph=" + std::to_string(N_ph) +
                      ", q=" + infra::format_fixed(q, 3) + ", pitch=" + std::to_string(ref->pitch));
    return {k_w, N_ph, k_d, k_p, q, ref->pitch, par_paths};
}

}  // namespace analytic::mec_im
