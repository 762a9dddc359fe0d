// Air-gap band: the band element alone (coupling per angle, field per solution, gap field per
// query) and a rotor sweep through the command interface (first solve, then band-angle steps).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <unistd.h>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fem/airgap/band.hpp"
#include "fem/airgap/gap_store.hpp"
#include "fem/post/solution.hpp"
#include "fem/session.hpp"
#include "fem/solve/analyze.hpp"
#include "support/checkout_paths.hpp"

namespace {

constexpr double kPi = std::numbers::pi;
using fem::airgap::BandSpec;
using fem::airgap::SlidingBand;

std::vector<double> ring(int n, double jitter, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-jitter, jitter);
    std::vector<double> a(n);
    for (int i = 0; i < n; ++i) a[i] = (i + (i ? u(rng) : 0.0)) * 2 * kPi / n;
    return a;
}

const BandSpec kSpec{.r_inner = 0.0400, .r_outer = 0.0402, .depth = 0.05};

// One rotor step's coupling matrix at 1 degree on both circles (circulant form).
void BM_BandStiffnessEven(benchmark::State& state) {
    SlidingBand band(kSpec, ring(360, 0, 1), ring(360, 0, 2));
    std::vector<double> k;
    double theta = 0;
    band.stiffness(theta, 0, k);
    for (auto _ : state) {
        theta += 0.013;
        band.stiffness(theta, 0, k);
        benchmark::DoNotOptimize(k.data());
    }
}
BENCHMARK(BM_BandStiffnessEven)->Unit(benchmark::kMillisecond);

// Uneven node spacing: the general harmonic products.
void BM_BandStiffnessUneven(benchmark::State& state) {
    SlidingBand band(kSpec, ring(360, 0.3, 1), ring(330, 0.3, 2));
    std::vector<double> k;
    double theta = 0;
    band.stiffness(theta, 0, k);
    for (auto _ : state) {
        theta += 0.013;
        band.stiffness(theta, 0, k);
        benchmark::DoNotOptimize(k.data());
    }
}
BENCHMARK(BM_BandStiffnessUneven)->Unit(benchmark::kMillisecond);

// Building the band and its first matrix (once per analysis), uneven spacing.
void BM_BandBuildUneven(benchmark::State& state) {
    auto ai = ring(360, 0.3, 1), ao = ring(330, 0.3, 2);
    std::vector<double> k;
    for (auto _ : state) {
        SlidingBand band(kSpec, ai, ao);
        band.stiffness(0.1, 0, k);
        benchmark::DoNotOptimize(k.data());
    }
}
BENCHMARK(BM_BandBuildUneven)->Unit(benchmark::kMillisecond);

// The ring's harmonics from one solution's nodal potentials.
void BM_BandField(benchmark::State& state) {
    auto ai = ring(360, 0, 1), ao = ring(360, 0, 2);
    SlidingBand band(kSpec, ai, ao);
    std::vector<double> vi, vo;
    for (double a : ai) vi.push_back(std::cos(4 * a));
    for (double a : ao) vo.push_back(std::cos(4 * a - 0.2));
    for (auto _ : state) benchmark::DoNotOptimize(band.field(vi, vo, 0.1, 0).torque_inner());
}
BENCHMARK(BM_BandField)->Unit(benchmark::kMicrosecond);

// One [Br, Bt] query at mid radius (512 per step in the noise study).
void BM_GapB(benchmark::State& state) {
    auto ai = ring(360, 0, 1), ao = ring(360, 0, 2);
    SlidingBand band(kSpec, ai, ao);
    std::vector<double> vi, vo;
    for (double a : ai) vi.push_back(std::cos(4 * a));
    for (double a : ao) vo.push_back(std::cos(4 * a - 0.2));
    auto f = band.field(vi, vo, 0.1, 0);
    double psi = 0;
    for (auto _ : state) {
        psi += 2 * kPi / 512;
        benchmark::DoNotOptimize(f.gap_b(psi));
    }
}
BENCHMARK(BM_GapB)->Unit(benchmark::kMicrosecond);

// --- rotor sweep --------------------------------------------------------------------------

std::string num(double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}
std::string at(double r, double deg) {
    return num(r * std::cos(deg * kPi / 180)) + "," + num(r * std::sin(deg * kPi / 180));
}

