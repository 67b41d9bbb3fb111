#!/usr/bin/env bash
# Runs every benchmark: the Google Benchmark programs, then the timing
# scripts (bench/*.sh other than this one) against the host's own tools.
set -euo pipefail
cd "$(dirname "$0")/.."
for b in build/bench/*_bench; do
  [ -x "$b" ] && "$b"
done
for s in bench/*.sh; do
  [ "$(basename "$s")" = run.sh ] && continue
  bash "$s"
done
