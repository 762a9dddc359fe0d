// The three-phase induction-motor graphs drawn offscreen on the Graphs page from the golden
// record of a fixed T-circuit (200 slips): each leaf (clear, draw, replot) and the export.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "app/graphs/graph_registry.hpp"
#include "app/graphs/graph_tables.hpp"
#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app_bench_main.hpp"

namespace {

namespace fs = std::filesystem;

class QuietConsole {
public:
    QuietConsole() : before_(std::cout.rdbuf(&sink_)) {}
    ~QuietConsole() { std::cout.rdbuf(before_); }

private:
    struct Sink : std::streambuf {
        int overflow(int c) override { return c; }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    } sink_;
    std::streambuf* before_;
};

fs::path bench_dir() {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp ? tmp : "/tmp") / "bench_app_im_plots";
    fs::create_directories(dir);
    return dir;
}

GraphsPage& loaded_page() {
    static GraphsPage* page = [] {
        const fs::path dir = bench_dir();
        fs::copy_file(fs::path(QVL_BENCH_DIR) / "../tests/data/graphs/im/three_phase.json", dir / "im_simulation_results.json",
                      fs::copy_options::overwrite_existing);
        auto* p = new GraphsPage;
        p->results_dir = dir.string();
        p->resize(1200, 800);
        p->show();
        QuietConsole quiet;
        p->update_fields(Json(nullptr));
        return p;
    }();
    return *page;
}

void BM_DrawLeaf(benchmark::State& state, std::string key) {
    GraphsPage& page = loaded_page();
    QuietConsole quiet;
    for (auto _ : state) page.show_graph(key);
    if (page.canvas->isHidden()) state.SkipWithError("the graph showed a message");
}

void BM_ExportAllGraphs(benchmark::State& state) {
    GraphsPage& page = loaded_page();
    const QString out = QString::fromStdString((bench_dir() / "export").string());
    QDir().mkpath(out);
    QuietConsole quiet;
    for (auto _ : state) {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                d->selectFile(out);
                QMetaObject::invokeMethod(d, "accept");
            } else if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                b->done(QMessageBox::Ok);
            }
        });
        answer.start(1);
        page.export_all_graphs();
    }
    state.counters["images"] = double(QDir(out).entryList({"*.png"}, QDir::Files).size());
}
BENCHMARK(BM_ExportAllGraphs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    graphs::register_graphs();
    for (const auto& item : graphs::kImExports)
        if (graphs::find_graph(item.key) && std::string(item.key).find("_fd_") == std::string::npos)
            benchmark::RegisterBenchmark((std::string("BM_DrawLeaf/") + item.key).c_str(), BM_DrawLeaf, std::string(item.key))
                ->Unit(benchmark::kMillisecond);
    return run_app_benchmarks(argc, argv);
}
