#!/bin/sh
# Builds the Debian package from the build tree, as make package does but
# into a folder of its own, and checks it as Debian does: lintian reports no
# error and no warning (its notes, "I:", are shown and allowed). Then what
# lintian does not check: the Maintainer is the one configured, and each
# man page the package's man pages refer to is in the package.
# Without lintian the check is skipped (exit 77).
set -eu
cpack=$1
build=$2
maintainer=$3
for tool in lintian dpkg-deb; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool ausente (pacotes lintian e dpkg): verificação pulada"
        exit 77
    fi
done
out=$(mktemp -d "${TMPDIR:-/tmp}/chancela-package.XXXXXX")
trap 'rm -rf "$out"' EXIT INT TERM

"$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/chancela_*.deb)

# Exit 0: nothing at error level, 1: something, anything else: lintian
# could not look. As root it says so on a line of its own, no finding.
status=0
lintian --display-info "$deb" >"$out/lintian.txt" 2>&1 || status=$?
grep -v '^running with root privileges' "$out/lintian.txt" || true
if [ "$status" -gt 1 ]; then
    echo "lintian falhou (código $status)"
    exit 1
fi
if grep -q -e '^E:' -e '^W:' "$out/lintian.txt"; then
    exit 1
fi

field=$(dpkg-deb --field "$deb" Maintainer)
if [ "$field" != "$maintainer" ]; then
    echo "Maintainer: \"$field\"; configurado: \"$maintainer\""
    exit 1
fi

dpkg-deb --extract "$deb" "$out/root"
pages="$out/root/usr/share/man/man1"
for page in "$pages"/*.1.gz; do
    for named in $(gzip -dc "$page" | sed -n 's/^\.BR \(chancela[a-z\\-]*\) (1).*/\1/p' | sed 's/\\-/-/g'); do
        [ -f "$pages/$named.1.gz" ] ||
            { echo "$(basename "$page") remete a $named(1), que o pacote não tem"; exit 1; }
    done
done
echo "$(basename "$deb"): lintian sem erros nem avisos"
