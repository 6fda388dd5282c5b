#pragma once
// The main of the benchmarks that drive widgets: one QApplication, on the
// offscreen platform unless the caller chose another.
#include <benchmark/benchmark.h>
#include <QApplication>

#include <cstdlib>

namespace benchsupport {

inline int runQtBenchmarks(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchsupport
