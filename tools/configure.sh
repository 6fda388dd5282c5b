#!/usr/bin/env bash
# Configures build/ the one way both commands use (tools/run.sh and
# tools/test.sh): the same options make the same compile lines, so switching
# from one command to the other rebuilds nothing. A compiler warning fails
# this build, so none creeps in unseen.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DVANTOREL_BUILD_GUI=ON -DVANTOREL_BUILD_TESTS=ON -DVANTOREL_BUILD_BENCH=ON \
  -DVANTOREL_WARNINGS_AS_ERRORS=ON >/dev/null
