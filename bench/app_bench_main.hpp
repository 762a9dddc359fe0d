#pragma once
// main() of the widget benchmarks: one application object on the offscreen platform
// (unless the environment names another), then Google Benchmark's run.
#include <QApplication>
#include <benchmark/benchmark.h>

inline int run_app_benchmarks(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
