#pragma once
// The stator's field at rotor positions no solve was made at, read from the solves there
// are through the motor's symmetry.
//
// With balanced sine-wave currents that turn with the rotor, the whole field repeats every
// ripple period 360°/L mechanical, L = lcm(g, 2p) (g the order of the field the rotor sees,
// field_orders): the field a ripple period on is the present one turned by `turn_deg` (a
// whole number of slot pitches) and, with `flip`, of the other sign. A stator element does
// not move, so its field a ripple period on is the present field at its centroid turned back
// by turn_deg, turned forward and signed. One solve thus gives each stator element its
// field at `fold` = L/p places of the electrical period, a ripple period apart: N solves
// give N × fold places where they lie within one ripple period (the map's sweep), and
// lcm(N, fold) where they spread over the electrical period (a study's steps).
#include <cstdint>

#include "core/infra/json/json.hpp"
#include "core/pmsm/losses/element_sample.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/period_history.hpp"

namespace pmsm {

struct FieldSymmetry {
    int fold = 1;           // ripple periods per electrical period; 1: no symmetry known
    double span_deg = 0.0;  // the ripple period, mechanical degrees (the electrical period when fold is 1)
    double turn_deg = 0.0;  // the turn that maps the field onto the one a ripple period on
    bool flip = false;      // that map also changes the field's sign
};

// The symmetry of a motor of NumPoles poles with the slot count and phases of all_data,
// loaded with balanced sine-wave currents (without `loaded`, no current: the slotting
// alone); fold 1 without a slot count.
FieldSymmetry field_symmetry(const Json& all_data, std::int64_t NumPoles, bool loaded = true);

// A stator's samples of solves on an even grid of positions over the electrical period,
// each solve read at the centroids turned back by every whole number of ripple periods
// (one mesh query per element and ripple period), so that each fills `fold` places.
class StatorSymmetryReads {
public:
    // `solve_places`: the grid the solves lie on (at least 1); the reads fill
    // lcm(solve_places, fold) places of the electrical period.
    StatorSymmetryReads(const ElementList& stator, const FieldSymmetry& symmetry, int solve_places);

    int places() const { return places_; }
    // The plan of a history these reads fill, for p pole pairs.
    PeriodPlan plan(int pole_pairs) const;
    // The loaded solution, a solve at place q of the solves' grid (taken modulo the grid),
    // read into `B`: fold rows, and the solve's share of the period as its step phase.
    void read(PeriodHistory& B, long long q) const;

private:
    FieldSymmetry symmetry_;
    int solve_places_ = 1, places_ = 1;
    std::vector<ElementList> turned_;  // the centroids turned back by 0, 1, … fold − 1 ripple periods
};

}  // namespace pmsm
