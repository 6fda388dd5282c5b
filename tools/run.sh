#!/usr/bin/env bash
# Installs the dependencies, builds Vantorel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
# Configured as tools/test.sh configures it, so switching between the two
# rebuilds nothing.
bash tools/configure.sh
cmake --build build --target vantorel
exec build/bin/vantorel "$@"