struct Runner {
    fem::Session s;
    void operator()(const std::string& cmd) {
        std::string r = s.execute(cmd);
        if (!r.empty() && r[0] == 'e') throw std::runtime_error(cmd + " -> " + r);
    }
    void arcs(double r, int n, double start) {
        for (int k = 0; k < n; ++k)
            (*this)("mi_addarc(" + at(r, start + k * 360.0 / n) + "," + at(r, start + (k + 1) * 360.0 / n) + "," +
                    num(360.0 / n) + ",1)");
    }
    void circle(double r, const std::string& b) {
        (*this)("mi_addarc(" + num(r) + ",0," + num(-r) + ",0,180,1)");
        (*this)("mi_addarc(" + num(-r) + ",0," + num(r) + ",0,180,1)");
        if (b.empty()) return;
        (*this)("mi_clearselected()");
        (*this)("mi_selectarcsegment(0," + num(r) + ")");
        (*this)("mi_selectarcsegment(0," + num(-r) + ")");
        (*this)("mi_setarcsegmentprop(1,\"" + b + "\",0,0)");
        (*this)("mi_clearselected()");
    }
    void label(double r, double deg, const std::string& props) {
        std::string p = at(r, deg);
        (*this)("mi_addblocklabel(" + p + ")");
        (*this)("mi_clearselected()");
        (*this)("mi_selectlabel(" + p + ")");
        (*this)("mi_setblockprop(" + props + ")");
        (*this)("mi_clearselected()");
    }
};

