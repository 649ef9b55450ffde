#!/bin/sh
# Runs each fuzz target for a while on a corpus seeded from the test fixtures.
# Usage: fuzz.sh BUILD_DIR SECONDS
set -eu
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)

findings="$build/findings"
mkdir -p "$findings"
# libFuzzer checks each input for leaks (-detect_leaks=1), and LeakSanitizer
# checks again at exit; nothing is suppressed.
# Each target grows a working corpus in the build folder from its committed
# seeds (fuzz/corpus/<target>), which stay as they are.
for target in "$build"/fuzz/fuzz_*; do
    # Only the fuzzers themselves: the build keeps other things here too
    # (each target's fuzz_*_autogen folder).
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    echo "== $name"
    ASAN_OPTIONS=detect_leaks=1 "$target" -detect_leaks=1 -max_total_time="$seconds" \
        -max_len=1048576 -artifact_prefix="$findings/$name-" "$corpus" "$root/fuzz/corpus/$name"
done
