#!/bin/bash
# check-assets.sh GAME_DIR [--fix] [--no-keep] [--exe FILE]
#
# Loads every sound (.wav, .ogg, .oga) and image (.png, .jpg, .jpeg, .bmp, .tga, .psd, .gif)
# of a game folder with the host itself (a small Lua game run by the real executable, so the
# verdict is the host's) and reports each one:
#   OK           loads
#   REFUSED      the loader refuses it; the loader's message follows
#   WRONG SPEED  an Ogg file that loads but is not at 44100 Hz: it plays at the wrong speed
# Hidden files and folders are left out, as scripts/ship.sh leaves them out. A special file
# (FIFO, socket, device, or a link to one) with such a name is refused without being opened.
#
#   --fix        convert each refused or wrong-speed sound with sox into the layout the loaders
#                take (WAV: 16-bit integer PCM at 44100 Hz, a 16-byte "fmt " chunk, the data
#                right after it; Ogg: Vorbis, stereo, 44100 Hz), under the same name, once the
#                host has loaded the converted file. The original is kept beside it as
#                NAME.orig. A file that can't be converted, or whose conversion the host
#                refuses too, is left as it was. Images are never changed.
#   --no-keep    with --fix: don't keep the originals
#   --exe FILE   the executable to load with (default: build/release's minlua, built first)
#
# Exit status: 0 every file loads at its speed; 1 some file is refused; 3 none refused but
# some Ogg plays at the wrong speed; 2 the check could not be made.
set -u
me="check-assets"

