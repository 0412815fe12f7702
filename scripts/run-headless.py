#!/usr/bin/python3
"""run-headless GAME_DIR [OPTIONS] [-- GAME_ARGS...]

Runs a game folder with no screen and no sound card: under a private X server (Xvfb, with
Mesa's software OpenGL), with its audio written to a file instead of a device. The options
map to the host's MINLUA_ variables (docs/headless.md); the host itself takes the
screenshots, fixes the clock, replays input and writes the audio. Every process that the
game starts stays below this one, whatever session or process group it moves to (this
process adopts their orphans: a child subreaper), and all of them are stopped when the game
ends and at the time limit, so nothing that the game started outlives the run.

A game folder with no executable of its own runs, as with --exe, from a private copy with the
executable last built in this tree (build/release/src/host/minlua: build it with
scripts/build-release.sh or scripts/play.sh). A run from a copy also gets the built library:
the copy takes the minkit folder of the executable's build tree (<tree>/lib/minkit beside
<tree>/src/host/minlua) or of --library, unless the game has a minkit of its own.

Exit status: the game's own (64, 65 and 66 are the host's run-control statuses); 124 when
it was stopped at the time limit; 125 when it could not be started."""
import argparse
import ctypes
import os
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

ME = 'run-headless'
TIMED_OUT, NOT_STARTED = 124, 125
# The tree this script belongs to, whose release build runs a folder without an executable.
ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
RELEASE_EXE = os.path.join(ROOT, 'build', 'release', 'src', 'host', 'minlua')
# Grace between asking processes to stop and killing them.
STOP_SECONDS = 2.0
# prctl(2): orphaned descendants are re-parented to the nearest ancestor that set this.
PR_SET_CHILD_SUBREAPER = 36


class Refusal(Exception):
    """A run that can't start: the message goes to stderr, the status is 125."""


class Parser(argparse.ArgumentParser):
    def error(self, message):
        if any(a.startswith('-') and a.split('=')[0] not in self._option_string_actions for a in self.seen):
            # argparse reads a name that starts with '-' as an option.
            message += " (a name that starts with '-' is written ./NAME, or --option=NAME)"
        raise Refusal(message)


def whole_number(text):
    if not text.isdigit() or not 1 <= int(text) <= 1_000_000_000:
        raise argparse.ArgumentTypeError(f"expected a whole number from 1, not '{text}'")
    return text


def frame_list(text):
    parts = text.split(',')
    if not all(p.isdigit() and int(p) >= 1 for p in parts):
        raise argparse.ArgumentTypeError(f"expected frame numbers separated by commas, not '{text}'")
    return text


def seconds(text):
    try:
        value = float(text)
    except ValueError:
        value = -1
    if not 0 < value < 1e6:
        raise argparse.ArgumentTypeError(f"expected a number of seconds, not '{text}'")
    return value


