// Loss models on the benchmark motor (models/ipm_36s6p_band.txt: 36 slots, 6 poles, band in
// the gap): element collection and one step's sampling over the solver connection, then
// the whole-array iron and magnet loss of a 37-step run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"
#include "replay_model.hpp"

namespace {

// The calling thread's connection to an engine session that has replayed the model and
// solved it once; the element lists of groups 1, 2 and 21.
struct SolvedMotor {
    std::filesystem::path dir;
    pmsm::ElementList stator, rotor, magnet;

    SolvedMotor() : dir(std::filesystem::temp_directory_path() / ("qvl_bench_losses_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir);
        std::shared_ptr<femm::SolverEndpoint> engine = bench::replay_model(dir.string(), "ipm_36s6p_band.txt");
        struct Shared : femm::SolverEndpoint {
            std::shared_ptr<femm::SolverEndpoint> inner;
            std::string execute(std::string_view c) override { return inner->execute(c); }
        };
        femm::set_endpoint_factory([engine](bool) {
            auto e = std::make_unique<Shared>();
            e->inner = engine;
            return std::unique_ptr<femm::SolverEndpoint>(std::move(e));
        });
        femm::openfemm(1, dir.string());
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        auto lists = pmsm::_collect_elements_by_groups({{1, "stator"}, {2, "rotor"}, {21, "magnet"}});
        stator = std::move(lists[0]);
        rotor = std::move(lists[1]);
        magnet = std::move(lists[2]);
    }
    ~SolvedMotor() {
        femm::closefemm();
        femm::set_endpoint_factory({});
        std::filesystem::remove_all(dir);
    }
};

SolvedMotor& motor() {
    static SolvedMotor m;
    return m;
}

// 37 steps of a sample, each scaled by a step's own factor.
pmsm::FieldHistory stepped(const pmsm::FieldSample& sample, double depth) {
    pmsm::FieldHistory h;
    for (int k = 0; k < 37; ++k) {
        pmsm::FieldSample row = sample;
        const double f = 1.0 + depth * std::cos(2 * M_PI * k / 36);
        for (std::size_t j = 0; j < row.size(); ++j) row[j] *= f * (1 + 0.1 * std::sin(0.37 * static_cast<double>(j) + k));
        h.push_back(std::move(row));
    }
    return h;
}

void BM_CollectElements(benchmark::State& state) {
    auto& m = motor();
    for (auto _ : state) {
        const auto lists = pmsm::_collect_elements_by_groups({{1, "stator"}, {2, "rotor"}, {21, "magnet"}});
        benchmark::DoNotOptimize(lists.data());
    }
    state.counters["elements"] = static_cast<double>(femm::mo_numelements());
    state.counters["collected"] = static_cast<double>(m.stator.size() + m.rotor.size() + m.magnet.size());
}
BENCHMARK(BM_CollectElements)->Unit(benchmark::kMillisecond);

void BM_SampleStep(benchmark::State& state) {
    auto& m = motor();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pmsm::_sample_B_mesh(m.stator).data());
        benchmark::DoNotOptimize(pmsm::_sample_B_mesh(m.rotor).data());
        benchmark::DoNotOptimize(pmsm::sample_A_and_B(m.magnet).A.data());
    }
    state.counters["queries"] = static_cast<double>(m.stator.size() + m.rotor.size() + m.magnet.size());
}
BENCHMARK(BM_SampleStep)->Unit(benchmark::kMillisecond);

void BM_CoreLossMesh(benchmark::State& state) {
    auto& m = motor();
    const auto bs = stepped(pmsm::_sample_B_mesh(m.stator), 0.5);
    const auto br = stepped(pmsm::_sample_B_mesh(m.rotor), 0.05);
    const Json coeffs = pmsm::m19_fallback_coeffs();
    for (auto _ : state) {
        const Json s = pmsm::calculate_core_loss_mesh(m.stator, bs, coeffs, 1000, 6, 0.1, "Stator NL");
        const Json r = pmsm::calculate_core_loss_mesh(m.rotor, br, coeffs, 1000, 6, 0.1, "Rotor NL");
        benchmark::DoNotOptimize(s["total_core_loss_W"].get<double>() + r["total_core_loss_W"].get<double>());
    }
    state.counters["elements"] = static_cast<double>(m.stator.size() + m.rotor.size());
}
BENCHMARK(BM_CoreLossMesh)->Unit(benchmark::kMillisecond);

void BM_MagnetLoss(benchmark::State& state) {
    auto& m = motor();
    auto a = stepped(pmsm::_sample_A_mesh(m.magnet), 1.0);
    a.pop_back();  // one period without the first position repeated
    const auto b = stepped(pmsm::_sample_B_mesh_magnet(m.magnet), 0.2);
    const Json coeffs{{"conductivity", 667000.0}, {"density", 7500.0}, {"axial_segments", 1}, {"radial_segments", 1}};
    for (auto _ : state) {
        const Json r = pmsm::calculate_magnet_eddy_current_loss(m.magnet, a, b, coeffs, 1000, 6, 0.1);
        benchmark::DoNotOptimize(r["total_magnet_loss_W"].get<double>());
    }
    state.counters["elements"] = static_cast<double>(m.magnet.size());
}
BENCHMARK(BM_MagnetLoss)->Unit(benchmark::kMillisecond);

}  // namespace
