#pragma once
// What the back-EMF and torque-ripple studies share: the step-copy names, the phase list
// of a coil table, the per-step mesh and air-gap sampling for the losses and the force
// spectrum, the three optional loss/spectrum sections built from those samples, and the
// per-index mean of the skew merges. Console tags carry the study's tag ("NL" or "L").
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/run_control.hpp"
#include "core/inputs/friction_windage.hpp"
#include "core/modelprep/dq/trajectory.hpp"
#include "core/pmsm/losses/element_sample.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/period_history.hpp"
#include "core/pmsm/losses/stator_symmetry.hpp"

namespace pmsm {

// `filename` with every ".FEM" replaced by tag + k + ".FEM" (tag "_BEMF_step" or
// "_TorqueRipple_step").
std::string step_copy_name(const std::string& filename, const std::string& tag, long long k);

// The sorted distinct non-empty phases of a coil table (the study's circuit names).
std::vector<std::string> table_phases(const Json& winding_table);

// Parallel_Paths with parallel_paths as its default, that with 1; at least 1.
std::int64_t parallel_paths_of(const Json& all_data);

// Element 2 of the circuit's properties over the parallel paths; a zero path count is
// refused (std::invalid_argument).
double phase_flux_linkage(const std::string& phase, std::int64_t parallel_paths);

// The per-step samples of a study for its losses and force spectrum.
struct StudySamples {
    bool core_loss_enabled = false;
    bool magnet_loss_enabled = false;
    bool nvh_enabled = false;
    int nvh_points = 512;

    ElementList stator_elements, rotor_elements, magnet_elements;
    bool mesh_ready = false;
    bool magnet_collected = false;
    // (Bx, By) of the stator and rotor elements and A of the magnets, each row placed in
    // the period of the field the elements see.
    PeriodHistory B_s, B_r, A_m;
    // The stator read through the motor's symmetry: each solve gives its field at
    // stator_symmetry.fold places a whole number of ripple periods apart, as few of the
    // motor's stator_fold as its iron loss needs (see stator_reads_for).
    FieldSymmetry stator_symmetry;
    int stator_fold = 1;
    int stator_solve_places = 1;
    std::optional<StatorSymmetryReads> stator_reads;
    // The elements the stator's history holds: those of the reads (one sector standing for
    // the whole stator, where the symmetry repeats it round the machine), else all of them.
    const ElementList& stator_read_elements() const { return stator_reads ? stator_reads->elements() : stator_elements; }
    std::vector<std::vector<double>> nvh_Br, nvh_Bt;
    // How the rotor side's period is sampled: the extra positions its losses take.
    RotorSampling rotor;
    std::string rotor_reason;  // why its losses stay unresolved, for the run log
    int sampled = 0;           // the study's steps, 0 … sampled − 1
    bool extras_done = false;