def parse(argv):
    parser = Parser(prog='run-headless.sh', description=__doc__.split('\n\n')[1],
                    epilog='\n\n'.join(__doc__.split('\n\n')[2:]),
                    formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('game_dir', help='the game folder (holding init.lua)')
    parser.add_argument('--frames', type=whole_number, help='end the run after N frames (MINLUA_FRAMES)')
    parser.add_argument('--fps', type=whole_number, help='fixed clock of N frames a second (MINLUA_FPS)')
    parser.add_argument('--screenshot', metavar='FILE', help='PNG of the last frame (MINLUA_SCREENSHOT)')
    parser.add_argument('--screenshot-frames', metavar='LIST', type=frame_list,
                        help='also FILE-<frame>.png at these frames, like 10,60 (MINLUA_SCREENSHOT_FRAMES)')
    parser.add_argument('--audio', metavar='FILE', help='WAV file of the audio output (MINLUA_AUDIO_OUT)')
    parser.add_argument('--replay', metavar='FILE', help='input log to play back (MINLUA_REPLAY)')
    parser.add_argument('--record', metavar='FILE', help='input log to write (MINLUA_RECORD)')
    parser.add_argument('--handler-errors', action='store_true',
                        help="write each error raised in an event handler to stderr, with its traceback "
                             "(MINLUA_HANDLER_ERRORS=1)")
    parser.add_argument('--timeout', type=seconds, default=60.0, metavar='S',
                        help='stop a game still running after S seconds (default 60)')
    parser.add_argument('--exe', metavar='FILE',
                        help='run the game with this executable, from a private copy of the folder '
                             '(without it: the folder\'s own minlua, else this tree\'s release build)')
    parser.add_argument('--library', metavar='DIR',
                        help='the minkit folder to give a game run from a copy that has none of its own '
                             '(default: the one built beside the executable, <tree>/lib/minkit)')
    parser.add_argument('--input', help=argparse.SUPPRESS)
    cut = argv.index('--') if '--' in argv else len(argv)
    parser.seen = argv[:cut]
    args, game_args = parser.parse_args(argv[:cut]), argv[cut + 1:]
    if args.input is not None:
        raise Refusal('--input (scripted xdotool steps) is gone: record a session once and give it '
                      'with --replay (docs/headless.md)')
    if args.screenshot_frames and not args.screenshot:
        raise Refusal('--screenshot-frames needs --screenshot')
    if args.replay and args.record:
        raise Refusal('--replay and --record exclude each other')
    return args, game_args


def from_start(path):
    """The path made absolute as the host makes it: a relative one is taken from the directory
    this command was started in, with nothing taken out ('link/..' is the folder above the
    link's target, as the system reads it, not the folder holding the link)."""
    if os.path.isabs(path):
        return path
    try:
        return os.path.join(os.getcwd(), path)
    except FileNotFoundError:
        raise Refusal(f"'{path}' is a relative path, but the directory this command was started in "
                      "can't be resolved (was it removed?): give an absolute path")


def check_game(args):
    if not os.path.isdir(args.game_dir):
        raise Refusal(f"no game folder '{args.game_dir}'")
    # Its links resolved: a relative link in it that leads out is read from where it really is.
    game_dir = os.path.realpath(from_start(args.game_dir))
    if not os.path.isfile(os.path.join(game_dir, 'init.lua')):
        raise Refusal(f"'{game_dir}' is not a game folder: it has no init.lua")
    own = os.path.join(game_dir, 'minlua')
    if args.exe:
        exe = from_start(args.exe)
    elif not os.path.lexists(own) and os.path.isfile(RELEASE_EXE) and os.access(RELEASE_EXE, os.X_OK):
        # As scripts/play.sh runs a folder while it is developed.
        exe = RELEASE_EXE
    else:
        exe = own
    if not (os.path.isfile(exe) and os.access(exe, os.X_OK)):
        if args.exe:
            raise Refusal(f"no executable '{exe}'")
        if exe == own and not os.path.lexists(own):
            raise Refusal(f"no executable '{exe}', nor a built one in '{RELEASE_EXE}' (build it with "
                          "scripts/build-release.sh, ship the game with scripts/ship.sh, or name one with --exe)")
        raise Refusal(f"no executable '{exe}' (ship the game with scripts/ship.sh, or name one with --exe)")
    # The run's files as the host takes them (it enters the game's folder before it opens them).
    for option in ('screenshot', 'audio', 'record', 'replay'):
        if getattr(args, option):
            setattr(args, option, from_start(getattr(args, option)))
    for out in (args.screenshot, args.audio, args.record):
        if out and not os.path.isdir(os.path.dirname(out)):
            raise Refusal(f"no folder for '{out}'")
    if args.replay and not os.path.exists(args.replay):
        raise Refusal(f"no replay file '{args.replay}'")
    if args.replay and not os.path.isfile(args.replay):
        raise Refusal(f"the replay file '{args.replay}' is not a regular file (a folder, a FIFO or a device)")
    if not shutil.which('Xvfb'):
        raise Refusal("'Xvfb' is missing: run scripts/install-deps.sh")
    library = None
    if exe != own:
        special = special_files(game_dir)
        if special:
            raise Refusal(f"{'--exe runs' if args.exe else 'a folder without an executable runs'} the game "
                          "from a copy of its folder, and these can't be copied (not files, folders or links): "
                          + ', '.join(special))
        library = built_library(exe, args.library)
    elif args.library:
        raise Refusal("--library is for a game run from a copy of its folder (with --exe, or without an "
                      f"executable in the folder), and '{game_dir}' runs with its own minlua")
    return game_dir, exe, library


def built_library(exe, given):
    """The minkit folder for a run from a copy: the one given, else the one staged in the
    executable's build tree (<tree>/src/host/minlua beside <tree>/lib/minkit), else None."""
    if given:
        library = from_start(given)
        if not os.path.isdir(library):
            raise Refusal(f"no library folder '{library}'")
        return library
    host = os.path.dirname(os.path.realpath(exe))
    if os.path.basename(host) != 'host' or os.path.basename(os.path.dirname(host)) != 'src':
        return None
    library = os.path.join(os.path.dirname(os.path.dirname(host)), 'lib', 'minkit')
    return library if os.path.isdir(library) else None


def special_files(game_dir):
    """The FIFOs, sockets and devices in the folder (links are copied as links), named."""
    kinds = ((stat.S_ISFIFO, 'a FIFO'), (stat.S_ISSOCK, 'a socket'), (stat.S_ISCHR, 'a device'),
             (stat.S_ISBLK, 'a device'))
    found = []
    for folder, subfolders, files in os.walk(game_dir):
        for name in sorted(subfolders + files):
            path = os.path.join(folder, name)
            try:
                mode = os.lstat(path).st_mode
            except FileNotFoundError:
                continue
            for test, kind in kinds:
                if test(mode):
                    found.append(f'{os.path.relpath(path, game_dir)!r} ({kind})')
    return found


def is_windows(exe):
    """A Windows executable (minlua.exe), run under Wine."""
    return exe.lower().endswith('.exe')


def copy_game(game_dir, exe, library, work):
    """A private copy of the folder with the executable in it (it enters its own folder); a
    Windows executable takes its flavour's lua51.dll from beside it, and a game without a minkit
    of its own the library's folder (as a shipped game holds it).
    Links are copied as links; one whose relative target lies outside the folder is pointed
    at that target by its absolute path, which the copy's place would otherwise change."""
    copy = os.path.join(work, 'game')
    try:
        shutil.copytree(game_dir, copy, symlinks=True)
        for folder, subfolders, files in os.walk(copy):
            for name in subfolders + files:
                path = os.path.join(folder, name)
                target = os.readlink(path) if os.path.islink(path) else None
                if target is None or os.path.isabs(target):
                    continue
                within = os.path.relpath(folder, copy)
                if os.path.normpath(os.path.join(within, target)).split(os.sep)[0] == '..':
                    os.remove(path)
                    os.symlink(os.path.join(os.path.normpath(os.path.join(game_dir, within)), target), path)
        if os.path.isdir(os.path.join(copy, os.path.basename(exe))):
            raise Refusal(f"the game folder has a folder named like the executable '{os.path.basename(exe)}'")
        shutil.copy2(exe, os.path.join(copy, os.path.basename(exe)))
        if library and not os.path.lexists(os.path.join(copy, 'minkit')):
            shutil.copytree(library, os.path.join(copy, 'minkit'))
        if is_windows(exe):
            shutil.copy2(os.path.join(os.path.dirname(exe), 'lua51.dll'), os.path.join(copy, 'lua51.dll'))
    except shutil.Error as error:
        raise Refusal("can't copy the game folder: " + '; '.join(why for _, _, why in error.args[0]))
    except OSError as error:
        raise Refusal(f"can't copy the game folder: {error}")
    return os.path.join(copy, os.path.basename(exe))


def start_display(work):
    """A private Xvfb; it names its display once it accepts connections."""
    read_end, write_end = os.pipe()
    log = open(os.path.join(work, 'xvfb.log'), 'wb')
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1024x768x24',
                             '-nolisten', 'tcp', '-noreset'],
                            pass_fds=(write_end,), stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(write_end)
    number = b''
    with os.fdopen(read_end, 'rb') as pipe:
        number = pipe.readline().strip()
    if not number.isdigit():
        stop_group(xvfb)
        raise Refusal('the X server did not start:\n' + open(os.path.join(work, 'xvfb.log')).read())
    return xvfb, ':' + number.decode()


