#!/usr/bin/env bash
# Installs the dependencies, builds Vantorel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
# Configured as tools/test.sh configures it, so switching between the two
# rebuilds nothing.
bash tools/configure.sh
# On every core, or on as many as VANTOREL_JOBS says, as tools/test.sh builds.
cmake --build build -j "${VANTOREL_JOBS:-$(nproc)}" --target vantorel
exec build/bin/vantorel "$@"
