#!/usr/bin/env bash
# Runs every built libFuzzer target for a short, bounded time over its corpus.
# Usage: run-fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build folder}
secs=${2:-${FUZZ_SECONDS:-30}}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
shopt -s nullglob
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus="$root/tests/fuzz/corpus/$name"
  mkdir -p "$corpus"
  work=$(mktemp -d)
  echo "fuzz: $name for ${secs}s"
  # New inputs go to a scratch folder, so a run never grows the committed corpus;
  # a crash input lands in the scratch folder and is shown for keeping.
  if ! "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="$work/" "$work" "$corpus" >"$work/log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -40 "$work/log"; ls -l "$work"; status=1
  fi
  rm -rf "$work"
done
exit $status
