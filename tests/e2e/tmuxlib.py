"""Drives the real binary in a private tmux server.

Every session gets its own server socket, its own working directory (a copy
of the data directory) and a wrapper shell that records the exit status and
the terminal modes after the program ends. Waits poll with a timeout.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
DATA_DIR = None

_counter = 0

LOCALE_VARIABLES = (
    "LANG",
    "LANGUAGE",
    "LC_ALL",
    "LC_CTYPE",
    "LC_COLLATE",
    "LC_MESSAGES",
    "LC_NUMERIC",
    "LC_TIME",
    "LC_MONETARY",
    "LC_PAPER",
    "LC_NAME",
    "LC_ADDRESS",
    "LC_TELEPHONE",
    "LC_MEASUREMENT",
    "LC_IDENTIFICATION",
)

# How long a wait for the screen may take: generous, because the sanitizer
# build is slow and machines are busy; a passing test never waits this long.
TIMEOUT = 10.0

# The terminal type of a session that names none: ZEPH_E2E_TERM runs the
# whole suite on another one.
DEFAULT_TERM = os.environ.get("ZEPH_E2E_TERM") or "tmux-256color"


def has_capability(term, name):
    """Whether terminfo gives the terminal type the string capability."""
    return subprocess.run(["tput", "-T", term, name], capture_output=True).returncode == 0


def configure_from_argv():
    """Takes the binary and data directory from the command line and leaves
    the rest for unittest."""
    global BINARY, DATA_DIR
    if len(sys.argv) < 2:
        sys.exit("usage: %s BINARY [DATA_DIR] [unittest args]" % sys.argv[0])
    BINARY = os.path.abspath(sys.argv[1])
    DATA_DIR = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    del sys.argv[1:3]


def main():
    configure_from_argv()
    unittest.main(verbosity=2)


def poll(predicate, timeout=5.0, interval=0.02):
    """The predicate's first true value, or None when time runs out."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def pid_alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        return state != "Z"
    except (FileNotFoundError, ProcessLookupError):
        # Gone, or going while its entry was read.
        return False


def descendants_named(ancestor, name):
    """The processes called `name` below `ancestor`, at any depth: tmux may
    start the pane's command through the user's shell (dash as /bin/sh keeps
    itself as a parent), and a job-control shell adds one more."""
    parents = {}
    comms = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        comms[int(entry)] = stat[stat.index("(") + 1 : stat.rindex(")")]
        parents[int(entry)] = int(stat.rsplit(")", 1)[1].split()[1])

    def below(pid):
        seen = set()
        while pid in parents and pid not in seen:
            seen.add(pid)
            pid = parents[pid]
            if pid == ancestor:
                return True
        return False

    return [pid for pid, comm in comms.items() if comm == name[:15] and below(pid)]


# --- SGR parsing of capture-pane -e -------------------------------------------

_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


class ScreenRows:
    """Rows of the screen numbered from 1, as row(n) numbers them: rows[1] is
    the top row, and rows[a:b] are rows a to b - 1."""

    def __init__(self, rows):
        self._rows = list(rows)

    def __getitem__(self, n):
        if isinstance(n, slice):
            start = None if n.start is None else n.start - 1
            stop = None if n.stop is None else n.stop - 1
            return self._rows[start : stop : n.step]
        if n < 1:
            raise IndexError("rows are numbered from 1, not %r" % n)
        return self._rows[n - 1]

    def __iter__(self):
        return iter(self._rows)

    def __len__(self):
        return len(self._rows)


class CellLook:
    __slots__ = ("ch", "fg", "bg", "bold", "blink", "reverse", "underline")

    def __init__(self, ch, state):
        self.ch = ch
        self.fg, self.bg, self.bold, self.blink, self.reverse, self.underline = state

    def __repr__(self):
        return "%r(fg=%s bg=%s%s%s%s%s)" % (
            self.ch,
            self.fg,
            self.bg,
            " bold" if self.bold else "",
            " blink" if self.blink else "",
            " rev" if self.reverse else "",
            " ul" if self.underline else "",
        )


