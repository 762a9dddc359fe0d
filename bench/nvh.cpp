// The NVH analysis: one study's force spectrum, the default motor sound, and one step's
// air-gap sampling on the benchmark motor through the solver connection.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/infra/femm/client.hpp"
#include "core/infra/femm/endpoint.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/json/json.hpp"
#include "core/nvh/airgap_sampling.hpp"
#include "core/nvh/force_spectrum.hpp"
#include "core/nvh/motor_sound.hpp"
#include "support/checkout_paths.hpp"

namespace {

constexpr double kPi = std::numbers::pi;

std::filesystem::path scratch(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// 37 rotor steps (one electrical period, both ends) of 512 points of an eight-pole field
// with slot ripple: the studies' default call.
void BM_Spectrum37x512(benchmark::State& state) {
    std::vector<std::vector<double>> br(37, std::vector<double>(512)), bt = br;
    for (int m = 0; m < 37; ++m)
        for (int n = 0; n < 512; ++n) {
            const double th = 2 * kPi * n / 512, rot = 2 * kPi * (m % 36) / 36 / 4;
            br[m][n] = 0.9 * std::cos(4 * (th - rot)) * (1 - 0.2 * std::cos(48 * th));
            bt[m][n] = 0.1 * std::sin(4 * (th - rot));
        }
    for (auto _ : state) benchmark::DoNotOptimize(nvh::spectrum_from_rows(br, bt, 3000, 8));
}
BENCHMARK(BM_Spectrum37x512)->Unit(benchmark::kMillisecond);

// The sound panel's default: 30 s at 44.1 kHz of the 12 strongest tones and the 10 kHz tone.
void BM_Sound30s(benchmark::State& state) {
    Json dominant = Json::array();
    for (int i = 0; i < 16; ++i)
        dominant.push_back(Json{{"mech_order", 4.0 * (i + 1)}, {"magnitude_Pa", 1e4 / (i + 1)}});
    const Json nvh{{"dominant", dominant}};
    const auto dir = scratch("qvl_bench_nvh_sound_");
    const std::string path = (dir / "bench.wav").string();
    for (auto _ : state) benchmark::DoNotOptimize(nvh::synthesize_motor_audio(nvh, path));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Sound30s)->Unit(benchmark::kMillisecond);

// The band pass of one rotor step: 512 mo_getgapb reads of a solved and loaded solution of
// models/ipm_36s6p_band.txt, replies parsed, acceptance checked.
void BM_SampleGap512(benchmark::State& state) {
    const auto dir = scratch("qvl_bench_nvh_gap_");
    const femm::EndpointFactory previous = femm::set_endpoint_factory([dir](bool) {
        std::unique_ptr<femm::SolverEndpoint> engine = femm::make_engine_endpoint(false);
        auto run = [&](const std::string& cmd) {
            const std::string r = engine->execute(cmd);
            if (!r.empty() && r[0] == 'e') throw std::runtime_error(cmd + " -> " + r);
        };
        run("setcurrentdirectory(\"" + dir.string() + "\")");
        std::ifstream in(checkout::source_dir().string() + "/bench/models/ipm_36s6p_band.txt");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) run(line);
        run("mi_modifyboundprop(\"SlidingBand\",10,3.3)");
        run("mi_analyze(1)");
        run("mi_loadsolution()");
        return engine;
    });
    femm::FemmClient::default_client().openfemm(1, dir.string());
    const Json data{{"Inner_Outer", "Inner Rotor"}, {"StatorID", 100}, {"RotorOD", 98.5}};
    nvh::sample_airgap_flux(data, 512);  // the solution's ring harmonics, once per step
    for (auto _ : state) benchmark::DoNotOptimize(nvh::sample_airgap_flux(data, 512));
    femm::FemmClient::default_client().closefemm();
    femm::set_endpoint_factory(previous);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SampleGap512)->Unit(benchmark::kMillisecond);

}  // namespace
