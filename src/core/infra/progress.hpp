#pragma once
// One forward-only count of the steps of a simulation run (solver solves, and for
// induction motors the points of their slip sweeps), with an up-front estimate made
// from the project data so that the progress bar is proportioned across the phases.
//
// Until finalize() every report is (done, max(total, done + 1), label), so a too low
// estimate grows with the count and the bar never shows 100 % or steps back; after it
// every report is (total, total, label). Whatever the callback throws is dropped, the
// stop request included: a run stops only through its stop checks.
//
// Not thread-safe: a tracker and its adapters are used on the thread of the run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace infra {

class ProgressTracker {
public:
    // total below 1 counts as 1.
    explicit ProgressTracker(std::int64_t total, ProgressCallback callback = {});

    // Replaces the label when `label` is non-empty; reports either way.
    void set_label(const std::string& label = "");
    // done += max(0, n); a given label replaces the current one, the empty text included.
    void tick(std::optional<std::string> label = std::nullopt, std::int64_t n = 1);
    // total = max(1, total + n); reports nothing.
    void add_total(std::int64_t n);
    // Enters the final state for good and replaces the label.
    void finalize(const std::string& label = "Simulation complete");

    // A callback for a stage that reports (local index reached, local total, label) once
    // per solve: it ticks this tracker by the advance of the index (a restart ticks 0)
    // with the label base_label + " — " + lbl (or whichever of the two is non-empty).
    // The adapter refers to this tracker, which must outlive it.
    ProgressCallback child(const std::string& base_label = "");

    std::int64_t total() const { return total_; }
    std::int64_t done() const { return done_; }
    const std::string& label() const { return label_; }
    bool is_final() const { return final_; }

private:
    void _emit();

    std::int64_t total_;
    std::int64_t done_ = 0;
    ProgressCallback _cb;
    std::string label_;
    bool final_ = false;
};

// Readers of one key of the project data: the stored value, or `def` when the key is
// missing, null, empty or unreadable. _i cuts toward zero and saturates at the 64-bit
// range; both give `def` for values that read as NaN or infinite.
std::int64_t _i(const Json& d, std::string_view key, std::int64_t def);
double _f(const Json& d, std::string_view key, double def);

// Number of skew slices, at least 1.
std::int64_t _pmsm_num_slices(const Json& all_data);
// (valid current-grid points, rotor steps per point) of the efficiency map. The grid
// has at most 10 000 steps per axis, so absurd current and step values stay bounded.
std::pair<std::int64_t, std::int64_t> _eff_map_solves(const Json& all_data);

// Estimated solves of a PMSM run, at least 1; saturates instead of overflowing.
std::int64_t count_pmsm_femm_runs(const Json& all_data);
// A single-phase induction-motor design: every non-empty "Phase" of the coil table is
// "Main" or "Aux" (exactly as stored) and "Main" is among them. The estimate below and the
// engine's dispatch share this rule.
bool is_single_phase_im(const Json& all_data);
// 221 for a single-phase induction motor (15 solves + 206 slip points), else 23.
std::int64_t count_im_femm_runs(const Json& all_data);

}  // namespace infra
