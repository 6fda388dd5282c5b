#!/usr/bin/env bash
# Installs the dependencies, builds Vantorel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DVANTOREL_BUILD_TESTS=OFF -DVANTOREL_BUILD_BENCH=OFF >/dev/null
cmake --build build --target vantorel
exec build/src/app/vantorel "$@"
