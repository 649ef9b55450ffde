#!/bin/sh
# Screenshots of the certificate dialog (pages Geral, Detalhes, Caminho de
# certificação) for a demo-like certificate with a valid chain, written to
# <build>/screenshots by the dialog's test. Runs on the X display when there
# is one (Xvfb), offscreen otherwise; the test's own stores, never the user's.
set -eu
build=$1
out="$(cd "$build" && pwd)/screenshots"
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi
export CHANCELA_SCREENSHOT_DIR="$out"
exec "$(dirname "$0")/run-isolated.sh" "$build/tests/dialog/tst_CertificateDialog" \
    writesScreenshotsWhenAsked
