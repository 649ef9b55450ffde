#!/bin/sh
# The desktop entry passes desktop-file-validate without an error or a
# warning (hints, which are advice, are allowed): a desktop ignores an entry
# with errors, so the program would be missing from its menu and from "open
# with".
set -eu
entry=$1
if ! command -v desktop-file-validate >/dev/null 2>&1; then
    echo "desktop-file-validate ausente (pacote desktop-file-utils): verificação pulada"
    exit 77
fi
report=$(desktop-file-validate "$entry" 2>&1) || { echo "$report"; exit 1; }
echo "$report"
if echo "$report" | grep -q -e ': error:' -e ': warning:'; then
    exit 1
fi
