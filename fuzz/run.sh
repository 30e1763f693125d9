#!/usr/bin/env bash
# Builds the fuzz target with clang, libFuzzer and the sanitizers, and runs
# it for SECONDS (default 60) from the seeds and the saved regressions.
# An input that breaks the tool lands in build-fuzz/artifacts/; copy it to
# fuzz/regressions/ with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --workflow --preset fuzz
corpus=build-fuzz/corpus
mkdir -p "$corpus" build-fuzz/artifacts
cp build-fuzz/fuzz/seeds/* "$corpus"/
find fuzz/regressions -type f ! -name '.*' -exec cp {} "$corpus"/ \;
# -malloc_limit_mb catches any allocation that follows a length read from
# the input; the two read buffers are the largest the tool makes (1 MiB each).
build-fuzz/fuzz/extract_fuzz "$corpus" \
  -max_total_time="$seconds" -max_len=20000 -timeout=10 \
  -rss_limit_mb=512 -malloc_limit_mb=8 \
  -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1