    // The guarded samplings of step k of the loaded solution. Failures print "[CoreLoss
    // <tag>] Mesh sampling failed at step k: …" (and the MagnetLoss and NVH forms) and
    // the run goes on.
    void sample_step(const Json& all_data, long long k, const std::string& tag);
    // The rotor and magnet samples of the loaded solution at extra position q (place q of
    // the rotor side's grid), guarded as sample_step's.
    void sample_extra(int q, const std::string& tag);
    // Whether the extra positions are still to be solved: rotor or magnet elements are
    // collected and the rotor side has places the steps miss.
    bool extras_due() const;
    // After step k, the places of the rotor side's grid that no row holds and no later
    // step gives: its extra positions, with those of steps whose sampling failed.
    std::vector<int> missing_places(long long k) const;
};

// The symmetry the stator's reads take for `solve_places` solves over the electrical period:
// of the motor's (`motor`, fold F), the coarsest whose fold f (a divisor of F: f reads a
// solve, the field f·(F/f)… ripple periods on) gives lcm(solve_places, f) places holding
// harmonics up to `order`; the motor's own where none does.
FieldSymmetry stator_reads_for(const FieldSymmetry& motor, int solve_places, int order);

// The switches and NVH settings of a study of `steps` positions per electrical period,
// `sampled` of them solved (steps 0 … sampled − 1): the two loss switches by truthiness,
// `nvh_key` only while the engine has an NVH analysis, and the periods the elements see
// (`loaded` with currents, `sine_currents` when those are balanced sine waves). With
// `extras` (currents known at any rotor angle) the rotor side may take extra positions;
// where its losses stay unresolved the histories carry the note, its step counts shown
// as the form's field counts them (the plan's steps + `shown_offset`).
StudySamples study_samples(const Json& all_data, const char* nvh_key, int steps, int sampled, bool loaded,
                           bool sine_currents, bool extras, int shown_offset);

// The rotor side's extra positions after step k (missing_places), each a solve of the
// model with the band (property `band`) at the place's angle and the currents
// `set_currents(angle)` sets, sampled into the rotor and magnet histories. Ticks
// `progress` once each (adding them to its total) with `label` + " — rotor-side position
// j/n". Marks them done.
void solve_extra_positions(StudySamples& s, long long k, int band, const std::function<void(double)>& set_currents,
                           const std::string& tag, const infra::StopCheck& stop, infra::ProgressTracker* progress,
                           const std::string& label);

// core_loss_<tag>: {} when off (with the skip line), the combined record, or {"error"}.
// Its electrical_freq_Hz, and the magnet record's, are a switched-reluctance motor's
// stroke frequency (frequency_pole_count).
Json core_loss_section(const Json& all_data, const StudySamples& s, double RPM, double NumPoles,
                       const std::vector<double>& angles, const std::string& tag);
// magnet_loss_<tag>: {} when off or without magnet elements, the loss record, or
// {"error"} ("no magnet samples" when elements were found but no step was sampled).
Json magnet_loss_section(const Json& all_data, const StudySamples& s, double RPM, double NumPoles,
                         const std::string& tag);
// nvh_<tag>: {} when NVH is off, the spectrum, or {"error"}.
Json nvh_section(const StudySamples& s, double RPM, double NumPoles, const std::string& tag);

// Entry j: the mean of the entries j of the lists longer than j; as long as the longest.
std::vector<double> per_index_mean(const std::vector<std::vector<double>>& lists);

// (max − min) / |mean| × 100, 0.0 for a zero mean.
double ripple_percent(double mean, double max, double min);

// {average_Nm, maximum_Nm, minimum_Nm, ripple_percent} of a torque waveform over one
// period whose last position repeats the first: the mean over the period's distinct
// positions (counting the repeat would weigh one position twice), the extremes over all.
// An empty list is refused (std::invalid_argument naming `what`).
Json torque_statistics(const std::vector<double>& torques, const char* what);

std::vector<double> reals_of(const Json& list);
Json json_of(const std::vector<double>& values);
// {phase: [values]} in the order of `phases`.
Json phase_series_json(const std::vector<std::string>& phases, const modelprep::dq::PhaseSeries& m);

// d[key] as stored, or `def` when missing (or d is no map).
Json stored_or(const Json& d, const char* key, const Json& def);
// The speed at which the project's friction and windage figure holds, and the loss at a
// speed: the rule every family shares.
using inputs::friction_windage_at;
using inputs::rated_speed_of;
// The speed a loaded study runs at: Speed_RPM, else Rated_Speed, else the default. A blank
// speed beside a rated speed is refused by the entry checks; the studies still fall back.
double study_speed_of(const Json& all_data);
// The same as a number, null when Pfw is blank or no finite number: the figure the results'
// power balance takes, recorded with the study that ran at that speed.
Json friction_windage_entry(const Json& all_data, double speed_rpm);
// A text as it is, any other value in its plain form.
std::string text_of(const Json& v);

}  // namespace pmsm
