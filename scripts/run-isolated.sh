#!/bin/sh
# Runs one test with its own runtime, data and config folders, so no test
# touches the user's stores or another test's.
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/chancela-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 0700 "$scratch/runtime" "$scratch/data" "$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export CHANCELA_TEST_SCRATCH="$scratch"
"$@"
