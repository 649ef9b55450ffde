#!/bin/sh
# Installs the build into an empty folder, as the package does (prefix
# /usr), and checks the tree: exactly the two programs and their man pages,
# the PKCS #11 module probe they start,
# the command-line tool's bash completion, the copyright and the changelog,
# the desktop entry, the AppStream metainfo and the icon (its pictures at 16, 24, 32 and 48 pixels
# and its drawing), each in its XDG place; the entry starts the installed
# program and names the installed icon. Nothing else (no libraries of the
# build, no test or demo programs) may be installed.
set -eu
cmake=$1
build=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/chancela-install.XXXXXX")
trap 'rm -rf "$root"' EXIT INT TERM

DESTDIR="$root" "$cmake" --install "$build" --prefix /usr >/dev/null

expected="usr/bin/chancela
usr/bin/chancela-cli
usr/lib/chancela/chancela-pkcs11-probe
usr/share/applications/chancela.desktop
usr/share/bash-completion/completions/chancela-cli
usr/share/doc/chancela/changelog.gz
usr/share/doc/chancela/copyright
usr/share/icons/hicolor/16x16/apps/chancela.png
usr/share/icons/hicolor/24x24/apps/chancela.png
usr/share/icons/hicolor/32x32/apps/chancela.png
usr/share/icons/hicolor/48x48/apps/chancela.png
usr/share/icons/hicolor/scalable/apps/chancela.svg
usr/share/man/man1/chancela-cli.1.gz
usr/share/man/man1/chancela.1.gz
usr/share/metainfo/example.chancela.chancela.metainfo.xml"
installed=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$installed" != "$expected" ]; then
    echo "Instalado:"; echo "$installed"
    echo "Esperado:"; echo "$expected"
    exit 1
fi

[ -x "$root/usr/bin/chancela" ] || { echo "usr/bin/chancela não é executável"; exit 1; }
[ -x "$root/usr/bin/chancela-cli" ] || { echo "usr/bin/chancela-cli não é executável"; exit 1; }

entry="$root/usr/share/applications/chancela.desktop"
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -x "$root/usr/bin/$program" ] || { echo "Exec=$program não é um programa instalado"; exit 1; }
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    { echo "Icon=$icon não é o ícone instalado"; exit 1; }
# Each picture of the theme is as large as its folder says.
for size in 16 24 32 48; do
    picture="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    if ! od -An -tx1 -j16 -N8 "$picture" | grep -q "00 00 00 $(printf '%02x' "$size") 00 00 00 $(printf '%02x' "$size")"; then
        echo "$picture não tem ${size}x${size} pixels"; exit 1
    fi
done
