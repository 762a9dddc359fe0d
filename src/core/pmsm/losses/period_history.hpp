#pragma once
// The samples of one element set over a stepped run, each row placed in the period of the
// field those elements see, and the Fourier series of each element over that period.
//
// A study steps the rotor through one electrical period P_e = 360°/p in N even steps. The
// stator sees a field of that period. A rotor-side element sees its own: the stator's
// slotting and currents pass it with a period of 360°/g mechanical (g the slot count
// without current), which need not divide P_e (on 12 slots and 10 poles the magnets see a
// 30° period, 2.4 of them per electrical period). Taken as periodic over P_e such a
// waveform leaks into harmonics it does not have; placed in its own period (step k at
// k·P_e/N modulo 360°/g) it is the series of that period, where the places resolve it
// (period_series.hpp).
//
// Folding the steps of many periods into one does not resolve the rotor side: where N
// shares its factors with the slot count the steps fall on few places of the period (24
// slots, 4 poles and 12 steps: all on one), and where they fall on many, each place is a
// different tooth of the mesh, whose small differences the eddy loss weighs with the
// square of their harmonic (on 24 slots and 4 poles the magnet loss of 47 steps reads a
// quarter high). rotor_sampling() takes the rotor side over the first period of its field
// instead, at kPlacesPerSlotPitch places a slot pitch: the steps that fall there and extra
// rotor positions for the rest, or says the losses are not resolved.
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"

namespace pmsm {

struct PeriodPlan {
    int steps = 1;       // N: distinct positions per electrical period
    int pole_pairs = 1;  // p
    int order = 1;       // g: the field repeats every 360/g mechanical degrees
    int places = 1;      // M: evenly spaced places of the field's period the series is taken on
    // The series takes the first period of the field only (rotor_sampling); otherwise the
    // steps fold into the period, p·N / gcd(g, p·N) places.
    bool first_period = false;
    // The field half a period on is its own negative (a stator's without current or with
    // balanced sine-wave currents: a pole pitch on, every source has the other sign), so
    // it has odd harmonics only; even ones in the samples are the mesh's, not the field's.
    bool half_wave = false;
    // The highest harmonic the series keeps (0: all the places hold). Places read through
    // the motor's symmetry sit in other slot pitches of the mesh, off their elements'
    // centroids: a few per cent of noise from place to place, which the eddy loss weighs
    // with the square of every harmonic it reaches.
    int max_harmonic = 0;

    // Where study step `step` (counted from 0, the rotor at step·P_e/N) lies in the field's
    // period, as a share 0 … 1.
    double phase(long long step) const;
    // Its place among the M, 0 … M − 1, or −1 where the series takes no sample of it.
    int place(long long step) const;
    // The rotor position of place q, in mechanical degrees from the study's first step.
    double angle(int q) const;
    // The frequency of the field's period at `rpm`, Hz.
    double base_freq(double rpm) const;
};

// The plan for N steps of p pole pairs and a field of order g (each at least 1), its
// series on the places the steps fold into.
PeriodPlan period_plan(int steps, int pole_pairs, int order);

// The order g of the field a study's elements see: the stator's is p (the electrical
// period); a rotor element's is the slot count without current, and with currents the
// period of the stator's slotting and winding together, gcd(Q, 2·m·p) for balanced
// sine-wave currents of m phases and gcd(Q, p) for any other. p without a slot count.
struct FieldOrders {
    int stator = 1, rotor = 1;
};
FieldOrders field_orders(const Json& all_data, bool loaded, bool sine_currents);

// Places per slot pitch that resolve the rotor iron and magnet loss: on the motors tried
// (surface and V magnets, integral and fractional slots, with and without current) twelve
// come within 1 % of sweeps of 24 places a pitch, eight within 4 %, four miss by up to a
// quarter.
inline constexpr int kPlacesPerSlotPitch = 12;
// Extra rotor positions a study solves at most to resolve them: eight slot pitches' worth.
inline constexpr int kExtraPositionBudget = 8 * kPlacesPerSlotPitch;

// How a rotor-side field's period is sampled for its losses.
struct RotorSampling {
    PeriodPlan plan;          // the grid the series is taken on
    std::vector<int> extra;   // the places of that grid no sampled step falls on, to solve
    int needed = 1;           // places the period needs: kPlacesPerSlotPitch a slot pitch
    int have = 1;             // places the sampled steps give
    bool resolved = true;     // false: neither the steps nor the extra positions allowed resolve it
    int resolving_steps = 0;  // the least step count from N on whose own steps resolve it; 0: none
};

// The sampling of a rotor-side field of order g seen over N steps of p pole pairs, with
// Q slots (0 or less: none known, the steps folded as they fall). The study solves
// `sampled` steps (0 … sampled − 1; N + 1 with both ends of the period). With `extras`
// the places the steps miss may be solved as extra positions, at most `budget` of them;
// without, the steps must resolve the period alone.
RotorSampling rotor_sampling(int steps, int pole_pairs, int order, int slots, int sampled, bool extras,
                             int budget = kExtraPositionBudget);

// The note of a sampling that leaves the losses unresolved, the step counts as the form's
// field counts them (the plan's + `shown_offset`, "steps" named `unit`) and the count that
// resolves them looked for up to `max_shown` (0: any): "not resolved at 12 steps; 96
// steps resolve it", or "…; no step count resolves it".
std::string not_resolved_note(const RotorSampling& r, int shown_offset, const std::string& unit = "steps",
                              int max_shown = 0);
// Why, for the run log: "the rotor-side field repeats every 30.00° and needs 24 places of
// it; the steps give 1 and the 23 more positions " + `limit`.
std::string not_resolved_reason(const RotorSampling& r, const std::string& limit);

// One element set's rows over a study, one row per sampled step and extra position.
struct PeriodHistory {
    PeriodPlan plan;
    FieldHistory x, y;               // y stays empty for a scalar (the vector potential)
    std::vector<int> place;          // per row, on the plan's grid; −1 where the series takes none
    std::vector<double> step_phase;  // per study step, sampled or not: its share of the period
    // Set when the losses of these elements are not resolved: the record's note.
    std::string not_resolved;
    // The elements stand for `images` copies of themselves round the machine, copy j running
    // their waveform j·image_shift of the period later (StatorSymmetryReads): the loss of an
    // instant is the mean over the copies.
    int images = 1;
    double image_shift = 0.0;

    bool empty() const { return x.empty(); }
    // A row of study step k.
    void add_step(long long k, FieldSample vx, FieldSample vy = {});
    // Study step k without a row: one the series takes no sample of.
    void pass_step(long long k);
    // A row of an extra position at place q of the plan's grid.
    void add_place(int q, FieldSample vx, FieldSample vy = {});
};

}  // namespace pmsm
