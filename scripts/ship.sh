#!/bin/bash
# ship.sh GAME_DIR OUT [--target linux|windows] [--flavour minlua|minlua-jit]
#                      [--lua-module NAME]... [--tar] [--zip] [--keep-going] [--exe FILE]
#                      [--check-exe FILE]
#
# Assembles a game that runs on an x86-64 Linux with what docs/shipping.md ("What the
# player's system needs") lists, with nothing else installed:
#   OUT/minlua        the executable (or OUT/minlua-jit), without its debug information; it
#                     finds its libraries in OUT/lib through its run path ($ORIGIN/lib)
#   OUT/lib/          every shared library the executable needs except those the player's
#                     system provides (scripts/system-libraries.txt), with their copyright files
#   OUT/...           every file and folder of GAME_DIR (hidden entries such as .git are left
#                     out; a link to a file is copied as the file; a link to a folder, a link
#                     to nothing or a special file is refused); left out and reported: copies
#                     of the host's executable (named minlua or minlua-jit at the top, or
#                     recognised as one under any name) and the *.wav|ogg|oga.orig originals
#                     that check-assets.sh --fix keeps
#   OUT/libraries.txt what was bundled and what the player's system must provide
# With --target windows, a folder for 64-bit Windows (docs/windows.md) instead:
#   OUT/minlua-window.exe  the executable players start: no console window, an uncaught error
#                     also shown in a message box (OUT/minlua-jit-window.exe for minlua-jit)
#   OUT/minlua.exe    the same host with a console (for authors and for reading the output)
#   OUT/lua51.dll     the flavour's Lua API; the executables need nothing else but DLLs that
#                     every Windows has (scripts/windows/system-dlls.txt)
#   OUT/licences/     the licences of what the executables and lua51.dll hold
#   OUT/...           the game, as above (the host's .exe files and lua51.dll are left out)
#   OUT/libraries.txt what was bundled and what Windows must provide
# First it loads every sound and image of the game with the host (scripts/check-assets.sh)
# and refuses to ship assets the host refuses.
#
#   --target T        linux (the default) or windows
#   --flavour F       minlua (Lua 5.1, the default) or minlua-jit (LuaJIT), from build/release
#                     (from build/windows, built by scripts/build-windows.sh, for windows)
#   --lua-module NAME a Lua C module installed from Debian (lpeg, cjson, system.core, ...):
#                     copied where require finds it (OUT/NAME.so, dots as folders), with the
#                     libraries it needs; repeat for more (linux only)
#   --tar             also write OUT.tar.gz (beside OUT) holding the folder
#   --zip             also write OUT.zip (beside OUT) holding the folder
#   --keep-going      ship even when the host refuses some asset
#   --exe FILE        the executable to ship, instead of the flavour's in build/release; for
#                     windows the console one (F.exe), with F-window.exe and lua51.dll beside it
#   --check-exe FILE  for windows: the Linux executable that checks the assets (the decoders
#                     are the same; default: build/release's, as check-assets.sh takes)
#
# Refuses a GAME_DIR without init.lua, an OUT that exists and is not empty or lies inside
# GAME_DIR, a missing executable; for windows also names that Windows can't hold, in GAME_DIR or
# as OUT's own (< > : " | ? * \, control characters, a final dot or space, device names such as
# con.txt, two names that differ only in case). Writes nothing outside OUT (and OUT.tar.gz,
# OUT.zip); on failure it removes what it assembled.
set -u
me="ship"
multiarch=x86_64-linux-gnu

fail() {
    echo "$me: $*" >&2
    exit 1
}

usage() {
    # The comment at the top of this file, up to its first line of code.
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}" >&2
    exit "$1"
}

# Paths are kept exactly as given: a command substitution would drop a name's trailing line
# breaks and name another file.
physical() { # folder: sets REPLY to its absolute path with no links in it
    REPLY=$(cd -- "$1" && pwd -P && echo .) || return 1
    REPLY=${REPLY%$'\n.'}
}
absolute() { # path: sets REPLY to the path made absolute (the file itself need not exist)
    case "$1" in /*) REPLY=$1 ;; *) REPLY=$PWD/$1 ;; esac
}
printable() { # name: the name on one line (line breaks and tabs shown escaped)
    local name=${1//$'\n'/\\n}
    printf '%s' "${name//$'\t'/\\t}"
}

windows_name_fault() { # path relative to the game folder: sets REPLY to why Windows can't hold
                      # it under that name (Explorer can't unpack it from the zip), or ""
    local rest=$1 part base
    REPLY=""
    while :; do
        part=${rest%%/*}
        if [[ "$part" =~ [[:cntrl:]] ]]; then REPLY="has a control character (a line break, a tab ...)"
        elif [[ "$part" == *[\<\>:\"\|\?\*\\]* ]]; then REPLY="has one of < > : \" | ? * \\"
        elif [[ "$part" == *[.\ ] ]]; then REPLY="ends with a dot or a space"
        else
            base=${part%%.*}
            base=${base,,}
            [[ "$base" =~ ^(con|prn|aux|nul|com[1-9]|lpt[1-9])$ ]] && REPLY="is a device name on Windows ($base)"
        fi
        [ -z "$REPLY" ] || return 0
        [[ "$rest" == */* ]] || return 0
        rest=${rest#*/}
    done
}

