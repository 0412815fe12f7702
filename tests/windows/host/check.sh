#!/bin/bash
# check.sh GROUP EXECUTABLE WORK_DIR BOUNDARY_DLL FOREIGN_DLL NOOPEN_DLL [BOX_TEXT_EXE]
#
# One group of host cases for a Windows executable under Wine (in the prefix that WINEPREFIX
# names): game folders under WORK_DIR, each with a copy of EXECUTABLE and its lua51.dll, started
# from another folder. Prints every case that fails and exits 1 if any did. The groups:
#   entry             arguments, exit statuses and texts of the entry protocol, the traceback
#   c_module          a C module built against lua51.dll, errors raised across its frames, also
#                     under a renamed executable
#   non_ascii_folder  a game folder whose name has a character of the ANSI code page, one whose
#                     name has none, one whose path is longer than MAX_PATH
#   missing_dll       no lua51.dll beside the executable, or the other flavour's
#   devices           sounds loaded from Windows' device names (the console, a serial port)
#   error_box         the windowed executable's message box (needs a display): the message in
#                     UTF-8, a long one cut to fit the screen, a C stack overflow's
#   foreign_module    C modules that can't load: linked against lua52.dll, or without luaopen_
#   run_control       MINLUA_ files that can't be written, can't be read or would be one file in
#                     two roles, and settings refused before the game starts
set -u
group=$1 exe=$2 work=$3 boundary=$4 foreign=$5 noopen=$6 box_text=${7:-}
name=$(basename "$exe")
failures=0 case_name="" status=0 out="" err=""
rm -rf "$work"
mkdir -p "$work"

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# make_game DIR INIT_LUA [FILE...]: a game folder with the executable and its lua51.dll.
make_game() {
    local dir=$1 init=$2
    shift 2
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$exe" "$(dirname "$exe")/lua51.dll" "$dir/"
    printf '%s' "$init" >"$dir/init.lua"
    [ $# -gt 0 ] && cp "$@" "$dir/"
    return 0
}

# run DIR EXE_NAME [ARGS...]: starts DIR/EXE_NAME from / under Wine; sets status, out and err
# (without the console's carriage returns).
run() {
    local dir=$1 exe_name=$2
    shift 2
    (cd / && wine "$dir/$exe_name" "$@" >"$work/out" 2>"$work/err")
    status=$?
    out=$(tr -d '\r' <"$work/out")
    err=$(tr -d '\r' <"$work/err")
}

fail() {
    echo "FAIL [$group/$case_name]: $*"
    printf '  status %s\n  standard output:\n%s\n  standard error:\n%s\n' "$status" "$out" "$err"
    failures=$((failures + 1))
}

# The host's first lines, naming the folder it changed to as Windows names it.
progress() {
    printf "finding the game's directory\nchanged directory to '%s'" "$(windows_path "$1")"
}

expect_status() { [ "$status" = "$1" ] || fail "exit status $status, not $1"; }
expect_out() { # the lines after the progress lines
    local expected
    expected=$(progress "$game")
    [ -n "$1" ] && expected="$expected"$'\n'"$1"
    [ "$out" = "$expected" ] || fail "standard output is not:"$'\n'"$expected"
}
expect_err_has() { case "$err" in *"$1"*) ;; *) fail "standard error lacks '$1'" ;; esac; }
expect_err_empty() { [ -z "$err" ] || fail "standard error is not empty"; }

# entry_case NAME STATUS OUT ERR_PART TRACEBACK(yes|no|any) INIT_LUA [ARGS...]
entry_case() {
    case_name=$1
    local want_status=$2 want_out=$3 err_part=$4 traceback=$5 init=$6
    shift 6
    game="$work/$case_name"
    make_game "$game" "$init"
    [ "$case_name" = missing_init ] && rm "$game/init.lua"
    run "$game" "$name" "$@"
    expect_status "$want_status"
    expect_out "$want_out"
    if [ -n "$err_part" ]; then expect_err_has "$err_part"; else expect_err_empty; fi
    case "$err" in
        *"stack traceback:"*) [ "$traceback" != no ] || fail "a traceback where none belongs" ;;
        *) [ "$traceback" != yes ] || fail "no traceback" ;;
    esac
}

