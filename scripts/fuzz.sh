#!/bin/sh
# Runs each fuzz target for a while on a corpus seeded from the test fixtures.
# Usage: fuzz.sh BUILD_DIR SECONDS
set -eu
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)

corpus="$build/corpus/certificate"
findings="$build/findings"
mkdir -p "$corpus" "$findings"
cp "$root"/tests/details/fixtures/*.der "$corpus"/
# libFuzzer checks each input for leaks; the check at exit is off because
# OpenSSL's global tables, torn down by its own exit handler, show up there.
ASAN_OPTIONS=detect_leaks=1:leak_check_at_exit=0 "$build/fuzz/fuzz_certificate" -max_total_time="$seconds" \
    -max_len=16384 -artifact_prefix="$findings/" "$corpus"

# The code-signing parsers, each from its committed seed corpus (copied, so
# what libFuzzer adds stays in the build folder).
for name in pe_image cabinet catalog vbscript; do
    mkdir -p "$build/corpus/$name"
    cp "$root/fuzz/corpus/$name"/* "$build/corpus/$name"/
    ASAN_OPTIONS=detect_leaks=1:leak_check_at_exit=0 "$build/fuzz/fuzz_$name" -max_total_time="$seconds" \
        -max_len=65536 -artifact_prefix="$findings/$name-" "$build/corpus/$name"
done
