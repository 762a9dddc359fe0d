#pragma once
// What the efficiency map's table builders read, fixed once the current grid is known
// and never changed afterwards, and the progress forwarding of a build without tracker.
#include <cstdint>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/run_control.hpp"

namespace pmsm {

struct EffMapContext {
    Json all_data;
    double I_max = 100.0;
    double step_A = 10.0;
    std::vector<double> Id_axis, Iq_axis;  // −I_max … 0 and 0 … I_max
    std::size_t n_id = 0, n_iq = 0;
    std::int64_t total_lut_points = 0;
    std::int64_t n_rotor = 5;
    int band_index = 10;
    std::vector<std::string> phases;
    std::int64_t NumPoles = 4;
    std::string Inner_Outer = "Inner Rotor";
    std::int64_t parallel_paths = 1;
    double RPM_base = 1000.0;
    double R_dc = 0.0;
    bool core_loss_enabled = false;
    bool magnet_loss_enabled = false;
    infra::ProgressTracker* progress = nullptr;
    infra::StopCheck stop_check_callback;
    infra::ProgressCallback progress_callback;

    // A grid node the table solves: a corner of a grid cell that reaches within the current
    // limit, so that the table covers the whole limit (its corners beyond the limit hold
    // the values between which the points on the limit lie).
    bool valid(std::size_t i, std::size_t j) const;
};

// Raises the stop when asked for, else forwards (cur, tot, lbl) to the progress callback.
void report(const EffMapContext& ctx, std::int64_t cur, std::int64_t tot, const std::string& lbl = "");

}  // namespace pmsm
