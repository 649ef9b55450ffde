#!/bin/sh
# Installs every Debian package the build, the tests, the demo and the
# Debian package (dpkg-shlibdeps of dpkg-dev, and lintian, which checks it,
# with appstreamcli for the metainfo) need.
# Idempotent: does nothing when everything is already there. Extra packages
# named as arguments are installed too (make fuzz adds clang's).
set -eu

PACKAGES="g++ cmake ninja-build make pkg-config qt6-base-dev libssl-dev nettle-dev \
libsqlite3-dev openssl librsvg2-bin xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core gcab qt6-translations-l10n \
dpkg-dev lintian appstream desktop-file-utils libxml2-utils time hyperfine osslsigncode gcc-mingw-w64-x86-64 gcc-mingw-w64-i686 \
libp11-dev p11-kit libp11-kit-dev softhsm2 gnutls-bin opensc libengine-pkcs11-openssl \
libqpdf-dev qpdf poppler-utils libnss3-tools $*"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Instalando:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
