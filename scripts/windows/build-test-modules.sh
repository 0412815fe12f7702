#!/bin/sh
# Builds, with mingw-w64, the Lua C modules that the tests need inside the Windows host: busted's
# lfs (lua-filesystem) and term.core (lua-term) from Debian's source packages, and system.core
# from test-modules/system_core.c (Debian's lua-system source is not in the archive); and the
# peer modules that tests/lua/peer_modules_test.lua loads, lpeg and cjson, from Debian's sources. They link
# the PUC lua51.dll's import library; both flavours' lua51.dll have that name and the same
# exports, so the same DLLs load in minlua.exe and minlua-jit.exe. busted's Lua files are
# Debian's own (lua-busted, /usr/share/lua/5.1). The result is cached under a key made of the
# versions below, these files and the libraries' prefix; prints the folder that LUA_CPATH names
# (lfs.dll, term/core.dll, system/core.dll, lpeg.dll, cjson.dll).
#
# Usage: scripts/windows/build-test-modules.sh DEPS_PREFIX [CACHE_DIR]   (default: build/windows-deps)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/scripts/windows"
deps=$1

# The one place where the versions are named: Debian 12's source packages, the same versions as
# the installed ones that the Linux tests run with.
packages="
lua-filesystem=1.8.0-3
lua-term=0.07-1
lua-lpeg=1.0.2-2
lua-cjson=2.1.0+dfsg-2.2
"

cache=${2:-"$root/build/windows-deps"}
key=$(printf '%s\n%s\n' "$packages" "$deps" | cat - "$here/build-test-modules.sh" "$here/test-modules/system_core.c" \
      "$root/cmake/windows/mingw-w64.cmake" | sha256sum | cut -c1-16)
prefix="$cache/test-modules-$key"
if [ -f "$prefix/done" ]; then
    echo "$prefix"
    exit 0
fi

"$here/install-toolchain.sh" >&2

work="$cache/test-modules-work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work/src" "$prefix/term" "$prefix/system"
cc=x86_64-w64-mingw32-gcc-posix
log="$work/build.log"
echo "build-test-modules: building into $prefix (log: $log)" >&2

# The sources, as Debian ships them; a package whose Debian changes can't be had (lua-term's diff
# is missing from the archive) is taken as its upstream tarball alone.
cd "$work/src"
for package in $packages; do
    name=${package%%=*}
    if ! apt-get source -qq --only-source "$package" >>"$log" 2>&1; then
        apt-get source -qq --only-source --tar-only "$package" >>"$log" 2>&1
        for tarball in "${name}"_*.orig.tar.*; do tar xf "$tarball"; done
    fi
done
lfs=$(ls -d "$work"/src/lua-filesystem-*/) term=$(ls -d "$work"/src/lua-term-*/)
lpeg=$(ls -d "$work"/src/lua-lpeg-*/) cjson=$(ls -d "$work"/src/lua-cjson-*/)

module() { # output, sources...
    output=$1
    shift
    $cc -O2 -shared -o "$output" "$@" -I"$deps/include" "$deps/lib/liblua51-puc.dll.a" -static-libgcc >>"$log" 2>&1
}
module "$prefix/lfs.dll" "$lfs/src/lfs.c"
module "$prefix/term/core.dll" "$term/core.c"
module "$prefix/system/core.dll" "$here/test-modules/system_core.c"
module "$prefix/lpeg.dll" "$lpeg"/lpcap.c "$lpeg"/lpcode.c "$lpeg"/lpprint.c "$lpeg"/lptree.c "$lpeg"/lpvm.c
module "$prefix/cjson.dll" "$cjson"/lua_cjson.c "$cjson"/strbuf.c "$cjson"/fpconv.c

touch "$prefix/done"
rm -rf "$work"
echo "$prefix"
