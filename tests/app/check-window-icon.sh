#!/bin/sh
# The program's main window under a real X server carries its icon
# (_NET_WM_ICON), so a task bar shows the seal rather than a generic icon:
# one picture at each size built into the program. Run in private folders
# (scripts/run-isolated.sh); a missing tool skips the check (exit 77).
set -eu
program=$1
for tool in xvfb-run xprop xwininfo; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool ausente (pacotes xvfb e x11-utils): verificação pulada"
        exit 77
    fi
done
report="$CHANCELA_TEST_SCRATCH/icon.txt"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" sh -c '
    "$1" & pid=$!
    trap "kill $pid 2>/dev/null" EXIT
    # The window of that process, once it is mapped (30 s at most).
    for attempt in $(seq 300); do
        for window in $(xwininfo -root -children | sed -n "s/^ *\(0x[0-9a-f]*\) \"Form1\".*/\1/p"); do
            if xprop -id "$window" _NET_WM_PID | grep -q "= $pid\$"; then
                xprop -id "$window" _NET_WM_ICON > "$2"
                exit 0
            fi
        done
        sleep 0.1
    done
    echo "a janela do programa não apareceu" >&2
    exit 1
' check-window-icon "$program" "$report"
sizes=$(sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)).*/\1x\2/p' "$report" | LC_ALL=C sort -n | tr '\n' ' ')
if [ "$sizes" != "16x16 24x24 32x32 48x48 " ]; then
    echo "_NET_WM_ICON da janela: $(head -c 200 "$report")"
    echo "tamanhos: ${sizes:-nenhum}; esperados: 16x16 24x24 32x32 48x48"
    exit 1
fi
echo "_NET_WM_ICON: $sizes"
