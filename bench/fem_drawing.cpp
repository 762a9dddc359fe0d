// Pre-processor editing speed: replaying a motor drawing, and a DXF-style import of
// many short segments, each added, selected, grouped and deselected.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fem/interp/command.hpp"
#include "fem/session.hpp"
#include "support/checkout_paths.hpp"

namespace {

// Splits the motor script into the commands that replay sends one by one. Empty lines, lines
// starting with '#' and lines naming mi_saveas or mi_analyze are dropped, so the timed loop holds
// drawing edits and no meshing, solving or saving.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#' && line.find("mi_saveas") == std::string::npos &&
            line.find("mi_analyze") == std::string::npos)
            out.push_back(line);
    return out;
}

// Rings of `n` points each, every edge drawn as a separate segment.
std::vector<std::string> polyline_import(int rings, int n) {
    using fem::interp::format_number;
    // Each replay starts in a new session, so the script has to open its own document before the
    // first segment.
    std::vector<std::string> out{"newdocument(0)"};
    const double pi = 3.14159265358979323846;
    for (int r = 0; r < rings; ++r) {
        double rad = 20 + 5 * r;
        // k = n comes round to the angle of k = 0, up to rounding, so the last edge closes the
        // ring.
        auto pt = [&](int k) { return std::pair{rad * std::cos(2 * pi * k / n), rad * std::sin(2 * pi * k / n)}; };
        for (int k = 0; k < n; ++k) {
            auto [x0, y0] = pt(k);
            auto [x1, y1] = pt(k + 1);
            std::string a = format_number(x0) + "," + format_number(y0), b = format_number(x1) + "," + format_number(y1);
            out.push_back("mi_addsegment(" + a + "," + b + ")");
            // The midpoint of the edge just drawn picks that edge; the clear below keeps the next
            // mi_setgroup from touching it again.
            out.push_back("mi_selectsegment(" + format_number(0.5 * (x0 + x1)) + "," + format_number(0.5 * (y0 + y1)) + ")");
            out.push_back("mi_setgroup(1)");
            out.push_back("mi_clearselected()");
        }
    }
    return out;
}

void replay(benchmark::State& state, const std::vector<std::string>& script) {
    // the motor's script saves its model: into a temporary folder, not the current one
    const auto dir = std::filesystem::temp_directory_path() / ("qvl_bench_draw_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string cd = "setcurrentdirectory(\"" + dir.string() + "\")";
    for (auto _ : state) {
        // A new session per iteration keeps drawings from piling up; its set-up and teardown are
        // timed too.
        fem::Session s;
        s.execute(cd);
        for (const auto& l : script) benchmark::DoNotOptimize(s.execute(l));
    }
    // For the polylines this is 4 commands per edge plus newdocument: 10 rings of 200 points give
    // 8001.
    state.counters["commands"] = static_cast<double>(script.size());
    std::filesystem::remove_all(dir);
}

void BM_DrawMotor(benchmark::State& state) {
    std::ifstream f(checkout::source_dir().string() + "/bench/models/ipm_36s6p.txt");
    std::stringstream ss;
    ss << f.rdbuf();
    replay(state, lines_of(ss.str()));
}
BENCHMARK(BM_DrawMotor)->Unit(benchmark::kMillisecond);

void BM_ImportPolylines(benchmark::State& state) {
    replay(state, polyline_import(10, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ImportPolylines)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