// 8-pole surface-magnet rotor with 36 slots (a stand-in for the reference motor):
// rotor iron to 30 mm, magnets 30..33, band 33.33 / 33.67, stator bore 34, slots 34..44,
// stator iron to 60 mm, nonlinear-free (linear iron) so a step is one linear solve.
// A new planar model working in `dir`: air, linear iron, a 1.2 T magnet, copper, phases A, B,
// C at `current`, -current/2, -current/2, an A = 0 boundary and the band's format 6.
void start_linear_motor(Runner& run, const std::filesystem::path& dir, double current) {
    run("setcurrentdirectory(\"" + dir.string() + "\")");
    run("newdocument(0)");
    run("mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
    run("mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run("mi_addmaterial(\"Iron\",2000,2000,0,0,0,0,0,1,0,0,0,0,0)");
    run("mi_addmaterial(\"Magnet\",1.05,1.05," + num(1.2 / (4e-7 * kPi * 1.05)) + ",0,0,0,0,1,0,0,0,0,0)");
    run("mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,0,0,0,0,0)");
    for (const char* p : {"A", "B", "C"}) run(std::string("mi_addcircprop(\"") + p + "\",0,1)");
    run("mi_modifycircprop(\"A\",1," + num(current) + ")");
    run("mi_modifycircprop(\"B\",1," + num(-current / 2) + ")");
    run("mi_modifycircprop(\"C\",1," + num(-current / 2) + ")");
    run("mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    run("mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)");
}

bool g_band = true;  // false: the same motor with its gap meshed through (no band)
void build_motor(Runner& run, const std::filesystem::path& dir, double current) {
    start_linear_motor(run, dir, current);
    run.arcs(30, 8, 22.5);
    run.arcs(33, 8, 22.5);
    for (int k = 0; k < 8; ++k) run("mi_addsegment(" + at(30, 22.5 + 45 * k) + "," + at(33, 22.5 + 45 * k) + ")");
    run("mi_selectgroup(0)");
    run("mi_setgroup(2)");
    run("mi_clearselected()");
    run.label(10, 0, "\"Iron\",1,0,\"\",0,2,0");
    for (int k = 0; k < 8; ++k) run.label(31.5, 45.0 * k, "\"Magnet\",1,0,\"\"," + num(45.0 * k + (k % 2 ? 180 : 0)) + ",21,0");
    // slots: 36 closed slots 4 degrees wide from the bore to 44 mm
    for (int k = 0; k < 36; ++k) {
        double c = 10.0 * k, a = c - 2, b = c + 2;
        run("mi_addsegment(" + at(34, a) + "," + at(44, a) + ")");
        run("mi_addsegment(" + at(34, b) + "," + at(44, b) + ")");
        run("mi_addarc(" + at(44, a) + "," + at(44, b) + ",4,1)");
        run("mi_addarc(" + at(34, a) + "," + at(34, b) + ",4,1)");
        run("mi_addarc(" + at(34, b) + "," + at(34, b + 6) + ",6,1)");
    }
    run.circle(60, "AirBound");
    run("mi_selectgroup(0)");
    run("mi_setgroup(1)");
    run("mi_clearselected()");
    const char* phase[6] = {"A", "C", "B", "A", "C", "B"};
    for (int k = 0; k < 36; ++k)
        run.label(39, 10.0 * k, std::string("\"Cu\",1,0,\"") + phase[k % 6] + "\",0,11," + std::to_string(k % 2 ? -20 : 20));
    run.label(52, 5, "\"Iron\",1,0,\"\",0,1,0");
    run.circle(33 + 1.0 / 3, g_band ? "SlidingBand" : "");
    run.circle(33 + 2.0 / 3, g_band ? "SlidingBand" : "");
    run.label(33 + 1.0 / 3 - 0.01, 0, "\"Air\",1,0,\"\",0,2,0");
    run.label(33 + 2.0 / 3 + 0.01, 0, "\"Air\",1,0,\"\",0,1,0");
    run.label(33.5, 0, g_band ? "\"<No Mesh>\",1,0,\"\",0,0,0" : "\"Air\",1,0,\"\",0,0,0");
    run("mi_saveas(\"bench_motor.fem\")");
}

// This thread's CPU time in milliseconds: the targets are CPU time on one core, which a busy
// machine stretches less than the wall clock.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// The first solve, then 60 band steps of 0.25 degrees as a sweep sends them (torque and the
// phases' circuit values read at each); their wall and CPU times go into the counters.
void timed_sweep(benchmark::State& state, Runner& run, std::initializer_list<const char*> phases) {
    auto t0 = std::chrono::steady_clock::now();
    const double c0 = thread_cpu_ms();
    run("mi_analyze(1)");
    run("mi_loadsolution()");
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = thread_cpu_ms();
    double torque = 0;
    for (int step = 1; step <= 60; ++step) {
        run("mi_modifyboundprop(\"SlidingBand\",10," + num(step * 0.25) + ")");
        run("mi_analyze(1)");
        run("mi_loadsolution()");
        torque += std::stod(run.s.execute("mo_gapintegral(\"SlidingBand\",0)").substr(1));
        for (const char* p : phases)
            benchmark::DoNotOptimize(run.s.execute(std::string("mo_getcircuitproperties(\"") + p + "\")"));
    }
    auto t2 = std::chrono::steady_clock::now();
    const double c2 = thread_cpu_ms();
    state.counters["first_solve_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    state.counters["step_ms"] = std::chrono::duration<double, std::milli>(t2 - t1).count() / 60;
    state.counters["first_solve_cpu_ms"] = c1 - c0;
    state.counters["step_cpu_ms"] = (c2 - c1) / 60;
    benchmark::DoNotOptimize(torque);
}

void sweep(benchmark::State& state, double current) {
    auto dir = std::filesystem::temp_directory_path() / ("qvl_bench_airgap_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (auto _ : state) {
        state.PauseTiming();
        Runner run;
        build_motor(run, dir, current);
        state.ResumeTiming();
        timed_sweep(state, run, {"A", "B", "C"});
    }
    std::filesystem::remove_all(dir);
}

// One re-analysis after a current change: arg 0 without the band (gap meshed), 1 with it.
void BM_Reanalyze(benchmark::State& state) {
    g_band = state.range(0) != 0;
    auto dir = std::filesystem::temp_directory_path() / ("qvl_bench_one_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Runner run;
    build_motor(run, dir, 10);
    run("mi_analyze(1)");
    double i = 10;
    for (auto _ : state) {
        i += 0.5;
        run("mi_modifycircprop(\"A\",1," + num(i) + ")");
        run("mi_analyze(1)");
    }
    run("mi_loadsolution()");
    state.counters["elements"] = std::stod(run.s.execute("mo_numelements()").substr(1));
    std::filesystem::remove_all(dir);
    g_band = true;
}
BENCHMARK(BM_Reanalyze)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RotorSweepNoLoad(benchmark::State& state) { sweep(state, 0); }
void BM_RotorSweepRated(benchmark::State& state) { sweep(state, 10); }
BENCHMARK(BM_RotorSweepNoLoad)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_RotorSweepRated)->Unit(benchmark::kSecond)->Iterations(1);

// The benchmark motor drawn into a session working in `dir`.
void load_band_motor(Runner& run, const std::filesystem::path& dir) {
    run.s.set_warning_sink([](std::string_view) {});
    run("setcurrentdirectory(\"" + dir.string() + "\")");
    std::ifstream in(checkout::source_dir().string() + "/bench/models/ipm_36s6p_band.txt");
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) run(line);
}

// The benchmark motor (models/ipm_36s6p_band.txt: nonlinear steels, band in the gap), 60 band
// steps of 0.25 degrees as a sweep sends them: no load (back-EMF), then rated current. The
// Newton iterations and factorisations come from a second, untimed pass over the same steps.
void motor_sweep(benchmark::State& state, double current) {
    auto dir = std::filesystem::temp_directory_path() / ("qvl_bench_motor_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (auto _ : state) {
        state.PauseTiming();
        Runner run;
        load_band_motor(run, dir);
        run("mi_modifycircprop(\"Phase A\",1," + num(current) + ")");
        run("mi_modifycircprop(\"Phase B\",1," + num(-current / 2) + ")");
        run("mi_modifycircprop(\"Phase C\",1," + num(-current / 2) + ")");
        state.ResumeTiming();
        timed_sweep(state, run, {"Phase A", "Phase B", "Phase C"});
        state.PauseTiming();
        double iterations = 0, factorizations = 0;
        for (int step = 1; step <= 60; ++step) {
            run("mi_modifyboundprop(\"SlidingBand\",10," + num(step * 0.25) + ")");
            auto out = fem::solve::analyze(run.s.document());
            if (!out.solution) throw std::runtime_error(out.error);
            iterations += out.iterations;
            factorizations += out.factorizations;
        }
        state.ResumeTiming();
        state.counters["newton_per_step"] = iterations / 60;
        state.counters["factorizations_per_step"] = factorizations / 60;
    }
    std::filesystem::remove_all(dir);
}
void BM_MotorSweepNoLoad(benchmark::State& state) { motor_sweep(state, 0); }
void BM_MotorSweepRated(benchmark::State& state) { motor_sweep(state, 10); }
BENCHMARK(BM_MotorSweepNoLoad)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_MotorSweepRated)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

namespace {

// The first gap query of a loaded solution builds the ring's harmonics from the nodal
// potentials (FFTs) and answers: the benchmark motor's band circles carry 1440 evenly spaced
// nodes each.
void BM_MotorFirstGapQuery(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("qvl_bench_gapq_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Runner run;
    load_band_motor(run, dir);
    run("mi_modifyboundprop(\"SlidingBand\",10,3.3)");
    run("mi_analyze(1)");
    run("mi_loadsolution()");
    const auto& sol = dynamic_cast<const fem::post::Solution&>(run.s.post());
    const std::string& section = sol.extra.at(fem::airgap::kSectionTag);
    for (auto _ : state) {
        fem::airgap::GapPost gp(fem::airgap::decode_bands(section), sol.a);
        benchmark::DoNotOptimize(gp.gap_b("SlidingBand", 12.5));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MotorFirstGapQuery)->Unit(benchmark::kMillisecond);

}  // namespace

// --- band cost against its size ------------------------------------------------------------

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <ctime>

namespace {

// A 12-slot 10-pole surface-magnet motor with a thin gap: rotor iron to 24 mm, magnets 24-27,
// band circles 27.167 / 27.333, bore 27.5, open slots to 38 mm, stator iron to 45 mm (A = 0),
// linear iron so one angle is one linear solve. `piece` is the largest arc piece (degrees) of
// the band circles, the rotor surface and the bore; `beside` the mesh size (mm) of the two air
// rings beside the band; `elsewhere` the mesh size of everything else.
void build_thin_gap_motor(Runner& run, const std::filesystem::path& dir, double piece, double beside,
                          double elsewhere) {
    start_linear_motor(run, dir, 10);
    const std::string ps = num(piece);
    auto arc = [&](double r, double a, double b, const std::string& seg) {
        run("mi_addarc(" + at(r, a) + "," + at(r, b) + "," + num(b - a) + "," + seg + ")");
    };
    // rotor: ten magnets centred on 36k degrees
    for (int k = 0; k < 10; ++k) {
        const double a = 36.0 * k + 18, b = a + 36;
        run("mi_addsegment(" + at(24, a) + "," + at(27, a) + ")");
        arc(24, a, b, "1");
        arc(27, a, b, ps);
    }
    run("mi_selectgroup(0)");
    run("mi_setgroup(2)");
    run("mi_clearselected()");
    const std::string fine = num(elsewhere);
    run.label(10, 0, "\"Iron\",0," + fine + ",\"\",0,2,0");
    for (int k = 0; k < 10; ++k)
        run.label(25.5, 36.0 * k, "\"Magnet\",0," + fine + ",\"\"," + num(36.0 * k + (k % 2 ? 180 : 0)) + ",21,0");
    // stator: slots 14 degrees wide centred on 30k + 15 degrees, open to the gap
    for (int k = 0; k < 12; ++k) {
        const double c = 30.0 * k + 15, a = c - 7, b = c + 7;
        run("mi_addsegment(" + at(27.5, a) + "," + at(38, a) + ")");
        run("mi_addsegment(" + at(27.5, b) + "," + at(38, b) + ")");
        arc(38, a, b, "1");
        arc(27.5, a, b, ps);
        arc(27.5, b, b + 16, ps);
    }
    run.circle(45, "AirBound");
    run("mi_selectgroup(0)");
    run("mi_setgroup(1)");
    run("mi_clearselected()");
    const char* phase[12] = {"A", "A", "B", "B", "C", "C", "A", "A", "B", "B", "C", "C"};
    const int sign[12] = {1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1};
    for (int k = 0; k < 12; ++k)
        run.label(33, 30.0 * k + 15, "\"Cu\",0," + fine + ",\"" + phase[k] + "\",0,11," + std::to_string(20 * sign[k]));
    run.label(42, 0, "\"Iron\",0," + fine + ",\"\",0,1,0");
    for (double r : {27.167, 27.333}) {
        run("mi_addarc(" + num(r) + ",0," + num(-r) + ",0,180," + ps + ")");
        run("mi_addarc(" + num(-r) + ",0," + num(r) + ",0,180," + ps + ")");
        run("mi_clearselected()");
        run("mi_selectarcsegment(0," + num(r) + ")");
        run("mi_selectarcsegment(0," + num(-r) + ")");
        run("mi_setarcsegmentprop(" + ps + ",\"SlidingBand\",0,0)");
        run("mi_clearselected()");
    }
    const std::string gap = num(beside);
    run.label(27.083, 0, "\"Air\",0," + gap + ",\"\",0,2,0");
    run.label(27.416, 0, "\"Air\",0," + gap + ",\"\",0,1,0");
    run.label(27.25, 0, "\"<No Mesh>\",1,0,\"\",0,0,0");
}

// One case solved in a child process, so its peak memory is its own (getrusage of the child)
// and a case that runs away is stopped at the time limit instead of holding the machine.
struct CaseFigures {
    bool done = false, refused = false, timed_out = false;
    double wall_s = 0, cpu_s = 0, peak_gb = 0;
    double elements = 0, band_nodes = 0, same_side = 0, cross = 0, reach_spacings = 0;
    std::string message;
};

CaseFigures solve_in_child(double piece, double beside, double elsewhere, int limit_s) {
    int fd[2];
    if (pipe(fd) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        close(fd[0]);
        std::ostringstream o;
        o.precision(9);
        auto dir = std::filesystem::temp_directory_path() / ("qvl_bench_cliff_" + std::to_string(::getpid()));
        try {
            std::filesystem::create_directories(dir);
            Runner run;
            run.s.set_warning_sink([](std::string_view) {});
            build_thin_gap_motor(run, dir, piece, beside, elsewhere);
            timespec c0{}, c1{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
            auto t0 = std::chrono::steady_clock::now();
            auto out = fem::solve::analyze(run.s.document());
            auto t1 = std::chrono::steady_clock::now();
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
            o << "wall " << std::chrono::duration<double>(t1 - t0).count() << "\n";
            o << "cpu " << (c1.tv_sec - c0.tv_sec) + 1e-9 * (c1.tv_nsec - c0.tv_nsec) << "\n";
            if (!out.solution) {
                o << "refused " << out.error << "\n";
            } else {
                const auto& sol = *out.solution;
                o << "elements " << sol.tris.size() << "\n";
                const auto bands = fem::airgap::decode_bands(sol.extra.at(fem::airgap::kSectionTag));
                const auto& b = bands.at(0);
                SlidingBand band({.r_inner = b.r_inner, .r_outer = b.r_outer, .depth = b.depth, .sector = b.sector},
                                 b.inner_angles, b.outer_angles);
                const auto entries = band.coupling(b.inner_deg * kPi / 180, b.outer_deg * kPi / 180, 1e-6,
                                                   band.default_bin());
                const int ni = band.num_inner(), n = band.size();
                double same = 0, cross = 0;
                for (const auto& e : entries)
                    if (e.i != e.j) ((e.i < ni) == (e.j < ni) ? same : cross) += 1;
                o << "nodes " << n << "\n";
                o << "same " << 2 * same / n << "\n";      // same-side partners per node
                o << "cross " << 2 * cross / n << "\n";    // other-side partners per node
                o << "reach " << band.reach(1e-6) / (2 * kPi / std::min(ni, n - ni)) << "\n";
            }
        } catch (const std::exception& e) {
            o << "refused " << e.what() << "\n";
        }
        std::filesystem::remove_all(dir);
        const std::string s = o.str();
        if (write(fd[1], s.data(), s.size()) < 0) _exit(2);
        _exit(0);
    }
    close(fd[1]);
    CaseFigures f;
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
    pollfd p{fd[0], POLLIN, 0};
    char buf[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            f.timed_out = true;
            break;
        }
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t got = read(fd[0], buf, sizeof buf);
        if (got <= 0) break;
        text.append(buf, static_cast<std::size_t>(got));
    }
    close(fd[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    f.peak_gb = ru.ru_maxrss / 1048576.0;  // kB
    std::istringstream in(text);
    for (std::string key; in >> key;) {
        if (key == "refused") {
            std::getline(in, f.message);
            f.refused = true;
            continue;
        }
        double v = 0;
        in >> v;
        if (key == "wall") f.wall_s = v;
        else if (key == "cpu") f.cpu_s = v;
        else if (key == "elements") f.elements = v;
        else if (key == "nodes") f.band_nodes = v;
        else if (key == "same") f.same_side = v;
        else if (key == "cross") f.cross = v;
        else if (key == "reach") f.reach_spacings = v;
    }
    f.done = !f.timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!f.done && !f.timed_out) f.message = "child ended abnormally (memory cap?)";
    return f;
}

// The 12-slot motor at one angle: arg 0 the arc piece in thousandths of a degree, arg 1 the
// mesh beside the band in micrometres. Run each case on its own under a memory cap, e.g.
//   prlimit --as=12000000000 timeout 900 bench_airgap --benchmark_filter='BandCost/250/80'
// QVL_CLIFF_LIMIT_S (default 300) stops a case that runs longer.
void BM_BandCost(benchmark::State& state) {
    const double piece = state.range(0) / 1000.0, beside = state.range(1) / 1000.0;
    const char* lim = std::getenv("QVL_CLIFF_LIMIT_S");
    const int limit_s = lim ? std::atoi(lim) : 300;
    CaseFigures f;
    for (auto _ : state) f = solve_in_child(piece, beside, 0.38, limit_s);
    state.counters["wall_s"] = f.wall_s;
    state.counters["cpu_s"] = f.cpu_s;
    state.counters["peak_GB"] = f.peak_gb;
    state.counters["elements"] = f.elements;
    state.counters["band_nodes"] = f.band_nodes;
    state.counters["same_side_per_node"] = f.same_side;
    state.counters["cross_per_node"] = f.cross;
    state.counters["reach_spacings"] = f.reach_spacings;
    state.counters["refused"] = f.refused;
    state.counters["timed_out"] = f.timed_out;
    if (!f.message.empty()) state.SetLabel(f.message);
}
BENCHMARK(BM_BandCost)
    ->Args({200, 80})
    ->Args({250, 80})
    ->Args({300, 80})
    ->Args({350, 80})
    ->Args({250, 40})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
