#pragma once
// Helpers the induction-motor runs share around their stages: the stage-boundary reporter
// (stop check first, then the step text), the percent deviation of the debug tables, and
// the solver clean-up every stage ends with.
#include <cstdint>
#include <exception>
#include <string>

#include "core/infra/progress.hpp"
#include "core/infra/run_control.hpp"

namespace im {

// mo_close() then closefemm() on the calling thread's connection, each tried on its own
// and every error swallowed. Never throws.
void _safe_close_femm() noexcept;

// What a failed stage leaves on the error stream for support: the stage, the error's type
// and its message.
void print_trace(const char* stage, const std::exception& e);

// 100·(computed − ref)/ref when |ref| > 1e-30, else NaN.
double _pct(double computed, double ref);

// A run's stage boundaries: `report` raises infra::SimulationAborted when the stop check
// answers true (the label stays), else sets the tracker's label, which resends the
// progress. The count and total it is given are ignored. Both must outlive the reporter.
class RunReporter {
public:
    RunReporter(const infra::StopCheck& stop, infra::ProgressTracker& tracker, std::int64_t total = 6)
        : stop_(stop), tracker_(tracker), total_(total) {}

    void report(std::int64_t c = 0, std::int64_t t = 0, const std::string& lbl = "") const;
    // report(4, total, lbl): the progress callback handed to the torque-slip stage.
    void _stage4_progress(std::int64_t c, std::int64_t t, const std::string& lbl) const;
    infra::ProgressCallback stage4_callback() const;

private:
    const infra::StopCheck& stop_;
    infra::ProgressTracker& tracker_;
    std::int64_t total_;
};

}  // namespace im
