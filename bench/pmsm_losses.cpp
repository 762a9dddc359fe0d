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
    // At exit the thread's connection is already gone with the thread's own objects: only
    // the folder is left to remove.
    ~SolvedMotor() { std::filesystem::remove_all(dir); }
};

SolvedMotor& motor() {
    static SolvedMotor m;
    return m;
}

// 36 steps of one period (6 poles) of a sample's components, each scaled by a step's own
// factor; the rotor's period that of its 36 slots passing.
pmsm::PeriodHistory stepped(const pmsm::FluxSample& sample, double depth, int order) {
    pmsm::PeriodHistory h;
    h.plan = pmsm::period_plan(36, 3, order);
    for (int k = 0; k < 36; ++k) {
        pmsm::FluxSample row = sample;
        const double f = 1.0 + depth * std::cos(2 * M_PI * k / 36);
        for (std::size_t j = 0; j < row.Bx.size(); ++j) {
            const double g = f * (1 + 0.1 * std::sin(0.37 * static_cast<double>(j) + k));
            row.Bx[j] *= g;
            row.By[j] *= g;
        }
        h.add_step(k, std::move(row.Bx), std::move(row.By));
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
        benchmark::DoNotOptimize(pmsm::sample_B_components(m.stator).Bx.data());
        benchmark::DoNotOptimize(pmsm::sample_B_components(m.rotor).Bx.data());
        benchmark::DoNotOptimize(pmsm::_sample_A_mesh(m.magnet).data());
    }
    state.counters["queries"] = static_cast<double>(m.stator.size() + m.rotor.size() + m.magnet.size());
}
BENCHMARK(BM_SampleStep)->Unit(benchmark::kMillisecond);

void BM_CoreLossMesh(benchmark::State& state) {
    auto& m = motor();
    const auto bs = stepped(pmsm::sample_B_components(m.stator), 0.5, 3);
    const auto br = stepped(pmsm::sample_B_components(m.rotor), 0.05, 36);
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
    const pmsm::FieldSample a0 = pmsm::_sample_A_mesh(m.magnet);
    const auto a = stepped(pmsm::FluxSample{a0, a0}, 1.0, 36);
    const Json coeffs{{"conductivity", 667000.0}, {"density", 7500.0}, {"axial_segments", 1}, {"radial_segments", 1}};
    for (auto _ : state) {
        const Json r = pmsm::calculate_magnet_eddy_current_loss(m.magnet, a, coeffs, 1000, 6, 0.1);
        benchmark::DoNotOptimize(r["total_magnet_loss_W"].get<double>());
    }
    state.counters["elements"] = static_cast<double>(m.magnet.size());
}
BENCHMARK(BM_MagnetLoss)->Unit(benchmark::kMillisecond);

}  // namespace
