#pragma once
// What the PMSM benchmarks share: a private working folder with the engine behind the
// solver connection, the engine's time counted apart from the rest, a worker count for the
// pool, a quiet standard output, and the band model of models/ipm_36s6p_band.txt.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/infra/core_config.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/json.hpp"
#include "replay_model.hpp"
#include "quiet_output.hpp"

namespace bench_pmsm {

using bench_support::QuietStdout;

// Seconds the engine spends on the commands of every connection made while a SolveClock
// lives: solving (mi_analyze), reading models and solutions (open, mi_loadsolution) and
// answering point queries (mo_getpointvalues).
class SolveClock {
public:
    struct Totals {
        std::atomic<double> solve{0.0}, load{0.0}, points{0.0};
    };

    SolveClock() : totals_(std::make_shared<Totals>()) {
        auto totals = totals_;
        previous_ = femm::set_endpoint_factory([totals](bool shown) -> std::unique_ptr<femm::SolverEndpoint> {
            struct Timed : femm::SolverEndpoint {
                std::unique_ptr<femm::SolverEndpoint> inner;
                std::shared_ptr<Totals> totals;
                std::string execute(std::string_view c) override {
                    std::atomic<double>* into = c.rfind("mi_analyze", 0) == 0        ? &totals->solve
                                                : c.rfind("open(", 0) == 0 ||
                                                          c.rfind("mi_loadsolution", 0) == 0
                                                    ? &totals->load
                                                : c.rfind("mo_getpointvalues", 0) == 0 ? &totals->points
                                                                                       : nullptr;
                    if (!into) return inner->execute(c);
                    const auto t0 = std::chrono::steady_clock::now();
                    std::string r = inner->execute(c);
                    into->fetch_add(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
                    return r;
                }
            };
            auto e = std::make_unique<Timed>();
            e->inner = femm::make_engine_endpoint(shown);
            e->totals = totals;
            return e;
        });
    }
    ~SolveClock() { femm::set_endpoint_factory(previous_); }
    double seconds() const { return totals_->solve.load(); }
    double load_seconds() const { return totals_->load.load(); }
    double point_seconds() const { return totals_->points.load(); }
    void reset() {
        totals_->solve.store(0.0);
        totals_->load.store(0.0);
        totals_->points.store(0.0);
    }

private:
    std::shared_ptr<Totals> totals_;
    femm::EndpointFactory previous_;
};

// A fresh folder under the temporary folder made the current one while alive.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& tag)
        : dir_(std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()))),
          old_(std::filesystem::current_path()) {
        femm::install_engine_factory();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    ~WorkFolder() {
        if (femm::default_client().is_open()) femm::closefemm();
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_, old_;
};

// core_config::get_core_count() answers `cores` while alive.
class Cores {
public:
    explicit Cores(int cores) {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("qvl_bench_cores_" + std::to_string(::getpid()) + ".json"))
                                     .string();
        core_config::detail::override_settings_path(path);
        core_config::set_core_count(cores);
        path_ = path;
    }
    ~Cores() {
        core_config::detail::override_settings_path(std::nullopt);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }

private:
    std::string path_;
};

// The project data of the band model: its diameters, phases and steels.
inline Json band_model_data() {
    Json table = Json::array();
    for (const char* p : {"Phase A", "Phase B", "Phase C"}) table.push_back(Json{{"Phase", p}, {"Turns", "20"}});
    return Json{{"Inner_Outer", "Inner Rotor"}, {"InnerOuter", "Inner Rotor"}, {"NumSlots", "36"}, {"NumPoles", "6"},
                {"StatorOD", "150"},   {"StatorID", "100"},  {"RotorOD", "98.5"}, {"RotorID", "30"},
                {"Hs0", "1"},          {"Hs1", "0"},         {"Hs2", "11"},      {"Corelength", "100"},
                {"StatorSteel", "M-19 Steel"}, {"RotorSteel", "M-19 Steel"}, {"Magnet", "N42"},
                {"Winding", "Copper"}, {"WindingTable", table}, {"Speed_RPM", "1000"},
                {"phase_resistance", "Phase A: 0.3, Phase B: 0.3, Phase C: 0.3"}};
}

// The band model replayed into an engine session and saved as `file` in the current folder.
inline void save_band_model(const std::string& file) {
    const auto engine = bench::replay_model(std::filesystem::current_path().string(), "ipm_36s6p_band.txt");
    const std::string r = engine->execute("mi_saveas(\"" + file + "\")");
    if (!r.empty() && r[0] == 'e') throw std::runtime_error(r);
}

}  // namespace bench_pmsm