here=${BASH_SOURCE[0]}
case "$here" in */*) here=${here%/*} ;; *) here=. ;; esac
physical "$here/.." || exit 1
root=$REPLY

human() { # bytes: a size for people
    awk -v b="$1" 'BEGIN { if (b >= 1048576) printf "%.1f MB", b / 1048576; else printf "%.0f KB", b / 1024 }'
}

# ---------------------------------------------------------------------------------------------
# The command line.
game_dir="" out_dir="" target=linux flavour=minlua exe="" check_exe="" tar=0 zip=0 keep_going=0 modules=()
positional() {
    if [ -z "$game_dir" ]; then game_dir=$1
    elif [ -z "$out_dir" ]; then out_dir=$1
    else fail "one game folder and one output folder ('$1' is one too many)"
    fi
}
while [ $# -gt 0 ]; do
    case "$1" in
        -h|--help) usage 0 ;;
        --target|--flavour|--lua-module|--exe|--check-exe)
            [ $# -ge 2 ] || fail "$1 needs a value"
            case "$1" in
                --target) target=$2 ;;
                --flavour) flavour=$2 ;;
                --lua-module) modules+=("$2") ;;
                --exe) absolute "$2"; exe=$REPLY ;;
                --check-exe) absolute "$2"; check_exe=$REPLY ;;
            esac
            shift 2 ;;
        --tar) tar=1; shift ;;
        --zip) zip=1; shift ;;
        --keep-going) keep_going=1; shift ;;
        --) shift; for a in "$@"; do positional "$a"; done; break ;;
        -*) fail "unknown option '$(printable "$1")' (a folder whose name starts with '-' goes after --)" ;;
        *) positional "$1"; shift ;;
    esac
done
[ -n "$out_dir" ] || usage 1
case "$flavour" in
    minlua|minlua-jit) ;;
    *) fail "unknown flavour '$flavour' (minlua or minlua-jit)" ;;
esac
case "$target" in
    linux) [ -z "$check_exe" ] || fail "--check-exe is for --target windows (on Linux the shipped executable checks the assets)" ;;
    windows)
        [ "${#modules[@]}" = 0 ] ||
            fail "--lua-module ships Debian's Linux modules; a Windows game takes C modules built against lua51.dll, as game files (see docs/windows.md)" ;;
    *) fail "unknown target '$(printable "$target")' (linux or windows)" ;;
esac
for module in "${modules[@]}"; do
    [[ "$module" =~ ^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)*$ ]] ||
        fail "'$module' is not a Lua module name (names like lpeg or system.core)"
done

[ -d "$game_dir" ] || fail "no game folder '$(printable "$game_dir")'"
physical "$game_dir" || fail "can't enter the game folder '$(printable "$game_dir")'"
game_dir=$REPLY
[ -f "$game_dir/init.lua" ] || fail "'$(printable "$game_dir")' is not a game folder: it has no init.lua"
absolute "$out_dir"
out_dir=$REPLY
[ ! -L "${out_dir%/}" ] || fail "'$(printable "$out_dir")' is a link; name a folder"
out_dir=$(realpath -m -- "$out_dir" && echo .) || fail "can't resolve '$(printable "$out_dir")'"
out_dir=${out_dir%$'\n.'}
[ "$out_dir" != / ] || fail "'/' can't be the output folder"
if [ -e "$out_dir" ]; then
    [ -d "$out_dir" ] || fail "'$(printable "$out_dir")' exists and is not a folder"
    [ -z "$(ls -A -- "$out_dir")" ] || fail "'$(printable "$out_dir")' is not empty; name a new or empty folder"
fi
out_parent=${out_dir%/*} out_name=${out_dir##*/}
[ -n "$out_parent" ] || out_parent=/
[ -d "$out_parent" ] || fail "no folder '$(printable "$out_parent")' to put '$(printable "$out_name")' in"
case "$out_dir/" in
    "$game_dir"/*) fail "the output folder can't be inside the game folder" ;;
esac
archive="$out_dir.tar.gz" zip_archive="$out_dir.zip"
for a in "$tar:$archive" "$zip:$zip_archive"; do
    if [ "${a%%:*}" = 1 ] && { [ -e "${a#*:}" ] || [ -L "${a#*:}" ]; }; then
        fail "'$(printable "${a#*:}")' exists already; move it away or ship to another folder"
    fi
done
if [ "$target" = windows ]; then
    windows_name_fault "$out_name"
    [ -z "$REPLY" ] || fail "the output folder's name '$(printable "$out_name")' $REPLY: Windows can't hold that name"
fi
if [ "$target" = linux ]; then
    for tool in patchelf readelf objdump ldd; do
        command -v "$tool" >/dev/null 2>&1 || fail "'$tool' is missing: run scripts/install-deps.sh"
    done
else
    pe_objdump=x86_64-w64-mingw32-objdump
    command -v "$pe_objdump" >/dev/null 2>&1 || fail "'$pe_objdump' is missing: run scripts/windows/install-toolchain.sh"
fi
if [ "$zip" = 1 ]; then
    command -v zip >/dev/null 2>&1 || fail "'zip' is missing: run scripts/windows/install-toolchain.sh (or apt-get install zip)"
fi

# The Lua C modules, found where Debian installs them for Lua 5.1.
module_files=()
for module in "${modules[@]}"; do
    found=""
    for dir in "/usr/lib/$multiarch/lua/5.1" /usr/lib/lua/5.1; do
        [ -f "$dir/${module//.//}.so" ] && { found="$dir/${module//.//}.so"; break; }
    done
    [ -n "$found" ] || fail "no Lua C module '$module' in /usr/lib/$multiarch/lua/5.1 or /usr/lib/lua/5.1 (install its Debian package, lua-${module%%.*} or similar)"
    module_files+=("$found")
done

# The executable: the one named, or the flavour's from the release tree (the Windows tree).
if [ "$target" = windows ]; then
    if [ -z "$exe" ]; then
        win_build="$root/build/windows"
        if [ -f "$win_build/CMakeCache.txt" ]; then
            cmake --build "$win_build" -j "$(nproc 2>/dev/null || echo 2)" --target "$flavour" "$flavour-window" >&2 ||
                fail "building the Windows $flavour failed"
        else
            "$root/scripts/build-windows.sh" >&2 || fail "building the Windows tree failed (scripts/build-windows.sh)"
        fi
        exe="$win_build/$flavour/$flavour.exe"
    fi
    [ -f "$exe" ] || fail "no executable '$(printable "$exe")'"
    case "$exe" in
        *.exe) ;;
        *) fail "'$(printable "$exe")' is not a Windows executable (NAME.exe)" ;;
    esac
    window_exe="${exe%.exe}-window.exe"
    [ -f "$window_exe" ] || fail "no windowed executable '$(printable "$window_exe")' beside the console one"
    lua_dll="${exe%/*}/lua51.dll"
    [ -f "$lua_dll" ] || fail "no lua51.dll beside '$(printable "$exe")'"
elif [ -z "$exe" ]; then
    if ! build=$("$root/scripts/build-release.sh" --target "$flavour"); then
        if ! cmake --build "$root/build/release" --target help 2>/dev/null | grep -q "[. ]$flavour\$"; then
            fail "the $flavour flavour can't be shipped: this checkout's build has no $flavour executable (the LuaJIT flavour needs libluajit-5.1-dev; see docs/luajit.md)"
        fi
        fail "building $flavour failed"
    fi
    exe=$(find "$build/src" -name "$flavour" -type f -perm -u+x 2>/dev/null | head -1)
    [ -n "$exe" ] || fail "the $flavour executable was not built: no $flavour under '$build/src'"
fi
[ -f "$exe" ] && { [ "$target" = windows ] || [ -x "$exe" ]; } || fail "no executable '$(printable "$exe")'"

is_host() { # file: true if it is an executable of this host, whatever its name: an ELF
              # program (it has a program interpreter) that defines the Lua API itself
    local magic=""
    IFS= read -r -d '' -n 4 magic <"$1" 2>/dev/null
    [ "$magic" = $'\x7fELF' ] || return 1
    readelf -lW -- "$1" 2>/dev/null | grep -q 'Requesting program interpreter' || return 1
    readelf --dyn-syms -W -- "$1" 2>/dev/null |
        awk '$7 != "UND" && $8 ~ /^(lua_newstate|luaL_newstate|lua_pcall)(@|$)/ { n++ } END { exit n != 3 }'
}

# The game folder: every entry checked before anything is written. Development files that
# have no place in a shipped game are left out, and said so: the author's own copies of the
# host (getting-started.md keeps one in the game folder; it is unstripped and has no run
# path, so it fails on a player's machine) and the originals that check-assets.sh --fix keeps.
refusals=()
entries=()
left_out=()
declare -A folded_names
while IFS= read -r -d '' rel; do
    src="$game_dir/$rel"
    name=$(printable "$rel")
    if [ "$target" = windows ]; then
        windows_name_fault "$rel"
        [ -z "$REPLY" ] || refusals+=("'$name' $REPLY: Windows can't hold that name")
        # Windows' names ignore case: the second of two such names would overwrite the first.
        folded=${rel,,}
        if [ -n "${folded_names[$folded]:-}" ]; then
            refusals+=("'$name' and '$(printable "${folded_names[$folded]}")' are one name on Windows, which ignores case")
        else
            folded_names[$folded]=$rel
        fi
    fi
    if [ -L "$src" ]; then
        if [ -d "$src" ]; then refusals+=("'$name' is a link to a folder (copy the folder in instead)")
        elif [ ! -e "$src" ]; then refusals+=("'$name' is a link to nothing")
        elif [ ! -f "$src" ]; then refusals+=("'$name' is a link to a special file")
        elif [ ! -r "$src" ]; then refusals+=("'$name' can't be read")
        fi
    elif [ -d "$src" ]; then :
    elif [ ! -f "$src" ]; then refusals+=("'$name' is not a file or a folder")
    elif [ ! -r "$src" ]; then refusals+=("'$name' can't be read")
    fi
    if [ -f "$src" ] && [ -r "$src" ]; then
        why=""
        case "${rel,,}" in
            *.wav.orig|*.ogg.orig|*.oga.orig) why="an original that check-assets.sh --fix kept" ;;
        esac
        case "$rel" in
            minlua|minlua-jit) why="named like the host's executable" ;;
        esac
        if [ "$target" = windows ]; then
            case "${rel,,}" in
                minlua.exe|minlua-jit.exe|minlua-window.exe|minlua-jit-window.exe)
                    why="named like the host's executable" ;;
                lua51.dll) why="named like the Lua API's DLL (the flavour's is bundled)" ;;
            esac
        fi
        if is_host "$src"; then why="a copy of the host's executable (OUT/$flavour is the one made for shipping)"; fi
        if [ -n "$why" ]; then
            left_out+=("$(printf '%-24s %s' "$name" "$why")")
            continue
        fi
    fi
    entries+=("$rel")
done < <(cd -- "$game_dir" && find . -mindepth 1 -name '.*' -prune -o -printf '%P\0' | sort -z)
[ ! -e "$game_dir/libraries.txt" ] ||
    refusals+=("'libraries.txt' is the name of the list that ship.sh writes; rename the game's file")
if [ "${#refusals[@]}" -gt 0 ]; then
    printf "%s\n" "${refusals[@]/#/$me: }" >&2
    fail "the game folder holds entries that can't be shipped (listed above)"
fi

# From here on OUT is ours: on failure it goes back to how it was (absent or empty).
if [ -d "$out_dir" ]; then out_created=0; else out_created=1; fi
mkdir -p -- "$out_dir" || fail "can't make '$out_dir'"
shipped=0
undo() {
    [ "$shipped" = 1 ] && return
    if [ "$out_created" = 1 ]; then rm -rf -- "$out_dir"; else find "$out_dir" -mindepth 1 -delete 2>/dev/null; fi
}
trap undo EXIT
trap 'exit 130' INT TERM
# Scratch files (the asset check's) stay inside OUT and go before it is done.
scratch="$out_dir/.ship-scratch"
mkdir "$scratch" || fail "can't write in '$out_dir'"
export TMPDIR="$scratch"

# The entries checked above, links to files copied as files (-h), in one pass.
if [ "${#entries[@]}" -gt 0 ]; then
    printf '%s\0' "${entries[@]}" >"$scratch/entries"
    (set -o pipefail
     tar -C "$game_dir" --null --verbatim-files-from --no-recursion -h -T "$scratch/entries" -cf - |
         tar -C "$out_dir" --no-same-owner -xf -) || fail "can't copy the game's files"
fi

# The parts of the authors' library (lib/minkit) that the game requires, and the parts those
# require, from the release tree where the build stages them with their generated files. A part
# names the files it needs besides itself in a comment line "-- ships with: NAME...".
# A game with a minkit folder of its own keeps it as it is.
requires_of() { # files...: the minkit parts they require, one per line
    grep -ohE "require[[:space:]]*\(?[[:space:]]*(['\"]|\[\[)minkit\.[A-Za-z_][A-Za-z0-9_]*" -- "$@" 2>/dev/null |
        sed -E 's/.*minkit\.//' | sort -u
}
library_parts=()
if [ ! -e "$out_dir/minkit" ]; then
    mapfile -d '' game_sources < <(find "$out_dir" -name '*.lua' -type f -not -path "$scratch/*" -print0)
    wanted=()
    [ "${#game_sources[@]}" = 0 ] || mapfile -t wanted < <(requires_of "${game_sources[@]}")
    if [ "${#wanted[@]}" -gt 0 ]; then
        if [ -f "$root/build/release/CMakeCache.txt" ]; then
            cmake --build "$root/build/release" --target minkit >&2 || fail "building the library (lib/minkit) failed"
        else
            "$root/scripts/build-release.sh" --target minkit >/dev/null || fail "building the library (lib/minkit) failed"
        fi
        library="$root/build/release/lib/minkit"
        declare -A part_done
        while [ "${#wanted[@]}" -gt 0 ]; do
            part=${wanted[0]}
            wanted=("${wanted[@]:1}")
            [ -z "${part_done[$part]:-}" ] || continue
            part_done[$part]=1
            [ -f "$library/$part.lua" ] ||
                fail "the game requires 'minkit.$part', which the library doesn't have (it has: $(cd "$library" && ls -- *.lua | sed 's/\.lua$//' | tr '\n' ' '))"
            library_parts+=("$part")
            mapfile -t -O "${#wanted[@]}" wanted < <(requires_of "$library/$part.lua")
        done
        mkdir -p -- "$out_dir/minkit" || fail "can't make '$out_dir/minkit'"
        for part in "${library_parts[@]}"; do
            cp -- "$library/$part.lua" "$out_dir/minkit/" || fail "can't copy minkit/$part.lua"
            for extra in $(sed -n 's/^-- ships with: //p' "$library/$part.lua"); do
                [ -e "$library/$extra" ] || fail "minkit/$part.lua ships with '$extra', which the built library lacks"
                mkdir -p -- "$out_dir/minkit/$(dirname -- "$extra")"
                cp -r -- "$library/$extra" "$out_dir/minkit/$(dirname -- "$extra")/" ||
                    fail "can't copy minkit/$extra"
            done
        done
        IFS=$'\n' library_parts=($(printf '%s\n' "${library_parts[@]}" | sort)); unset IFS
        echo "$me: the library's parts the game requires: ${library_parts[*]}"
    fi
fi

# The assets, as the host sees them.
echo "$me: checking the game's sounds and images with the host"
if [ "$target" = windows ]; then
    "$root/scripts/check-assets.sh" "$out_dir" ${check_exe:+--exe "$check_exe"} >"$scratch/assets.txt"
else
    "$root/scripts/check-assets.sh" "$out_dir" --exe "$exe" >"$scratch/assets.txt"
fi
assets_status=$?
sed 's/^/  /' "$scratch/assets.txt"
case "$assets_status" in
    0|3) ;;
    1)
        [ "$keep_going" = 1 ] ||
            fail "refusing to ship: the host refuses some of the game's assets (listed above). Convert the sounds with scripts/check-assets.sh GAME_DIR --fix, or ship anyway with --keep-going"
        echo "$me: shipping anyway (--keep-going): the game meets the refused assets when it loads them" ;;
    *) fail "the asset check failed" ;;
esac
assets_summary=$(grep "^check-assets: [0-9]* files" "$scratch/assets.txt" | sed 's/^check-assets: //')

# Done: the scratch files go, the folder is complete and the archives hold it. $1: what to say
# the player starts.
finish() {
    rm -rf -- "$scratch"
    total=$(du -sb -- "$out_dir" | cut -f1)
    if [ "$tar" = 1 ]; then
        tar -C "$out_parent" -czf "$archive" -- "$out_name" || {
            rm -f -- "$archive"
            fail "can't write '$(printable "$archive")'"
        }
    fi
    if [ "$zip" = 1 ]; then
        # zip names its members as given: from the parent, the folder's name leads each one.
        (cd -- "$out_parent" && zip -q -r -X "$zip_archive" -- "$out_name") || {
            rm -f -- "$archive" "$zip_archive"
            fail "can't write '$(printable "$zip_archive")'"
        }
    fi
    shipped=1

    echo "$me: shipped '$(printable "$game_dir")' to '$(printable "$out_dir")'"
    sed 's/^/  /' "$report"
    echo
    archives=""
    [ "$tar" = 1 ] && archives+=$(printf ' (%s: %s)' "$(printable "$out_name.tar.gz")" "$(human "$(stat -c %s -- "$archive")")")
    [ "$zip" = 1 ] && archives+=$(printf ' (%s: %s)' "$(printable "$out_name.zip")" "$(human "$(stat -c %s -- "$zip_archive")")")
    echo "  Total size: $(human "$total")$archives"
    echo "  Assets: ${assets_summary:-none checked}"
    if [ "${#left_out[@]}" -gt 0 ]; then
        echo "  Left out of the game folder (not game files):"
        printf '    %s\n' "${left_out[@]}"
    fi
    echo "$1"
}

# ---------------------------------------------------------------------------------------------
# Windows: the executables and lua51.dll beside the game's files, where Windows looks for a
# DLL first; every other DLL they import must be one that Windows itself provides.
if [ "$target" = windows ]; then
    report="$out_dir/libraries.txt"
    win_files=("$flavour-window.exe" "$flavour.exe" lua51.dll)
    win_sources=("$window_exe" "$exe" "$lua_dll")
    for i in "${!win_files[@]}"; do
        dest="$out_dir/${win_files[i]}"
        [ ! -d "$dest" ] || fail "the game folder has a folder named '${win_files[i]}', a bundled file's name"
        rm -f -- "$dest"
        cp -- "${win_sources[i]}" "$dest" || fail "can't copy '$(printable "${win_sources[i]}")'"
        case "$dest" in
            *.exe) x86_64-w64-mingw32-strip --strip-debug "$dest" 2>/dev/null || true ;;
        esac
        chmod 755 "$dest"
    done
    shipped_exe="$out_dir/$flavour-window.exe"

    mapfile -t system_dlls < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$root/scripts/windows/system-dlls.txt")
    declare -A is_system_dll from_windows
    for name in "${system_dlls[@]}"; do is_system_dll[${name,,}]=1; done
    for file in "${win_files[@]}"; do
        imports=$("$pe_objdump" -p "$out_dir/$file" 2>/dev/null | sed -n 's/^[[:space:]]*DLL Name: *//p') ||
            fail "can't read the imports of $file"
        [ -n "$imports" ] || fail "$file imports no DLL: not a Windows executable of this host"
        for name in $imports; do
            if [ "${name,,}" = lua51.dll ]; then continue; fi
            [ -n "${is_system_dll[${name,,}]:-}" ] ||
                fail "$file needs $name, which is neither bundled nor a DLL that Windows provides (scripts/windows/system-dlls.txt)"
            from_windows[${name^^}]=1
        done
    done

    # The licences of what the files hold: the libraries built into the executables and the
    # Lua in lua51.dll (from the prefix that scripts/windows/build-deps.sh made for this build),
    # stb (Debian's headers) and the mingw-w64 runtime linked into the executables.
    deps=$(sed -n 's/^MINLUA_WINDOWS_DEPS:[A-Z]*=//p' "${exe%/*}/../CMakeCache.txt" 2>/dev/null)
    [ -n "$deps" ] && [ -d "$deps/licences" ] ||
        fail "can't find the Windows libraries' licences: '$(printable "$exe")' is not in a tree that scripts/build-windows.sh configured"
    case "$flavour" in minlua) lua_licence=lua-5.1.txt ;; *) lua_licence=luajit.txt ;; esac
    licence_dir="$out_dir/licences"
    [ ! -e "$licence_dir" ] || fail "the game folder has its own 'licences'; the bundled licences need that name"
    mkdir -- "$licence_dir" || fail "can't make '$licence_dir'"
    for name in "$lua_licence" glfw.txt portaudio.txt sgi-glu.txt; do
        cp -- "$deps/licences/$name" "$licence_dir/$name" || fail "no licence '$name' in '$deps/licences'"
    done
    for pair in stb:libstb-dev mingw-w64-runtime:mingw-w64-x86-64-dev; do
        copyright="/usr/share/doc/${pair#*:}/copyright"
        [ -f "$copyright" ] || fail "no '$copyright' (the Debian package ${pair#*:} is missing)"
        cp -- "$copyright" "$licence_dir/${pair%%:*}.txt"
    done

    {
        echo "Shipped with the $flavour executables for 64-bit Windows: players start $flavour-window.exe"
        echo "(no console window; an uncaught error is shown in a message box), $flavour.exe is the same"
        echo "host with a console."
        echo
        echo "Bundled:"
        for file in "${win_files[@]}"; do
            printf '  %-32s %8s\n' "$file" "$(human "$(stat -c %s "$out_dir/$file")")"
        done
        echo "Licences of what they hold (licences/):"
        for file in "$licence_dir"/*; do
            printf '  %-32s %8s\n' "licences/${file##*/}" "$(human "$(stat -c %s "$file")")"
        done
        echo
        echo "Windows provides (64-bit Windows, x86-64):"
        printf '%s\n' "${!from_windows[@]}" | sort | sed 's/^/  /'
        echo "  and an OpenGL driver (opengl32.dll passes to the graphics card's) and a sound device"
        echo "  (WASAPI, DirectSound or MME)."
    } >"$report"
    finish "Players start '$(printable "$shipped_exe")' (a double click in Explorer)"
    exit 0
