#!/usr/bin/env bash
# Runs the zip fuzzer for a number of seconds from the committed corpus, then
# replays every kept crash once. Fails when the fuzzer finds a crash or a kept
# crash comes back.
#   usage: bash fuzz/zip/run.sh <build dir> <seconds>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build directory}"
seconds="${2:-60}"
fuzzer="$build/bin/zip_fuzzer"
[ -x "$fuzzer" ] || fuzzer="$build/fuzz/zip/zip_fuzzer"
[ -x "$fuzzer" ] || { echo "zip_fuzzer not found under $build" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# New inputs go to a scratch copy, so the committed corpus stays small.
mkdir -p "$work/corpus" "$work/artifacts"
cp "$here/corpus/"* "$work/corpus/" 2>/dev/null || true

status=0
"$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" || status=$?
if [ "$status" -ne 0 ]; then
  echo "zip fuzzer found a crash; keep it in $here/regressions/:" >&2
  ls -l "$work/artifacts" >&2 || true
  mkdir -p "$here/regressions"
  cp "$work/artifacts/"* "$here/regressions/" 2>/dev/null || true
  exit "$status"
fi

shopt -s nullglob
kept=("$here/regressions/"*)
if [ "${#kept[@]}" -gt 0 ]; then
  "$fuzzer" -runs=1 "${kept[@]}"
fi
echo "zip fuzzer: no crash in ${seconds}s; ${#kept[@]} kept crash(es) replayed"
