#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds from its committed corpus,
# then replays every kept crash once. Fails when the fuzzer finds a crash
# (the input is copied into fuzz/<target>/regressions/) or a kept crash comes
# back. Prints how many inputs ran and the rate.
#   usage: bash fuzz/run.sh <build dir> <target> <seconds>
#   targets: zip query appledouble prefs versions
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build directory}"
target="${2:?target name}"
seconds="${3:-30}"
fuzzer="$build/bin/${target}_fuzzer"
[ -x "$fuzzer" ] || { echo "${target}_fuzzer not found under $build/bin" >&2; exit 1; }
dir="$here/$target"
[ -d "$dir/corpus" ] || { echo "no corpus for $target in $dir/corpus" >&2; exit 1; }

# Archives need room for a few members; the other inputs are texts and small
# files, where longer inputs only slow the search down.
case "$target" in
  zip) max_len=16384 ;;
  *) max_len=4096 ;;
esac
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" -print_final_stats=1)
[ -f "$dir/$target.dict" ] && options+=(-dict="$dir/$target.dict")

# Fewer fresh pages a input: new blocks are not filled and freed ones wait in
# a smaller quarantine, which still catches a use after free of recent blocks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-max_malloc_fill_size=0:quarantine_size_mb=16}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# New inputs go to a scratch copy, so the committed corpus stays small.
mkdir -p "$work/corpus" "$work/artifacts"
cp "$dir/corpus/"* "$work/corpus/"

status=0
"$fuzzer" "${options[@]}" -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/log" >&2
  echo "$target fuzzer found a crash; kept in $dir/regressions/:" >&2
  mkdir -p "$dir/regressions"
  cp "$work/artifacts/"* "$dir/regressions/" 2>/dev/null || true
  ls -l "$work/artifacts" >&2 || true
  exit "$status"
fi
runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")"
rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")"

shopt -s nullglob
kept=("$dir/regressions/"*)
if [ "${#kept[@]}" -gt 0 ]; then
  "$fuzzer" -runs=1 "${kept[@]}" >"$work/replay" 2>&1 || { cat "$work/replay" >&2; exit 1; }
fi
echo "$target fuzzer: no crash; ${runs:-?} inputs in ${seconds}s (${rate:-?} exec/s); ${#kept[@]} kept crash(es) replayed"