fi

# The executable, replacing any file of that name the game held.
shipped_exe="$out_dir/$flavour"
[ -d "$shipped_exe" ] && fail "the game folder has a folder named '$flavour', the executable's name"
rm -f -- "$shipped_exe"
cp -- "$exe" "$shipped_exe" || fail "can't copy the executable"
strip --strip-debug "$shipped_exe" 2>/dev/null || true

# The libraries: the executable's and the modules' dependencies, followed through every
# library that is bundled and stopped at those the system provides. ldd says where the
# dynamic linker finds each one here.
mapfile -t system_list < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$root/scripts/system-libraries.txt")
declare -A is_system where bundled from_system
for name in "${system_list[@]}"; do is_system[$name]=1; done
for elf in "$exe" "${module_files[@]}"; do
    while read -r name arrow path _; do
        [ "$arrow" = "=>" ] && [ "${path:0:1}" = / ] && where[$name]=$path
    done < <(ldd "$elf" 2>/dev/null)
done
needed() { # ELF file: its NEEDED names
    readelf -d "$1" 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}
queue=("$exe" "${module_files[@]}")
lib_dir="$out_dir/lib"
while [ "${#queue[@]}" -gt 0 ]; do
    elf=${queue[0]}
    queue=("${queue[@]:1}")
    for name in $(needed "$elf"); do
        if [ -n "${is_system[$name]:-}" ]; then from_system[$name]=1; continue; fi
        [ -z "${bundled[$name]:-}" ] || continue
        path=${where[$name]:-}
        [ -n "$path" ] || fail "can't find $name (needed by $(basename -- "$elf")) on this machine"
        mkdir -p -- "$lib_dir"
        [ ! -e "$lib_dir/$name" ] || fail "the game folder has its own 'lib/$name'; the bundled library needs that name"
        cp -L -- "$path" "$lib_dir/$name" || fail "can't copy $path"
        chmod 755 "$lib_dir/$name"
        bundled[$name]=$path
        queue+=("$lib_dir/$name")
    done
