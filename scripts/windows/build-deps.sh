#!/bin/sh
# Builds the Windows host's libraries with mingw-w64 from Debian's source packages: Lua 5.1 and
# LuaJIT as lua51.dll (one per flavour, exporting exactly the Lua 5.1 API), GLFW 3, PortAudio
# and SGI's GLU as static libraries. The result is cached under a key made of the versions
# below and of the files that build them, so that it is built once; prints the prefix's path.
#
# Usage: scripts/windows/build-deps.sh [CACHE_DIR]   (default: build/windows-deps)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/scripts/windows"

# The one place where the versions are named: Debian 12's source packages.
packages="
lua5.1=5.1.5-9
luajit=2.1.0~beta3+git20220320+dfsg-4.1+deb12u1
glfw3=3.3.8-1
portaudio19=19.6.0-1.2
libglu=9.0.2-1.1
"

cache=${1:-"$root/build/windows-deps"}
key=$(printf '%s\n' "$packages" | cat - "$here/build-deps.sh" "$root/cmake/windows/mingw-w64.cmake" \
      "$root/cmake/windows/glu/CMakeLists.txt" "$root/cmake/windows/glu/gl12_entry.c" "$root/cmake/windows/portaudio/CMakeLists.txt" "$root/cmake/windows/portaudio/wasapi_mingw.h" \
      "$root/src/host/lua-api.dynlist" "$root/src/host/luajit_setlevel.cpp" | sha256sum | cut -c1-16)
prefix="$cache/$key"
if [ -f "$prefix/done" ]; then
    echo "$prefix"
    exit 0
fi

"$here/install-toolchain.sh" >&2

work="$cache/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work/src" "$prefix/include" "$prefix/lib" "$prefix/bin/puc" "$prefix/bin/jit" "$prefix/licences"
jobs=$(nproc 2>/dev/null || echo 2)
triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
log="$work/build.log"
echo "build-deps: building into $prefix (log: $log)" >&2

# The sources, as Debian ships them (its patches applied). A package whose Debian changes can't
# be had (libglu's diff is missing from the archive) is taken as its upstream tarball alone.
cd "$work/src"
for package in $packages; do
    name=${package%%=*}
    if ! apt-get source -qq --only-source "$package" >>"$log" 2>&1; then
        apt-get source -qq --only-source --tar-only "$package" >>"$log" 2>&1
        for tarball in "${name}"_*.orig.tar.*; do tar xf "$tarball"; done
    fi
done
lua=$(ls -d lua5.1-*/) luajit=$(ls -d luajit-*/) glfw=$(ls -d glfw3-*/ glfw-*/ 2>/dev/null | head -1)
portaudio=$(ls -d portaudio*/ | head -1) glu=$(ls -d glu-*/ libglu-*/ 2>/dev/null | head -1)
src="$work/src"

# The API that both lua51.dll export: the names the Linux host exports, no more.
{
    echo "LIBRARY lua51.dll"
    echo "EXPORTS"
    sed -n 's/^ *\([a-zA-Z_0-9]*\);$/  \1/p' "$root/src/host/lua-api.dynlist"
} >"$work/lua51.def"
[ "$(grep -c '^  ' "$work/lua51.def")" = 123 ] || { echo "build-deps: expected 123 API names" >&2; exit 1; }

cp "$src/$lua/src/lua.h" "$src/$lua/src/luaconf.h" "$src/$lua/src/lualib.h" "$src/$lua/src/lauxlib.h" \
   "$src/$lua/etc/lua.hpp" "$prefix/include/"

# Lua 5.1: the library's sources alone (not the stand-alone interpreter or compiler).
mkdir -p "$work/lua" && cd "$work/lua"
for file in "$src/$lua"/src/*.c; do
    case "${file##*/}" in lua.c|luac.c|print.c) continue ;; esac
    echo "$file"
done | xargs -P "$jobs" -I{} sh -c "$cc -O2 -Wall -c {} -o \$(basename {} .c).o" >>"$log" 2>&1
$cc -shared -o "$prefix/bin/puc/lua51.dll" "$work/lua51.def" ./*.o -static-libgcc \
    -Wl,--out-implib,"$prefix/lib/liblua51-puc.dll.a" >>"$log" 2>&1

# LuaJIT: built as a static library by its own makefile for the target, then linked into a
# lua51.dll with the same list of names (lua_setlevel, which LuaJIT lacks, from the host's source).
make -C "$src/$luajit/src" -j "$jobs" HOST_CC="gcc" CROSS="$triple-" TARGET_SYS=Windows \
     BUILDMODE=static libluajit.a >>"$log" 2>&1
$triple-g++-posix -O2 -c "$root/src/host/luajit_setlevel.cpp" -I"$prefix/include" -o "$work/setlevel.o" >>"$log" 2>&1
$cc -shared -o "$prefix/bin/jit/lua51.dll" "$work/lua51.def" "$work/setlevel.o" "$src/$luajit/src/libluajit.a" \
    -static-libgcc -static-libstdc++ -Wl,--out-implib,"$prefix/lib/liblua51-jit.dll.a" >>"$log" 2>&1
mkdir -p "$prefix/include/luajit"
cp "$src/$luajit"/src/lua.h "$src/$luajit"/src/luaconf.h "$src/$luajit"/src/lualib.h "$src/$luajit"/src/lauxlib.h \
   "$src/$luajit"/src/luajit.h "$src/$luajit"/src/lua.hpp "$prefix/include/luajit/"
mkdir -p "$prefix/share/luajit/jit"
cp "$src/$luajit"/src/jit/*.lua "$prefix/share/luajit/jit/"

toolchain="$root/cmake/windows/mingw-w64.cmake"
cmake_build() { # source dir, build dir, extra arguments
    source_dir=$1 build_dir=$2
    shift 2
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >>"$log" 2>&1
    cmake --build "$build_dir" -j "$jobs" >>"$log" 2>&1
    cmake --install "$build_dir" >>"$log" 2>&1
}
cmake_build "$src/$glfw" "$work/glfw" -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_EXAMPLES=OFF \
    -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
cmake_build "$root/cmake/windows/portaudio" "$work/portaudio" -DPORTAUDIO_SOURCE="$src/$portaudio"
cmake_build "$root/cmake/windows/glu" "$work/glu" -DGLU_SOURCE="$src/$glu"

# What a shipped game must carry of each.
cp "$src/$lua/COPYRIGHT" "$prefix/licences/lua-5.1.txt"
cp "$src/$luajit/COPYRIGHT" "$prefix/licences/luajit.txt"
cp "$src/$glfw/LICENSE.md" "$prefix/licences/glfw.txt"
cp "$src/$portaudio/LICENSE.txt" "$prefix/licences/portaudio.txt"
sed -n "1,/\\*\//p" "$src/$glu/src/libutil/glue.c" >"$prefix/licences/sgi-glu.txt"

printf '%s\n' "$packages" >"$prefix/versions.txt"
touch "$prefix/done"
rm -rf "$work"
echo "$prefix"
