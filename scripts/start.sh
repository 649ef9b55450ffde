#!/bin/sh
# Starts the program on the user's own stores, or says in one line why it
# cannot and how to run it.
set -eu
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Nenhuma tela encontrada: execute o programa numa tela virtual com 'xvfb-run -a make run'." >&2
    exit 1
fi
exec "$1"
