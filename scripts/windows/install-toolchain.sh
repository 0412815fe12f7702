#!/bin/sh
# Installs what the Windows build and its tests need: Debian's mingw-w64 and Wine, zip for
# scripts/ship.sh --target windows --zip (unzip and x11-utils' xprop for its test), and a deb-src
# entry for the archive the machine already uses, so that apt-get source finds the libraries'
# source packages. Idempotent; as root, or through sudo.
set -eu
as_root=""
[ "$(id -u)" = 0 ] || as_root=sudo

sources=/etc/apt/sources.list.d/minlua-deb-src.sources
updated=no
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # The same archive and suites as the machine's own Debian entry.
    uris=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
    suites=$(sed -n 's/^Suites: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
    if [ -z "$uris" ]; then
        uris=$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) \([^ ]*\) .*/\2/p' /etc/apt/sources.list | head -1)
        suites=$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) \([^ ]*\) .*/\3/p' /etc/apt/sources.list | head -1)
    fi
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "${uris:-http://deb.debian.org/debian}" "${suites:-bookworm}" | $as_root tee "$sources" >/dev/null
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    updated=yes
fi

missing=""
for package in mingw-w64 wine wine64 dpkg-dev cmake make xvfb zip unzip x11-utils; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing="$missing $package"
done
[ -n "$missing" ] || exit 0
echo "install-toolchain: installing$missing"
[ $updated = yes ] || $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
