#pragma once
// What the Graphs page benchmarks share: a console kept quiet while timed, a scratch folder,
// a page loaded from a results file written there, one leaf drawn, and "Export All Graphs"
// with its folder chooser and summary answered as a user would.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "quiet_output.hpp"

namespace graphs_bench {

namespace fs = std::filesystem;

using bench_support::QuietConsole;

inline fs::path bench_dir(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp ? tmp : "/tmp") / name;
    fs::create_directories(dir);
    return dir;
}

// A shown page (9 x 6 in figure) that has loaded the results file in `dir`.
inline GraphsPage* shown_page(const fs::path& dir) {
    auto* p = new GraphsPage;
    p->results_dir = dir.string();
    p->resize(1200, 800);
    p->show();
    QuietConsole quiet;
    p->update_fields(Json(nullptr));
    return p;
}

inline void draw_leaf(benchmark::State& state, GraphsPage& page, const std::string& key) {
    QuietConsole quiet;
    for (auto _ : state) page.show_graph(key);
    if (page.canvas->isHidden()) state.SkipWithError("the graph showed a message");
}

inline void export_all(benchmark::State& state, GraphsPage& page, const fs::path& folder) {
    const QString out = QString::fromStdString(folder.string());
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

}  // namespace graphs_bench
