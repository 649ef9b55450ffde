#!/bin/sh
# Pictures of the real main window under a virtual display, on the demo
# stores (seeded once into BUILD/demo, as scripts/demo.sh does):
#   BUILD/screenshots/main-window.png       "Pessoal" loaded, first line selected
#   BUILD/screenshots/main-window-menu.png  the same with "Úteis" and its hash submenu open
#   BUILD/screenshots/details-window.png    the details window with the report of the first one
#   BUILD/screenshots/details-icp-brasil.png    the same at the e-CPF's ICP-Brasil fields
#   BUILD/screenshots/details-context-menu.png  the same with the report's context menu open
#   BUILD/screenshots/file-dialog.png       the window's open-file dialog on a folder of samples
#   BUILD/screenshots/sign-dialog.png       signing with the e-CPF: the question after the file names
#   BUILD/screenshots/verify-dialog.png     an attached signature of it opened: the result
#   BUILD/screenshots/encrypt-dialog.png    encrypting a document with a password: its prompt
# and the certificate dialog's three pages (scripts/screenshot-certificate-dialog.sh).
set -eu
build=$(cd "$1" && pwd)
demo="$build/demo"
export XDG_DATA_HOME="$demo/data" XDG_CONFIG_HOME="$demo/config"

if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run não encontrado: instale os pacotes com scripts/install-deps.sh." >&2
    exit 1
fi
if [ ! -f "$XDG_DATA_HOME/chancela/stores.sqlite" ]; then
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
    "$build/tools/chancela-demo-seed"
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/chancela-screenshot.XXXXXX")
trap 'rm -rf "$runtime"' EXIT INT TERM
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

out="$build/screenshots"
mkdir -p "$out"
shoot() {
    xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
        "$build/tests/app/chancela-screenshot" "$@"
}
shoot "$out/main-window.png" --store 0
shoot "$out/main-window-menu.png" --store 0 --menu
shoot "$out/details-window.png" --store 0 --details
shoot "$out/details-icp-brasil.png" --store 0 --details-at "Nome alternativo do assunto"
shoot "$out/details-context-menu.png" --store 0 --context-menu
# A folder of sample files for the file dialog to list.
samples="$demo/documentos"
mkdir -p "$samples"
root=$(cd "$(dirname "$0")/.." && pwd)
cp "$root/tests/commands/fixtures/assinante.der" "$samples/assinante.cer"
cp "$root/tests/commands/fixtures/raiz.der" "$samples/raiz.cer"
cp "$root/tests/commands/fixtures/assinante.txt" "$samples/contrato.txt"
shoot "$out/file-dialog.png" --file-dialog "$samples"
# The dialogs of the commands, on the e-CPF (the first of "Pessoal"); the
# tool makes the attached signature the verification reads.
"$build/cli/chancela-cli" sign --cert 1 --attached --out "$samples/contrato.txt.p7s" --force --no-input \
    "$samples/contrato.txt" >/dev/null
# Each file dialog gets the next name (the document, then the output, which
# is never written: the picture ends the program at the dialog after them).
shoot "$out/sign-dialog.png" --store 0 --action AssinarDocumento \
    --files "$samples/contrato.txt,$samples/contrato-assinado.txt.p7s"
# Opened as from the file manager, which says that a good one is good.
shoot "$out/verify-dialog.png" --store 0 --open "$samples/contrato.txt.p7s" --accept 1
shoot "$out/encrypt-dialog.png" --store 0 --action CriptografarArquivo \
    --files "$samples/contrato.txt,$samples/contrato.txt.cripto"
for picture in main-window main-window-menu details-window details-icp-brasil details-context-menu file-dialog \
    sign-dialog verify-dialog encrypt-dialog; do
    echo "$out/$picture.png"
done
"$(dirname "$0")/screenshot-certificate-dialog.sh" "$build"