# The same module loaded and used, its errors caught, and an uncaught one ending the run.
c_module_init="local b = require 'boundary'
return function()
    print(b.twice(21))
    print(pcall(b.raise, 'raised in C'))
    print(pcall(b.call, function(x) error('raised in Lua ' .. x, 0) end, 'under C'))
    print(select('#', b.call(function(...) return ... end, 1, 2, 3)))
    local ok, message = pcall(b.twice, 'x')
    print(ok, message:match('bad argument #1 to .* %(number expected, got string%)') ~= nil)
    b.call(error, 'uncaught under C', 0)
end"
c_module_out=$'42\nfalse\traised in C\nfalse\traised in Lua under C\n3\nfalse\ttrue'

nest="local function f() return (string.gsub('x', 'x', f)) end"
nest_coroutines="local function f() coroutine.wrap(f)() end"
# Lua 5.1's pattern matcher recurses once for each pattern item, without a limit of its own;
# LuaJIT's refuses such a pattern.
deep_pattern="return function() string.find(('a'):rep(300000), ('a?'):rep(300000) .. ('a'):rep(300000)) end"
case "$name" in
    minlua.exe) deep_pattern_error="C stack overflow" ;;
    *) deep_pattern_error="pattern too complex" ;;
esac

case "$group" in
entry)
    entry_case arguments 0 $'2\tfirst\tsecond arg\n0,1,2\tfirst\tsecond arg' "" no \
        "return function(...)
            print(select('#', ...), ...)
            local keys = {}
            for k in pairs(_G.arg) do keys[#keys + 1] = k end
            table.sort(keys)
            print(table.concat(keys, ','), _G.arg[1], _G.arg[2])
        end" first "second arg"
    entry_case last_value_is_called 0 $'main\tx' "" no "return 1, 'two', function(...) print('main', ...) end" x
    entry_case nothing_returned 0 "" "" no "x = 1" a b
    entry_case os_exit 7 "before" "" no "return function() print('before') os.exit(7) end"
    entry_case missing_init 1 "" "cannot open init.lua" no ""
    entry_case syntax_error 1 "" "init.lua:1:" no "return function("
    entry_case init_raises 1 "" 'init.lua:2: broken init' no $'\nerror(\'broken init\')'
    entry_case main_raises 2 "" $'init.lua:1: in main\nstack traceback:\n\t[C]: in function \'error\'\n\tinit.lua:1: in function <init.lua:1>' yes \
        "return function() error('in main') end"
    entry_case main_raises_with_args 2 "" "got one" yes "return 1, 2, 3, function(a) error('got ' .. a) end" one two
    entry_case last_value_nil 2 "" "attempt to call a nil value" yes "return function() end, nil"
    entry_case error_object_nil 2 "" "(error object is a nil value)" no "return function() error() end"
    entry_case error_object_table 2 "" "(error object is a table value)" no "return function() error({}) end"
    entry_case c_stack_in_init 1 "" "C stack overflow" no "$nest
f()"
    # (minlua-jit stops only when the C stack has run out, with no traceback.)
    entry_case c_stack_in_main 2 "" "C stack overflow" any "$nest
return function() f() end"
    entry_case c_stack_in_coroutines 2 "" "C stack overflow" any "$nest_coroutines
return function() f() end"
    entry_case c_stack_in_pattern 2 "" "$deep_pattern_error" any "$deep_pattern"
    ;;
c_module)
    for exe_name in "$name" "renamed game.exe"; do
        case_name="as $exe_name"
        game="$work/game"
        make_game "$game" "$c_module_init" "$boundary"
        [ "$exe_name" = "$name" ] || mv "$game/$name" "$game/$exe_name"
        run "$game" "$exe_name"
        expect_status 2
        expect_out "$c_module_out"
        expect_err_has "uncaught under C"
        expect_err_has "stack traceback:"
    done
    ;;
non_ascii_folder)
    # A name in UTF-8 here is the ANSI code page's (1252) byte 0xE4 to the Windows process.
    case_name="folder gä"
    game="$work/gä"
    printf 'some data' >"$work/data.txt"
    make_game "$game" "local helper = require 'helper'
return function(...)
    local f = assert(io.open('data.txt', 'rb'))
    print(helper, f:read('*a'), ...)
    f:close()
