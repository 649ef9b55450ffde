#!/bin/sh
# Fills build/demo with the sample PKI (once) and starts the program on it.
set -eu
build=$1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: run the demo under a virtual one with 'xvfb-run -a make demo'." >&2
    exit 1
fi
demo="$(cd "$build" && pwd)/demo"
export XDG_DATA_HOME="$demo/data" XDG_CONFIG_HOME="$demo/config"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$demo/runtime"
    mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi
if [ ! -f "$XDG_DATA_HOME/chancela/stores.sqlite" ]; then
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
    "$build/tools/chancela-demo-seed"
fi
exec "$build/app/chancela"
