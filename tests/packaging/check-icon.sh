#!/bin/sh
# The icon is well-formed XML whose root is an SVG element in the SVG
# namespace: without the namespace an icon theme's renderer draws nothing.
set -eu
icon=$1
if ! command -v xmllint >/dev/null 2>&1; then
    echo "xmllint ausente (pacote libxml2-utils): verificação pulada"
    exit 77
fi
xmllint --noout "$icon"
root=$(xmllint --xpath 'count(/*[local-name()="svg" and namespace-uri()="http://www.w3.org/2000/svg"][@viewBox])' "$icon")
if [ "$root" != 1 ]; then
    echo "$icon: a raiz não é um elemento svg do espaço de nomes SVG com viewBox"
    exit 1
fi