def parse_sgr_lines(lines):
    """capture-pane -e output as rows of cells. tmux sends a change of colour
    only where it happens, so the state runs on from one line to the next.
    fg/bg are colour numbers as terminals count them: 0-7 normal, 8-15
    bright, None for the terminal's default."""
    state = {"fg": None, "bg": None, "bold": False, "blink": False, "reverse": False, "underline": False}
    flags = {
        1: ("bold", True),
        22: ("bold", False),
        4: ("underline", True),
        24: ("underline", False),
        5: ("blink", True),
        25: ("blink", False),
        7: ("reverse", True),
        27: ("reverse", False),
    }
    other = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z@]|\][^\x07]*\x07|.)|[\x0e\x0f]")
    rows = []
    for line in lines:
        cells = []
        pos = 0
        while pos < len(line):
            m = _SGR.match(line, pos)
            if m:
                codes = [int(c) if c else 0 for c in re.split("[;:]", m.group(1))]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        state = {k: (None if k in ("fg", "bg") else False) for k in state}
                    elif c in flags:
                        state[flags[c][0]] = flags[c][1]
                    elif 30 <= c <= 37:
                        state["fg"] = c - 30
                    elif 90 <= c <= 97:
                        state["fg"] = c - 90 + 8
                    elif c == 39:
                        state["fg"] = None
                    elif 40 <= c <= 47:
                        state["bg"] = c - 40
                    elif 100 <= c <= 107:
                        state["bg"] = c - 100 + 8
                    elif c == 49:
                        state["bg"] = None
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        state["fg" if c == 38 else "bg"] = codes[i + 2]
                        i += 2
                    i += 1
                pos = m.end()
                continue
            m = other.match(line, pos)
            if m:
                pos = m.end()
                continue
            cells.append(
                CellLook(
                    line[pos],
                    (state["fg"], state["bg"], state["bold"], state["blink"], state["reverse"], state["underline"]),
                )
            )
            pos += 1
        rows.append(cells)
    return rows


# --- The session ---------------------------------------------------------------


