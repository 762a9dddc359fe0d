// The engine stages of a three-phase induction-motor run on the benchmark cage motor, drawn
// by the builders at start in a scratch folder: material weights (one solve), the
// saturation map (16 nonlinear solves, with the analytical parameter set's magnetising
// reactance and saturation factor beside the map's as counters), the element-wise iron loss
// of the rated solution and the frozen-permeability rotor stage (8 harmonic solves).
#include <benchmark/benchmark.h>

#include <numbers>
#include <string>

#include "core/analytic/im/parameters.hpp"

#include "core/im/im_materials.hpp"
#include "core/im/iron_loss.hpp"
#include "core/im/material_weights.hpp"
#include "core/im/precompute.hpp"
#include "core/im/rotor_params.hpp"
#include "core/im/saturation_map.hpp"
#include "im_bench_motor.hpp"

namespace {

// The drawn motor and its pre-computation, made once for the whole program.
struct Motor {
    im_bench::BenchFolder folder{"qvl_bench_im"};
    Json& data = folder.data;
    Json precomp;
    Motor() {
        im_bench::QuietStdout quiet;
        precomp = im::precompute_all(data);
    }
};

Motor& motor() {
    static Motor m;
    return m;
}

void BM_MaterialWeights(benchmark::State& state) {
    Motor& m = motor();
    im_bench::QuietStdout quiet;
    for (auto _ : state) benchmark::DoNotOptimize(im::materialweightIM(m.data));
}
BENCHMARK(BM_MaterialWeights)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SaturationMap(benchmark::State& state) {
    Motor& m = motor();
    im_bench::QuietStdout quiet;
    for (auto _ : state) {
        Json pre = m.precomp;
        benchmark::DoNotOptimize(im::MagnetostaticLmMap(m.data, pre));
        m.precomp = pre;
    }
    // The analytical set on the same motor: its Xm against the map's, and its saturation
    // factor against the unsaturated gap's inductance over the map's rated one.
    Json a = m.data;
    const Json par = analytic::mec_im::compute_im_parameters(a, m.precomp["V_phase"].get<double>(), 50.0);
    const double Lm = m.precomp["Lm_rated"].get<double>();
    const Json& dg = par["diagnostics"];
    state.counters["Xm_map_ohm"] = 2 * std::numbers::pi * 50 * Lm;
    state.counters["Xm_analytic_ohm"] = par["Xm"].get<double>();
    state.counters["k_sat_map"] = m.precomp["Lm"].get<double>() / Lm;
    state.counters["k_sat_analytic"] =
        1 / (1 - dg["saturation_factor_yoke"].get<double>() - dg["saturation_factor_tooth"].get<double>());
}
BENCHMARK(BM_SaturationMap)->Unit(benchmark::kSecond)->Iterations(1);

void BM_IronLossFromAns(benchmark::State& state) {
    Motor& m = motor();
    if (!m.precomp.contains("ans_path")) {
        im_bench::QuietStdout quiet;
        im::MagnetostaticLmMap(m.data, m.precomp);
    }
    const Json props = im::_get_steel_props("M-19 Steel", im::_load_mat_lib());
    std::int64_t elements = 0;
    im_bench::QuietStdout quiet;
    for (auto _ : state) {
        const Json r = im::_iron_loss_from_ans(m.precomp["ans_path"], props, 0.1, {1}, {2}, 50.0, 1.5);
        elements = r["stator_n_elem"].get<std::int64_t>() + r["rotor_n_elem"].get<std::int64_t>();
    }
    state.counters["iron_elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_IronLossFromAns)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HarmonicRotorParams(benchmark::State& state) {
    Motor& m = motor();
    if (!m.precomp.contains("I_m_rated")) {
        im_bench::QuietStdout quiet;
        im::MagnetostaticLmMap(m.data, m.precomp);
    }
    im_bench::QuietStdout quiet;
    for (auto _ : state) benchmark::DoNotOptimize(im::HarmonicRotorParams(m.data, m.precomp));
}
BENCHMARK(BM_HarmonicRotorParams)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ElementCount(benchmark::State& state) {
    Motor& m = motor();
    if (!m.precomp.contains("I_m_rated")) {
        im_bench::QuietStdout quiet;
        im::MagnetostaticLmMap(m.data, m.precomp);
    }
    std::int64_t n = 0;
    for (auto _ : state) {
        femm::openfemm(1);
        femm::opendocument(femm::_femm_path("temp_IM_rated.FEM"));
        femm::mi_loadsolution();
        n = femm::mo_numelements();
        femm::closefemm();
    }
    state.counters["elements"] = static_cast<double>(n);
}
BENCHMARK(BM_ElementCount)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
