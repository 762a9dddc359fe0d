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
#include <optional>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"

namespace pmsm {

struct PeriodPlan {
    int steps = 1;       // N: distinct positions per electrical period
    int pole_pairs = 1;  // p
    int order = 1;       // g: the field repeats every 360/g mechanical degrees
    int places = 1;      // M: evenly spaced places of the field's period that steps can take

    // The place of study step `step` (counted from 0, the rotor at step·P_e/N), 0 … M − 1.
    int place(long long step) const;
    // The frequency of the field's period at `rpm`, Hz.
    double base_freq(double rpm) const;
};

// The plan for N steps of p pole pairs and a field of order g (each at least 1).
PeriodPlan period_plan(int steps, int pole_pairs, int order);

// The order g of the field a study's elements see: the stator's is p (the electrical
// period); a rotor element's is the slot count without current, and with currents the
// period of the stator's slotting and winding together, gcd(Q, 2·m·p) for balanced
// sine-wave currents of m phases and gcd(Q, p) for any other. p without a slot count.
struct FieldOrders {
    int stator = 1, rotor = 1;
};
FieldOrders field_orders(const Json& all_data, bool loaded, bool sine_currents);

// One element set's rows over a study, one row per sampled step.
struct PeriodHistory {
    PeriodPlan plan;
    FieldHistory x, y;        // y stays empty for a scalar (the vector potential)
    std::vector<int> place;   // per row

    bool empty() const { return x.empty(); }
    // A row of step k.
    void add_step(long long k, FieldSample vx, FieldSample vy = {});
};

}  // namespace pmsm
