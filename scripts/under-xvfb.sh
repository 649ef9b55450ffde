#!/bin/sh
# Runs a test under a virtual X server of its own, on Qt's X11 platform, for
# the tests that drive the real window through the X server. Without
# xvfb-run or xdotool the test is skipped (exit 77).
set -eu
for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool ausente (pacotes xvfb e xdotool): teste pulado"
        exit 77
    fi
done
# The virtual server has no session bus beside it: told so, Qt does not try
# one (whose failed connection libdbus leaks, which the leak check reports).
DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$@"
