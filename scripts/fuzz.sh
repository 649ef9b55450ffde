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
# libFuzzer checks each input for leaks (-detect_leaks=1), and LeakSanitizer
# checks again at exit; both fail on any leak but OpenSSL's provider tables
# (tests/lsan.supp), which match only on whole stacks.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:fast_unwind_on_malloc=0:print_suppressions=0"
ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/fuzz_certificate" -detect_leaks=1 -max_total_time="$seconds" \
    -max_len=16384 -artifact_prefix="$findings/" "$corpus"
