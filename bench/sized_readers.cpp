// The DXF, model-file (.FEM) and solution-file (.ans) readers on the same input at three
// sizes, each ten times the last (tests/support/sized_drawing.hpp, sized_engine_files.hpp):
// the time of each read and the memory it took above what the process held before (its
// peak resident size, in a child process of its own per run). Beside them the 16,000-
// segment stator alone and with a line 10 m away, and 20 MB solution files whose region or
// circuit section claims one item per byte, refused.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "child_peak.hpp"
#include "core/dxf/polygons.hpp"
#include "fem/io/ans_file.hpp"
#include "fem/io/fem_file.hpp"
#include "support/sized_drawing.hpp"
#include "support/sized_engine_files.hpp"

namespace {

namespace fs = std::filesystem;

fs::path bench_file(const std::string& name, const std::string& bytes) {
    const fs::path path = fs::temp_directory_path() / ("qvl_bench_sized_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Runs `read` in a child per iteration; it returns true when the file read (or was refused)
// as it should.
void measure(benchmark::State& state, const fs::path& path, const std::function<bool()>& read) {
    double peak_mib = 0;
    for (auto _ : state) {
        const bench_support::ChildRun run = bench_support::run_in_child(read);
        state.SetIterationTime(run.seconds);
        if (!run.ok) state.SkipWithError("not read as it should be");
        peak_mib = std::max(peak_mib, run.above_start_mib);
    }
    state.counters["input_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    state.counters["above_start_MiB"] = peak_mib;
    fs::remove(path);
}

// Scales 10, 100, 1000: about 0.1, 1 and 10 MB.
void BM_DrawingBySize(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const fs::path path = bench_file("stator.dxf", sized_drawing::stator_drawing_scaled(scale));
    measure(state, path, [&] { return dxf::load_dxf_polygons(path.string()).size() == 2; });
}
BENCHMARK(BM_DrawingBySize)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ModelFileBySize(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const fs::path path = bench_file("model.fem", sized_engine_files::model_file(scale));
    measure(state, path, [&] { return fem::io::load_fem(path).nodes.size() == 160u * scale; });
}
BENCHMARK(BM_ModelFileBySize)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SolutionFileBySize(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    std::size_t elements = 0;
    fs::path path;
    {
        const auto solution = sized_engine_files::solution(scale);
        elements = solution.tris.size();
        path = bench_file("solution.ans", fem::io::encode_ans(solution));
    }
    measure(state, path, [&] {
        fem::post::Solution s;
        fem::io::read_ans(path, s);
        return s.tris.size() == elements && s.locate(0.75, 0.25) == 0;
    });
}
BENCHMARK(BM_SolutionFileBySize)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// 0: the 16,000-segment stator alone; 1: with a 1 mm line 10 m away. Both give two faces.
void BM_StatorWithAFarLine(benchmark::State& state) {
    const bool stray = state.range(0) != 0;
    state.SetLabel(stray ? "with a line 10 m away" : "alone");
    std::function<void(dxf_fixture::DxfWriter&)> extra;
    if (stray) extra = [](dxf_fixture::DxfWriter& w) { w.line(10000, 0, 10001, 0); };
    const fs::path path = bench_file("stator16k.dxf", sized_drawing::stator_drawing(140, 165, extra));
    measure(state, path, [&] { return dxf::load_dxf_polygons(path.string()).size() == 2; });
}
BENCHMARK(BM_StatorWithAFarLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// 0: regions, 1: circuits, each section 20 MB.
void BM_SolutionClaimingOneItemPerByte(benchmark::State& state) {
    const std::string tag = state.range(0) == 0 ? "REGN" : "CIRC";
    state.SetLabel(tag);
    const fs::path path = bench_file("claims.ans", sized_engine_files::claiming_one_item_per_byte(tag, 20u << 20));
    measure(state, path, [&] {
        fem::post::Solution s;
        try {
            fem::io::read_ans(path, s);
        } catch (const std::runtime_error& e) {
            return std::string(e.what()) == "damaged solution file";
        }
        return false;
    });
}
BENCHMARK(BM_SolutionClaimingOneItemPerByte)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
