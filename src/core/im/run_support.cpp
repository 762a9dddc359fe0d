/*
 * Shared helpers for the stages of a run: closing the solver without throwing, logging a failed
 * stage to stderr, and passing stage boundaries to the stop check and the progress tracker.
 */
#include "core/im/run_support.hpp"

#include <boost/core/demangle.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <typeinfo>

#include "core/infra/femm/femm.hpp"

namespace im {

void _safe_close_femm() noexcept {
    try {
        femm::mo_close();
    } catch (...) {
    }
    // A block of its own, so that an error from mo_close cannot keep the connection itself from
    // being closed.
    try {
        femm::closefemm();
    } catch (...) {
    }
}

void print_trace(const char* stage, const std::exception& e) {
    // typeid on the reference gives the thrown object's dynamic type, not std::exception.
    const std::string line = std::string("[SimulateIM] ") + stage + " failed: " +
                             boost::core::demangle(typeid(e).name()) + ": " + e.what() + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

double _pct(double computed, double ref) { return std::abs(ref) > 1e-30 ? (computed - ref) / ref * 100.0 : std::nan(""); }

void RunReporter::report(std::int64_t, std::int64_t, const std::string& lbl) const {
    infra::throw_if_stopped(stop_);
    tracker_.set_label(lbl);
}

void RunReporter::_stage4_progress(std::int64_t, std::int64_t, const std::string& lbl) const { report(4, total_, lbl); }

infra::ProgressCallback RunReporter::stage4_callback() const {
    // The lambda captures `this`, so the reporter must outlive the callback.
    return [this](std::int64_t c, std::int64_t t, const std::string& lbl) { _stage4_progress(c, t, lbl); };
}

}  // namespace im