end" "$work/data.txt"
    printf "return 'helper'\n" >"$game/helper.lua"
    run "$game" "$name" arg
    expect_status 0
    [ "$out" = "$(printf "finding the game's directory\nchanged directory to '%s\\\\g\344'\nhelper\tsome data\targ" \
        "$(windows_path "$work")")" ] || fail "standard output"
    expect_err_empty
    # A name outside the ANSI code page: narrow calls see '?' for its characters.
    case_name="folder Игра"
    game="$work/Игра"
    make_game "$game" "return function(...) print(require 'helper', assert(io.open('data.txt', 'rb')):read('*a'), ...) end" \
        "$work/data.txt"
    printf "return 'helper'\n" >"$game/helper.lua"
    run "$game" "$name" arg
    expect_status 0
    [ "$(printf '%s\n' "$out" | tail -n 1)" = "$(printf 'helper\tsome data\targ')" ] || fail "standard output"
    expect_err_empty
    # A path longer than MAX_PATH, which the Lua library's search paths can't take: said so.
    case_name="path beyond MAX_PATH"
    game="$work/$(printf 'a_long_folder_name_%02d/' $(seq 14))game"
    make_game "$game" "return function() print('ran') end"
    run "$game" "$name"
    expect_status 1
    expect_err_has "cannot open the Lua libraries: "
    case "$err" in *PANIC*) fail "a panic" ;; esac
    ;;
missing_dll)
    case_name="no lua51.dll"
    game="$work/game"
    make_game "$game" "return function() print('ran') end"
    rm "$game/lua51.dll"
    # Wine's loader names the missing DLL on its error channel (a dialog box on Windows).
    WINEDEBUG=-all,err+module run "$game" "$name"
    [ "$status" != 0 ] || fail "exit status 0"
    [ -z "$out" ] || fail "standard output is not empty"
    expect_err_has "Library lua51.dll (which is needed by"
    expect_err_has "not found"
    # The other flavour's lua51.dll, copied from its folder.
    case "$name" in
        minlua.exe) other=$(dirname "$exe")/../minlua-jit/lua51.dll want="is LuaJIT's, not the Lua 5.1" ;;
        *) other=$(dirname "$exe")/../minlua/lua51.dll want="is not LuaJIT's" ;;
    esac
    if [ -f "$other" ]; then
        case_name="the other flavour's lua51.dll"
        make_game "$game" "$nest
return function() f() end"
        cp "$other" "$game/lua51.dll"
        run "$game" "$name"
        expect_status 1
        expect_out ""
        expect_err_has "lua51.dll beside the executable $want"
    fi
    ;;
devices)
    # Each answers at once, and the game goes on.
    case_name="load_wav from devices"
    game="$work/game"
    make_game "$game" "local mixer = require 'mixer'
return function()
    for _, name in ipairs { 'NUL', 'CON', 'COM1', 'AUX', 'CONIN\$' } do
        local sound, message = mixer.load_wav(name)
        print(name, sound, message)
    end
end"
    (cd / && timeout 60 wine "$game/$name" >"$work/out" 2>"$work/err")
    status=$? out=$(tr -d '\r' <"$work/out") err=$(tr -d '\r' <"$work/err")
    expect_status 0
    for device in NUL CON COM1 AUX 'CONIN\$'; do
        printf '%s\n' "$out" | grep -Eq "^$device	nil	(didn't get expected \"RIFF\" chunk|file not found)\$" ||
            fail "no answer for $device"
    done
    ;;
error_box)
    window_exe="${name%.exe}-window.exe" title="${name%.exe}-window"
    cp "$(dirname "$exe")/$window_exe" "$work/"
    box_case() { # NAME INIT_LUA: the box's text into $work/box, the run's status into status
        case_name=$1
        game="$work/$1"
        make_game "$game" "$2"
        cp "$work/$window_exe" "$game/"
        (cd / && wine "$game/$window_exe" >"$work/out" 2>"$work/err"; echo $? >"$work/status") &
        if ! (cd / && timeout 60 wine "$box_text" "$title" >"$work/box" 2>&1); then
            fail "no message box"
            wineserver -k # the box may be there all the same, waiting
        fi
        wait
        status=$(cat "$work/status") out=$(tr -d '\r' <"$work/out") err=$(tr -d '\r' <"$work/err")
        tr -d '\r' <"$work/box" >"$work/box.txt"
        expect_status 2
    }
    box_case utf8 "return function() error('Größe ungültig: ☃', 0) end"
    grep -qx 'Größe ungültig: ☃' "$work/box.txt" || fail "the message in UTF-8: $(cat "$work/box.txt")"
    box_case long "return function() error(('a long message '):rep(5000)) end"
    grep -qx 'fits 1' "$work/box.txt" || fail "the box is larger than the screen"
    grep -q '^init.lua:1: a long message a long message' "$work/box.txt" || fail "the message's start is not in the box"
    grep -qx '… (cut short)' "$work/box.txt" || fail "not said to be cut short"
    expect_err_has "stack traceback:"
    # Also when the C stack ran out (minlua-jit's guard ends the process from a fault handler).
    box_case c_stack "$nest
