#pragma once
// Where a map point's rotor sweep solves, and how its solves give the stator's field over
// one electrical period.
//
// With balanced sine-wave currents held in the rotor frame, torque and the d-q flux
// linkages repeat every 360°/L mechanical, L = lcm(g, 2p), g the order of the field the
// rotor sees (field_orders): a turn of 360°/g maps the slots and the currents onto
// themselves, one of a pole pitch flips every source. On a three-phase motor that is a
// sixth of the electrical period, so N steps over the electrical period fold onto
// N / gcd(N, 6) places of the ripple (2, 3 or 6 steps: all on one) and their mean is a
// sample of the ripple. The sweep therefore solves N places of one ripple period.
//
// The stator still needs its field over the electrical period: that period is `fold`
// ripple periods, and each solve gives the stator's field a whole number of ripple periods
// on through the motor's symmetry (StatorSymmetryReads), so N solves give N × fold places.
//
// The mean of N even places of the ripple period reads a harmonic of it that N divides at
// its value at those places. The slotting's harmonics of the ripple period are multiples of
// lcm(Q, 2p)/L; where N folds one that carries the flux linkages (folded_slotting_harmonic)
// the flux linkages and the torque read it, not their mean (36 slots and 6 poles at 2 steps:
// psi_d 2.9 % high at the largest d-current; 36 slots and 4 poles at 6 steps, the second:
// psi_q 0.25 % high), and the map says so.
#include <cstdint>
#include <string>

#include "core/infra/json/json.hpp"
#include "core/pmsm/losses/stator_symmetry.hpp"

namespace pmsm {

struct SweepPlan {
    int steps = 1;           // N: solves
    FieldSymmetry symmetry;  // fold 1: the sweep spans the electrical period
    int slot_harmonic = 0;   // the slotting's first harmonic of the ripple period; 0: slots not known

    // The solves' mean leaves out every slotting harmonic that carries the flux linkages.
    bool resolves_slotting() const;

    // Band angle of solve j, mechanical degrees.
    double angle(int j) const;
};

// The plan for `steps` solves (at least 1) of a motor of NumPoles poles; without a known
// slot count the sweep spans the electrical period as it falls.
SweepPlan sweep_plan(const Json& all_data, int steps, std::int64_t NumPoles);

// Empty where `steps` resolve the slotting's harmonic, else the note "not resolved at 2
// rotor sweep steps; 3 rotor sweep steps resolve it" (the count looked for up to
// `max_steps`).
std::string slotting_not_resolved(const Json& all_data, int steps, std::int64_t NumPoles, int max_steps);

}  // namespace pmsm