done

# Run paths, relative to each file: the executable looks in lib/ beside it, a bundled library
# beside itself, a module in the lib/ of the game's top folder.
needs_bundled() { # ELF file: true if it needs a library that is bundled
    local name
    for name in $(needed "$1"); do [ -n "${bundled[$name]:-}" ] && return 0; done
    return 1
}
set_run_path() { # ELF file, run path or "" to remove it
    if [ -n "$2" ]; then
        patchelf --set-rpath "$2" "$1" || fail "patchelf failed on '$1'"
    elif [ -n "$(patchelf --print-rpath "$1" 2>/dev/null)" ]; then
        patchelf --remove-rpath "$1" || fail "patchelf failed on '$1'"
    fi
}
if [ "${#bundled[@]}" -gt 0 ]; then set_run_path "$shipped_exe" '$ORIGIN/lib'; else set_run_path "$shipped_exe" ""; fi
for name in "${!bundled[@]}"; do
    if needs_bundled "$lib_dir/$name"; then set_run_path "$lib_dir/$name" '$ORIGIN'; else set_run_path "$lib_dir/$name" ""; fi
done
shipped_modules=()
for i in "${!modules[@]}"; do
    rel="${modules[i]//.//}.so"
    dest="$out_dir/$rel"
    [ ! -e "$dest" ] || fail "the game folder has its own '$rel'; --lua-module ${modules[i]} needs that name"
    mkdir -p -- "${dest%/*}"
    cp -L -- "${module_files[i]}" "$dest" || fail "can't copy ${module_files[i]}"
    chmod 755 "$dest"
    up=${rel//[!\/]/}
    up=${up//\//../}
    if needs_bundled "$dest"; then set_run_path "$dest" "\$ORIGIN/${up}lib"; else set_run_path "$dest" ""; fi
    shipped_modules+=("$rel")
done

# The dynamic linker, asked here, must now take every bundled library from lib/ (a check of
# the run paths; skipped for a folder name with a line break, which ldd's output can't carry).
if [[ "$out_dir" != *$'\n'* ]]; then
    for elf in "$shipped_exe" "${shipped_modules[@]/#/$out_dir/}"; do
        while IFS= read -r line; do
            [[ "$line" =~ ^[[:space:]]*([^[:space:]]+)\ =\>\ (.*)\ \(0x[0-9a-f]+\)$ ]] || continue
            name=${BASH_REMATCH[1]} path=${BASH_REMATCH[2]}
            [ -n "${bundled[$name]:-}" ] || continue
            [ "$path" = "$lib_dir/$name" ] ||
                fail "$(basename -- "$elf") would load $name from '$path', not from lib/: the run path doesn't work"
        done < <(ldd "$elf" 2>/dev/null)
    done
fi

# Copyright files of what was bundled, from their Debian packages.
package_of() { # file: its Debian package and version, or nothing
    local package
    package=$(dpkg -S "$(readlink -f -- "$1")" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$package" ] || package=$(dpkg -S "$1" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$package" ] || return 0
    printf '%s %s' "$package" "$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null)"
}
declare -A package_of_lib
for name in "${!bundled[@]}"; do package_of_lib[$name]=$(package_of "${bundled[$name]}"); done
for i in "${!modules[@]}"; do package_of_lib[${shipped_modules[i]}]=$(package_of "${module_files[i]}"); done
for key in "${!package_of_lib[@]}"; do
    package=${package_of_lib[$key]%% *}
    [ -n "$package" ] && [ -f "/usr/share/doc/$package/copyright" ] || continue
    mkdir -p -- "$lib_dir/copyright"
    cp -- "/usr/share/doc/$package/copyright" "$lib_dir/copyright/$package"
done

# What the player's system must provide: the libraries above, at the symbol versions that
# the shipped files ask for.
shipped_elves=("$shipped_exe")
for name in "${!bundled[@]}"; do shipped_elves+=("$lib_dir/$name"); done
for rel in "${shipped_modules[@]}"; do shipped_elves+=("$out_dir/$rel"); done
system_lines=$(objdump -p "${shipped_elves[@]}" 2>/dev/null | awk '
    function newer(a, b,   pa, pb, na, nb, i, x, y) {
        na = split(a, pa, /[_.]/); nb = split(b, pb, /[_.]/)
        for (i = 2; i <= (na > nb ? na : nb); i++) { x = pa[i] + 0; y = pb[i] + 0; if (x != y) return x > y }
        return 0
    }
    /required from / { lib = $3; sub(/:$/, "", lib); next }
    /^ *0x[0-9a-f]+ 0x[0-9a-f]+ [0-9]+ / && lib != "" && $4 !~ /PRIVATE/ {
        prefix = $4; if (match(prefix, /_[0-9]/)) prefix = substr(prefix, 1, RSTART - 1); key = lib " " prefix
        if (!(key in best) || newer($4, best[key])) best[key] = $4
        next
    }
    /^$/ { lib = "" }
    END { for (key in best) { split(key, k, " "); if (k[1] in all) all[k[1]] = all[k[1]] ", " best[key]; else all[k[1]] = best[key] }
          for (lib in all) print lib, all[lib] }' | sort)
versions_of() { awk -v n="$1" '$1 == n { $1 = ""; print substr($0, 2) }' <<<"$system_lines"; }

bundled_names=$(printf '%s\n' "${!bundled[@]}" | sort)
system_names=$(printf '%s\n' "${!from_system[@]}" | sort)
report="$out_dir/libraries.txt"
{
    echo "Shipped with the $flavour executable ($(basename -- "$shipped_exe")${bundled_names:+, run path \$ORIGIN/lib})."
    echo
    echo "Bundled in lib/ (copyright files in lib/copyright/):"
    for name in $bundled_names; do
        printf '  %-24s %8s  %s\n' "$name" "$(human "$(stat -c %s "$lib_dir/$name")")" "${package_of_lib[$name]:-}"
    done
    [ -n "$bundled_names" ] || echo "  (none)"
    if [ "${#shipped_modules[@]}" -gt 0 ]; then
        echo "Lua C modules:"
        for rel in "${shipped_modules[@]}"; do
            printf '  %-24s %8s  %s\n' "$rel" "$(human "$(stat -c %s "$out_dir/$rel")")" "${package_of_lib[$rel]:-}"
        done
    fi
    echo
    echo "The player's system provides (x86-64 Linux):"
    for name in $system_names; do
        version=$(versions_of "$name")
        printf '  %-24s %s\n' "$name" "${version:+needs $version or later}"
    done
    echo "  and an OpenGL driver, an X11 display (or XWayland) and a sound system (ALSA, or"
    echo "  PulseAudio/PipeWire through ALSA, or JACK)."
} >"$report"

finish "Run it from anywhere: '$(printable "$shipped_exe")'"