# Paths are kept exactly as given: a command substitution would drop a name's trailing line
# breaks and name another file.
physical() { # folder: sets REPLY to its absolute path with no links in it
    REPLY=$(cd -- "$1" && pwd -P && echo .) || return 1
    REPLY=${REPLY%$'\n.'}
}
absolute() { # path: sets REPLY to the path made absolute (the file itself need not exist)
    case "$1" in /*) REPLY=$1 ;; *) REPLY=$PWD/$1 ;; esac
}

here=${BASH_SOURCE[0]}
case "$here" in */*) here=${here%/*} ;; *) here=. ;; esac
physical "$here/.." || exit 2
root=$REPLY

fail() {
    echo "$me: $*" >&2
    exit 2
}

usage() {
    # The comment at the top of this file, up to its first line of code.
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}" >&2
    exit "$1"
}

printable() { # name: the name on one line (line breaks and tabs shown escaped)
    local name=${1//$'\n'/\\n}
    printf '%s' "${name//$'\t'/\\t}"
}

game_dir="" game_given=0 fix=0 keep=1 exe=""
positional() {
    [ "$game_given" = 0 ] || fail "one game folder only ('$(printable "$game_dir")', then '$(printable "$1")')"
    game_dir=$1 game_given=1
}
while [ $# -gt 0 ]; do
    case "$1" in
        -h|--help) usage 0 ;;
        --fix) fix=1; shift ;;
        --no-keep) keep=0; shift ;;
        --exe) [ $# -ge 2 ] || fail "--exe needs a file"; absolute "$2"; exe=$REPLY; shift 2 ;;
        --) shift; for a in "$@"; do positional "$a"; done; break ;;
        -*) fail "unknown option '$(printable "$1")' (a folder whose name starts with '-' goes after --)" ;;
        *) positional "$1"; shift ;;
    esac
done
[ "$game_given" = 1 ] || usage 2
[ "$keep" = 1 ] || [ "$fix" = 1 ] || fail "--no-keep goes with --fix"
[ -d "$game_dir" ] || fail "no game folder '$(printable "$game_dir")'"
physical "$game_dir" || fail "can't enter the game folder '$(printable "$game_dir")'"
game_dir=$REPLY

if [ -z "$exe" ]; then
    build=$("$root/scripts/build-release.sh" --target minlua) || fail "the build failed"
    exe="$build/src/host/minlua"
fi
[ -f "$exe" ] && [ -x "$exe" ] || fail "no executable '$(printable "$exe")'"
if [ "$fix" = 1 ]; then
    command -v sox >/dev/null 2>&1 || fail "--fix needs sox: run scripts/install-deps.sh"
    sox -h 2>/dev/null | grep -q 'FILE FORMATS:.* vorbis' ||
        fail "--fix needs sox with Ogg Vorbis (Debian package libsox-fmt-all): run scripts/install-deps.sh"
fi

# The host loads the files with none of the caller's run control: a MINLUA_RECORD meant for
# a game would be overwritten by the probe, a MINLUA_REPLAY would stop it.
while IFS= read -r variable; do
    case "$variable" in MINLUA_*) unset "$variable" ;; esac
done < <(compgen -e)

work=$(mktemp -d "${TMPDIR:-/tmp}/check-assets.XXXXXX") || fail "can't make a scratch folder"
pending=() # converted files not yet in place: removed if the script stops early
trap 'rm -rf "$work"; [ ${#pending[@]} = 0 ] || rm -f -- "${pending[@]}"' EXIT
trap 'exit 130' INT TERM
mkdir "$work/probe"
cp "$exe" "$work/probe/host"
cp "$root/scripts/check-assets.lua" "$work/probe/init.lua"

kind_of() { # name: sets kind to wav, ogg or image by the extension (any case); empty for others
    local extension=${1##*.}
    case "${extension,,}" in
        wav) kind=wav ;;
        ogg|oga) kind=ogg ;;
        png|jpg|jpeg|bmp|tga|psd|gif) kind=image ;;
        *) kind="" ;;
    esac
}

special_kind() { # path: sets special to what the path is (through links) if it exists and is
                 # neither a file nor a folder (a loader would wait on a FIFO for ever); else ""
    special=""
    if [ -p "$1" ]; then special="a FIFO"
    elif [ -S "$1" ]; then special="a socket"
    elif [ -c "$1" ] || [ -b "$1" ]; then special="a device"
    elif [ -e "$1" ] && [ ! -f "$1" ] && [ ! -d "$1" ]; then special="something else"
    fi
}

# probe KIND_ARRAY PATH_ARRAY: loads the files with the host, in batches of about 32 MB of
# files (a loaded sound stays in memory until the host ends); sets the arrays verdicts and
# details, one entry per file. A host that crashes on a file gives that file the verdict
# "refused" and goes on with the next.
probe() {
    local -n probe_kinds=$1 probe_paths=$2
    local count=${#probe_paths[@]} start=0 end bytes i status index result detail sizes
    verdicts=() details=()
    [ "$count" -gt 0 ] || return 0
    # Sizes in one call (a dangling link gives the link's own size).
    mapfile -t sizes < <(find -L "${probe_paths[@]}" -maxdepth 0 -printf '%s\n' 2>/dev/null)
    while [ "$start" -lt "$count" ]; do
        : >"$work/list"
        bytes=0 end=$start
        while [ "$end" -lt "$count" ] && { [ "$end" = "$start" ] || [ "$bytes" -lt 33554432 ]; }; do
            bytes=$((bytes + ${sizes[end]:-0}))
            printf '%s\t%s\0' "${probe_kinds[$end]}" "${probe_paths[$end]}" >>"$work/list"
            end=$((end + 1))
        done
        rm -f "$work/result"
        # (The shell's own note of a crash goes to /dev/null; the verdict reports it.)
        { (cd / && exec "$work/probe/host" "$work/list" "$work/result" </dev/null >"$work/host.out" 2>"$work/host.err"); } 2>/dev/null
        status=$?
        i=$start
        if [ -f "$work/result" ]; then
            while IFS=$'\t' read -r index result detail; do
                [ "$index" = $((i - start)) ] || break
                verdicts[i]=$result details[i]=$detail
                i=$((i + 1))
            done <"$work/result"
        fi
        if [ "$i" -lt "$end" ]; then
            if [ "$status" = 0 ]; then
                fail "the host gave no verdict for $(printable "${probe_paths[$i]}"): $(tail -3 "$work/host.err")"
            elif [ "$status" -gt 128 ]; then
                verdicts[i]=refused details[i]="the host crashed loading it (signal $((status - 128)))"
            else
                fail "the host failed (status $status): $(tail -5 "$work/host.err")"
            fi
            i=$((i + 1))
        fi
        start=$i
    done
}

# The files: every sound and image, hidden entries left out, sorted by name. Special files
# (FIFOs, sockets, devices, links to them) are refused here: the host never opens them.
kinds=() paths=()
declare -a status_of message_of
load_index=() load_kinds=() load_paths=()
while IFS= read -r -d '' path; do
    kind_of "$path"
    [ -n "$kind" ] || continue
    special_kind "$path"
    if [ -n "$special" ]; then
        status_of[${#paths[@]}]=refused message_of[${#paths[@]}]="$special, not a file: no game can load it"
        kind=special
    else
        load_index+=("${#paths[@]}") load_kinds+=("$kind") load_paths+=("$path")
    fi
    kinds+=("$kind") paths+=("$path")
done < <(cd / && find "$game_dir" -mindepth 1 -name '.*' -prune -o ! -type d -print0 | sort -z)

probe load_kinds load_paths
for j in "${!load_paths[@]}"; do
    i=${load_index[j]}
    status_of[i]=${verdicts[j]} message_of[i]=${details[j]}
done

# Each refused or wrong-speed sound converted beside itself, loaded by the host, and only then
# put in place of the original.
declare -a fixed_note
if [ "$fix" = 1 ]; then
    fix_index=() fix_kinds=() fix_paths=()
    for i in "${!paths[@]}"; do
        [ "${status_of[i]}" != ok ] && [ "${kinds[i]}" != image ] && [ "${kinds[i]}" != special ] || continue
        path=${paths[i]}
        if [ "$keep" = 1 ] && { [ -e "$path.orig" ] || [ -L "$path.orig" ]; }; then
            fixed_note[i]="not fixed: '$(printable "${path#"$game_dir/"}.orig")' exists already; move it away first"
            continue
        fi
        converted=$(mktemp "${path%/*}/.check-assets-fix.XXXXXX") || {
            fixed_note[i]="not fixed: can't write in its folder"
            continue
        }
        if [ "${kinds[i]}" = wav ]; then
            channels=$(soxi -c "$path" 2>/dev/null || echo 2)
            layout=(-t wav -e signed-integer -b 16 -r 44100)
            [ "$channels" -le 2 ] 2>/dev/null || layout+=(-c 2)
        else
            layout=(-t vorbis -c 2 -r 44100)
        fi
        if ! message=$(sox -V1 -G "$path" "${layout[@]}" "$converted" 2>&1); then
            rm -f "$converted"
            fixed_note[i]="not fixed: sox can't convert it ($(printable "${message##*sox FAIL }"))"
            continue
        fi
        fix_index+=("$i") fix_kinds+=("${kinds[i]}") fix_paths+=("$converted") pending+=("$converted")
    done
    if [ "${#fix_paths[@]}" -gt 0 ]; then
        probe fix_kinds fix_paths
        for j in "${!fix_paths[@]}"; do
            i=${fix_index[j]} converted=${fix_paths[j]} path=${paths[i]}
            if [ "${verdicts[j]}" != ok ]; then
                rm -f "$converted"
                fixed_note[i]="not fixed: the host refuses the converted file too (${details[j]})"
                continue
            fi
            chmod --reference="$path" "$converted" 2>/dev/null || chmod 644 "$converted"
            was=${message_of[i]}
            [ "${status_of[i]}" = speed ] && was="$was Hz"
            if [ "$keep" = 1 ]; then
                if ! mv -- "$path" "$path.orig"; then
                    rm -f "$converted"
                    fixed_note[i]="not fixed: can't rename the original"
                    continue
                fi
                if ! mv -- "$converted" "$path"; then
                    mv -- "$path.orig" "$path"
                    rm -f "$converted"
                    fixed_note[i]="not fixed: can't put the converted file in place"
                    continue
                fi
                fixed_note[i]="fixed (was: $was); the original is kept as '$(printable "${path#"$game_dir/"}.orig")'"
            else
                if ! mv -f -- "$converted" "$path"; then
                    rm -f "$converted"
                    fixed_note[i]="not fixed: can't put the converted file in place"
                    continue
                fi
                fixed_note[i]="fixed (was: $was)"
            fi
            status_of[i]=fixed
        done
    fi
fi

# The report.
ok=0 refused=0 speed=0 fixed=0
for i in "${!paths[@]}"; do
    name=$(printable "${paths[i]#"$game_dir/"}")
    case "${status_of[i]}" in
        ok) ok=$((ok + 1)); printf '  OK           %s\n' "$name" ;;
        fixed) fixed=$((fixed + 1)); printf '  FIXED        %s: %s\n' "$name" "${fixed_note[i]}" ;;
        speed)
            speed=$((speed + 1))
            printf '  WRONG SPEED  %s: %s Hz, plays at %s times its speed%s\n' "$name" "${message_of[i]}" \
                "$(awk -v r="${message_of[i]}" 'BEGIN { printf "%.3g", 44100 / r }')" \
                "${fixed_note[i]:+; ${fixed_note[i]}}" ;;
        *)
            refused=$((refused + 1))
            [ "$fix" = 0 ] || [ "${kinds[i]}" != image ] || fixed_note[i]="not fixed: images are left as they are"
            [ "$fix" = 0 ] || [ "${kinds[i]}" != special ] || fixed_note[i]="not fixed: only files are converted"
            printf '  REFUSED      %s: %s%s\n' "$name" "${message_of[i]}" "${fixed_note[i]:+; ${fixed_note[i]}}" ;;
    esac
done
summary="${#paths[@]} files: $ok OK, $refused refused, $speed at the wrong speed"
[ "$fix" = 0 ] || summary="$summary, $fixed fixed"
echo "$me: $summary"
if [ "$fix" = 0 ] && [ $((refused + speed)) -gt 0 ]; then
    echo "$me: scripts/check-assets.sh --fix converts the sounds; docs/mixer.md says which files load"
fi
[ "$refused" = 0 ] || exit 1
[ "$speed" = 0 ] || exit 3
exit 0
