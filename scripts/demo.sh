#!/bin/sh
# Fills build/demo with the sample PKI (once) and starts the program on it.
set -eu
build=$1
demo="$(cd "$build" && pwd)/demo"
export XDG_DATA_HOME="$demo/data" XDG_CONFIG_HOME="$demo/config"
if [ ! -f "$XDG_DATA_HOME/chancela/stores.sqlite" ]; then
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
    "$build/tools/chancela-demo-seed"
fi
MAKE_TARGET=demo exec "$(dirname "$0")/start.sh" "$build/app/chancela"
