#!/bin/bash
# font_atlas_test.sh FONT_ATLAS FONT_DIR STAGED_FONTS SIZE...: the build tool of minkit.text's
# atlases makes the same bytes on every run (those staged in the build tree), and refuses a
# missing font, a file that is no font and a bad size with a message and a non-zero status.
set -u
tool=$1 font_dir=$2 staged=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/font-atlas.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for pair in sans:DejaVuSans.ttf mono:DejaVuSansMono.ttf; do
    style=${pair%%:*} font=$font_dir/${pair#*:}
    "$tool" "$font" "$work/$style" "$@" || fail "$style: status $?"
    for ext in png lua; do
        cmp "$work/$style.$ext" "$staged/$style.$ext" || fail "$style.$ext differs from the staged one"
    done
    # The same sizes given in another order make the same files.
    "$tool" "$font" "$work/$style-again" $(printf '%s\n' "$@" | sort -rn) || fail "$style again: status $?"
    cmp "$work/$style.png" "$work/$style-again.png" || fail "$style.png differs between runs"
    sed "s/$style-again.png/$style.png/" "$work/$style-again.lua" | cmp - "$work/$style.lua" ||
        fail "$style.lua differs between runs"
done

# Refusals: status 1, a message naming what is wrong, no output left.
printf 'not a font' > "$work/bad.ttf"
refuse() {
    local expected=$1
    shift
    local out status
    out=$("$tool" "$@" 2>&1)
    status=$?
    [ "$status" = 1 ] || fail "$*: status $status, not 1"
    case "$out" in *"$expected"*) ;; *) fail "$*: message '$out' lacks '$expected'" ;; esac
    [ ! -e "$work/out.png" ] && [ ! -e "$work/out.lua" ] || fail "$*: left output behind"
}
refuse "can't open the font '$work/missing.ttf'" "$work/missing.ttf" "$work/out" 16
refuse "'$work/bad.ttf' is not a TrueType font" "$work/bad.ttf" "$work/out" 16
refuse "bad size '5': a whole number of pixels from 6 to 128" "$font_dir/DejaVuSans.ttf" "$work/out" 12 5
refuse "bad size '16px'" "$font_dir/DejaVuSans.ttf" "$work/out" 16px
refuse "bad size '200'" "$font_dir/DejaVuSans.ttf" "$work/out" 200
refuse "size 16 given twice" "$font_dir/DejaVuSans.ttf" "$work/out" 16 16
refuse "usage: font_atlas FONT.ttf OUTPUT_PREFIX SIZE..." "$font_dir/DejaVuSans.ttf" "$work/out"

[ "$failures" = 0 ] && echo "font_atlas: all checks passed"
[ "$failures" = 0 ]