class Session:
    """One run of the binary in a fresh tmux server.

    `env` adds variables to the program's environment (a value of None unsets
    it); `term` is its TERM; `stdin` redirects its input (for end-of-file
    tests); `prefix` is shell text run before it (a trap, say); `files` maps
    file names to the bytes they hold in the working directory, over the
    copies of the supplied data (a value of None removes the file); `args`
    are the program's arguments. With `job_control` the run is started from
    an interactive bash, as a job of its own that Ctrl+Z stops and `fg`
    continues. `program` is the name of the process to wait for, the
    binary's own by default (a script's is its interpreter's)."""

    def __init__(
        self,
        width=80,
        height=25,
        env=None,
        term=None,
        stdin=None,
        prefix="",
        files=None,
        args=(),
        job_control=False,
        program=None,
    ):
        global _counter
        _counter += 1
        self.socket = "zeph-e2e-%d-%d" % (os.getpid(), _counter)
        self.dir = tempfile.mkdtemp(prefix="zeph-e2e-")
        self.cwd = os.path.join(self.dir, "game")
        if DATA_DIR and os.path.isdir(DATA_DIR):
            shutil.copytree(DATA_DIR, self.cwd)
        else:
            os.mkdir(self.cwd)
        for name, content in (files or {}).items():
            path = os.path.join(self.cwd, name)
            if content is None:
                if os.path.exists(path):
                    os.remove(path)
            else:
                with open(path, "wb") as f:
                    f.write(content)
        self.term = term or DEFAULT_TERM
        # The Linux console and the VT220 have no alternate screen.
        self.alternate_screen = has_capability(self.term, "smcup")
        self.rc_file = os.path.join(self.dir, "rc")
        self.stty_file = os.path.join(self.dir, "stty")
        # The screen is on standard output; anything on standard error (a
        # sanitizer's report, say) is kept apart and must stay empty.
        self.stderr_file = os.path.join(self.dir, "stderr")
        config = os.path.join(self.dir, "tmux.conf")
        with open(config, "w") as f:
            # No client ever attaches, so the status line takes no row of
            # the window.
            f.write("set -g default-terminal tmux-256color\n" "set -g remain-on-exit on\n")
        self.config = config
        variables = {
            "NO_COLOR": None,
            "ESCDELAY": None,
            "ZEPHORANDUM_PRINTER": None,
            "TERM": self.term,
            # Tunes keep their timing but make no sound.
            "ZEPHORANDUM_AUDIO": "none",
        }
        # The whole locale is LANG's: no LC_* of the caller's shell (Python
        # itself may have set LC_CTYPE) reaches the program.
        variables.update({name: None for name in LOCALE_VARIABLES})
        variables["LANG"] = "C.UTF-8"
        variables.update(env or {})
        lines = []
        for name, value in variables.items():
            if value is None:
                lines.append("unset %s" % name)
            else:
                lines.append("export %s=%s" % (name, shquote(value)))
        arguments = "".join(" " + shquote(a) for a in args) + (" < %s" % shquote(stdin) if stdin else "")
        script = "; ".join(lines + [prefix] if prefix else lines)
        # The shell stays a while after the program: a dead pane would show
        # its own cursor state instead of the one the program left. The
        # program runs in a subshell so that the shell's own report of an
        # ending signal ("Terminated") stays out of the standard error kept.
        script += "; cd %s; (%s%s 2> %s); echo rc=$? > %s; stty -a > %s 2>&1; exec sleep 60" % (
            shquote(self.cwd),
            shquote(BINARY),
            arguments,
            shquote(self.stderr_file),
            shquote(self.rc_file),
            shquote(self.stty_file),
        )
        tmux_env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES and k != "TMUX"}
        tmux_env["LANG"] = "C.UTF-8"
        self.tmux_env = tmux_env
        self.program_pid = None
        try:
            if job_control:
                self.run(
                    "new-session", "-d", "-x", str(width), "-y", str(height), "env PS1='$ ' bash --norc --noprofile -i"
                )
                poll(lambda: self.row(1).startswith("$"), timeout=10)
                self.send_literal("sh -c %s" % shquote(script))
                self.send("Enter")
            else:
                self.run("new-session", "-d", "-x", str(width), "-y", str(height), "sh -c %s" % shquote(script))
            self.shell_pid = int(self.run("display-message", "-p", "#{pane_pid}").strip())

            self.program_pid = poll(
                lambda: (descendants_named(self.shell_pid, program or os.path.basename(BINARY)) or [None])[0],
                timeout=10,
            )
        except BaseException:
            # No caller holds a session that failed to start: end its server
            # and remove its directory here.
            self.close()
            raise

    # tmux plumbing
    def run(self, *args, check=True):
        result = subprocess.run(
            ["tmux", "-u", "-L", self.socket, "-f", self.config] + list(args),
            env=self.tmux_env,
            capture_output=True,
            text=True,
        )
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def send(self, *keys):
        """tmux key names and literal text, as send-keys takes them."""
        self.run("send-keys", *keys)

    def send_literal(self, text):
        self.run("send-keys", "-l", text)

    def rows(self):
        """Every row as capture-pane shows it, numbered from 1 like row(n)."""
        return ScreenRows(self.run("capture-pane", "-p").split("\n"))

    def row(self, n):
        """Row n (1-based) as text, trailing blanks removed."""
        rows = self.rows()
        return rows[n].rstrip() if n <= len(rows) else ""

    def text(self):
        return "\n".join(r.rstrip() for r in self.rows())

    def cell_rows(self):
        """Every row as cells with their colours, trailing blanks included."""
        return parse_sgr_lines(self.run("capture-pane", "-p", "-e", "-N").split("\n"))

    def raw_rows(self):
        """Every row as capture-pane -e shows it, escape sequences included."""
        return self.run("capture-pane", "-p", "-e").split("\n")

    def flag(self, name):
        return self.run("display-message", "-p", "#{%s}" % name).strip()

    def resize(self, width, height):
        self.run("resize-window", "-x", str(width), "-y", str(height))

    # waits
    def wait_for_text(self, needle, timeout=TIMEOUT):
        found = poll(lambda: needle in self.text(), timeout)
        if not found:
            raise AssertionError("timed out waiting for %r; screen:\n%s" % (needle, self.text()))

    def wait_for_row(self, n, expected, timeout=TIMEOUT):
        found = poll(lambda: self.row(n) == expected, timeout)
        if not found:
            raise AssertionError("timed out waiting for row %d == %r; screen:\n%s" % (n, expected, self.text()))

    def wait_for_exit(self, timeout=TIMEOUT):
        """The exit status line the wrapper wrote ("rc=0"), once the program ended."""

        def read():
            try:
                with open(self.rc_file) as f:
                    content = f.read().strip()
                return content or None
            except FileNotFoundError:
                return None

        rc = poll(read, timeout)
        if rc is None:
            raise AssertionError("the program did not end; screen:\n%s" % self.text())
        poll(lambda: os.path.exists(self.stty_file) and os.path.getsize(self.stty_file) > 0, timeout)
        return rc

    def file(self, name):
        """The bytes of a file in the working directory, None when it is missing."""
        try:
            with open(os.path.join(self.cwd, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def wait_for(self, predicate, what, timeout=TIMEOUT):
        """Polls predicate(rows) with the 25 rows (trailing blanks removed,
        numbered from 1) until it is true; returns the rows that satisfied it."""
        holder = []

        def check():
            rows = [r.rstrip() for r in self.rows()]
            rows = ScreenRows((rows + [""] * 25)[:25])
            if predicate(rows):
                holder.append(rows)
                return True
            return False

        if not poll(check, timeout):
            raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, self.text()))
        return holder[0]

    def stty(self):
        with open(self.stty_file) as f:
            return f.read()

    def stderr(self):
        try:
            with open(self.stderr_file, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def close(self):
        self.run("kill-server", check=False)
        # The program is not our child: it may end, and be reaped by its
        # shell, at any moment, so a kill that finds it gone is no failure.
        if self.program_pid and pid_alive(self.program_pid):
            try:
                os.kill(self.program_pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def shquote(s):
    return "'" + str(s).replace("'", "'\\''") + "'"


class SessionTest(unittest.TestCase):
    """Base for tests that run sessions: closes them whatever happens."""

    def session(self, must_start=True, stderr="", **kwargs):
        """`stderr` is what the program must have written to standard error
        by the end of the test: nothing, unless a test says otherwise."""
        s = Session(**kwargs)
        self.addCleanup(s.close)
        # Runs before the close.
        self.addCleanup(lambda: self.assertEqual(s.stderr(), stderr, "standard error of the program"))
        if must_start and s.program_pid is None:
            self.fail("the program did not start; screen:\n%s" % s.text())
        return s


# --- The program's screens -----------------------------------------------------
# What the tests need to know of the title, the main menu and the prompts they
# drive. Caps Lock is on while the program runs, so a letter arrives with its
# case swapped: `caps` gives what to type for a wanted text, and the screen
# shows a typed text as caps(typed).

TITLE_ROW = " " * 34 + "ZEPHORANDUM"
PAUSE_ROW = " " * 9 + "│" + " " * 17 + "Press any key to continue" + " " * 21 + "│"
MENU_PROMPT = " " * 21 + "Choice (1, 2, 3, 4, 5, or 6)?"
MENU_FRAME = [
    " " * 19 + "┌─────────────┬───────────┬─────────────┐",
    " " * 19 + "│             │ MAIN MENU │             │",
    " " * 19 + "├───┬─────────┴───────────┴─────────────┤",
]


def caps(text):
    """Swaps the case of the letters a-z and A-Z, as Caps Lock does."""
    return "".join(ch.swapcase() if ch.isascii() and ch.isalpha() else ch for ch in text)


def wait_for_title(s):
    # Without Unicode the box is drawn in the terminal's line-drawing set.
    s.wait_for(lambda rows: rows[10] == TITLE_ROW and "Press any key to continue" in rows[24], "the title")


def to_menu(s):
    """From the title's pause to the main menu's prompt."""
    wait_for_title(s)
    s.send("Space")
    return wait_for_menu(s)


def wait_for_menu(s):
    return s.wait_for(lambda rows: rows[20] == MENU_PROMPT and "MAIN MENU" in rows[9], "the main menu")


def choose(s, choice):
    """Types a main-menu choice once the menu waits for it."""
    wait_for_menu(s)
    s.send_literal(str(choice))
    s.wait_for_row(20, MENU_PROMPT + " " + str(choice))
    s.send("Enter")


def quit_program(s):
    choose(s, 6)


def answer(s, text):
    """Types an entry so that the program receives `text`, then Enter."""
    if text:
        s.send_literal(caps(text))
    s.send("Enter")


WORD_PROMPT = re.compile(r"^Word Number +-?\d+ ;  Word\?(?: (.*))?$")


def start_word_entry(s, length):
    """From the main menu to the first "Word? " of the add dialog."""
    choose(s, 2)
    s.wait_for_row(20, " " * 9 + "Choice (3, 4, 5, or 6)?")
    answer(s, str(length))
    s.wait_for(lambda rows: WORD_PROMPT.match(rows[5]), "the first word prompt")


def number_text(n):
    """A number as the game writes it: sign place, digits, one blank."""
    return ("-" if n < 0 else " ") + str(abs(n)) + " "


def topten_bytes(results=None):
    """A TOPTEN file: `results` maps entry numbers (1 to 40) to (name bytes,
    turns); every other place is empty (1000 turns)."""
    out = b""
    for k in range(1, 41):
        name, turns = (results or {}).get(k, (b"", 1000))
        length = 3 + (k - 1) // 10
        out += number_text(length).encode() + b"\r\n" + name + b"\r\n" + number_text(turns).encode() + b"\r\n"
    return out


def setup_one_player(s, name, length=3, printed=False):
    """From the main menu through the setup dialog of a one-player game,
    without a printed record unless `printed`, to the first probe prompt."""
    choose(s, 1)
    s.wait_for_row(10, " " * 9 + "How many players are there (1 to 3)?")
    answer(s, "1")
    s.wait_for_text("Please enter your name (stay within brackets): [")
    answer(s, name)
    s.wait_for_row(16, " " * 9 + "What length of word do you want (3 to 6)?")
    answer(s, str(length))
    s.wait_for_row(18, " " * 9 + "Do you want a printed record of this game (Y or N)?")
    answer(s, "Y" if printed else "N")
