// Reading and stitching DXF drawings: a 36-slot stator drawn as a CAD export would
// (arcs, and slot outlines of many short lines), a drawing of 200,000 lines, and circles
// 0.5 mm apart nested about one centre against the same circles side by side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/dxf/polygons.hpp"
#include "support/dxf_fixture.hpp"
#include "support/sized_drawing.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string bench_file(const std::string& name, const std::string& bytes) {
    const auto path = std::filesystem::temp_directory_path() / ("qvl_bench_" + name);
    dxf_fixture::write_file(path, bytes);
    return path.string();
}

// Outer radius 100, bore 62, 36 slots from the bore to radius 88 with a round bottom; each
// slot side and bottom exported as short lines (280 per slot).
std::string stator_36() { return sized_drawing::stator_drawing(80, 120); }

// 20 concentric rings of 10,000 lines each.
std::string lines_200k() {
    using dxf_fixture::DxfWriter;
    return dxf_fixture::drawing([](DxfWriter& w) {
        for (int ring = 0; ring < 20; ++ring) {
            const double r = 50 + 5 * ring;
            for (int i = 0; i < 10000; ++i) {
                const double a0 = 2 * kPi * i / 10000, a1 = 2 * kPi * (i + 1) / 10000;
                w.line(r * std::cos(a0), r * std::sin(a0), r * std::cos(a1), r * std::sin(a1));
            }
        }
    });
}

// n circles of radius 0.5 (k + 1) mm, nested about the origin or in a row 1 mm apart.
std::string circles(int n, bool nested) {
    using dxf_fixture::DxfWriter;
    return dxf_fixture::drawing([&](DxfWriter& w) {
        double x = 0;
        for (int k = 0; k < n; ++k) {
            const double r = 0.5 * (k + 1);
            if (!nested) x += r + 1;
            w.circle(x, 0, r);
            if (!nested) x += r;
        }
    });
}

void read_circles(benchmark::State& state, bool nested) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = bench_file((nested ? "nested" : "row") + std::to_string(n) + ".dxf", circles(n, nested));
    std::size_t faces = 0, points = 0;
    for (auto _ : state) {
        const auto polys = dxf::load_dxf_polygons(path);
        faces = polys.size();
        points = 0;
        for (const auto& p : polys) points += p.exterior().size();
    }
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["points"] = static_cast<double>(points);
}

void BM_NestedCircles(benchmark::State& state) { read_circles(state, true); }
BENCHMARK(BM_NestedCircles)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_CirclesSideBySide(benchmark::State& state) { read_circles(state, false); }
BENCHMARK(BM_CirclesSideBySide)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_Stator36Slots(benchmark::State& state) {
    const std::string path = bench_file("stator36.dxf", stator_36());
    std::size_t segments = 0, faces = 0;
    for (auto _ : state) {
        const auto lines = dxf::load_dxf_linework(path);
        segments = 0;
        for (const auto& l : lines) segments += l.num_points() - 1;
        faces = dxf::polygons_from_linework(lines).size();
    }
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_Stator36Slots)->Unit(benchmark::kMillisecond);

void BM_Lines200k(benchmark::State& state) {
    const std::string path = bench_file("lines200k.dxf", lines_200k());
    std::size_t faces = 0;
    for (auto _ : state) faces = dxf::load_dxf_polygons(path).size();
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_Lines200k)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
