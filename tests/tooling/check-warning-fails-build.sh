#!/bin/sh
# Builds two one-file programs with chancela_harden, as the project's own
# targets are built: one without a warning, which must build (the flags
# themselves work with this compiler), and one whose only fault is a
# shadowed local, which must stop the build with -Werror.
# Usage: check-warning-fails-build.sh CMAKE CXX_COMPILER HARDENING_CMAKE
set -eu
cmake=$1
compiler=$2
hardening=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/chancela-werror.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

mkdir "$work/src"
cat > "$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(WarningCheck LANGUAGES CXX)
include($hardening)
add_executable(quiet quiet.cpp)
chancela_harden(quiet)
add_executable(shadowed shadowed.cpp)
chancela_harden(shadowed)
CMAKE
cat > "$work/src/quiet.cpp" <<'CPP'
int main(int argc, char**) {
    return argc > 5 ? 1 : 0;
}
CPP
cat > "$work/src/shadowed.cpp" <<'CPP'
int main(int argc, char**) {
    int value = argc;
    if (argc > 5) {
        int value = 2;
        return value;
    }
    return value > 5 ? 1 : 0;
}
CPP

"$cmake" -S "$work/src" -B "$work/build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$work/build" --target quiet >"$work/quiet.log" 2>&1 ||
    { echo "O programa sem aviso não compilou:"; cat "$work/quiet.log"; exit 1; }
if "$cmake" --build "$work/build" --target shadowed >"$work/shadowed.log" 2>&1; then
    echo "Um aviso (-Wshadow) não parou a compilação:"; cat "$work/shadowed.log"; exit 1
fi
grep -q -- '-Werror' "$work/shadowed.log" ||
    { echo "A compilação parou, mas não pelo aviso:"; cat "$work/shadowed.log"; exit 1; }
