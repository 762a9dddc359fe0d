#pragma once
// The stator's field at rotor positions no solve was made at, read from the solves there
// are through the motor's symmetry.
//
// With balanced sine-wave currents that turn with the rotor, the whole field repeats every
// ripple period 360°/L mechanical, L = lcm(g, 2p) (g the order of the field the rotor sees,
// field_orders): the field a ripple period on is the present one turned by `turn_deg` (a
// whole number of slot pitches) and, with `flip`, of the other sign. A stator element does
// not move, so its field a ripple period on is the present field at its centroid turned back
// by turn_deg, turned forward and signed. One solve thus gives the stator's field at `fold`
// = L/p places of the electrical period, a ripple period apart: N solves give N × fold
// places where they lie within one ripple period (the map's sweep), and lcm(N, fold) where
// they spread over the electrical period (a study's steps).
//
// The same map says that the field at a point turned by turn_deg runs the waveform of the
// unturned point a ripple period later: every point of the stator loses as its images
// under the turn do. The stator's loss is then that of one sector, 360° over the turn's
// order, repeated round it, and only that sector's elements need the turned reads.
#include <cstdint>
#include <vector>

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
    int images = 1;         // turns by turn_deg before the stator is back where it began
};

// The symmetry of a motor of NumPoles poles with the slot count and phases of all_data,
// loaded with balanced sine-wave currents (without `loaded`, no current: the slotting
// alone); fold 1 without a slot count.
FieldSymmetry field_symmetry(const Json& all_data, std::int64_t NumPoles, bool loaded = true);

// A stator loss over M places of the electrical period falls short by about the share of it
// in the harmonics above M/2, which the places fold onto lower ones: it is resolved where
// that share is at most kUnresolvedShare. Seen on the M places alone, a loss whose harmonics
// above 3M/8 (the top quarter of those they tell apart) carry more goes on past M/2 (the
// 36-slot 6-pole motor deep in field weakening: 35 % above 3M/8 at 18 places, 3.4 % low;
// 1.5 % at 24 places, 1.0 % low).
inline constexpr double kUnresolvedShare = 0.05;
// The share of a loss per harmonic ([h], as IronLoss gives it) above harmonic 3M/8, and
// above M/2.
double share_above_resolved(const std::vector<double>& per_harmonic_W, int places);
double share_unseen(const std::vector<double>& per_harmonic_W, int places);
// The least step count from `from` up to `most` whose steps × fold places leave at most
// kUnresolvedShare of a loss unseen, its spectrum `per_harmonic_W` taken on enough places to
// show it; 0 where none does.
int resolving_steps(const std::vector<double>& per_harmonic_W, int fold, int from, int most);

// A stator's samples of solves on an even grid of positions over the electrical period,
// each solve read at one sector's centroids turned back by every whole number of ripple
// periods (where every place of the grid gets a solve, only the turns that land between them).
class StatorSymmetryReads {
public:
    // `solve_places`: the grid the solves lie on (at least 1); `every_place_solved`: each of
    // its places gets a solve (a study's steps), not only some (a map point's, within one
    // ripple period). The reads fill lcm(solve_places, fold) places of the electrical period.
    StatorSymmetryReads(const ElementList& stator, const FieldSymmetry& symmetry, int solve_places,
                        bool every_place_solved = true);

    int places() const { return places_; }
    // The elements the reads sample: the sector's, each with its area scaled so that they
    // weigh as the whole stator (the loss and mass of these elements over the places are
    // the whole stator's).
    const ElementList& elements() const { return sector_; }
    // An empty history of these reads for p pole pairs: its plan, and the sector's images
    // for the loss of each instant.
    PeriodHistory history(int pole_pairs) const;
    // The loaded solution, a solve at place q of the solves' grid (taken modulo the grid),
    // read into `B` at each of its places, and the solve's share of the period as its step
    // phase.
    void read(PeriodHistory& B, long long q) const;

private:
    FieldSymmetry symmetry_;
    int solve_places_ = 1, places_ = 1;
    bool every_place_solved_ = true;
    ElementList sector_;
    std::vector<ElementList> turned_;  // the sector's centroids turned back by 0, 1, … fold − 1 ripple periods
};

}  // namespace pmsm