def become_subreaper():
    """Makes the orphans of every process below this one this process's children, wherever
    they moved (setsid, another process group, a double fork), so that all of them can be
    found and stopped. False where the system can't."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        return libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0
    except (OSError, AttributeError):
        return False


def stop_group(process):
    """TERM to the process group, KILL what is left after STOP_SECONDS; reaps the leader."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        deadline = time.monotonic() + STOP_SECONDS
        while time.monotonic() < deadline and group_alive(process.pid):
            process.poll()
            time.sleep(0.02)
        if not group_alive(process.pid):
            break
    process.poll()


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def descendants(keep):
    """The processes below this one, leaving out those in keep and everything below them:
    [(pid, state)], states as in /proc/PID/stat ('Z' a zombie)."""
    parent_of, state_of = {}, {}
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open(f'/proc/{name}/stat', 'rb') as f:
                fields = f.read().rsplit(b')', 1)[1].split()
        except (OSError, IndexError):
            continue
        parent_of[int(name)], state_of[int(name)] = int(fields[1]), fields[0].decode()
    children = {}
    for pid, parent in parent_of.items():
        children.setdefault(parent, []).append(pid)
    found, todo = [], [os.getpid()]
    while todo:
        for child in children.get(todo.pop(), []):
            if child not in keep:
                found.append((child, state_of[child]))
                todo.append(child)
    return found


