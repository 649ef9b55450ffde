#!/bin/sh
# The AppStream metainfo passes appstreamcli validate without an error or a
# warning (infos and pedantic hints are shown and allowed): software centres
# drop a component whose metainfo has errors. It launches the desktop entry
# that is installed, and names the same programs and media types.
set -eu
metainfo=$1
entry=$2
if ! command -v appstreamcli >/dev/null 2>&1; then
    echo "appstreamcli ausente (pacote appstream): verificação pulada"
    exit 77
fi
report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || { echo "$report"; exit 1; }
echo "$report"
if echo "$report" | grep -q -e '^E:' -e '^W:'; then
    exit 1
fi
grep -q "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
    { echo "o metainfo não abre $(basename "$entry")"; exit 1; }
types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d' | LC_ALL=C sort)
listed=$(sed -n 's|.*<mediatype>\(.*\)</mediatype>.*|\1|p' "$metainfo" | LC_ALL=C sort)
if [ "$types" != "$listed" ]; then
    echo "Tipos do desktop:"; echo "$types"
    echo "Tipos do metainfo:"; echo "$listed"
    exit 1
fi
