#!/bin/sh
# Runs scripts/fuzz.sh over a fuzz build's folder as the build leaves it: a
# fuzzer beside its fuzz_*_autogen folder. The fuzzer (a stand-in that
# records that it ran) must run once, and the folder must not stop the run.
# Usage: check-fuzz-script.sh FUZZ_SH
set -eu
script=$1
build=$(mktemp -d "${TMPDIR:-/tmp}/chancela-fuzz-script.XXXXXX")
trap 'rm -rf "$build"' EXIT INT TERM

mkdir -p "$build/fuzz/fuzz_stub_autogen"
cat > "$build/fuzz/fuzz_stub" <<STUB
#!/bin/sh
echo "\$(basename "\$0")" >> "$build/ran"
STUB
chmod +x "$build/fuzz/fuzz_stub"

sh "$script" "$build" 1 >"$build/fuzz.log" 2>&1 || { echo "fuzz.sh falhou:"; cat "$build/fuzz.log"; exit 1; }
ran=$(cat "$build/ran" 2>/dev/null || true)
[ "$ran" = "fuzz_stub" ] || { echo "Rodou: '$ran'; esperado: 'fuzz_stub'"; cat "$build/fuzz.log"; exit 1; }