def stop_descendants(keep=()):
    """TERM to every process below this one except keep (and those below them), KILL to any
    left after STOP_SECONDS, until none is left; reaps the orphans that came to this process.
    Processes started meanwhile by those being stopped are found on the next pass."""
    keep = {process.pid for process in keep}
    termed, start = set(), time.monotonic()
    while True:
        live = []
        for pid, state in descendants(keep):
            if state != 'Z':
                live.append(pid)
                continue
            try:
                os.waitpid(pid, os.WNOHANG)  # an adopted orphan's zombie; others' are not ours
            except ChildProcessError:
                pass
        if not live:
            return
        waited = time.monotonic() - start
        if waited > 3 * STOP_SECONDS:
            print(f'{ME}: could not stop processes {live}', file=sys.stderr)
            return
        for pid in live:
            if waited < STOP_SECONDS and pid in termed:
                continue
            try:
                os.kill(pid, signal.SIGTERM if waited < STOP_SECONDS else signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            termed.add(pid)
        time.sleep(0.02)


def game_environment(args, display, windows):
    env = {k: v for k, v in os.environ.items() if not k.startswith('MINLUA_')}
    # Under Wine, this system's root is drive Z:, and NUL the file that swallows everything.
    path = (lambda p: 'Z:' + p) if windows else (lambda p: p)
    env['DISPLAY'] = display
    env['MINLUA_HEADLESS'] = '1'
    if args.handler_errors:
        env['MINLUA_HANDLER_ERRORS'] = '1'
    # No sound device is needed: the audio goes to a file, or nowhere.
    env['MINLUA_AUDIO_OUT'] = path(args.audio) if args.audio else 'NUL' if windows else os.devnull
    for option, name in (('frames', 'FRAMES'), ('fps', 'FPS'), ('screenshot_frames', 'SCREENSHOT_FRAMES')):
        if getattr(args, option):
            env['MINLUA_' + name] = getattr(args, option)
    for option, name in (('screenshot', 'SCREENSHOT'), ('replay', 'REPLAY'), ('record', 'RECORD')):
        if getattr(args, option):
            env['MINLUA_' + name] = path(getattr(args, option))
    return env


def run_game(args, game_args, exe, display, xvfb):
    windows = is_windows(exe)
    # A Windows executable runs under Wine (RUN_GAME_UNDER, as support/with-wine.sh sets it).
    command = shlex.split(os.environ.get('RUN_GAME_UNDER') or 'wine') + [exe] if windows else [exe]
    try:
        game = subprocess.Popen(command + game_args, env=game_environment(args, display, windows),
                                stdin=subprocess.DEVNULL, start_new_session=True)
    except OSError as error:
        raise Refusal(f"can't start '{exe}': {error.strerror or error}")
    try:
        status = game.wait(timeout=args.timeout)
    except subprocess.TimeoutExpired:
        print(f'{ME}: the game was still running after {args.timeout:g}s; stopped it', file=sys.stderr)
        return TIMED_OUT
    finally:
        # Whatever the game started goes with it: its process group first, then everything
        # below this process but the X server, wherever it moved.
        stop_group(game)
        stop_descendants(keep=(xvfb,))
    if status < 0:
        name = signal.Signals(-status).name
        print(f'{ME}: the game was killed by signal {-status} ({name})', file=sys.stderr)
        return 128 - status
    return status


def main(argv):
    try:
        args, game_args = parse(argv)
        game_dir, exe, library = check_game(args)
    except Refusal as refusal:
        print(f'{ME}: {refusal}', file=sys.stderr)
        return NOT_STARTED
    if not become_subreaper():
        print(f'{ME}: this system can\'t hand orphaned processes to this command: only the game\'s '
              'process group is stopped at the end', file=sys.stderr)
    work = tempfile.mkdtemp(prefix='run-headless.')
    xvfb = None
    # A TERM (or an interrupt) to this command stops the game and the server too; a second one
    # doesn't cut that short.
    def stop(signum, _frame):
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        sys.exit(128 + signum)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        if exe != os.path.join(game_dir, 'minlua'):
            if exe == RELEASE_EXE and not args.exe:
                print(f'{ME}: {game_dir} has no executable: running it with {exe}', file=sys.stderr)
            exe = copy_game(game_dir, exe, library, work)
        xvfb, display = start_display(work)
        sys.stdout.flush()
        return run_game(args, game_args, exe, display, xvfb)
    except Refusal as refusal:
        print(f'{ME}: {refusal}', file=sys.stderr)
        return NOT_STARTED
    finally:
        if xvfb:
            stop_group(xvfb)
        stop_descendants()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
