#!/usr/bin/env bash
# Builds scripts/make-pictures.cpp (outside the main build) and regenerates
# packs/bonus-picture-reveal.json and the logo of packs/bonus-party-mix.json.
# With a folder argument, a PNG copy of every picture is written there as
# well, for looking at them.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TMPDIR:-/tmp}/make-pictures.$$"
trap 'rm -f "$build"' EXIT
g++ -std=c++20 -O1 -o "$build" scripts/make-pictures.cpp $(pkg-config --cflags --libs vips-cpp)
if [ $# -gt 0 ]; then mkdir -p "$1"; fi
"$build" packs "$@"
