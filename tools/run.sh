#!/usr/bin/env bash
# Installs the dependencies, builds Vantorel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
# The same folder and options as tools/test.sh, so switching between the
# two rebuilds nothing; whether a warning fails the build is left as the
# folder has it (tools/test.sh makes it so).
cmake -S . -B build -G Ninja -DVANTOREL_BUILD_GUI=ON -DVANTOREL_BUILD_TESTS=ON -DVANTOREL_BUILD_BENCH=ON >/dev/null
cmake --build build --target vantorel
exec build/bin/vantorel "$@"
