#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test headless:
# the fuzz targets from their corpora, then the unit and GUI tests through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
export QT_QPA_PLATFORM=offscreen
# VANTOREL_JOBS=2 bash tools/test.sh builds and tests on two cores; the
# style checks, which start processes of their own, read it too.
export VANTOREL_JOBS=${VANTOREL_JOBS:-$(nproc)}
jobs=$VANTOREL_JOBS

bash tools/configure.sh
cmake --build build -j "$jobs"

if [ -f fuzz/CMakeLists.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTOREL_BUILD_GUI=OFF -DVANTOREL_BUILD_TESTS=OFF -DVANTOREL_BUILD_BENCH=OFF \
    -DVANTOREL_BUILD_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$jobs"
  # About two and a half minutes in all: the archive classes get the most,
  # each other parser of outside input a short run from its corpus.
  bash fuzz/run.sh build-fuzz zip 60
  for target in query appledouble prefs versions; do
    bash fuzz/run.sh build-fuzz "$target" 20
  done
fi

# Last, so that its summary closes the output.
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" --timeout 600
