/*
 * Lays the rotor steps evenly over the field's symmetry span and works out which slotting harmonic
 * their mean must leave out. The note on unresolved slotting comes from planning again with rising
 * step counts.
 */
#include "core/pmsm/effmap/sweep_plan.hpp"

#include <algorithm>
#include <numeric>

#include "core/modelprep/readers.hpp"
#include "core/pmsm/losses/period_history.hpp"
#include "core/pmsm/slotting_folds.hpp"

namespace pmsm {

double SweepPlan::angle(int j) const { return symmetry.span_deg * j / steps; }

bool SweepPlan::resolves_slotting() const { return folded_slotting_harmonic(slot_harmonic, steps) == 0; }

SweepPlan sweep_plan(const Json& all_data, int steps, std::int64_t NumPoles) {
    SweepPlan out;
    out.steps = std::max(1, steps);
    out.symmetry = field_symmetry(all_data, NumPoles);
    const std::int64_t slots = modelprep::_iget(all_data, "NumSlots", 0);
    // Returning here leaves slot_harmonic at 0, which stands for not known.
    if (out.symmetry.fold <= 1 || slots <= 0) return out;
    // With 36 slots, 4 poles and fold 6: p = 2, L = 12, lcm(36, 4) = 36, so the harmonic is 3.
    const long long p = std::max<std::int64_t>(1, NumPoles / 2), L = out.symmetry.fold * p;
    out.slot_harmonic = static_cast<int>(std::lcm(static_cast<long long>(slots), 2 * p) / L);
    return out;
}

std::string slotting_not_resolved(const Json& all_data, int steps, std::int64_t NumPoles, int max_steps) {
    if (sweep_plan(all_data, steps, NumPoles).resolves_slotting()) return {};
    RotorSampling shown;
    shown.plan.steps = std::max(1, steps);
    // Stops at the first larger count that resolves it; if none does up to max_steps,
    // resolving_steps stays unset.
    for (int n = shown.plan.steps + 1; n <= max_steps && !shown.resolving_steps; ++n)
        if (sweep_plan(all_data, n, NumPoles).resolves_slotting()) shown.resolving_steps = n;
    return not_resolved_note(shown, 0, "rotor sweep steps", max_steps);
}

}  // namespace pmsm
