/*
 * Spreads the slices of a skewed study over a process pool and returns their records in order, or
 * nothing when the caller must solve them itself. The parent half packs the study into one
 * self-contained JSON spec per slice; the worker half, run by the pool on each spec, rebuilds the
 * study call from that spec alone. The member names of the spec are therefore the contract between
 * the halves: whatever the worker reads must be written by the parent or come in through extra.
 */
#include "core/pmsm/skew_parallel.hpp"

#include <unistd.h>

#include <filesystem>

#include "core/infra/core_config.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/pool/run_parallel.hpp"
#include "core/infra/pool/scratch.hpp"
#include "core/modelprep/skew.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/study_table.hpp"
#include "core/pmsm/task_folder.hpp"

namespace pmsm {

int _get_core_count() { return core_config::get_core_count(); }

std::optional<std::vector<Json>> _run_skew_slices_parallel(const std::string& kind, const std::string& filename,
                                                           std::int64_t num_slices, const Json& all_data,
                                                           infra::ProgressTracker* tracker,
                                                           const infra::StopCheck& stop_check,
                                                           std::int64_t per_slice_runs, const Json& extra) {
    const int cores = _get_core_count();
    if (cores <= 1) {
        print_line("[parallel] skew " + kind + ": Cores set to 1 \u2192 running serially");
        return std::nullopt;
    }
    if (num_slices < 2) return std::nullopt;
    print_line("[parallel] skew " + kind + ": " + std::to_string(num_slices) + " slices across up to " +
               std::to_string(cores) + " worker process(es)");
    // Comes after both early returns, so a run that stays serial from the start keeps its
    // connection; a fallback further down begins with it closed.
    close_connection_quietly();

    const std::string src_dir = std::filesystem::current_path().string();
    std::vector<Json> specs;
    specs.reserve(static_cast<std::size_t>(num_slices));
    for (std::int64_t j = 1; j <= num_slices; ++j) {
        Json spec = Json::object();
        spec["kind"] = kind;
        spec["src_dir"] = src_dir;
        // Only the bare name goes in, because the worker uses it twice: to find the file under
        // src_dir and to open the copy in its own folder.
        spec["slice_file"] =
            std::filesystem::path(modelprep::slice_file_name(filename, static_cast<int>(j))).filename().string();
        spec["all_data"] = all_data;
        if (extra.is_object())
            for (const auto& [key, value] : extra.items()) spec[key] = value;
        specs.push_back(std::move(spec));
    }

    const std::string label = kind == "bemf" ? "Back-EMF" : "Torque-ripple";
    const pool::PoolProgress prog = [&](int done, int total) {
        if (tracker)
            tracker->tick(label + " \u2014 skew slice " + std::to_string(done) + "/" + std::to_string(total) +
                              " (parallel)",
                          per_slice_runs);
    };

    std::vector<Json> results;
    try {
        // A stop gets past the handler below only while infra::SimulationAborted does not derive
        // from std::exception; otherwise it would turn into a serial run.
        results = pool::run_parallel(pool::pool_task("_skew_slice_worker"), specs, cores, prog, stop_check);
    } catch (const std::exception& e) {
        print_line("[parallel] skew " + kind + " pool failed, using serial: " + e.what());
        return std::nullopt;
    }
    // One null record discards the whole list: with 4 slices and one failure, the three good
    // records are dropped and the serial loop solves all four.
    for (const Json& r : results)
        if (r.is_null()) {
            print_line("[parallel] skew " + kind + ": a slice failed, using serial");
            return std::nullopt;
        }
    return results;
}

Json _skew_slice_worker(const Json& spec) {
    const std::string kind = spec.at("kind").get<std::string>();
    const std::string src_dir = spec.at("src_dir").get<std::string>();
    const std::string slice_file = spec.at("slice_file").get<std::string>();
    Json all_data = spec.at("all_data");

    TaskFolder folder("femm_slice_");
    folder.copy_in(src_dir, slice_file);
    // Declared after the task folder, so it is destroyed first and the solver has left the folder
    // before that is removed.
    femm::ScopedSolverFolder in_folder(folder.path());
    print_line("[worker pid=" + std::to_string(::getpid()) + "] " + kind + " slice '" + slice_file + "' in " +
                   folder.path(),
               true);
    femm::openfemm(1);
    femm::opendocument(slice_file);
    // at() throws when a member is absent, so the caller has to supply the back-EMF settings
    // through extra; the parent writes none of them itself.
    if (kind == "bemf")
        return studies::getbemf(slice_file, spec.at("NumPoles").get<std::int64_t>(),
                                spec.at("NumSteps").get<std::int64_t>(), spec.at("SaveSteps"),
                                spec.at("Inner_Outer"), spec.at("winding_table"), spec.at("RPM").get<double>(),
                                spec.at("parallel_paths").get<std::int64_t>(), all_data);
    return studies::CurrentStepping(all_data, slice_file);
}

}  // namespace pmsm
