#pragma once
// The map's rotor iron and magnet loss.
//
// The rotor side's field repeats every 360°/g (g the order the rotor sees, field_orders) and
// its losses take kPlacesPerSlotPitch places a slot pitch of that period (rotor_sampling),
// far more than a table point's sweep gives on any slotted motor. The map therefore solves
// the rotor side over its own period at a few currents spread over the current plane (the
// zero-current point, both axes' ends and middles, the current limit's arc and the middle
// of the quarter disc) and takes its losses at every table point from a quadratic in
// (I_d, I_q) fitted to them: the field the rotor sees runs nearly linear in the currents,
// so its losses run nearly quadratic (over the quarter disc, against sweeps at each place of
// a 5 × 5 grid: within 10 % on surface-magnet motors, the rotor iron within 15 % on flat and
// V magnets, whose magnet loss, a few hundredths of a watt and not monotonic in the current,
// it misses by up to a factor 2). The sweeps held out of the fit in turn say where it
// cannot be trusted (rotor_fit.hpp), and the points carry it (kRotorFitMisses) for the
// record's notes. The losses then scale to each speed as the table's others do.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/effmap/context.hpp"
#include "core/pmsm/effmap/point_map.hpp"
#include "core/pmsm/losses/element_sample.hpp"

namespace pmsm {

// The rotor positions a sweep solves at most: eight slot pitches' worth.
inline constexpr int kMostRotorSweepPlaces = 96;
// A point's note where its stator iron loss is not resolved at the map's step count.
inline constexpr const char* kStatorNotResolved = "stator_not_resolved";
// A point's note where the map's step count folds a slotting harmonic the sweeps show
// carrying its flux linkages or torque.
inline constexpr const char* kSlottingNotResolved = "slotting_not_resolved";
// A point's count of the sweeps that failed where its rotor-side losses come from the others.
inline constexpr const char* kRotorSweepsFailed = "rotor_sweeps_failed";
// A point's record of the rotor-side losses whose quadratic the sweeps held out of it say
// cannot be trusted within kRotorFitTrusted: under kRotorIronFit and kMagnetFit, {"miss":
// the weighed share it misses by, "held_out": the plain miss of that sweep, "I_d_A",
// "I_q_A": the sweep's currents} (held_out_misses), or, where the quadratic of a loss every
// sweep holds falls below 0 at a point, {"miss": 1, "below_zero": true, and that point's
// currents}.
inline constexpr const char* kRotorFitMisses = "rotor_fit_misses";
inline constexpr const char* kRotorIronFit = "rotor_iron";
inline constexpr const char* kMagnetFit = "magnet";

struct RotorSweepPlan {
    std::vector<std::pair<double, double>> currents;  // (I_d, I_q) of each sweep; empty: none to solve
    int places = 0;                                   // rotor positions of a sweep
    // Set where the sweeps cannot resolve the rotor side either: the points' note, and why.
    std::string not_resolved, reason;

    std::int64_t solves() const { return static_cast<std::int64_t>(currents.size()) * places; }
};

// The sweeps of a map with the grid, switches and motor of `ctx`: none where no rotor-side
// loss is on or the slot count is not known (the table points then resolve the rotor side
// from their own positions).
RotorSweepPlan rotor_sweep_plan(const EffMapContext& ctx);

// One sweep at (I_d, I_q) on the calling thread's open model, `places` rotor positions
// over the rotor side's period with the currents turned with the rotor (band property 10
// for "Inner Rotor", else 11): {P_hyst_rotor_base_W, P_eddy_rotor_base_W, P_mag_base_W} at
// RPM_base and, with iron loss on, "stator_per_harmonic_W": the stator's loss per harmonic
// of the electrical period over the places its reads through the symmetry give (many more
// than a table point's), which tells the step count that resolves the stator. Nothing is
// caught.
Json _run_rotor_sweep(double I_d, double I_q, std::int64_t NumPoles, const std::string& Inner_Outer, int places,
                      const Json& all_data, std::int64_t parallel_paths, const std::vector<std::string>& phases,
                      const ElementList& stator_elements, const ElementList& rotor_elements,
                      const ElementList& magnet_elements, bool core_loss_enabled, bool magnet_loss_enabled,
                      double RPM_base);

// Every sweep of the plan on this thread's open model, each tried once more where it fails
// (printed); null where it fails twice. Ticks `ctx.progress` (or reports) once a sweep.
std::vector<Json> _solve_rotor_sweeps(const EffMapContext& ctx, const RotorSweepPlan& plan, const ElementList& stator,
                                      const ElementList& rotor, const ElementList& magnets, const std::string& slice_tag);

// The point worker's share of the sweeps: the spec's "rotor_sweeps" ([[k, I_d, I_q], …],
// with "rotor_places"), solved as _solve_rotor_sweeps does, as entries
// {"rotor_sweep": k, "losses": record} (none for a sweep that failed twice).
Json rotor_sweep_entries(const Json& spec, const ElementList& stator, const ElementList& rotor,
                         const ElementList& magnets);
// The spec of a chunk given its sweeps (plan indices).
void add_rotor_sweeps(Json& spec, const RotorSweepPlan& plan, const std::vector<std::size_t>& sweeps);
// A chunk's entry that holds a sweep's record: its index, or −1 for a table point's entry.
long long rotor_sweep_index(const Json& entry);

// Work of one chunk of the pooled build.
struct ChunkWork {
    std::vector<PointEntry> points;
    std::vector<std::size_t> sweeps;  // indices into the plan's currents
};
// The points and sweeps dealt over at most n_chunks chunks by their solves (a point n_rotor,
// a sweep the plan's places), the costliest first, each to the chunk with least so far.
std::vector<ChunkWork> deal_work(const std::vector<PointEntry>& points, const RotorSweepPlan& plan,
                                 std::size_t n_chunks, std::int64_t n_rotor);

// Every point of `map` with its rotor iron and magnet base losses from the sweeps'
// quadratic (`results[k]` the record of sweep k, null where it failed), its note of an
// unresolved rotor side gone. Where the plan cannot resolve the rotor side, or no sweep came
// back, the points keep their note (the plan's, or one naming the failed sweeps) and no
// rotor-side loss. Each point whose stator loss its places do not resolve (by the sweeps'
// spectra, or without them its own share above them) carries kStatorNotResolved;
// where the map's step count folds a slotting harmonic the sweeps' flux linkages or torque
// show carrying a thousandth of them, every point carries kSlottingNotResolved.
void apply_rotor_sweeps(PointMap& map, const EffMapContext& ctx, const RotorSweepPlan& plan,
                        const std::vector<Json>& results);

}  // namespace pmsm
