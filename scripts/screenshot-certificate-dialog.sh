#!/bin/sh
# Pictures of the certificate dialog for a demo-like certificate with a valid
# chain, taken by the dialog's test on its own stores (never the user's):
#   BUILD/screenshots/certificate-general.png  page "Geral"
#   BUILD/screenshots/certificate-details.png  page "Detalhes", "Assunto" selected
#   BUILD/screenshots/certificate-path.png     page "Caminho de certificação"
# Under a virtual display when xvfb-run is there, offscreen otherwise.
set -eu
build=$(cd "$1" && pwd)
out="$build/screenshots"
mkdir -p "$out"
export CHANCELA_SCREENSHOT_DIR="$out"
test="$build/tests/certservice/dialog/tst_certificate_dialog"
isolated="$(cd "$(dirname "$0")" && pwd)/run-isolated.sh"
if command -v xvfb-run >/dev/null 2>&1; then
    unset WAYLAND_DISPLAY
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
        "$isolated" "$test" writesScreenshotsWhenAsked >/dev/null
else
    QT_QPA_PLATFORM=offscreen "$isolated" "$test" writesScreenshotsWhenAsked >/dev/null
fi
for page in general details path; do
    echo "$out/certificate-$page.png"
done
