// The run side of the simulation page: how long Stop takes to end a run whose engine waits
// on eight hour-long pool tasks (to the "Stopped" box, every worker reaped), and a flood of
// progress reports through the queued connection into the bar and the label.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/simulation/simulation_page.hpp"
#include "app_bench_main.hpp"
#include "core/infra/engine_registry.hpp"
#include "core/infra/pool/run_parallel.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/infra/pool/worker.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Writes its pid into spec["dir"], then sleeps an hour.
Json hang(const Json& spec) {
    // The file is named after the process, so each worker leaves its own mark. The stream closes
    // before the sleep starts, and the file's presence shows that the task is running.
    std::ofstream(fs::path(spec.at("dir").get<std::string>()) / std::to_string(::getpid())) << ::getpid();
    // Far longer than the benchmark, so the tasks cannot finish by themselves and the run ends
    // only through Stop.
    std::this_thread::sleep_for(std::chrono::hours(1));
    return nullptr;
}

// The folder must exist, as the iterator throws otherwise; BM_StopLatency creates it before each
// run.
std::size_t entries(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

// Closes every message box as soon as it is up and notes when the first one came.
struct BoxCloser {
    // A modal box runs its own event loop, in which this timer goes on firing, so the box can be
    // closed from within. Polling each millisecond limits how finely `seen` can be resolved.
    BoxCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (!seen) seen = Clock::now();
                box->done(QMessageBox::Ok);
            }
        });
        timer.start(1);
    }
    // Empty until a first box appears; later boxes are closed but do not move the time.
    std::optional<Clock::time_point> seen;
    // Declared last and so destroyed first, which ends its callbacks while `seen` still exists.
    QTimer timer;
};

// Keeps the GUI thread's events moving, without which queued signals from the run would not
// arrive. There is no time limit: it returns only once done() is true, which it tests before the
// first pump.
template <class Done>
void pump_until(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

static void BM_StopLatency(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("qvl_bench_stop_" + std::to_string(::getpid()));
    infra::register_engine("SimulatePMSM", [dir](Json&, const infra::ProgressCallback&, const std::string&,
                                                 const infra::StopCheck& stop) {
        // Eight specs for eight workers, so each worker gets one task and none waits in a queue.
        pool::run_parallel(pool::pool_task("bench_hang"), std::vector<Json>(8, Json{{"dir", dir.string()}}), 8, {},
                           stop);
        return Json::object();
    });
    SimulationPage page;
    page.update_fields(Json{{"Mot_Family", "PMSM"}});
    for (auto _ : state) {
        // Pid files of the previous run would satisfy the count of eight too early. Removing a
        // folder that does not exist is not an error.
        fs::remove_all(dir);
        fs::create_directories(dir);
        BoxCloser boxes;
        page.on_simulate_clicked();
        // Stop is pressed only when all eight tasks are asleep, so each pass measures the same
        // situation.
        pump_until([&] { return entries(dir) == 8; });
        const auto pressed = Clock::now();
        page.on_stop_clicked();
        pump_until([&] { return boxes.seen.has_value() && !page.simulation_running(); });
        // Counts from the press to the first box. Starting the workers and the waiting below are
        // left out, which is why manual time is used.
        state.SetIterationTime(std::chrono::duration<double>(*boxes.seen - pressed).count());
        // The next pass must not start while the old worker object still exists.
        pump_until([&] { return page.worker.isNull(); });
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_StopLatency)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

static void BM_ProgressFlood(benchmark::State& state) {
    constexpr int kReports = 10000;
    // Holds the engine back until the start time is taken, so starting the run is not counted.
    std::atomic<bool> go{false};
    infra::register_engine("SimulatePMSM", [&go](Json&, const infra::ProgressCallback& progress, const std::string&,
                                                 const infra::StopCheck&) {
        while (!go.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        for (int i = 1; i <= kReports; ++i) progress(i, kReports, "");
        return Json::object();
    });
    SimulationPage page;
    page.resize(1000, 700);
    page.show();
    page.update_fields(Json{{"Mot_Family", "PMSM"}});
    // arg() replaces both %1 markers, giving "FEMM run 10000/10000", the text of the last report.
    const QString last = QStringLiteral("FEMM run %1/%1").arg(kReports);
    for (auto _ : state) {
        go = false;
        BoxCloser boxes;
        page.on_simulate_clicked();
        const auto start = Clock::now();
        go = true;
        // A message box also ends the wait, so a run that stops with a box before the last report
        // does not hang the benchmark.
        pump_until([&] { return page.progress_label->text() == last || boxes.seen.has_value(); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        pump_until([&] { return !page.simulation_running() && page.worker.isNull(); });
    }
}
BENCHMARK(BM_ProgressFlood)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Pool workers are started from this same executable and find their task by name, so the tasks are
// registered before the worker check. A worker returns there and never reaches the engines or the
// benchmarks.
int main(int argc, char** argv) {
    pool::register_pool_tasks();
    pool::register_pool_task("bench_hang", &hang);
    if (pool::is_pool_worker(argc, argv)) return pool::run_pool_worker(argc, argv);
    infra::register_engines();
    return run_app_benchmarks(argc, argv);
}
