#pragma once
// Whether the figures a rotor-stepping study samples hold at its step count, read from the
// harmonic orders that carry each figure. Orders count harmonics of the electrical period.
//
// A study samples M distinct places of the electrical period (the back-EMF study N of its
// N + 1 steps, the torque-ripple study N − 1 of its N). Harmonic h then shows at bin h mod M
// (or its mirror): on the mean where M divides h, beside the fundamental where h ≡ ±1.
// Which harmonics carry a figure follows from the motor:
//   - the slotting: lcm(Q, 2p) slot-pole periods a turn, s = lcm(Q, 2p)/p of them in an
//     electrical period; the torque carries s·k (cogging and slot ripple), the flux
//     linkages and the stator's field s·k ± 1 (the slot harmonics);
//   - the winding: the m-phase currents with the EMF's harmonics 2m·k ± 1 give torque at
//     2m·k (6k on three phases); the magnets' field shape the odd orders 3, 5, 7;
//   - the drive: balanced sine-wave currents repeat the torque r = lcm(g, 2p)/p times an
//     electrical period (g the rotor-side field's order, period_history.hpp), so M places
//     of the period are M / gcd(M, r) even places of that ripple period; other currents
//     are taken over the electrical period alone.
// Amplitudes fall with the order, so a figure needs its carrying orders up to a rank:
// kWindingRanks of the winding's and kSlotRanks of the slotting's. Where the samples miss
// them the figure is marked "not resolved at 10 steps; 11 steps resolve it" (the least count
// above that resolves it, looked for up to the form's limit). The cogging torque is the
// back-EMF study's own warning (cogging_warning): read directly, 8 places a period.
#include <cstdint>
#include <functional>
#include <string>

#include "core/infra/json/json.hpp"

namespace pmsm {

// Winding orders 2m·k the mean torque needs kept off its bin, k = 1 … kWindingRanks.
inline constexpr int kWindingRanks = 4;
// Slotting orders s·k, k = 1 … kSlotRanks.
inline constexpr int kSlotRanks = 3;
// Samples a period of the strongest ripple (and of the cogging) its peaks need: a sine
// read at 8 even phases keeps at least cos(π/8) = 92 % of its peak-to-peak.
inline constexpr int kSamplesPerPeriod = 8;

struct StudyOrders {
    int pole_pairs = 1;
    int slot_count = 0;  // 0: not known ("slots" is a Qt macro)
    int phases = 3;
    int slotting = 0;  // s; 0 without a slot count
    int ripple = 1;    // r: the torque's periods in an electrical period
};

// The orders of the motor of `all_data` (NumSlots, the coil table's phases) with NumPoles
// poles; `sine_currents` for a drive of balanced sine-wave currents.
StudyOrders study_orders(const Json& all_data, std::int64_t NumPoles, bool sine_currents);

// The rules, each over M distinct places of the electrical period.
// Mean torque: no winding or slotting order of the ranks on the mean.
bool mean_torque_resolved(const StudyOrders& o, long long places);
// Maximum, minimum and ripple: the mean, and kSamplesPerPeriod even places (folded into
// the ripple period) of the strongest order, max(2m, s), with every carrying order below
// the places' Nyquist order.
bool torque_ripple_resolved(const StudyOrders& o, long long places);
// The back-EMF's fundamental: at least three places, and none of the field-shape orders
// 3, 5, 7 of the flux linkage beside the fundamental. Its RMS (the waveform's, with every
// harmonic) needs the shape too (shape_resolved).
bool back_emf_fundamental_resolved(const StudyOrders& o, long long places);
// The orders the shape of the back-EMF and the stator's field carry: 3, 5, 7 and the slot
// harmonics k·s ± 1 up to k = `slot_ranks`; the highest of them. The back-EMF's RMS and the
// stator's iron loss need the first pair (slot_ranks 1); its THD and peaks, ratios of the
// harmonics alone where a few per cent of the fundamental is a sizeable share, the second
// too (kThdSlotRanks).
inline constexpr int kThdSlotRanks = 2;
int shape_order(const StudyOrders& o, int slot_ranks = 1);
// Every shape order below the Nyquist order of the places (those of the stator's series
// for the iron).
bool shape_resolved(const StudyOrders& o, long long places, int slot_ranks = 1);
// The cogging torque read directly: kSamplesPerPeriod places a slotting period.
bool cogging_resolved(const StudyOrders& o, long long places);
// A phase's mean copper loss: the square of a sine current has its 2nd harmonic, off the
// mean from three places.
bool phase_copper_resolved(long long places);

// The figures of a study the step count does not resolve: each its note, empty where
// resolved. Keys are the records'.
struct StudyMarks {
    std::string average, ripple;              // torque_statistics: average_Nm; maximum, minimum, ripple
    std::string emf_rms, emf_shape, cogging;  // back_emf_analysis: RMS_V; Max_V, Peak_to_Peak_V, THD_percent
    std::string emf_fundamental;              // the back-EMF's fundamental (the sound figure beside a marked RMS)
    std::string stator_iron;                  // core loss: stator_core_loss_W and the stator's per-step curve
    std::string phase_copper;                 // copper_loss: per_phase_avg_copper_loss_W
};

// How a study's steps fall: `places(N)` distinct places over the electrical period at N
// steps, the stator's series `stator_places(N)`.
struct StudyGrid {
    bool on_load = false;                // N − 1 places (the torque-ripple study), else N
    long long most_steps = 0;            // the form's limit for the count
    int stator_fold = 1;                 // stator places read from each solve (the symmetry's turns)
    long long places(long long steps) const { return on_load ? steps - 1 : steps; }
    long long stator_places(long long steps) const;
};

// The back-EMF study's marks at `steps` (fundamental, RMS, shape, cogging, stator iron).
StudyMarks bemf_marks(const StudyOrders& o, const StudyGrid& g, long long steps);
// The torque-ripple study's (average, ripple, stator iron, phase copper).
StudyMarks ripple_marks(const StudyOrders& o, const StudyGrid& g, long long steps);

// The note "not resolved at 10 steps; 11 steps resolve it" of a figure `resolved` does not
// hold at `steps`, empty where it does; the count looked for up to `most_steps`.
std::string count_note(long long steps, long long most_steps, const std::function<bool(long long)>& resolved);

// Why a figure is not resolved at M places (the stator's series places for the iron), for
// the warning line: the order that misses and what it is.
std::string mean_torque_reason(const StudyOrders& o, long long places);
std::string torque_ripple_reason(const StudyOrders& o, long long places);
std::string back_emf_fundamental_reason(const StudyOrders& o, long long places);
// `what` leads: "its" for the back-EMF, "the stator field's" for the iron.
std::string shape_reason(const StudyOrders& o, long long places, const char* what, int slot_ranks = 1);
std::string phase_copper_reason(long long places);

}  // namespace pmsm
