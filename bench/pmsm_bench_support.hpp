#pragma once
// What the PMSM benchmarks share: a private working folder with the engine behind the
// solver connection, the solve time of the engine counted apart from the rest, and a
// worker count for the pool.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/infra/core_config.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"

namespace bench_pmsm {

// Seconds spent inside mi_analyze by every connection made while a SolveClock lives.
class SolveClock {
public:
    SolveClock() : seconds_(std::make_shared<std::atomic<double>>(0.0)) {
        auto total = seconds_;
        previous_ = femm::set_endpoint_factory([total](bool shown) -> std::unique_ptr<femm::SolverEndpoint> {
            struct Timed : femm::SolverEndpoint {
                std::unique_ptr<femm::SolverEndpoint> inner;
                std::shared_ptr<std::atomic<double>> total;
                std::string execute(std::string_view c) override {
                    if (c.rfind("mi_analyze", 0) != 0) return inner->execute(c);
                    const auto t0 = std::chrono::steady_clock::now();
                    std::string r = inner->execute(c);
                    total->fetch_add(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
                    return r;
                }
            };
            auto e = std::make_unique<Timed>();
            e->inner = femm::make_engine_endpoint(shown);
            e->total = total;
            return e;
        });
    }
    ~SolveClock() { femm::set_endpoint_factory(previous_); }
    double seconds() const { return seconds_->load(); }
    void reset() { seconds_->store(0.0); }

private:
    std::shared_ptr<std::atomic<double>> seconds_;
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

}  // namespace bench_pmsm
