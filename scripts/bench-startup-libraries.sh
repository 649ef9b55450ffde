#!/bin/sh
# What start-up costs by the shared libraries loaded: chancela-cli --version
# beside openssl version, and beside three programs that print a line and
# are linked (--no-as-needed) with what chancela-cli links: the service's C
# libraries alone (OpenSSL, SQLite, Nettle); those and Qt Core; those, Qt
# Core, Qt Network and libp11. The mean of RUNS runs each (200), in rounds
# that alternate the programs, so that the machine's load falls on all alike.
# Shows how much of chancela-cli's start-up a library moved behind dlopen
# would save. Never a test.
set -eu
build=$(cd "$1" && pwd)
runs=${2:-200}
work="$build/bench-data/startup-libraries"
mkdir -p "$work"
cd "$work"

printf '#include <cstdio>\nint main() { std::puts("0.1"); }\n' > plain.cpp
printf '#include <QString>\n#include <cstdio>\nint main() { std::puts(QStringLiteral("0.1").toUtf8().constData()); }\n' > core.cpp
c="$(pkg-config --cflags Qt6Core) -fPIC -O2"
service="-lcrypto -lsqlite3 -lnettle"
# shellcheck disable=SC2086
c++ $c plain.cpp -o service-libs -Wl,--no-as-needed $service
# shellcheck disable=SC2086
c++ $c core.cpp -o with-qt-core -Wl,--no-as-needed $(pkg-config --libs Qt6Core) $service
# shellcheck disable=SC2086
c++ $c core.cpp -o with-qt-network-libp11 -Wl,--no-as-needed $(pkg-config --libs Qt6Core Qt6Network libp11) $service

# mean_ms COMMAND...: the mean wall-clock time of runs/5 runs, in ms.
mean_ms() {
    n=$((runs / 5))
    start=$(date +%s%N)
    i=0
    while [ "$i" -lt "$n" ]; do
        "$@" >/dev/null
        i=$((i + 1))
    done
    end=$(date +%s%N)
    awk -v t=$((end - start)) -v n="$n" 'BEGIN { printf "%.3f", t / n / 1e6 }'
}

names="openssl service-libs with-qt-core with-qt-network-libp11 chancela-cli"
: > times
for round in 1 2 3 4 5; do
    for name in $names; do
        case "$name" in
        openssl) t=$(mean_ms openssl version) ;;
        chancela-cli) t=$(mean_ms "$build/cli/chancela-cli" --version) ;;
        *) t=$(mean_ms "./$name") ;;
        esac
        echo "$name $t" >> times
    done
done
printf '%-26s %9s %8s %10s\n' program mean_ms ratio libraries
for name in $names; do
    case "$name" in
    openssl) libs=$(ldd "$(command -v openssl)" | wc -l) ;;
    chancela-cli) libs=$(ldd "$build/cli/chancela-cli" | wc -l) ;;
    *) libs=$(ldd "./$name" | wc -l) ;;
    esac
    awk -v name="$name" -v libs="$libs" '
        $1 == "openssl" { peer += $2; np++ }
        $1 == name { sum += $2; n++ }
        END { printf "%-26s %9.3f %8.2f %10d\n", name, sum / n, (sum / n) / (peer / np), libs }' times
done
echo "goal: chancela-cli --version at most 1.5 x openssl version"
