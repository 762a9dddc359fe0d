// The flux-density capture's commands on the benchmark motor's solution (models/ipm_36s6p.txt,
// solved once): open the solution, size the window, zoom, the density plot and the bitmap,
// through the client on this thread's connection, with no wait.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "replay_model.hpp"

namespace {

struct SolvedMotor {
    std::filesystem::path dir;
    std::string ans;

    SolvedMotor() : dir(std::filesystem::temp_directory_path() / ("qvl_bench_captures_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir);
        std::shared_ptr<femm::SolverEndpoint> engine = bench::replay_model(dir.string(), "ipm_36s6p.txt");
        engine->execute("mi_saveas(\"" + (dir / "motor.FEM").string() + "\")");
        engine->execute("mi_analyze(1)");
        ans = (dir / "motor.ans").string();
        femm::set_endpoint_factory(&femm::make_engine_endpoint);
    }
    ~SolvedMotor() {
        femm::set_endpoint_factory({});
        std::filesystem::remove_all(dir);
    }
};

void BM_FluxCaptureCommands(benchmark::State& state) {
    static SolvedMotor motor;
    const std::string bmp = (motor.dir / "fd_No_Load.bmp").string();
    for (auto _ : state) {
        femm::openfemm(0, motor.dir.string());
        femm::opendocument(motor.ans);
        femm::main_restore();
        femm::main_resize(800, 600);
        femm::mo_zoomnatural();
        femm::mo_showdensityplot(1, 0, 2.0, 0, "mag");
        femm::mo_savebitmap(bmp);
        femm::closefemm();
    }
    state.counters["bitmap_bytes"] = static_cast<double>(std::filesystem::file_size(bmp));
}
BENCHMARK(BM_FluxCaptureCommands)->Unit(benchmark::kMillisecond);

}  // namespace
