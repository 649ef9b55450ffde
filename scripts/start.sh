#!/bin/sh
# Starts the program on the user's own stores, or says in one line why it
# cannot and how to run it.
set -eu
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: run it under a virtual one with 'xvfb-run -a make run'." >&2
    exit 1
fi
exec "$1"
