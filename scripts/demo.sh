#!/bin/sh
# Fills build/demo with the sample PKI (once) and starts the program on it.
set -eu
build=$1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Nenhuma tela encontrada: execute a demonstração numa tela virtual com 'xvfb-run -a make demo'." >&2
    exit 1
fi
demo="$(cd "$build" && pwd)/demo"
export XDG_DATA_HOME="$demo/data" XDG_CONFIG_HOME="$demo/config"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$demo/runtime"
    mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi
if [ ! -f "$XDG_DATA_HOME/chancela/stores.sqlite" ]; then
    echo "Criando os repositórios de demonstração em $demo:"
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
    "$build/tools/chancela-demo-seed"
fi
echo "Abrindo o Chancela nos repositórios de demonstração ($demo); os seus não são usados."
# Under xvfb-run the window is on a screen nobody sees: say how to look at it
# (the screen's authority file is xvfb-run's own) and how to leave.
case "${XAUTHORITY:-}" in
*/xvfb-run.*)
    echo "A janela está na tela virtual $DISPLAY, que não aparece. Para vê-la, em outro terminal:"
    echo "  DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY import -window root demonstracao.png"
    echo "Para sair: Ctrl+C aqui."
    ;;
esac
exec "$build/app/chancela"
