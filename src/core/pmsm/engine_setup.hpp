#pragma once
// What every function of the PMSM engine relies on, fixed once per process (worker
// processes included) the first time pmsm_engine() is called and only read afterwards,
// so any thread may use it without locks:
//
//   log              the run log (stage, info, warn, error, debug, install_print_filter):
//                    simlog's, or a plain fallback when that cannot be bound;
//   print            the engine's console print: the run log's filtering print, the
//                    console's own when the filter cannot be installed;
//   NVH_PMSM         the NVH analysis, null when it is not available in this process;
//   EXCITATION_ENV   the 27 names handed to excitation formulas, in table order.
//
// The NVH analysis installs its loader with set_nvh_loader() before the first call.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/simlog.hpp"
#include "core/modelprep/expr/value.hpp"

namespace pmsm {

struct RunLog {
    std::function<void(const Json&)> stage;
    std::function<void(const Json&)> info;
    std::function<void(const Json&)> warn;
    std::function<void(const Json&)> error;
    std::function<void(const Json&)> debug;
    std::function<simlog::Printer()> install_print_filter;
};

// simlog's six operations.
RunLog simlog_run_log();
// Unfiltered console lines with the same texts; debug prints nothing.
RunLog fallback_run_log();

// Air-gap flux density per step, its force spectrum and the merge of skew slices.
struct NvhComponent {
    // (radial, tangential) in T at max(16, n_points) stator-frame angles k·360/n.
    std::function<std::pair<std::vector<double>, std::vector<double>>(const Json& all_data, int n_points)>
        sample_airgap_flux;
    // Rows of samples per step (time × angle); drop_last leaves out the repeated last row.
    std::function<Json(const std::vector<std::vector<double>>& Br_matrix,
                       const std::vector<std::vector<double>>& Bt_matrix, double RPM, std::int64_t NumPoles,
                       bool drop_last)>
        compute_nvh_spectrum;
    std::function<Json(const Json& nvh_list)> combine_slices;
};

// Makes the NVH component; throws when it is not available.
using NvhLoader = std::function<std::shared_ptr<const NvhComponent>()>;
// Replaces the loader pmsm_engine() uses. Call before the first pmsm_engine().
void set_nvh_loader(NvhLoader loader);
// The loader set_nvh_loader installed, or one that throws "not part of this build".
NvhLoader nvh_loader();

using ExcitationTable = std::vector<std::pair<std::string, modelprep::expr::Value>>;
// sin … tau: the 27 entries, functions and constants bound now.
ExcitationTable excitation_table();

struct PmsmEngine {
    RunLog log;
    simlog::Printer print;
    std::shared_ptr<const NvhComponent> NVH_PMSM;
    ExcitationTable EXCITATION_ENV;
};

// The loaders of the set-up; a loader that throws takes its fallback. The print comes
// from the bound run log's install_print_filter.
struct EngineBindings {
    std::function<RunLog()> load_log = simlog_run_log;
    NvhLoader load_nvh;  // empty: nvh_loader()
};

PmsmEngine make_pmsm_engine(const EngineBindings& bindings = {});

// The process's engine state, made on first use.
const PmsmEngine& pmsm_engine();

// One console line through pmsm_engine().print.
void print_line(const std::string& line, bool flush = false);

}  // namespace pmsm
