/*
 * Runs a chunk of map points inside a pool worker, on an analytic machine or through the real
 * point worker, with failures picked by the project data or the grid cell. The first kind acts out
 * its failure mode, then installs the machine, opens a connection and solves a reference before it
 * walks the points and collects their rows. Marker files carry the once-only failures across
 * processes, since one worker's variables are not seen by another.
 */
#include "effmap_test_tasks.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "analytic_machine.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/pmsm/eff_points_worker.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/task_folder.hpp"

namespace efftest {

namespace {

Json chunk(const Json& spec) {
    const Json& data = spec.at("all_data");
    const std::string mode = data.value("effmap_test", "");
    if (mode == "fail") throw std::runtime_error("stand-in chunk failed");
    if (mode == "freeze_once" || mode == "die_once") {
        // The first chunk to get here loses its worker: stopped, or killed.
        const std::string marker = data.at("effmap_test_marker").get<std::string>();
        // O_EXCL lets a single process create the file; the others get -1 and go on to solve, as
        // does a retry after the loss, so the marker must not exist when the run starts.
        const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::kill(::getpid(), mode == "freeze_once" ? SIGSTOP : SIGKILL);
        }
    }
    if (mode == "sleep") {
        pmsm::TaskFolder folder("femm_eff_");
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    // Points at the currents listed under "effmap_test_fail_at" always fail; every point of
    // the first chunk to make the "effmap_test_fail_once" marker fails once.
    MachineParams params;
    if (const Json* at = data.contains("effmap_test_fail_at") ? &data["effmap_test_fail_at"] : nullptr)
        params.fail_at = [list = *at](double i_d, double i_q) {
            // The tolerance absorbs rounding in the currents: 10.0000000001 still matches a listed
            // 10.
            for (const Json& c : list)
                if (std::fabs(c.at(0).get<double>() - i_d) < 1e-6 && std::fabs(c.at(1).get<double>() - i_q) < 1e-6)
                    return true;
            return false;
        };
    if (data.contains("effmap_test_fail_once")) {
        const std::string marker = data.at("effmap_test_fail_once").get<std::string>();
        const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            // The reference solve is spared, as fail_at does not apply to the first one; the chunk
            // still returns, with an error row for each point.
            params.fail_at = [](double, double) { return true; };
        }
    }
    // Must precede openfemm, so that the connection comes from this machine's factory.
    ScopedAnalyticMachine machine(params);
    femm::openfemm(1);
    femm::mi_analyze(1);  // the chunk's reference
    Json out = Json::array();
    const auto phases = spec.at("phases").get<std::vector<std::string>>();
    bool first = true;
    for (const Json& p : spec.at("points")) {
        if (mode == "drop" && std::exchange(first, false)) continue;
        try {
            out.push_back(Json{p.at(0), p.at(1),
                               pmsm::_run_lut_point_swept(spec.at("base_file").get<std::string>(), p.at(2).get<double>(),
                                                          p.at(3).get<double>(), spec.at("NumPoles").get<std::int64_t>(),
                                                          spec.at("Inner_Outer").get<std::string>(),
                                                          spec.at("n_rotor").get<std::int64_t>(), data,
                                                          spec.at("parallel_paths").get<std::int64_t>(), phases, {}, {},
                                                          {}, false, false, spec.at("RPM_base").get<double>(),
                                                          spec.at("R_dc").get<double>())});
        } catch (const std::exception& e) {
            // A failed point becomes a four-element row, null and the message last, against three
            // elements for a solved one, and the loop goes on.
            out.push_back(Json{p.at(0), p.at(1), nullptr, e.what()});
        }
    }
    femm::closefemm();
    return out;
}

// The real point worker, except that the chunk holding grid point (0, 0) fails.
Json engine_chunk(const Json& spec) {
    // Scanned before any solving, so the chunk fails as a whole and returns no rows.
    for (const Json& p : spec.at("points"))
        if (p.at(0) == 0 && p.at(1) == 0) throw std::runtime_error("forced chunk failure");
    return pmsm::_eff_points_worker(spec);
}

}  // namespace

void register_effmap_test_tasks() {
    pool::register_pool_task("effmap_test_chunk", &chunk);
    pool::register_pool_task("effmap_test_engine_chunk", &engine_chunk);
}

}  // namespace efftest
