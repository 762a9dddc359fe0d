#pragma once
// One electrical cycle of phase current: cell values read as numbers, the cycle mapped onto
// fractions 0..1 of the electrical period, and periodic linear interpolation, as the
// torque-ripple study replays it at its rotor steps and the wizard previews it.
//
//   _to_float(x)            a cell value as a number: reals and integers as they are, texts by
//                           num::parse_real ("inf" and "nan" included); absent for null,
//                           booleans, containers and texts that are not decimal numbers.
//   normalize_cycle(t, i)   pairs up to the shorter list, drops pairs with an absent value,
//                           leaves out pairs with a non-finite one and names their rows in
//                           `non_finite`, sorts stably by time and maps the times onto 0..1;
//                           fewer than two pairs or no time span give the unusable cycle.
//                           Throws std::invalid_argument when either argument is not a list.
//   _interp_periodic_scalar  the current at one query fraction, wrapped by x - floor(x); the
//                           first interval in index order that holds it wins.
//   resample_phase          zeros for fewer than two samples, else the interpolation per query.
//   step_fractions          the cycle fraction of each rotor step.
//   resample_to_steps       every phase of phase_norm, in order, at the step fractions.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"

namespace waveform {

// Fractions non-decreasing from exactly 0.0 to exactly 1.0, the currents beside them; both
// empty for an unusable cycle.
struct Cycle {
    std::vector<double> frac;
    std::vector<double> cur;
    // Rows (from 0) left out for a time or current that reads as a number but is not finite
    // (NaN, inf): a run refuses such a cycle naming them, a preview draws the rest.
    std::vector<std::size_t> non_finite = {};
    bool operator==(const Cycle&) const = default;
};

// Phase name to its cycle, in insertion order.
using PhaseNorm = std::vector<std::pair<std::string, Cycle>>;
// Phase name to one current per rotor step, in the order of the PhaseNorm it came from.
using StepCurrents = std::vector<std::pair<std::string, std::vector<double>>>;

std::optional<double> _to_float(const Json& x);

Cycle normalize_cycle(const Json& times, const Json& currents);

double _interp_periodic_scalar(std::span<const double> frac, std::span<const double> cur, double x);

std::vector<double> resample_phase(std::span<const double> frac, std::span<const double> cur,
                                   std::span<const double> x_fracs);

std::vector<double> step_fractions(std::int64_t num_steps, std::int64_t num_poles, double step_angle_mech);

StepCurrents resample_to_steps(const PhaseNorm& phase_norm, std::int64_t num_steps, std::int64_t num_poles,
                               double step_angle_mech);

// The JSON forms the study table passes around: {phase: [[fractions], [currents]]} and
// {phase: [currents]}. phase_norm_from_json throws std::invalid_argument for an entry that
// is not a pair of two equally long lists of numbers.
Json to_json(const PhaseNorm& phase_norm);
Json to_json(const StepCurrents& steps);
PhaseNorm phase_norm_from_json(const Json& value);

}  // namespace waveform
