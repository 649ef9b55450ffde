#!/bin/sh
# make demo under xvfb-run, as the README tells a user without a display to
# run it: the demo says how to see its window (a screenshot command) and how
# to leave (Ctrl+C); both work. The demo's folder is a private one: BUILD's
# programs are reached through links from a scratch build folder.
# A missing tool skips the check (exit 77).
set -eu
build=$(cd "$1" && pwd)
demo_script=$2
for tool in xvfb-run xwininfo import convert setsid; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool ausente (pacotes xvfb, x11-utils e imagemagick): verificação pulada"
        exit 77
    fi
done
scratch=${CHANCELA_TEST_SCRATCH:?}
mkdir -p "$scratch/build"
ln -s "$build/tools" "$scratch/build/tools"
ln -s "$build/app" "$scratch/build/app"
out="$scratch/demo.txt"

# As a terminal does: the demo in a process group of its own, which Ctrl+C
# (SIGINT to that group) ends.
setsid xvfb-run -a "$demo_script" "$scratch/build" >"$out" 2>&1 &
group=$!
trap 'kill -KILL "-$group" 2>/dev/null || true' EXIT

# Seeding makes RSA keys, then the window comes up: 60 s at most.
look=""
for attempt in $(seq 600); do
    look=$(sed -n 's/^  \(DISPLAY=[^ ]* XAUTHORITY=[^ ]*\) import -window root demonstracao.png$/\1/p' "$out")
    if [ -n "$look" ] && env $look xwininfo -root -children 2>/dev/null | grep -q '"Form1"'; then
        break
    fi
    look=""
    sleep 0.1
done
if [ -z "$look" ]; then
    echo "a demonstração não disse como ver a janela, ou a janela não apareceu:"
    cat "$out"
    exit 1
fi
grep -q '^Para sair: Ctrl+C aqui\.$' "$out" || { echo "a demonstração não disse como sair:"; cat "$out"; exit 1; }

# The command it gives, run from elsewhere: a picture with the window on it.
# shellcheck disable=SC2086
(cd "$scratch" && env $look import -window root demonstracao.png)
lit=$(convert "$scratch/demonstracao.png" -format '%[fx:mean]' info:)
if ! awk -v lit="$lit" 'BEGIN { exit !(lit > 0.02) }'; then
    echo "a foto da tela está vazia (média $lit)"
    exit 1
fi

kill -INT "-$group"
for attempt in $(seq 100); do
    if ! kill -0 "-$group" 2>/dev/null; then
        trap - EXIT
        echo "a demonstração mostrou a janela e terminou com Ctrl+C"
        exit 0
    fi
    sleep 0.1
done
echo "Ctrl+C não terminou a demonstração"
exit 1
