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
# The extraction has two thirds of the time, the zip directory reader and
# the repair of sectors a sixth each.
fuzz() {
  build-fuzz/fuzz/"$1"_fuzz "$corpus-$1" \
    -max_total_time="$2" -max_len="$3" -timeout=10 \
    -rss_limit_mb=512 -malloc_limit_mb=8 \
    -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1
}
for target in extract zipdirectory sectorrepair; do
  mkdir -p "$corpus-$target"
  cp "$corpus"/* "$corpus-$target"/
done
fuzz extract $((seconds * 2 / 3)) 20000
fuzz zipdirectory $((seconds / 6)) 20000
fuzz sectorrepair $((seconds / 6)) 4000
