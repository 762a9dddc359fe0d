#include "core/pmsm/effmap/sweep_plan.hpp"

#include <algorithm>
#include <numeric>

#include "core/modelprep/readers.hpp"
#include "core/pmsm/losses/period_history.hpp"

namespace pmsm {

double SweepPlan::angle(int j) const { return span_deg * j / steps; }

int SweepPlan::solve_of(int k) const { return static_cast<int>(static_cast<long long>(k) * fold % steps); }

bool SweepPlan::resolves_slotting() const { return slot_harmonic <= 0 || slot_harmonic % steps != 0; }

int SweepPlan::turns_of(int k) const { return static_cast<int>(static_cast<long long>(k) * fold / steps); }

SweepPlan sweep_plan(const Json& all_data, int steps, std::int64_t NumPoles) {
    SweepPlan out;
    out.steps = std::max(1, steps);
    const long long p = std::max<std::int64_t>(1, NumPoles / 2);
    out.span_deg = 720.0 / static_cast<double>(NumPoles);
    const std::int64_t slots = modelprep::_iget(all_data, "NumSlots", 0);
    if (slots <= 0 || slots > 100000) return out;
    const long long g = field_orders(all_data, true, true).rotor, L = std::lcm(g, 2 * p);
    // a·(L/g) + b·(L/2p) = 1: a turn of a·360/g and b pole pitches make one ripple period.
    const long long u = L / g, v = L / (2 * p);
    long long a = 0;
    while (a < v && (a * u - 1) % v != 0) ++a;
    if (a == v) return out;  // not reached: u and v are coprime
    const long long b = (1 - a * u) / v;
    out.fold = static_cast<int>(L / p);
    out.span_deg = 360.0 / static_cast<double>(L);
    out.turn_deg = 360.0 * static_cast<double>(a % g) / static_cast<double>(g);
    out.flip = b % 2 != 0;
    out.slot_harmonic = static_cast<int>(std::lcm(static_cast<long long>(slots), 2 * p) / L);
    return out;
}

std::string slotting_not_resolved(const Json& all_data, int steps, std::int64_t NumPoles, int max_steps) {
    if (sweep_plan(all_data, steps, NumPoles).resolves_slotting()) return {};
    RotorSampling shown;
    shown.plan.steps = std::max(1, steps);
    for (int n = shown.plan.steps + 1; n <= max_steps && !shown.resolving_steps; ++n)
        if (sweep_plan(all_data, n, NumPoles).resolves_slotting()) shown.resolving_steps = n;
    return not_resolved_note(shown, 0, "rotor sweep steps", max_steps);
}

}  // namespace pmsm
