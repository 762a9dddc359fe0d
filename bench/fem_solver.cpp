// Mesher, solver, solution file and point queries on the 36-slot 6-pole interior-magnet
// motor of bench/models/ipm_36s6p.txt (full 360 degrees, drawn through the commands).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fem/io/ans_file.hpp"
#include "fem/mesh/mesh.hpp"
#include "fem/session.hpp"
#include "fem/solve/analyze.hpp"

namespace {

std::filesystem::path workDir() {
    static std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("qvl_bench_fem_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void check(const std::string& cmd, const std::string& reply) {
    if (!reply.empty() && reply[0] == 'e') throw std::runtime_error(cmd + " -> " + reply);
}

// A session holding the drawn motor as its active model.
std::unique_ptr<fem::Session> motor(bool linearSteel = false) {
    auto s = std::make_unique<fem::Session>();
    s->set_warning_sink([](std::string_view) {});
    check("cd", s->execute("setcurrentdirectory(\"" + workDir().string() + "\")"));
    std::ifstream in(std::string(QVL_BENCH_DIR) + "/models/ipm_36s6p.txt");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) check(line, s->execute(line));
    if (linearSteel)
        for (const char* m : {"StatorSteel", "RotorSteel"}) {
            std::string c = std::string("mi_addmaterial(\"") + m + "\",4000,4000,0,0,2,0.35,0,0.97,0,0,0,0,0)";
            check(c, s->execute(c));
        }
    return s;
}

void BM_Mesh(benchmark::State& state) {
    auto s = motor();
    auto input = fem::solve::mesh_input(s->document());
    std::size_t elements = 0;
    for (auto _ : state) {
        auto r = fem::mesh::generate(input);
        if (!r.ok) throw std::runtime_error(r.error);
        elements = r.mesh.tris.size();
    }
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_Mesh)->Unit(benchmark::kMillisecond);

// One solve with the mesh and symbolic factorisation of the document reused (a step of a
// sweep), and a cold mi_analyze (mesh + solve + .ans) of a freshly opened model.
void solveBench(benchmark::State& state, bool linear) {
    auto s = motor(linear);
    auto& doc = s->document();
    auto warm = fem::solve::analyze(doc);
    if (!warm.solution) throw std::runtime_error(warm.error);
    for (auto _ : state) {
        auto r = fem::solve::analyze(doc);
        if (!r.solution) throw std::runtime_error(r.error);
        benchmark::DoNotOptimize(r.solution->a.data());
    }
    state.counters["elements"] = static_cast<double>(warm.solution->tris.size());
    state.counters["iterations"] = warm.iterations;
}
void BM_LinearSolve(benchmark::State& state) { solveBench(state, true); }
void BM_NonlinearSolve(benchmark::State& state) { solveBench(state, false); }
BENCHMARK(BM_LinearSolve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NonlinearSolve)->Unit(benchmark::kMillisecond);

void BM_AnalyzeCold(benchmark::State& state) {
    auto s = motor();
    for (auto _ : state) {
        state.PauseTiming();
        fem::Session fresh;
        fresh.set_warning_sink([](std::string_view) {});
        fresh.execute("setcurrentdirectory(\"" + workDir().string() + "\")");
        check("open", fresh.execute("open(\"ipm_36s6p.fem\")"));
        state.ResumeTiming();
        check("mi_analyze", fresh.execute("mi_analyze(1)"));
    }
}
BENCHMARK(BM_AnalyzeCold)->Unit(benchmark::kMillisecond);

void BM_WriteAns(benchmark::State& state) {
    auto s = motor();
    auto r = fem::solve::analyze(s->document());
    if (!r.solution) throw std::runtime_error(r.error);
    auto path = workDir() / "write_bench.ans";
    for (auto _ : state) fem::io::write_ans(path, *r.solution);
}
BENCHMARK(BM_WriteAns)->Unit(benchmark::kMillisecond);

void BM_LoadSolutionFromDisk(benchmark::State& state) {
    auto s = motor();
    check("mi_analyze", s->execute("mi_analyze(1)"));
    for (auto _ : state) {
        fem::Session fresh;
        fresh.execute("setcurrentdirectory(\"" + workDir().string() + "\")");
        check("open", fresh.execute("open(\"ipm_36s6p.ans\")"));
    }
}
BENCHMARK(BM_LoadSolutionFromDisk)->Unit(benchmark::kMillisecond);

// mi_loadsolution right after mi_analyze: the in-memory solution is reused.
void BM_LoadSolutionAfterAnalyze(benchmark::State& state) {
    auto s = motor();
    check("mi_analyze", s->execute("mi_analyze(1)"));
    for (auto _ : state) check("load", s->execute("mi_loadsolution()"));
}
BENCHMARK(BM_LoadSolutionAfterAnalyze)->Unit(benchmark::kMillisecond);

// 100,000 mo_getpointvalues at element centroids (as the loss models send them), and at
// points off the centroids, text formatting and parsing included.
void queryBench(benchmark::State& state, bool centroids) {
    auto s = motor();
    check("mi_analyze", s->execute("mi_analyze(1)"));
    check("load", s->execute("mi_loadsolution()"));
    std::vector<std::string> queries;
    std::string n = s->execute("mo_numelements()");
    int ne = std::stoi(n.substr(1));
    for (int k = 0; k < 100000; ++k) {
        std::string e = s->execute("mo_getelement(" + std::to_string(k % ne + 1) + ")");
        std::istringstream in(e.substr(1));
        double v[7];
        for (double& x : v) in >> x;
        char buf[128];
        if (centroids)
            std::snprintf(buf, sizeof buf, "mo_getpointvalues(%.17g,%.17g)", v[3], v[4]);
        else
            std::snprintf(buf, sizeof buf, "mo_getpointvalues(%.17g,%.17g)", v[3] * 1.0000001, v[4] * 0.9999999);
        queries.push_back(buf);
    }
    for (auto _ : state)
        for (const auto& q : queries) benchmark::DoNotOptimize(s->execute(q));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}
void BM_PointQueriesAtCentroids(benchmark::State& state) { queryBench(state, true); }
void BM_PointQueriesOffCentroids(benchmark::State& state) { queryBench(state, false); }
BENCHMARK(BM_PointQueriesAtCentroids)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointQueriesOffCentroids)->Unit(benchmark::kMillisecond);

void BM_GetElement(benchmark::State& state) {
    auto s = motor();
    check("mi_analyze", s->execute("mi_analyze(1)"));
    check("load", s->execute("mi_loadsolution()"));
    int ne = std::stoi(s->execute("mo_numelements()").substr(1));
    std::vector<std::string> q;
    for (int k = 1; k <= ne; ++k) q.push_back("mo_getelement(" + std::to_string(k) + ")");
    for (auto _ : state)
        for (const auto& c : q) benchmark::DoNotOptimize(s->execute(c));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
}
BENCHMARK(BM_GetElement)->Unit(benchmark::kMillisecond);

}  // namespace
