// Torque-speed curve and efficiency map on the benchmark motor (models/ipm_36s6p_band.txt:
// 36 slots, 6 poles, band in the gap), both losses on, 10 A: the 14-solve curve, the
// default 451-solve map serially and on 2, 4 and 8 workers (each must give the serial
// map), the operating-point search alone, how fast a Stop ends a pooled build, and a pooled
// build on 4 workers of which one is stopped (SIGSTOP) or killed a second into the run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/infra/core_config.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/infra/pool/worker.hpp"
#include "core/pmsm/effmap/context.hpp"
#include "core/pmsm/effmap/efficiency_map.hpp"
#include "core/pmsm/torque_speed/torque_speed_curve.hpp"
#include "replay_model.hpp"

namespace {

namespace fs = std::filesystem;
constexpr const char* kModel = "ipm_36s6p_band.fem";

// A working folder holding the replayed model, made the process's folder while alive.
struct MotorFolder {
    fs::path dir = fs::temp_directory_path() / ("qvl_bench_effmap_" + std::to_string(::getpid()));
    fs::path old = fs::current_path();
    MotorFolder() {
        fs::create_directories(dir);
        bench::replay_model(dir.string(), "ipm_36s6p_band.txt");
        fs::current_path(dir);
    }
    ~MotorFolder() {
        fs::current_path(old);
        fs::remove_all(dir);
    }
};

MotorFolder& motor() {
    static MotorFolder m;
    return m;
}

Json motor_data() {
    Json table = Json::array();
    for (const char* p : {"Phase A", "Phase B", "Phase C"}) table.push_back(Json{{"Phase", p}});
    return Json{{"WindingTable", table},       {"NumPoles", "6"},         {"NumSlots", "36"}, {"Corelength", "100"},
                {"Inner_Outer", "Inner Rotor"}, {"Max Current (A)", "10"}, {"Current (A)", "10"},
                {"DC Bus Voltage (V)", "300"}, {"Speed_RPM", "1000"},     {"phase_resistance", "Phase A: 0.3"},
                {"CoreLoss_Enabled", true},    {"MagnetEddyLoss_Enabled", true}};
}

// The saved worker count while alive (a settings file of its own).
struct Cores {
    explicit Cores(int n) {
        core_config::detail::override_cpu_count(16);
        core_config::detail::override_settings_path((motor().dir / "settings.json").string());
        core_config::set_core_count(n);
    }
    ~Cores() {
        core_config::detail::override_settings_path(std::nullopt);
        core_config::detail::override_cpu_count(std::nullopt);
    }
};

Json run_map(int cores, const infra::StopCheck& stop = {}) {
    Cores c(cores);
    femm::openfemm(1);
    femm::opendocument(kModel);
    Json data = motor_data();
    Json out = pmsm::EfficiencyMap(data, kModel, {}, stop, nullptr);
    if (femm::default_client().is_open()) femm::closefemm();
    return out;
}

const std::string& serial_text() {
    static const std::string text = infra::write_json(run_map(1), 4);
    return text;
}

void BM_TorqueSpeedCurve(benchmark::State& state) {
    motor();
    for (auto _ : state) {
        femm::openfemm(1);
        femm::opendocument(kModel);
        Json data = motor_data();
        const Json r = pmsm::TorqueSpeedCurve(data, kModel);
        femm::closefemm();
        state.counters["base_rpm"] = r["base_speed_rpm"].get<double>();
    }
}
BENCHMARK(BM_TorqueSpeedCurve)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_EffMapSerial(benchmark::State& state) {
    motor();
    for (auto _ : state) benchmark::DoNotOptimize(serial_text().size());
}
BENCHMARK(BM_EffMapSerial)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_EffMapPooled(benchmark::State& state) {
    motor();
    const std::string& serial = serial_text();
    for (auto _ : state) {
        const std::string text = infra::write_json(run_map(static_cast<int>(state.range(0))), 4);
        if (text != serial) state.SkipWithError("the pooled map differs from the serial one");
    }
}
BENCHMARK(BM_EffMapPooled)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Search and record of the default 50 × 50 map over the 109 points the 10 × 10 grid solves
// (the 90 within the current limit and those that close its cells) of a linear machine.
void BM_EffMapSearch(benchmark::State& state) {
    motor();
    pmsm::EffMapTables t;
    t.all_data = motor_data();
    t.I_max = 10;
    t.step_A = 1;
    t.speed_steps = 50;
    t.V_DC = 300;
    t.V_max = 300 / std::sqrt(3.0);
    t.NumPoles = 6;
    t.pole_pairs = 3;
    t.RPM_base = 1000;
    t.freq_base = 50;
    t.R_dc = 0.3;
    t.phases = {"Phase A", "Phase B", "Phase C"};
    t.core_loss_enabled = t.magnet_loss_enabled = true;
    t.Id_axis = pmsm::linspace(-10, 0, 11);
    t.Iq_axis = pmsm::linspace(0, 10, 11);
    t.psi_pm = 0.1;
    pmsm::EffMapContext grid;
    grid.I_max = t.I_max;
    grid.Id_axis = t.Id_axis;
    grid.Iq_axis = t.Iq_axis;
    pmsm::PointMap map = pmsm::empty_point_map(11, 11);
    for (std::size_t i = 0; i < 11; ++i)
        for (std::size_t j = 0; j < 11; ++j) {
            const double id = t.Id_axis[i], iq = t.Iq_axis[j];
            if (!grid.valid(i, j)) continue;
            const double pd = 0.1 + 2e-3 * id, pq = 4e-3 * iq;
            map[i][j] = Json{{"I_mag", std::hypot(id, iq)}, {"gamma_deg", std::atan2(iq, id) * 180 / M_PI},
                             {"I_d", id}, {"I_q", iq}, {"torque", 1.5 * 3 * (pd * iq - pq * id)}, {"psi_d", pd},
                             {"psi_q", pq}, {"psi_total", std::hypot(pd, pq)},
                             {"base_losses", {{"P_hyst_stator_base_W", 5.0 + 0.1 * iq}, {"P_eddy_stator_base_W", 2.0},
                                              {"P_hyst_rotor_base_W", 0.5}, {"P_eddy_rotor_base_W", 0.2},
                                              {"P_mag_base_W", 0.3}, {"P_cu_base_W", 1.0}, {"P_core_base_W", 7.7},
                                              {"freq_base_Hz", 50.0}}}};
        }
    for (auto _ : state) {
        const pmsm::EffMapTables tables = pmsm::effmap_tables(t, map);
        benchmark::DoNotOptimize(pmsm::efficiency_map_record(tables).size());
    }
}
BENCHMARK(BM_EffMapSearch)->Unit(benchmark::kMillisecond);

// From the Stop (raised 2 s into a pooled build on 8 workers) to the abort.
void BM_EffMapStop(benchmark::State& state) {
    motor();
    for (auto _ : state) {
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> asked;
        auto stop = [&] {
            if (!asked && std::chrono::steady_clock::now() - start > std::chrono::seconds(2))
                asked = std::chrono::steady_clock::now();
            return asked.has_value();
        };
        try {
            run_map(8, stop);
            state.SkipWithError("the build was not stopped");
        } catch (const infra::SimulationAborted&) {
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - *asked).count();
            state.SetIterationTime(s);
            state.counters["stop_to_abort_s"] = s;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EffMapStop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// This process's children (the pool's workers), from /proc.
std::vector<pid_t> children() {
    std::vector<pid_t> out;
    const std::string self = std::to_string(::getpid());
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string line;
        if (!std::getline(in, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// Arg 0: one worker stopped (SIGSTOP) 1 s into the build; arg 1: one killed. The lost
// worker's chunk runs again on another, the rest are kept: the map is the serial one.
void BM_EffMapPooledLostWorker(benchmark::State& state) {
    motor();
    const std::string& serial = serial_text();
    const int sig = state.range(0) == 0 ? SIGSTOP : SIGKILL;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread saboteur([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            while (!done) {
                if (const auto kids = children(); !kids.empty()) {
                    ::kill(kids.front(), sig);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        const std::string text = infra::write_json(run_map(4), 4);
        done = true;
        saboteur.join();
        if (text != serial) state.SkipWithError("the map differs from the serial one");
    }
}
BENCHMARK(BM_EffMapPooledLostWorker)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    pool::register_pool_tasks();
    if (pool::is_pool_worker(argc, argv)) return pool::run_pool_worker(argc, argv);
    femm::install_engine_factory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
