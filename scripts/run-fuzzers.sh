#!/usr/bin/env bash
# Runs every built libFuzzer target for a short, bounded time over its corpus.
# Usage: run-fuzzers.sh BUILD_DIR [SECONDS]
# A target may have beside its source a dictionary (tests/fuzz/<name>.dict)
# and extra libFuzzer flags, one per line (tests/fuzz/<name>.options).
set -euo pipefail
build=${1:?build folder}
secs=${2:-${FUZZ_SECONDS:-30}}
root=$(cd "$(dirname "$0")/.." && pwd)
# Allocation stacks are left out of the short runs (recording one for every
# allocation was a tenth of the time; a crash is run again with them below),
# and freed memory is held back 64 MB deep rather than 256 MB, which is still
# every input's worth many times over while fresh pages stop being faulted in.
export ASAN_OPTIONS="malloc_context_size=0:quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
status=0
shopt -s nullglob
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus="$root/tests/fuzz/corpus/$name"
  mkdir -p "$corpus"
  extra=()
  [ -f "$root/tests/fuzz/$name.dict" ] && extra+=("-dict=$root/tests/fuzz/$name.dict")
  if [ -f "$root/tests/fuzz/$name.options" ]; then
    while read -r flag; do
      [[ -z $flag || $flag == \#* ]] || extra+=("$flag")
    done <"$root/tests/fuzz/$name.options"
  fi
  work=$(mktemp -d)
  echo "fuzz: $name for ${secs}s"
  # New inputs go to a scratch folder, so a run never grows the committed corpus;
  # a crash input lands in the scratch folder and is shown for keeping.
  if ! "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       "${extra[@]}" -artifact_prefix="$work/" "$work" "$corpus" >"$work/log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -40 "$work/log"; ls -l "$work"
    for found in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      echo "fuzz: $(basename "$found") again, with allocation stacks:"
      ASAN_OPTIONS=${ASAN_OPTIONS#malloc_context_size=0:} "$bin" -timeout=10 "$found" 2>&1 | tail -60 || true
      echo "fuzz: the input, base64:"; base64 -w 0 "$found"; echo
    done
    status=1
  fi
  rm -rf "$work"
done
exit $status
