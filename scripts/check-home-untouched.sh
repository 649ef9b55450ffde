#!/bin/sh
# Runs each test executable given directly, as a developer might (not through
# run-isolated.sh), with HOME an empty folder, every XDG variable unset and a
# private TMPDIR. Fails when a test fails started that way, or when anything
# is left in HOME or TMPDIR afterwards: a test must never reach the user's own
# folders, and cleans up what it makes.
# Usage: check-home-untouched.sh TEST_EXECUTABLE...
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/chancela-home-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 0700 "$scratch/home" "$scratch/tmp"

for variable in $(env | sed -n 's/^\(XDG_[A-Za-z0-9_]*\)=.*/\1/p'); do
    unset "$variable"
done
unset CHANCELA_TEST_SCRATCH
export HOME="$scratch/home" TMPDIR="$scratch/tmp" QT_QPA_PLATFORM=offscreen
# Leaks are the sanitizer run's own tests' concern; here only the folders
# count, and full stacks would make this run slow.
unset LSAN_OPTIONS
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

status=0
for test in "$@"; do
    if ! "$test" > "$scratch/output" 2>&1; then
        echo "FALHOU, executado diretamente: $test"
        cat "$scratch/output"
        status=1
    fi
    left=$(find "$scratch/home" "$scratch/tmp" -mindepth 1 | sed "s|^$scratch/||")
    if [ -n "$left" ]; then
        echo "$test deixou arquivos em HOME ou TMPDIR:"
        echo "$left"
        rm -rf "$scratch/home" "$scratch/tmp"
        mkdir -m 0700 "$scratch/home" "$scratch/tmp"
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "$# testes executados diretamente; HOME e TMPDIR ficaram vazios."
exit "$status"
