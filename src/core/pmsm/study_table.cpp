/*
 * Routes study calls through one process-wide table of functions. A wrapper in studies looks up
 * its slot at the time of the call, has slot() check that it is filled, and passes arguments,
 * result and exceptions through unchanged. StudyOverride swaps the whole table and raises a
 * counter that study_override_active() reads. The counter is atomic but the table has no lock, so
 * a swap must not overlap calls on other threads.
 */
#include "core/pmsm/study_table.hpp"

#include <atomic>
#include <stdexcept>

namespace pmsm {

namespace {

// Hands back a reference into the table, not a copy, so it holds only until that slot is
// reassigned; the wrappers call it within the same expression.
template <class Fn>
const Fn& slot(const Fn& fn, const char* name) {
    // Calling an empty std::function would throw std::bad_function_call, which does not say which
    // study is absent.
    if (!fn) throw std::runtime_error(std::string("study function not available in this build: ") + name);
    return fn;
}

}  // namespace

// The local static is built on the first call, so start-up code in other files can use it whatever
// the initialisation order; its slots start empty.
StudyTable& study_table() {
    static StudyTable table;
    return table;
}

namespace {
// A count, not a flag, so nested overrides work: with two alive it is 2, and after the inner one
// ends it is 1, still active.
std::atomic<int> overrides{0};
}  // namespace

// The initialiser saves the current table before the body overwrites it. Overrides must end in
// reverse order of creation: if A were destroyed before a later B, B would put A's table back.
StudyOverride::StudyOverride(const StudyTable& replacement) : previous_(study_table()) {
    study_table() = replacement;
    ++overrides;
}

StudyOverride::~StudyOverride() {
    study_table() = previous_;
    --overrides;
}

bool study_override_active() { return overrides > 0; }

namespace studies {

Json getbemf(const std::string& filename, std::int64_t NumPoles, std::int64_t NumSteps, const Json& SaveSteps,
             const Json& Inner_Outer, const Json& winding_table, double RPM, std::int64_t parallel_paths,
             Json& all_data, const infra::StopCheck& stop_check_callback, infra::ProgressTracker* progress,
             const std::string& progress_prefix) {
    return slot(study_table().getbemf, "getbemf")(filename, NumPoles, NumSteps, SaveSteps, Inner_Outer,
                                                   winding_table, RPM, parallel_paths, all_data,
                                                   stop_check_callback, progress, progress_prefix);
}

Json CurrentStepping(Json& all_data, const std::string& filename, const infra::StopCheck& stop_check_callback,
                     infra::ProgressTracker* progress, const std::string& progress_prefix) {
    return slot(study_table().CurrentStepping, "CurrentStepping")(all_data, filename, stop_check_callback, progress,
                                                                   progress_prefix);
}

Json TorqueSpeedCurve(Json& all_data, const std::string& filename, const infra::StopCheck& stop_check_callback,
                      infra::ProgressTracker* progress, const std::string& progress_prefix) {
    return slot(study_table().TorqueSpeedCurve, "TorqueSpeedCurve")(all_data, filename, stop_check_callback,
                                                                     progress, progress_prefix);
}

Json EfficiencyMap(Json& all_data, const std::string& filename, const infra::ProgressCallback& progress_callback,
                   const infra::StopCheck& stop_check_callback, infra::ProgressTracker* progress) {
    return slot(study_table().EfficiencyMap, "EfficiencyMap")(all_data, filename, progress_callback,
                                                               stop_check_callback, progress);
}

// The three combine slots share one type, so naming the wrong slot here would still compile; keep
// slot and error text matched.
Json combine_skewed_bemf(const std::vector<Json>& slices, const std::string& filename) {
    return slot(study_table().combine_skewed_bemf, "combine_skewed_bemf")(slices, filename);
}

Json combine_skewed_CurrentStepping(const std::vector<Json>& slices, const std::string& filename) {
    return slot(study_table().combine_skewed_CurrentStepping, "combine_skewed_CurrentStepping")(slices, filename);
}

Json combine_skewed_TorqueSpeedCurve(const std::vector<Json>& slices, const std::string& filename) {
    return slot(study_table().combine_skewed_TorqueSpeedCurve, "combine_skewed_TorqueSpeedCurve")(slices, filename);
}

// Neighbouring arguments share types (I_d and I_q, the element lists, the two flags), so the
// compiler will not catch a swapped pair.
Json _run_lut_point_swept(const std::string& filename, double I_d, double I_q, std::int64_t NumPoles,
                          const std::string& Inner_Outer, std::int64_t n_rotor, const Json& all_data,
                          std::int64_t parallel_paths, const std::vector<std::string>& phases,
                          const ElementList& stator_elems, const ElementList& rotor_elems,
                          const ElementList& magnet_elems, bool core_loss_enabled, bool magnet_loss_enabled,
                          double RPM_base, double R_dc) {
    return slot(study_table()._run_lut_point_swept, "_run_lut_point_swept")(
        filename, I_d, I_q, NumPoles, Inner_Outer, n_rotor, all_data, parallel_paths, phases, stator_elems,
        rotor_elems, magnet_elems, core_loss_enabled, magnet_loss_enabled, RPM_base, R_dc);
}

Json normalize_payload(const Json& payload) {
    return slot(study_table().normalize_payload, "normalize_payload")(payload);
}

// The on-load study passes step_angle_mech as 720/num_poles/(num_steps - 1): 4 poles and 91 steps
// give 180/90 = 2 degrees.
Json resample_to_steps(const Json& phase_norm, std::int64_t num_steps, std::int64_t num_poles, double step_angle_mech) {
    return slot(study_table().resample_to_steps, "resample_to_steps")(phase_norm, num_steps, num_poles,
                                                                       step_angle_mech);
}

}  // namespace studies
}  // namespace pmsm