return function() f() end"
    grep -qx 'C stack overflow' "$work/box.txt" || fail "no C stack overflow in the box: $(cat "$work/box.txt")"
    ;;
foreign_module)
    case_name="lua52.dll and no luaopen_"
    game="$work/game"
    make_game "$game" "return function()
    for _, name in ipairs { 'foreign', 'noopen' } do
        local ok, message = pcall(require, name)
        print(name, ok, (message:gsub('\\r?\\n', ' | ')))
    end
    print(require('boundary').twice(2))
end" "$foreign" "$noopen" "$boundary"
    run "$game" "$name"
    expect_status 0
    expect_err_empty
    echo "$out" # what the loader says, for the log
    for module in foreign noopen; do
        printf '%s\n' "$out" | grep -q "^$module	false	error loading module '$module' from file '.\\\\$module.dll': | " ||
            fail "no loader error for $module"
    done
    printf '%s\n' "$out" | tail -n 1 | grep -qx 4 || fail "boundary did not load after them"
    ;;
run_control)
    game="$work/game"
    make_game "$game" "return function() print('ran') end"
    mkdir -p "$game/folder"
    printf 'minlua-input 1\n1 close\n' >"$game/x.log"
    # A file that can't be made: in a missing folder, or a folder itself.
    for record in "$(windows_path "$game/missing/log")" "$(windows_path "$game/folder")"; do
        case_name="MINLUA_RECORD=$record"
        MINLUA_RECORD=$record run "$game" "$name"
        expect_status 64
        [ "$out" = "" ] || fail "the game started"
        expect_err_has "minlua: MINLUA_RECORD: can't create '$record': "
        [ "$(printf '%s\n' "$err" | wc -l)" = 1 ] || fail "not one line on standard error"
    done
    # Settings refused before the game starts: (variable, value, status, what standard error says)
    while IFS='|' read -r variable value want_status message; do
        case_name="$variable=$value"
        env "$variable=$value" bash -c 'cd / && wine "$0" >"$1/out" 2>"$1/err"' "$game/$name" "$work"
        status=$? out=$(tr -d '\r' <"$work/out") err=$(tr -d '\r' <"$work/err")
        expect_status "$want_status"
        [ "$out" = "" ] || fail "the game started"
        expect_err_has "$message"
    done <<CASES
MINLUA_REPLAY|$(windows_path "$game/folder")|65|minlua: MINLUA_REPLAY: $(windows_path "$game/folder"): a directory, not a regular file
MINLUA_REPLAY|nothere.log|65|nothere.log: can't be read (No such file or directory)
MINLUA_FRAMES|abc|64|minlua: MINLUA_FRAMES='abc': expected a whole number from 1 to 1000000000
MINLUA_SCREENSHOT_FRAMES|2|64|minlua: MINLUA_SCREENSHOT_FRAMES needs MINLUA_SCREENSHOT
CASES
    # One file in two roles, however named (Windows names ignore case), is refused untouched.
    for spelling in x.log X.LOG ".\\x.log" "$(windows_path "$game/x.log")"; do
        case_name="MINLUA_REPLAY=x.log MINLUA_AUDIO_OUT=$spelling"
        (cd "$game" && MINLUA_REPLAY=x.log MINLUA_AUDIO_OUT=$spelling wine "$game/$name" >"$work/out" 2>"$work/err")
        status=$? out=$(tr -d '\r' <"$work/out") err=$(tr -d '\r' <"$work/err")
        expect_status 64
        [ "$out" = "" ] || fail "the game started"
        expect_err_has "are the same file: writing one would destroy the other"
        [ "$(cat "$game/x.log")" = "$(printf 'minlua-input 1\n1 close')" ] || fail "x.log changed"
    done
    ;;
*)
    echo "check.sh: no group $group" >&2
    exit 2
    ;;
esac
[ "$failures" = 0 ] || exit 1
