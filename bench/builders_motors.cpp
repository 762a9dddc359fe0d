// The studies on the motors the builders draw, as a user's own motor meets them: the
// 36-slot 6-pole flat-magnet motor of pmsm_motor.hpp and the 48-slot 8-pole V-magnet motor
// with flat shoulders of pmsm_motor_48s8p.hpp. Element counts per mesh density, the
// rotor-stepping studies on one core, a 3-slice skew on 3 workers, the efficiency map on 8,
// the material weights, and the accuracy of "Medium" against each motor's own "Fine" mesh
// (back-EMF fundamental, mean torque at rated current, cogging peak to peak). This
// executable is its own pool worker.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/infra/pool/task_registry.hpp"
#include "core/infra/pool/worker.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/modelprep/skew.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/effmap/efficiency_map.hpp"
#include "core/pmsm/material_weights.hpp"
#include "core/pmsm/skew_parallel.hpp"
#include "core/pmsm/study_sequence.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "pmsm_bench_support.hpp"
#include "pmsm_motor.hpp"
#include "pmsm_motor_48s8p.hpp"

namespace {

using bench_pmsm::QuietStdout;

// Motor 36 or 48: its project data (rated current, rotor on the q-axis of the current
// phasor's zero), drawn into the current folder and prepared as `file` at `density`.
struct Motor {
    // Also decides which motor is built: 48 picks the V-magnet motor with 8 poles, and the code
    // treats any other value as the 36-slot motor with 6 poles.
    int slots = 36;
    Json data;
};

// Draws into the current folder, so a WorkFolder must be in place first. The density is only
// recorded here and takes effect when the study file is prepared.
Motor draw_motor(int slots, const std::string& density) {
    Motor m;
    m.slots = slots;
    if (slots == 48) {
        bench_pmsm::build_pmsm_motor_48s8p();
        m.data = bench_pmsm::pmsm_motor_48s8p_data();
        m.data["Current (A)"] = "100";
    } else {
        bench_pmsm::build_pmsm_motor();
        m.data = bench_pmsm::pmsm_motor_data();
        m.data["Current (A)"] = "10";
    }
    m.data["Mesh_Density"] = density;
    m.data["Speed_RPM"] = "1000";
    m.data["Drive_Method"] = "0deg advanced angle";
    // Comes last because it is given the record as filled so far, with the current and drive
    // method already in it.
    m.data["Rotor_Position"] = modelprep::SetRotortoIq(m.data);
    return m;
}

// Must follow draw_motor() in the same folder. It writes the file that the matching study function
// opens by name.
void prepare(const Motor& m, const std::string& file) {
    QuietStdout quiet;
    pmsm::prepare_study_file(m.data, file);
}

// Elements of the prepared model `file`, as its solve meshes it.
std::size_t elements_of(const std::string& file) {
    // The element count belongs to the solution, so the model has to be solved and the solution
    // loaded before it can be asked for. The session is closed again for the next density.
    femm::openfemm(1);
    femm::opendocument(file);
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    const auto n = static_cast<std::size_t>(femm::mo_numelements());
    femm::closefemm();
    return n;
}

// Each density is drawn afresh and prepared under the same file name, so the three counts come
// from separate models, each stored under its density's name.
void BM_Elements(benchmark::State& state) {
    const int slots = static_cast<int>(state.range(0));
    const char* densities[] = {"Coarse", "Medium", "Fine"};
    bench_pmsm::WorkFolder folder("qvl_bench_elements");
    for (auto _ : state) {
        for (const char* d : densities) {
            const Motor m = draw_motor(slots, d);
            prepare(m, "temp_Bemf.FEM");
            state.counters[d] = static_cast<double>(elements_of("temp_Bemf.FEM"));
        }
    }
}
BENCHMARK(BM_Elements)->Arg(36)->Arg(48)->Unit(benchmark::kSecond)->Iterations(1);

// Expects temp_Bemf.FEM to be prepared already. It opens a session and the document for the study
// and has no closing call of its own.
Json bemf(const Motor& m, int steps) {
    femm::openfemm(1);
    femm::opendocument("temp_Bemf.FEM");
    const Json d = m.data;
    return pmsm::getbemf("temp_Bemf.FEM", m.slots == 48 ? 8 : 6, steps, false, "Inner Rotor", d["WindingTable"], 1000.0,
                         1, d);
}

Json ripple(const Motor& m, int steps) {
    femm::openfemm(1);
    femm::opendocument("temp_TorqueRipple.FEM");
    // A copy, so that the step count, stored as text like the other form values, does not reach
    // the caller's motor.
    Json d = m.data;
    d["Num Steps_TorqueSim"] = std::to_string(steps);
    return pmsm::CurrentStepping(d, "temp_TorqueRipple.FEM");
}

// Drawing and preparing are done before the loop, so the time covers opening the file and the
// study itself.
void BM_BemfStudy(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_builders_bemf");
    const Motor m = draw_motor(static_cast<int>(state.range(0)), "Medium");
    prepare(m, "temp_Bemf.FEM");
    bench_pmsm::SolveClock clock;
    for (auto _ : state) {
        // Reset on each pass, so "solve_s" is the solver's part of the last pass and can be set
        // against the total time.
        clock.reset();
        QuietStdout quiet;
        benchmark::DoNotOptimize(bemf(m, 36).size());
    }
    state.counters["solve_s"] = clock.seconds();
}
BENCHMARK(BM_BemfStudy)->Arg(36)->Arg(48)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TorqueRippleStudy(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_builders_ripple");
    const Motor m = draw_motor(static_cast<int>(state.range(0)), "Medium");
    prepare(m, "temp_TorqueRipple.FEM");
    bench_pmsm::SolveClock clock;
    for (auto _ : state) {
        clock.reset();
        QuietStdout quiet;
        benchmark::DoNotOptimize(ripple(m, 36).size());
    }
    state.counters["solve_s"] = clock.seconds();
}
BENCHMARK(BM_TorqueRippleStudy)->Arg(36)->Arg(48)->Unit(benchmark::kSecond)->Iterations(1);

// No study file is prepared here: the weights are computed from the drawn motor and its record,
// and reading the total makes sure that it was produced.
void BM_MaterialWeights(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_builders_weights");
    const Motor m = draw_motor(static_cast<int>(state.range(0)), "Medium");
    for (auto _ : state) {
        QuietStdout quiet;
        const Json w = pmsm::materialweightPMSM(m.data);
        benchmark::DoNotOptimize(w["total_weight"].get<double>());
    }
}
BENCHMARK(BM_MaterialWeights)->Arg(36)->Arg(48)->Unit(benchmark::kMillisecond)->Iterations(3);

// 3 slices of a 10-degree continuous rotor skew, 37 no-load solves each, on 3 workers (wall).
void BM_SkewBemfPooled(benchmark::State& state) {
    bench_pmsm::WorkFolder folder("qvl_bench_builders_skew");
    const Motor m = draw_motor(static_cast<int>(state.range(0)), "Medium");
    prepare(m, "temp_Bemf.FEM");
    femm::openfemm(1);
    // Works on the prepared file, so prepare() must come first, and it needs an open session,
    // which is closed before the slices go to the pool.
    modelprep::SetSkew(m.data["Corelength"], "continuous skew", "rotor skew", 10, 3, "Medium", "temp_Bemf.FEM");
    femm::closefemm();
    // The same study arguments that bemf() passes directly, here by name for the workers. The 36
    // steps match the 37 passed below, since the start position is solved too.
    const Json extra{{"NumPoles", m.slots == 48 ? 8 : 6},
                     {"NumSteps", 36},
                     {"SaveSteps", false},
                     {"Inner_Outer", "Inner Rotor"},
                     {"winding_table", m.data["WindingTable"]},
                     {"RPM", 1000.0},
                     {"parallel_paths", 1}};
    bench_pmsm::Cores cores(3);
    for (auto _ : state) {
        QuietStdout quiet;
        const auto slices = pmsm::_run_skew_slices_parallel("bemf", "temp_Bemf.FEM", 3, m.data, nullptr, {}, 37, extra);
        // An empty result means the pool was not used. That is reported as an error, so no time of
        // another path is taken for the pooled one.
        if (!slices) state.SkipWithError("the slices did not run on the pool");
    }
}
// The solving happens in other processes, whose CPU time this one does not see, so real time is
// measured.
BENCHMARK(BM_SkewBemfPooled)->Arg(36)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The default map (both losses on) on `workers` workers, wall.
void effmap_pooled(benchmark::State& state, int workers) {
    bench_pmsm::WorkFolder folder("qvl_bench_builders_effmap");
    Motor m = draw_motor(static_cast<int>(state.range(0)), "Medium");
    // The map's current limit is set to the rated current. This and the loss switches must be in
    // the record before prepare() receives it.
    m.data["Max Current (A)"] = m.data["Current (A)"];
    m.data["DC Bus Voltage (V)"] = "300";
    m.data["CoreLoss_Enabled"] = true;
    m.data["MagnetEddyLoss_Enabled"] = true;
    prepare(m, "temp_EffMap.FEM");
    bench_pmsm::Cores cores(workers);
    for (auto _ : state) {
        QuietStdout quiet;
        femm::openfemm(1);
        femm::opendocument("temp_EffMap.FEM");
        // A fresh copy for each pass, so nothing the map may write into its record carries over.
        Json d = m.data;
        benchmark::DoNotOptimize(pmsm::EfficiencyMap(d, "temp_EffMap.FEM", {}, {}, nullptr).size());
        // The session is closed only if the map left it open, so both outcomes end with no
        // session.
        if (femm::default_client().is_open()) femm::closefemm();
    }
}
void BM_EffMapPooled8(benchmark::State& state) { effmap_pooled(state, 8); }
BENCHMARK(BM_EffMapPooled8)->Arg(36)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
// The same on 4 workers, for a machine shared with other work.
void BM_EffMapPooled4(benchmark::State& state) { effmap_pooled(state, 4); }
BENCHMARK(BM_EffMapPooled4)->Arg(36)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Amplitude of the fundamental of one period sampled at n points.
double fundamental(const std::vector<double>& v, std::size_t n) {
    // Takes the first harmonic of a discrete Fourier sum and scales it by 2 / n. For n = 4 and the
    // samples A, 0, -A, 0 the sum is 2A, and 2 * 2A / 4 = A. `v` needs at least n values; further
    // ones, such as a closing sample, are ignored.
    std::complex<double> s;
    for (std::size_t k = 0; k < n; ++k) s += v[k] * std::polar(1.0, -2 * std::numbers::pi * double(k) / double(n));
    return 2 * std::abs(s) / double(n);
}

struct Figures {
    double emf = 0, torque = 0, cogging = 0;
};

// Runs three studies on one motor, each on its own file, with the session opened anew each time.
// Results depend only on slots and density, so two densities can be compared directly.
Figures figures(int slots, const std::string& density) {
    const Motor m = draw_motor(slots, density);
    Figures f;
    QuietStdout quiet;
    prepare(m, "temp_Bemf.FEM");
    const Json b = bemf(m, 36);
    std::vector<double> e = b["back_emf_V"]["Phase A"].get<std::vector<double>>();
    f.emf = fundamental(e, 36);
    prepare(m, "temp_TorqueRipple.FEM");
    const Json r = ripple(m, 18);
    const std::vector<double> t = r["torque_Nm"].get<std::vector<double>>();
    // Averages all samples but the last, so an end point that repeats the start is not counted
    // twice: 19 samples give the mean of the first 18. Writing k + 1 < size also keeps an empty
    // list from wrapping around.
    for (std::size_t k = 0; k + 1 < t.size(); ++k) f.torque += t[k] / double(t.size() - 1);
    // Cogging over one period (360 / lcm(slots, poles) degrees) in 24 band steps.
    prepare(m, "temp_Cogging.FEM");
    femm::openfemm(1);
    femm::opendocument("temp_Cogging.FEM");
    // For 48 slots and 8 poles the least common multiple is 48, so 360 / 48 = 7.5 degrees; for 36
    // and 6 it is 36, which gives 10.
    const double period = slots == 48 ? 7.5 : 10.0;
    // Start values beyond any real torque, so the first sample replaces both.
    double lo = 1e300, hi = -1e300;
    for (int k = 0; k < 24; ++k) {
        // Turns the rotor through the band's angle without redrawing the model. The steps are 7.5
        // / 24 = 0.3125 or 10 / 24 = 0.4167 degrees, and k stops at 23 because step 24 would
        // repeat the start.
        femm::mi_modifyboundprop("SlidingBand", 10, period * k / 24);
        // Each new angle needs its own solve, and the solution must be loaded before the torque is
        // read from the band.
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        const double tq = femm::mo_gapintegral("SlidingBand", 0);
        lo = std::min(lo, tq), hi = std::max(hi, tq);
    }
    femm::closefemm();
    f.cogging = hi - lo;
    return f;
}

void BM_AccuracyAgainstFine(benchmark::State& state) {
    const int slots = static_cast<int>(state.range(0));
    bench_pmsm::WorkFolder folder("qvl_bench_builders_accuracy");
    for (auto _ : state) {
        // The reference has to exist before the loop, since each coarser mesh is divided by it.
        // Temporary files are reused between densities, so the runs must stay one after another.
        const Figures fine = figures(slots, "Fine");
        for (const char* d : {"Coarse", "Medium"}) {
            const Figures f = figures(slots, d);
            const std::string p(d);
            // Signed deviation in percent: 20.2 V against 20.0 V on the fine mesh gives +1.
            state.counters[p + "_emf_pct"] = 100 * (f.emf / fine.emf - 1);
            state.counters[p + "_torque_pct"] = 100 * (f.torque / fine.torque - 1);
            state.counters[p + "_cogging_pct"] = 100 * (f.cogging / fine.cogging - 1);
        }
        state.counters["Fine_emf_V"] = fine.emf;
        state.counters["Fine_torque_Nm"] = fine.torque;
        state.counters["Fine_cogging_Nm"] = fine.cogging;
    }
}
BENCHMARK(BM_AccuracyAgainstFine)->Arg(36)->Arg(48)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

// This executable also serves as its own pool worker, so the worker check comes before the
// benchmark library reads the command line, and a worker exits without running a benchmark.
int main(int argc, char** argv) {
    pool::register_pool_tasks();
    if (pool::is_pool_worker(argc, argv)) return pool::run_pool_worker(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
