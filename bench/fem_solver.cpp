// Mesher, solver, solution file and point queries on the 36-slot 6-pole interior-magnet
// motor of bench/models/ipm_36s6p.txt (full 360 degrees, drawn through the commands).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fem/interp/command.hpp"
#include "fem/io/ans_file.hpp"
#include "fem/mesh/mesh.hpp"
#include "fem/session.hpp"
#include "fem/solve/analyze.hpp"
#include "fem/solve/bh_curve.hpp"
#include "support/checkout_paths.hpp"

namespace {

// The folder is made once, on the first call, and shared by the benchmarks below; the process id
// in its name keeps two runs apart. It also carries data between sessions: one session leaves the
// model or solution here, and a fresh one opens it by its bare file name after
// setcurrentdirectory.
std::filesystem::path workDir() {
    static std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("qvl_bench_fem_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// A reply starting with 'e' is taken as an error (the session's refusals start with "error:"), and
// an empty reply passes. The command serves only for the message, so callers may give a short name
// such as "cd".
void check(const std::string& cmd, const std::string& reply) {
    if (!reply.empty() && reply[0] == 'e') throw std::runtime_error(cmd + " -> " + reply);
}

// A session holding the drawn motor as its active model.
std::unique_ptr<fem::Session> motor(bool linearSteel = false) {
    auto s = std::make_unique<fem::Session>();
    s->set_warning_sink([](std::string_view) {});
    check("cd", s->execute("setcurrentdirectory(\"" + workDir().string() + "\")"));
    std::ifstream in(checkout::source_dir().string() + "/bench/models/ipm_36s6p.txt");
    std::string line;
    // Only empty lines are skipped, so save commands in the script do run; BM_AnalyzeCold relies
    // on ipm_36s6p.fem being in the work folder after this.
    while (std::getline(in, line))
        if (!line.empty()) check(line, s->execute(line));
    if (linearSteel)
        for (const char* m : {"StatorSteel", "RotorSteel"}) {
            // The two steels are defined again under the names the drawing uses, with a constant
            // 4000 in both directions and no B-H points after them. This has to come after the
            // script, which sets up the model first.
            std::string c = std::string("mi_addmaterial(\"") + m + "\",4000,4000,0,0,2,0.35,0,0.97,0,0,0,0,0)";
            check(c, s->execute(c));
        }
    return s;
}

void BM_Mesh(benchmark::State& state) {
    auto s = motor();
    // The input is built once, outside the loop, so the timing covers generate alone, on the same
    // geometry each time.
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
    // This untimed solve pays for the mesh and the factorisation set-up that the timed solves
    // reuse. The reuse hangs on the document, so the loop must pass the same doc and leave its
    // geometry alone.
    auto warm = fem::solve::analyze(doc);
    if (!warm.solution) throw std::runtime_error(warm.error);
    for (auto _ : state) {
        auto r = fem::solve::analyze(doc);
        if (!r.solution) throw std::runtime_error(r.error);
        benchmark::DoNotOptimize(r.solution->a.data());
    }
    // The counters describe the first, untimed solve, not the ones in the loop.
    state.counters["elements"] = static_cast<double>(warm.solution->tris.size());
    state.counters["iterations"] = warm.iterations;
    state.counters["factorizations"] = warm.factorizations;
}
void BM_LinearSolve(benchmark::State& state) { solveBench(state, true); }
void BM_NonlinearSolve(benchmark::State& state) { solveBench(state, false); }
BENCHMARK(BM_LinearSolve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NonlinearSolve)->Unit(benchmark::kMillisecond);

void BM_AnalyzeCold(benchmark::State& state) {
    // This session is not used again; it is here because drawing the motor leaves the .fem file
    // that each iteration opens.
    auto s = motor();
    for (auto _ : state) {
        state.PauseTiming();
        // A new session holds no mesh or factorisation from the iteration before, which is what
        // makes the solve cold. Creating it and opening the model fall in the paused part.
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
    // A name of its own keeps this from overwriting the motor's solution file; each iteration
    // writes over the same path.
    auto path = workDir() / "write_bench.ans";
    for (auto _ : state) fem::io::write_ans(path, *r.solution);
}
BENCHMARK(BM_WriteAns)->Unit(benchmark::kMillisecond);

void BM_LoadSolutionFromDisk(benchmark::State& state) {
    auto s = motor();
    // Writes the .ans file that the loop opens. The sessions in the loop are new, so they have no
    // solution in memory and must read it from disk.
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
    // The reply has one leading character before its values, which substr(1) drops before parsing.
    int ne = std::stoi(n.substr(1));
    for (int k = 0; k < 100000; ++k) {
        // Element numbers start at 1 and wrap when the mesh has fewer than 100,000 elements: with
        // 30,000 elements, k = 29,999 asks for element 30,000 and k = 30,000 for element 1 again.
        std::string e = s->execute("mo_getelement(" + std::to_string(k % ne + 1) + ")");
        std::istringstream in(e.substr(1));
        // Of the seven values, v[3] and v[4] are the centroid's x and y.
        double v[7];
        for (double& x : v) in >> x;
        char buf[128];
        // 17 significant digits bring a double back exactly, so the first form hits the stored
        // centroid to the last bit. The second moves each coordinate by one part in ten million, x
        // = 50 becoming 50.000005: too little to leave an ordinary element, but no longer equal to
        // the centroid.
        if (centroids)
            std::snprintf(buf, sizeof buf, "mo_getpointvalues(%.17g,%.17g)", v[3], v[4]);
        else
            std::snprintf(buf, sizeof buf, "mo_getpointvalues(%.17g,%.17g)", v[3] * 1.0000001, v[4] * 0.9999999);
        queries.push_back(buf);
    }
    // The query texts are ready before the timing starts, so the loop measures parsing, finding
    // the element and formatting the reply.
    for (auto _ : state)
        for (const auto& q : queries) benchmark::DoNotOptimize(s->execute(q));
    // Counting the queries makes the report give a rate per query, not only the time for the whole
    // batch.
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
    // One iteration asks for each element once, in order, so its time grows with the mesh; the
    // item count below gives a rate that can be compared across meshes.
    for (int k = 1; k <= ne; ++k) q.push_back("mo_getelement(" + std::to_string(k) + ")");
    for (auto _ : state)
        for (const auto& c : q) benchmark::DoNotOptimize(s->execute(c));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
}
BENCHMARK(BM_GetElement)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A fine nonlinear ring: inner coil (disc to 30 mm, +NI), steel ring 40..50 mm (the test
// steel curve, knee near 1.5 T), return coil 60..70 mm (-NI), A = 0 at 80 mm; 0.38 mm elements
// in the steel, 1-4 mm elsewhere (about 160,000 elements). Argument: B at mid radius in
// mT. Reports Newton iterations, warnings, and B at 45 mm against the curve.
void BM_FineRing(benchmark::State& state) {
    const double target = state.range(0) * 1e-3;
    // Pairs of B in tesla and H in A/m, with B rising. The same table feeds both the reference
    // curve and the "Steel" material, so B_error compares the solver with its own input data.
    const std::vector<std::pair<double, double>> steel = {
        {0.2, 40}, {0.5, 80}, {0.8, 120}, {1.0, 160}, {1.2, 250}, {1.35, 420}, {1.5, 1000}, {1.6, 2500},
        {1.7, 6000}, {1.8, 12000}, {1.9, 25000}, {2.0, 50000}, {2.1, 100000}, {2.2, 200000}};
    fem::solve::BHCurve curve;
    curve.build(steel);
    // Ampere's law on the circle of 45 mm: the current inside equals H times 2 pi 0.045 m. For 1 T
    // the table has H = 160 A/m, which gives about 45.2 A.
    const double h = curve.h(target), ni = h * 2 * 3.14159265358979323846 * 0.045;
    auto s = std::make_unique<fem::Session>();
    int warnings = 0;
    // Counts through a reference, so warnings must outlive the session's use of the sink.
    s->set_warning_sink([&](std::string_view) { ++warnings; });
    auto run = [&](const std::string& c) { check(c, s->execute(c)); };
    run("setcurrentdirectory(\"" + workDir().string() + "\")");
    run("newdocument(0)");
    run("mi_probdef(0,\"millimeters\",\"planar\",1e-08,10,30)");
    run("mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
    run("mi_addmaterial(\"Steel\",0,0,0,0,0,0,0,1,0,0,0,0,0)");
    for (const auto& [b, hh] : steel) run("mi_addbhpoint(\"Steel\"," + fem::interp::format_number(b) + "," + fem::interp::format_number(hh) + ")");
    // The two coils carry equal and opposite currents, so the total inside the outer circle is
    // zero, and the steel between them sees the full ni.
    run("mi_addcircprop(\"In\"," + fem::interp::format_number(ni) + ",1)");
    run("mi_addcircprop(\"Out\"," + fem::interp::format_number(-ni) + ",1)");
    run("mi_addboundprop(\"A0\",0,0,0,0,0,0,0,0,0,0,0)");
    // Each circle is two half-circle arcs, since one arc cannot start and end at the same point.
    for (int r : {30, 40, 50, 60, 70, 80}) {
        run("mi_addarc(" + std::to_string(r) + ",0," + std::to_string(-r) + ",0,180,1)");
        run("mi_addarc(" + std::to_string(-r) + ",0," + std::to_string(r) + ",0,180,1)");
    }
    // These points are the tops of the two halves of the 80 mm circle. Both must be selected, or
    // half of the outer boundary would be left without A = 0.
    run("mi_selectarcsegment(0,80)");
    run("mi_selectarcsegment(0,-80)");
    run("mi_setarcsegmentprop(1,\"A0\",0,0)");
    run("mi_clearselected()");
    // Adds a label on the x axis, selects it and sets its properties. The closing clear matters:
    // without it the next call would also set this label's block. Each x must lie strictly inside
    // its ring, as 45 does between 40 and 50.
    auto label = [&](double x, const std::string& props) {
        run("mi_addblocklabel(" + fem::interp::format_number(x) + ",0)");
        run("mi_selectlabel(" + fem::interp::format_number(x) + ",0)");
        run("mi_setblockprop(" + props + ")");
        run("mi_clearselected()");
    };
    label(0, "\"Air\",0,2,\"In\",0,0,1");
    label(35, "\"Air\",0,1,\"\",0,0,0");
    label(45, "\"Steel\",0,0.38,\"\",0,0,0");
    label(55, "\"Air\",0,1,\"\",0,0,0");
    label(65, "\"Air\",0,2,\"Out\",0,0,1");
    label(75, "\"Air\",0,4,\"\",0,0,0");
    run("mi_saveas(\"fine_ring.fem\")");
    auto& doc = s->document();
    auto first = fem::solve::analyze(doc);  // the mesh, cached for the timed solves
    if (!first.solution) throw std::runtime_error(first.error);
    // Drops what the sink counted during set-up and the first solve, so the counter covers the
    // timed solves only.
    warnings = 0;
    int iterations = 0;
    std::shared_ptr<fem::post::Solution> sol;
    for (auto _ : state) {
        auto r = fem::solve::analyze(doc);
        if (!r.solution) throw std::runtime_error(r.error);
        iterations = r.iterations;
        // Adds the warnings returned with the result to those the sink counts. The sum runs over
        // all iterations, while iterations keeps the last solve's value.
        warnings += static_cast<int>(r.warnings.size());
        sol = r.solution;
    }
    double worst = 0;
    for (double deg : {0.0, 40.0, 100.0, 230.0}) {
        const double x = 45 * std::cos(deg * 3.14159265358979323846 / 180), y = 45 * std::sin(deg * 3.14159265358979323846 / 180);
        const int e = sol->locate(x, y);
        // B is a single value per element, so it is compared at the radius of the element's
        // centroid, not at the 45 mm asked for. The factor turns mm into m.
        const double rr = std::hypot(sol->centroid[e].x, sol->centroid[e].y) * 1e-3;
        // The same law run backwards: H = ni / (2 pi r), then B from the curve. At r = 0.045 m
        // this gives back the target; a centroid slightly further out expects slightly less.
        const double want = curve.b(ni / (2 * 3.14159265358979323846 * rr));
        // Keeps the largest relative deviation of the four angles; 0.01 means 1 percent off the
        // curve.
        worst = std::max(worst, std::fabs(std::hypot(sol->bx[e], sol->by[e]) / want - 1));
    }
    state.counters["elements"] = static_cast<double>(sol->tris.size());
    state.counters["iterations"] = iterations;
    state.counters["warnings"] = warnings;
    state.counters["B_error"] = worst;
}
// Arguments are in mT: 1000 lies below the knee, 1500 on it and 1800 well into saturation.
BENCHMARK(BM_FineRing)->Arg(1000)->Arg(1500)->Arg(1800)->Unit(benchmark::kMillisecond)->Iterations(2);

// Refusing hopeless models takes only the estimate: a 1e-4 mm mesh size on a 100 mm
// drawing, an arc cut by 1e-9 degrees, a sliver region, two dangling segments about 0.006
// degrees apart, 3599 crossing copies.
void BM_RefuseHopeless(benchmark::State& state) {
    // A closed 100 mm square that the first four cases share; each adds one feature that makes it
    // hopeless.
    const std::string square = "mi_addsegment(0,0,100,0)\nmi_addsegment(100,0,100,100)\nmi_addsegment(100,100,0,100)\nmi_addsegment(0,100,0,0)\n";
    // Each pair is the untimed set-up, one command per line, and the one command that must be
    // refused. In the last case a 2 mm square is turned about its own centre (10,2) in 3599 steps
    // of 0.1 degrees, so the copies all cross one another, and it is the copy that must be
    // refused, not an analysis.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {square + "mi_addblocklabel(50,95)\nmi_selectlabel(50,95)\nmi_setblockprop(\"Air\",0,1e-4,\"\",0,0,0)\n", "mi_analyze(1)"},
        {square + "mi_addarc(20,50,80,50,180,1e-9)\nmi_addblocklabel(50,95)\nmi_selectlabel(50,95)\nmi_setblockprop(\"Air\",1,0,\"\",0,0,0)\n", "mi_analyze(1)"},
        {square + "mi_addsegment(10,50,90,50.00001)\nmi_addsegment(90,50.00001,10,50.00002)\nmi_addsegment(10,50.00002,10,50)\n"
                  "mi_addblocklabel(50,95)\nmi_selectlabel(50,95)\nmi_setblockprop(\"Air\",1,0,\"\",0,0,0)\n", "mi_analyze(1)"},
        {square + "mi_addsegment(20,50,80,50)\nmi_addsegment(20,50,80,50.006)\n"
                  "mi_addblocklabel(50,95)\nmi_selectlabel(50,95)\nmi_setblockprop(\"Air\",1,0,\"\",0,0,0)\n", "mi_analyze(1)"},
        {"mi_addsegment(9,1,11,1)\nmi_addsegment(11,1,11,3)\nmi_addsegment(11,3,9,3)\nmi_addsegment(9,3,9,1)\nmi_selectgroup(0)\n", "mi_copyrotate(10,2,0.1,3599)"},
    };
    for (auto _ : state)
        for (const auto& [setup, cmd] : cases) {
            state.PauseTiming();
            // A new session per case keeps one case's geometry out of the next.
            fem::Session s;
            s.execute("setcurrentdirectory(\"" + workDir().string() + "\")");
            for (const char* c : {"newdocument(0)", "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)",
                                  "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)"})
                s.execute(c);
            std::istringstream in(setup);
            for (std::string l; std::getline(in, l);) s.execute(l);
            s.execute("mi_saveas(\"hopeless.fem\")");
            state.ResumeTiming();
            // rfind with position 0 tests whether the reply starts with "error:". A command that
            // is accepted throws, so the benchmark also checks that the refusal happens. One
            // iteration's time is the sum over the five cases.
            if (s.execute(cmd).rfind("error:", 0) != 0) throw std::runtime_error("not refused: " + setup);
        }
}
BENCHMARK(BM_RefuseHopeless)->Unit(benchmark::kMillisecond);

}  // namespace
