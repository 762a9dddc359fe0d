// Frozen-permeability time-harmonic solve of the 36-slot benchmark motor
// (bench/models/ipm_36s6p.txt) with a 28-bar cage of free aluminium bars added in the rotor
// iron: the static nonlinear solve is done once, then the harmonic solves at slip frequency.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fem/session.hpp"
#include "fem/solve/analyze.hpp"
#include "support/checkout_paths.hpp"

namespace {

std::filesystem::path workDir() {
    static std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("qvl_bench_harm_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void run(fem::Session& s, const std::string& cmd) {
    std::string reply = s.execute(cmd);
    if (!reply.empty() && reply[0] == 'e') throw std::runtime_error(cmd + " -> " + reply);
}

std::string num(double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

// The motor with its cage, solved statically and linked as the previous solution of a
// 2.5 Hz problem.
std::unique_ptr<fem::Session> cageMotor() {
    auto s = std::make_unique<fem::Session>();
    s->set_warning_sink([](std::string_view) {});
    run(*s, "setcurrentdirectory(\"" + workDir().string() + "\")");
    std::ifstream in(checkout::source_dir().string() + "/bench/models/ipm_36s6p.txt");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) run(*s, line);
    run(*s, "mi_addmaterial(\"Aluminium\",1,1,0,0,30,0,0,1,3,0,0,0,0)");
    for (int k = 0; k < 28; ++k) {
        const double t = 2 * M_PI * (k + 0.5) / 28, x = 46.5 * std::cos(t), y = 46.5 * std::sin(t);
        run(*s, "mi_addarc(" + num(x + 1.2) + "," + num(y) + "," + num(x - 1.2) + "," + num(y) + ",180,10)");
        run(*s, "mi_addarc(" + num(x - 1.2) + "," + num(y) + "," + num(x + 1.2) + "," + num(y) + ",180,10)");
        run(*s, "mi_addblocklabel(" + num(x) + "," + num(y) + ")");
        run(*s, "mi_clearselected()");
        run(*s, "mi_selectlabel(" + num(x) + "," + num(y) + ")");
        run(*s, "mi_setblockprop(\"Aluminium\",1,0,\"<None>\",0,22,0)");
        run(*s, "mi_clearselected()");
    }
    run(*s, "mi_saveas(\"cage_rated.fem\")");
    run(*s, "mi_analyze(1)");
    run(*s, "mi_probdef(2.5,\"millimeters\",\"planar\",1e-08,100,30,0)");
    run(*s, "mi_setprevious(\"" + (workDir() / "cage_rated.ans").string() + "\",2)");
    run(*s, "mi_saveas(\"cage_harmonic.fem\")");
    return s;
}

void BM_HarmonicSolve(benchmark::State& state) {
    auto s = cageMotor();
    auto& doc = s->document();
    const std::string prev = (workDir() / "cage_rated.ans").string();
    auto warm = fem::solve::analyze(doc, prev);
    if (!warm.solution) throw std::runtime_error(warm.error);
    for (auto _ : state) {
        auto r = fem::solve::analyze(doc, prev);
        if (!r.solution) throw std::runtime_error(r.error);
        benchmark::DoNotOptimize(r.solution->a.data());
    }
    state.counters["elements"] = static_cast<double>(warm.solution->tris.size());
}
BENCHMARK(BM_HarmonicSolve)->Unit(benchmark::kMillisecond);

// The whole stage step as the client sends it: currents, mi_analyze (with the .ans), load,
// the phase voltage and the bar loss.
void BM_HarmonicStep(benchmark::State& state) {
    auto s = cageMotor();
    for (auto _ : state) {
        run(*s, "mi_modifycircprop(\"Phase A\",1,(7.1+0*I))");
        run(*s, "mi_analyze(1)");
        run(*s, "mi_loadsolution()");
        benchmark::DoNotOptimize(s->execute("mo_getcircuitproperties(\"Phase A\")"));
        run(*s, "mo_groupselectblock(22)");
        benchmark::DoNotOptimize(s->execute("mo_blockintegral(4)"));
        run(*s, "mo_close()");
    }
}
BENCHMARK(BM_HarmonicStep)->Unit(benchmark::kMillisecond);

}  // namespace
