#!/bin/sh
# Runs the benchmarks and prints their figures. Timing is never a test.
set -eu
build=$(cd "$1" && pwd)
work="$build/bench-data"
mkdir -p "$work"
chmod 700 "$work"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
# Benchmarks never touch the user's stores.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

# Each count seeds its own store once (100,000 takes a few minutes) and
# reuses it on later runs.
for count in 10000 100000; do
    "$build/bench/bench_list_store" "$work" "$count"
done
# The same stores listed by chancela-cli, a whole process each time: the
# median of 5 runs and their largest peak memory.
echo "chancela-cli list of the same stores (whole process, median of 5)"
for count in 10000 100000; do
    folder="$work/list-store-$count"
    runs=""
    peak=0
    for i in 1 2 3 4 5; do
        start=$(date +%s%N)
        XDG_DATA_HOME="$folder/data" XDG_CONFIG_HOME="$folder/config" /usr/bin/time -f %M -o "$work/list-time" \
            "$build/cli/chancela-cli" list AddressBook >/dev/null
        end=$(date +%s%N)
        runs="$runs $(( (end - start) / 1000 ))"
        kib=$(tail -1 "$work/list-time")
        [ "$kib" -gt "$peak" ] && peak=$kib
    done
    median=$(echo "$runs" | tr ' ' '\n' | grep . | sort -n | sed -n 3p)
    awk -v n="$count" -v t="$median" -v k="$peak" 'BEGIN { printf "  %d certificates: %.3f s, %.1f MiB   goal 0.300 s and 64 MiB at 100,000\n", n, t / 1e6, k / 1024 }'
done

"$build/bench/bench_store_changes" "$work"

"$build/bench/bench_chain" "$work"

"$build/bench/bench_signatures" "$work"

# Its own stores and files (images up to 512 MiB) in a new folder, removed
# at the end.
"$build/bench/bench_code_signing" "$work"

echo "digests, password encryption and envelopes against openssl (files of 1, 64 and 512 MiB)"
"$build/bench/bench_crypto" run "$work/crypto" ${CHANCELA_BENCH_SIZES:-1 64 512}

echo "start-up to window shown (offscreen, 10 runs)"
runs=""
for i in 1 2 3 4 5 6 7 8 9 10; do
    start=$(date +%s%N)
    inside=$(QT_QPA_PLATFORM=offscreen "$build/bench/bench_startup")
    end=$(date +%s%N)
    runs="$runs $inside:$(( (end - start) / 1000 ))"
done
inside=$(echo "$runs" | tr ' ' '\n' | cut -d: -f1 | grep . | sort -n | sed -n 5p)
whole=$(echo "$runs" | tr ' ' '\n' | cut -d: -f2 | grep . | sort -n | sed -n 5p)
awk -v a="$inside" -v w="$whole" 'BEGIN { printf "  in process: %.3f s, whole process: %.3f s (median)   goal 0.300 s, ratio %.2f\n", a, w / 1e6, w / 1e6 / 0.3 }'

if command -v xvfb-run >/dev/null 2>&1; then
    echo "start-up to window shown under Xvfb (xcb)"
    xvfb-run -a sh -c "start=\$(date +%s%N); QT_QPA_PLATFORM=xcb '$build/bench/bench_startup' >/dev/null; end=\$(date +%s%N); awk -v t=\$(( (end - start) / 1000 )) 'BEGIN { printf \"  whole process: %.3f s   goal 0.300 s, ratio %.2f\n\", t / 1e6, t / 1e6 / 0.3 }'"
fi

echo "chancela-cli start-up by the libraries it loads"
"$(dirname "$0")/bench-startup-libraries.sh" "$build"

echo "chancela-cli beside the peer tools, whole processes"
"$(dirname "$0")/bench-cli.sh" "$build"

echo "signing with a token's key: chancela-cli beside openssl with the libp11 engine"
"$(dirname "$0")/bench-token.sh" "$build"

echo "peak memory on huge inputs: refused by size or by their first bytes, co-signing streamed"
"$(dirname "$0")/bench-large-inputs.sh" "$build"
