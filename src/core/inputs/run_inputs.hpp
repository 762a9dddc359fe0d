#pragma once
// The numeric inputs of every run, described once (inputs::Field), and the checks of what
// a run reads. The simulation page's Start, the winding page's preview and the engines'
// entry checks call the same functions, so a value is refused by all of them with the same
// sentence or taken by all of them as the same number.
//
// Blanks. A blank field takes the one default its readers agree on, and the form names it;
// where they read a blank differently (the speed of an on-load run beside a rated speed,
// the 0deg drive's current, the supply voltage and frequency, the capacitances a drive
// needs, the parallel paths) it is refused. The DC bus (300 V) and the wire sizes (1 mm)
// take the defaults earlier pages stored them blank for.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/inputs/fields.hpp"

namespace inputs {

// The counts a permanent-magnet run's results grow with, bounded so that the largest
// results the form allows always fit a project file (qvl_io::kMaxJsonMemberBytes for the
// results file, written and read whole): the map's speed and torque axes (Speed Step
// each), its current grid (Max Current (A) / Step Current (A) steps on each of its two
// axes), and a study's steps, where each skew slice adds about half what an unskewed step
// records: steps · (2 + slices) at most kMostStepWeight.
inline constexpr std::int64_t kMostMapSpeedSteps = 200;
inline constexpr std::int64_t kMostMapCurrentSteps = 100;
inline constexpr std::int64_t kMostStepWeight = 12000;
// Rotor positions an efficiency-map point may sweep.
inline constexpr std::int64_t kMostRotorSweepSteps = 10;
// Pieces a magnet may be cut into along its length and across it: far more than any magnet
// has, and small enough that their product (each piece's volume is divided by it) stays
// exact in every integer and real the loss works in.
inline constexpr std::int64_t kMostMagnetSegments = 10000;

// Friction and windage (W), page 1's entry: every run reads it; a blank takes 0.
extern const Field friction_windage;

// The permanent-magnet form of the simulation page; keys as the engine reads them.
namespace pm {
extern const Field speed, rotor_position, bemf_steps, perturbation, ripple_steps, current, q_axis_current, dc_bus,
    max_current, step_current, speed_steps, rotor_sweep, temperature, axial_segments, radial_segments;
// Current (A) as the drive method of `data` reads it: `current` (blank: 1.0) for MTPA and
// the custom drive's torque-speed curve, `q_axis_current` (blank refused) for the 0deg drive.
const Field& drive_current(const Json& data);
}

// The induction-motor forms.
namespace im {
extern const Field temperature, line_voltage, supply_voltage, frequency, curve_points, run_capacitance,
    start_capacitance, capacitor_esr, split_resistance, switch_speed;
}

// The winding page's inputs.
namespace winding {
extern const Field de_overhang, nde_overhang, parallel_paths, wire_size, num_wires, wire_size_main, wire_size_aux,
    num_wires_main, num_wires_aux;
}

// The NVH window's sound entries.
namespace sound {
extern const Field duration, constant_speed, sweep_speed;
}

// The most a study's count `steps` (pm::bemf_steps, pm::ripple_steps) may be for the
// project `d`: its limit, or what a skewed study's slices leave.
std::int64_t most_study_steps(const Json& d, const Field& steps);

// What a permanent-magnet run reads, for the studies and options switched on in `data`:
// every refusal in the order of the form. The drive's currents are held to Max Current (A)
// while the efficiency map is on; the DC bus, shown with every run's weights, is read
// whenever the drive method has one. The counts that size the results are held to the
// bounds above, a skewed study's steps to what its slices leave.
std::vector<std::string> pm_run_refusals(const Json& data);

// What an induction-motor run reads: the operating inputs of the form and, for the
// single-phase motor, its drive circuit. The form writes all its keys; a key data lacks
// altogether keeps the stages' default (the capacitances a capacitor drive needs aside).
std::vector<std::string> im_run_refusals(const Json& data, bool single_phase);

// The rated speed against the synchronous speed of the supply, worded for the user:
// `rated` empty counts as 0 and `frequency` empty as 50 Hz; the pole count is the data's
// NumPoles (4 when missing, empty or 0; a text must be a whole number).
std::optional<std::string> rated_speed_refusal(const std::string& rated, const std::string& frequency,
                                               const Json& data);

// One point of an entered current waveform, row counted from 1: two finite numbers, or a
// row left blank on both sides (no point, no refusal). A blank cell, or a text or number
// that is no finite number, is refused naming phase, row and column.
std::optional<std::string> waveform_point_refusal(const std::string& phase, std::size_t row, const Json& time,
                                                  const Json& current);

// The points one phase of the custom current waveform may hold, all kept by the project
// file: a phase of more is refused naming the phase, its count and this limit.
inline constexpr std::size_t kMostWaveformPoints = 10'000;
std::optional<std::string> waveform_length_refusal(const std::string& phase, std::size_t points);

// The winding page's inputs as the winding readers take them; a single-phase winding's
// own wire fields fall back to wire_size and num_wires when blank, as the readers do. The
// page writes every one of its keys: data lacking a key altogether (no winding page made
// it) keeps the readers' default for it.
std::vector<std::string> winding_refusals(const Json& data, bool single_phase);
// The wire fields' part of winding_refusals.
std::vector<std::string> wire_refusals(const Json& data, bool single_phase);
// The coil table's part: a table laid out for another pole count than NumPoles, which no
// run can magnetise (winding::pole_count_problem).
std::vector<std::string> coil_table_refusals(const Json& data);

}  // namespace inputs
