#!/usr/bin/env python3
"""The terminal figures of the game, its peers and the floor, for every
terminal type of the matrix, in one run.

    bench/matrix.py BUILD/zephorandum [--runs 40] [--sessions 1] [--json FILE] [--terms T,...]
                    [--no-callgrind]

For each terminal type (xterm-256color, tmux-256color, xterm, screen, linux,
vt220, and xterm-256color with NO_COLOR=1) it drives, on a pseudo-terminal of
80 x 25:

- the game through a whole session: title, menu (two keys, a Backspace,
  Enter), instructions, back to the menu, the setup dialog, the board,
  17 probes (the last one moves to the next column set), the found word, the
  top ten and back to the menu, and in a two-player game of its own the
  message rows after a give-up and the next player's box; every step's
  bytes, and the floor for the
  same change of the screen (`termstream.floor_bytes` on a model of the
  terminal fed with the game's own bytes);
- bsdgames' `hangman` (first screen, a guessed letter), `nano` and `dialog`
  (a typed character, Backspace);
- start-up of the game, hangman and the floor (`bench/floor.c`: the same
  first screen in one write()): instructions until the program waits at the
  first screen (callgrind, all threads, dumped when the program first asks
  for a key), write() calls for the first screen (strace), wall time from
  start to the last byte of the first screen and CPU time (all threads)
  until then, in paired runs (game, hangman, floor, in turn);
- peak memory (VmHWM) at the end of the game's whole session and of
  hangman's, over --sessions sessions of each taken in turn (median and
  maximum).

Once: the stripped binary's size, and the read calls of a secret-word draw from a word file of 32,767
records with one word left (strace).
"""

import argparse
import fcntl
import glob
import json
import os
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import termstream  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
MATRIX = [
    ("xterm-256color", False),
    ("tmux-256color", False),
    ("xterm", False),
    ("screen", False),
    ("linux", False),
    ("vt220", False),
    ("xterm-256color", True),
]
HANGMAN = "/usr/games/hangman"


def config_name(term, no_color):
    return "NO_COLOR=1" if no_color else term


def environment(term, no_color):
    env = {
        k: v
        for k, v in os.environ.items()
        if k not in ("NO_COLOR", "ESCDELAY", "LC_ALL", "COLUMNS", "LINES", "TMUX", "ZEPHORANDUM_AUDIO")
    }
    env.update(TERM=term, LANG="C.UTF-8")
    if no_color:
        env["NO_COLOR"] = "1"
    return env


def open_pty():
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return master, slave


def start_on_pty(argv, cwd, env):
    """Starts a program on a pseudo-terminal of 80x25 in a session of its
    own, its standard error dropped; gives the process and the master side."""
    master, slave = open_pty()
    proc = subprocess.Popen(
        argv, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, cwd=cwd, env=env, start_new_session=True
    )
    os.close(slave)
    return proc, master


def finish(proc, master, keys=None, sig=None, limit=10.0):
    """Ends a program on a pseudo-terminal: the keys that end it, or a
    signal to its process group; output drained; killed after `limit`."""
    try:
        if keys:
            os.write(master, keys)
        if sig:
            os.killpg(proc.pid, sig)
    except OSError:
        pass
    deadline = time.time() + limit
    while proc.poll() is None and time.time() < deadline:
        r, _, _ = select.select([master], [], [], 0.05)
        if r:
            try:
                os.read(master, 65536)
            except OSError:
                break
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    os.close(master)


class Session:
    """One program on a pseudo-terminal; every byte it sends goes into a
    model of the terminal."""

    def __init__(self, argv, cwd, env, caps, stdin_devnull=False):
        self.master, slave = open_pty()
        self.model = termstream.Terminal(bce=caps["bce"])
        self.caps = caps
        self.start = time.perf_counter()
        self.proc = subprocess.Popen(
            argv,
            stdin=subprocess.DEVNULL if stdin_devnull else slave,
            stdout=slave,
            stderr=slave,
            cwd=cwd,
            env=env,
            start_new_session=True,
        )
        os.close(slave)
        self.total = 0
        self.floor_state = None

    def read_quiet(self, quiet=0.06, limit=10.0):
        data = b""
        deadline = time.perf_counter() + limit
        while time.perf_counter() < deadline:
            r, _, _ = select.select([self.master], [], [], quiet)
            if not r:
                break
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        self.model.feed(data)
        self.total += len(data)
        return data

    def wait_text(self, text, limit=10.0):
        data = b""
        deadline = time.perf_counter() + limit
        while True:
            data += self.read_quiet()
            if any(text in row for row in self.model.text_rows()):
                return data
            if time.perf_counter() > deadline:
                raise SystemExit(
                    "%s: timed out waiting for %r; screen:\n%s"
                    % (self.proc.args[0], text, "\n".join(self.model.text_rows()))
                )

    def step(self, keys, until=None, limit=10.0):
        """Sends keys; returns (bytes the program answered with, floor)."""
        before = self.model.copy()
        os.write(self.master, keys)
        data = self.wait_text(until, limit) if until else self.read_quiet()
        return len(data), self.floor(before)

    def floor(self, before):
        cost, self.floor_state = termstream.floor_bytes(before, self.model, self.caps, self.floor_state)
        return cost

    def peak_kib(self):
        try:
            with open("/proc/%d/status" % self.proc.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def close(self, keys=None, sig=None):
        finish(self.proc, self.master, keys, sig, limit=5.0)


def game_files(work, source_data):
    cwd = os.path.join(work, "game")
    if os.path.isdir(cwd):
        shutil.rmtree(cwd)
    os.mkdir(cwd)
    for name in ("FILE4", "FILE5", "FILE6", "TOPTEN"):
        path = os.path.join(source_data, name)
        if os.path.exists(path):
            shutil.copy(path, cwd)
    # One word left, so every run shows the same board.
    with open(os.path.join(cwd, "FILE3"), "wb") as f:
        f.write(b"0      DOG    ")
    return cwd


def game_session(binary, work, data, term, no_color):
    caps = termstream.capabilities(term)
    cwd = game_files(work, data)
    s = Session([binary], cwd, environment(term, no_color), caps)
    fig = {}
    before = s.model.copy()
    first = s.wait_text("Press any key to continue")
    fig["first screen"] = (len(first), s.floor(before) + len(setup_bytes(term)))
    fig["title -> menu"] = s.step(b" ", "Choice (1, 2, 3, 4, 5, or 6)?")
    k1 = s.step(b"5")
    k2 = s.step(b"5")
    fig["echoed key"] = (max(k1[0], k2[0]), max(k1[1], k2[1]))
    fig["Backspace"] = s.step(b"\x7f")
    fig["menu -> instructions"] = s.step(b"\r", "BRIEF INSTRUCTIONS FOR ZEPHORANDUM")
    fig["instructions -> menu"] = s.step(b" ", "Choice (1, 2, 3, 4, 5, or 6)?")
    s.step(b"1")
    fig["menu -> setup"] = s.step(b"\r", "How many players are there (1 to 3)?")
    for keys, text in (
        (b"1\r", "Please enter your name"),
        (b"Ann\r", "What length of word"),
        (b"3\r", "printed record"),
    ):
        for k in keys[:-1]:
            s.step(bytes([k]))
        s.step(keys[-1:], text)
    fig["setup -> board"] = s.step(b"N\r", "enter your word")
    enters = []
    for probe in range(17):
        for k in b"cat":
            s.step(bytes([k]))
        rows_before = s.model.text_rows()
        got = s.step(b"\r")
        changed = sum(a != b for a, b in zip(rows_before, s.model.text_rows()))
        enters.append((got, changed))
    # The Enter that changed many rows moved to the next column set.
    set_change = max(enters, key=lambda e: e[1])
    fig["column set"] = set_change[0]
    plain = [e[0] for e in enters if e is not set_change]
    fig["probe Enter"] = (max(p[0] for p in plain), max(p[1] for p in plain))
    for k in b"dog":
        s.step(bytes([k]))
    fig["found word"] = s.step(b"\r", "is correct!")
    fig["board -> top ten"] = s.step(b" ", "Length   Name")
    fig["top ten -> menu"] = s.step(b" ", "Choice (1, 2, 3, 4, 5, or 6)?")
    fig["peak KiB"] = s.peak_kib()
    s.close(b"6\r")
    fig["give-up"], fig["box after a give-up"] = give_up_steps(binary, work, data, term, no_color)
    return fig


def give_up_steps(binary, work, data, term, no_color):
    """A give-up in a game of its own, two players: the message rows after
    the first player's "*" (the box with the probe prompt goes, the secret
    word and "Press any key to continue" come), and the box with the second
    player's prompt after the key."""
    caps = termstream.capabilities(term)
    cwd = game_files(work, data)
    with open(os.path.join(cwd, "FILE3"), "wb") as f:
        f.write(b"0      DOG    CAT    ")
    s = Session([binary], cwd, environment(term, no_color), caps)
    s.wait_text("Press any key to continue")
    s.step(b" ", "Choice (1, 2, 3, 4, 5, or 6)?")
    s.step(b"1")
    s.step(b"\r", "How many players are there (1 to 3)?")
    for keys, text in (
        (b"2\r", "Player 1 :"),
        (b"Ann\r", "Player 2 :"),
        (b"Bob\r", "What length of word"),
        (b"3\r", "printed record"),
        (b"N\r", "Ann, enter your word"),
    ):
        s.step(keys, text)
    s.step(b"*")
    gave_up = s.step(b"\r", "Your word was")
    box = s.step(b" ", "Bob, enter your word")
    s.close(b"\x03")
    return gave_up, box


def hangman_session(work, term, no_color):
    caps = termstream.capabilities(term)
    s = Session([HANGMAN], work, environment(term, no_color), caps)
    fig = {}
    first = s.wait_text("Guess:")
    fig["first screen"] = len(first)
    keys = [s.step(k)[0] for k in (b"e", b"t", b"a", b"o")]
    fig["echoed key"] = statistics.median(keys)
    fig["peak KiB"] = s.peak_kib()
    s.close(sig=signal.SIGINT)
    return fig


def editor_session(argv, work, term, no_color, ready):
    caps = termstream.capabilities(term)
    s = Session(argv, work, environment(term, no_color), caps)
    s.wait_text(ready)
    keys = [s.step(k)[0] for k in (b"a", b"b", b"c")]
    bs = s.step(b"\x7f")[0]
    s.close(sig=signal.SIGTERM)
    return {"echoed key": statistics.median(keys), "Backspace": bs}


def first_screen_bytes(binary, work, data, term, no_color):
    cwd = game_files(work, data)
    s = Session([binary], cwd, environment(term, no_color), termstream.capabilities(term))
    first = s.wait_text("Press any key to continue")
    model = s.model.copy()
    s.close(b" 6\r")
    return first, model


def floor_screen(model, caps):
    """The floor's first screen: the bytes of the model's screen written out
    the shortest way we know (the same algorithm as floor_bytes)."""
    return render_floor(model, caps)


def setup_bytes(term):
    """The alternate screen and the keypad's application mode, which every
    full-screen program of the matrix sets up before its first screen."""
    return b"".join(subprocess.run(["tput", "-T", term, cap], capture_output=True).stdout for cap in ("smcup", "smkx"))


def render_floor(model, caps):
    # A straightforward stream of the screen: clear in the commonest blank
    # colour, then the cells that differ from it, colour codes where they
    # change; the cursor hidden.
    out = []
    colours = caps["colours"]
    counts = {}
    for row in model.cells:
        for ch, st in row:
            if ch == " ":
                counts[st.bg] = counts.get(st.bg, 0) + 1
    bg = max(counts, key=counts.get) if counts else None
    if bg is not None and not caps["bce"]:
        bg = None
    cur = termstream.Style()

    def sgr(st):
        return "\x1b[" + ";".join(["0"] + termstream.sgr_parameters(st.key(), colours)) + "m"

    # The alternate screen and the keypad's application mode, as every
    # full-screen program of the matrix sets them up.
    out.append(setup_bytes(caps["term"]).decode())
    out.append("\x1b[?25l")
    if bg is not None:
        cur = termstream.Style(bg=bg)
        out.append(sgr(cur))
    out.append("\x1b[H\x1b[2J")
    pos = (0, 0)
    for r, row in enumerate(model.cells):
        for c, (ch, st) in enumerate(row):
            if ch == " " and st.bg == bg and not st.reverse and not st.underline:
                continue
            if pos != (r, c):
                out.append("\x1b[%d;%dH" % (r + 1, c + 1))
            if st.key() != cur.key() and not (
                ch == " " and st.bg == cur.bg and st.reverse == cur.reverse and st.underline == cur.underline
            ):
                out.append(sgr(st))
                cur = st
            out.append(ch)
            pos = (r, c + 1)
    return "".join(out).encode()


def read_first_screen(master, ready, timeout, quiet):
    """Reads the program's output until its first screen is out (`ready`, as
    for is_ready) and nothing more has come for `quiet` seconds, or until
    `timeout` seconds have passed; returns what was read."""
    data = b""
    deadline = time.time() + timeout
    quiet_since = None
    while time.time() < deadline:
        r, _, _ = select.select([master], [], [], 0.1)
        if r:
            try:
                data += os.read(master, 65536)
            except OSError:
                break
            quiet_since = None
        elif is_ready(data, ready):
            quiet_since = quiet_since or time.time()
            if time.time() - quiet_since > quiet:
                break
    return data


def callgrind_instructions(argv, cwd, env, ready, quit_keys, work):
    """Instructions of every thread from the start until the first screen is
    out and the program has been quiet for a second (callgrind dumps when
    asked, with the program waiting for a key)."""
    out = os.path.join(work, "callgrind.out")
    for name in os.listdir(work):
        if name.startswith("callgrind.out"):
            os.unlink(os.path.join(work, name))
    proc, master = start_on_pty(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + argv, cwd, env)
    read_first_screen(master, ready, timeout=60, quiet=1.0)
    subprocess.run(["callgrind_control", "-d", str(proc.pid)], capture_output=True, timeout=60)
    finish(proc, master, quit_keys, limit=20.0)
    part = out + ".1"
    if not os.path.exists(part):
        return None
    with open(part) as f:
        totals = [line for line in f if line.startswith(("totals:", "summary:"))]
    return int(totals[-1].split()[1])


def strace_writes(argv, cwd, env, ready, quit_keys, work):
    log = os.path.join(work, "strace.log")
    proc, master = start_on_pty(
        ["strace", "-f", "-o", log, "-e", "trace=write,writev,pwrite64,pwritev"] + argv, cwd, env
    )
    read_first_screen(master, ready, timeout=20, quiet=0.3)
    with open(log) as f:
        calls = sum(1 for line in f if re.search(r"\b(write|writev|pwrite64|pwritev)\(", line))
    finish(proc, master, quit_keys)
    return calls


def is_ready(data, ready):
    """The first screen is out: `ready` is its length in bytes, or a pattern
    its last text matches (hangman's screen varies with its word)."""
    return len(data) >= ready if isinstance(ready, int) else re.search(ready, data) is not None


def cpu_ms(pid):
    """CPU time of every thread of the process so far (the scheduler's
    nanosecond count, not the clock ticks of /proc/PID/stat)."""
    total = 0
    for task in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            with open(task) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            return None
    return total / 1e6


def time_to_first_screen(argv, cwd, env, ready, quit_keys, sig=None):
    """From the start to the last byte of the first screen: the wall time,
    and the CPU time the program has used once that screen is out and it has
    been quiet for 20 ms (waiting for a key costs none)."""
    master, slave = open_pty()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env, start_new_session=True)
    os.close(slave)
    data = b""
    last = start
    deadline = start + 10
    quiet = None
    while time.perf_counter() < deadline:
        r, _, _ = select.select([master], [], [], 0.02 if quiet else 1.0)
        if r:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
            last = time.perf_counter()
        elif quiet:
            break
        if is_ready(data, ready):
            quiet = True  # and then until it has been quiet for 20 ms
    elapsed = (last - start) * 1000
    got_all = is_ready(data, ready)
    cpu = cpu_ms(proc.pid) if got_all else None
    finish(proc, master, quit_keys, sig, limit=5.0)
    return (elapsed, cpu) if got_all else (None, None)


def draw_reads(binary, work, data, term):
    """Read calls on FILE3 while a draw takes the one word left of 32,767
    records, and the time from the last setup answer to the board."""
    cwd = game_files(work, data)
    records = 32767
    body = bytearray()
    body += b" 32765 "
    left = records // 2
    for r in range(2, records + 1):
        body += b"ZAP    " if r == left else b"*ZAP   "
    with open(os.path.join(cwd, "FILE3"), "wb") as f:
        f.write(body)
    log = os.path.join(work, "draw.log")
    env = environment(term, False)
    s = Session(
        ["strace", "-f", "-y", "-o", log, "-e", "trace=read,pread64,readv,preadv,preadv2", binary],
        cwd,
        env,
        termstream.capabilities(term),
    )
    s.wait_text("Press any key to continue", limit=30)
    s.step(b" ", "Choice (")
    s.step(b"1\r", "How many players")
    s.step(b"1\r", "Please enter your name")
    s.step(b"Ann\r", "What length of word")
    s.step(b"3\r", "printed record")
    # Probing record by record under strace can take a while.
    s.step(b"N\r", "enter your word", limit=300.0)
    s.close(b"*\r \r6\r", sig=None)
    with open(log) as f:
        calls = [line for line in f if "FILE3>" in line and re.search(r"\b(p?read(64|v|v2)?)\(", line)]
    # Without strace: the time the draw holds the board up.
    cwd = game_files(work, data)
    with open(os.path.join(cwd, "FILE3"), "wb") as f:
        f.write(body)
    s = Session([binary], cwd, env, termstream.capabilities(term))
    s.wait_text("Press any key to continue")
    for keys, text in (
        (b" ", "Choice ("),
        (b"1\r", "How many players"),
        (b"1\r", "Please enter your name"),
        (b"Ann\r", "What length of word"),
        (b"3\r", "printed record"),
    ):
        s.step(keys, text)
    # Timed to the moment the prompt's bytes arrive, not to a quiet spell.
    start = time.perf_counter()
    os.write(s.master, b"N\r")
    data = b""
    while b"enter your word" not in data and time.perf_counter() - start < 10:
        r, _, _ = select.select([s.master], [], [], 1.0)
        if r:
            data += os.read(s.master, 65536)
    board_ms = (time.perf_counter() - start) * 1000
    s.model.feed(data)
    s.close(b"*\r \r6\r")
    return len(calls), len(body), board_ms


def tone_durations(binary, work, data):
    """The first BuzzTune of a run (a refused menu choice) written to a WAV
    file: each tone's and silence's length against the nominal 437.5 ms and
    62.5 ms (175 and 25 units of 1/400 s)."""
    import wave

    cwd = game_files(work, data)
    path = os.path.join(work, "buzz.wav")
    env = environment("xterm-256color", False)
    env["ZEPHORANDUM_AUDIO"] = "wav:" + path
    s = Session([binary], cwd, env, termstream.capabilities("xterm-256color"))
    s.wait_text("Press any key to continue")
    s.step(b" ", "Choice (")
    s.step(b"9\r")
    time.sleep(2.0)
    s.close(b"6\r")
    with wave.open(path) as w:
        rate = w.getframerate()
        frames = w.readframes(w.getnframes())
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
    # Silences are runs of zero samples of 1 ms or more; tones lie between.
    parts = []
    i = 0
    n = len(samples)
    while i < n:
        j = i
        if samples[i] == 0:
            while j < n and samples[j] == 0:
                j += 1
            if j - i >= rate // 1000 or not parts:
                parts.append(("silence", j - i))
            else:
                parts[-1] = (parts[-1][0], parts[-1][1] + j - i)
        else:
            while j < n and not (samples[j] == 0 and all(v == 0 for v in samples[j : j + rate // 1000])):
                j += 1
            parts.append(("tone", j - i))
        i = j
    # The leading silence is the time before the tune; the trailing one is
    # after it.
    while parts and parts[0][0] == "silence":
        parts.pop(0)
    while parts and parts[-1][0] == "silence":
        parts.pop()
    nominal = {"tone": 437.5, "silence": 62.5}
    return [(kind, length * 1000.0 / rate, length * 1000.0 / rate - nominal[kind]) for kind, length in parts]


def stripped_size(path, work):
    out = os.path.join(work, "stripped")
    subprocess.run(["strip", "-o", out, path], check=True)
    return os.path.getsize(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--data", default=os.path.join(HERE, "..", "data"))
    ap.add_argument("--runs", type=int, default=40)
    ap.add_argument("--terms", help="comma-separated subset of the matrix (NO_COLOR=1 for the last)")
    ap.add_argument("--no-callgrind", action="store_true")
    ap.add_argument(
        "--sessions",
        type=int,
        default=1,
        help="whole sessions of the game and of hangman for peak memory, in turn (the libraries' pages "
        "that end up resident vary from run to run with where they are mapped)",
    )
    ap.add_argument("--json", help="write every figure here too")
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    data = os.path.abspath(args.data)
    work = tempfile.mkdtemp(prefix="zeph-matrix-")
    floor_bin = os.path.join(work, "floor")
    subprocess.run(["cc", "-static", "-O2", "-o", floor_bin, os.path.join(HERE, "floor.c")], check=True)
    matrix = MATRIX
    if args.terms:
        wanted = args.terms.split(",")
        matrix = [m for m in MATRIX if config_name(*m) in wanted]
    results = {"configs": {}}
    try:
        for term, no_color in matrix:
            name = config_name(term, no_color)
            caps = termstream.capabilities(term)
            env = environment(term, no_color)
            r = {
                "game": game_session(binary, work, data, term, no_color),
                "hangman": hangman_session(work, term, no_color),
                "nano": editor_session(
                    ["nano", "--ignorercfiles", os.path.join(work, "nano.txt")], work, term, no_color, "^X"
                ),
                "dialog": editor_session(["dialog", "--inputbox", "Name", "8", "40"], work, term, no_color, "Name"),
            }
            peaks = {"game": [r["game"]["peak KiB"]], "hangman": [r["hangman"]["peak KiB"]]}
            for _ in range(args.sessions - 1):
                peaks["game"].append(game_session(binary, work, data, term, no_color)["peak KiB"])
                peaks["hangman"].append(hangman_session(work, term, no_color)["peak KiB"])
            for prog, values in peaks.items():
                r[prog]["peak KiB, every session"] = values
                r[prog]["peak KiB median"] = statistics.median(values)
                r[prog]["peak KiB max"] = max(values)
            first, model = first_screen_bytes(binary, work, data, term, no_color)
            floor_screen_bytes = render_floor(model, caps)
            screen_file = os.path.join(work, "floor-screen")
            with open(screen_file, "wb") as f:
                f.write(floor_screen_bytes)
            cwd = game_files(work, data)
            progs = {
                "game": ([binary], cwd, len(first), b" 6\r", None),
                "hangman": ([HANGMAN], work, rb"Guess:", None, signal.SIGINT),
                "floor": ([floor_bin, screen_file], work, len(floor_screen_bytes), b" ", None),
            }
            start = {}
            for prog, (argv, pcwd, ready, quit_keys, sig) in progs.items():
                entry = {}
                entry["writes"] = strace_writes(argv, pcwd, env, ready, quit_keys or b"\x03", work)
                if not args.no_callgrind:
                    entry["instructions"] = callgrind_instructions(argv, pcwd, env, ready, quit_keys or b"\x03", work)
                start[prog] = entry
            walls = {p: [] for p in progs}
            cpus = {p: [] for p in progs}
            for _ in range(args.runs):
                for prog, (argv, pcwd, ready, quit_keys, sig) in progs.items():
                    wall, cpu = time_to_first_screen(argv, pcwd, env, ready, quit_keys, sig)
                    walls[prog].append(wall)
                    cpus[prog].append(cpu)
            for prog in progs:
                ok = [w for w in walls[prog] if w is not None]
                start[prog]["wall ms median"] = statistics.median(ok) if ok else None
                ok = [c for c in cpus[prog] if c is not None]
                start[prog]["cpu ms median"] = statistics.median(ok) if ok else None
                paired = [c / h for c, h in zip(cpus[prog], cpus["hangman"]) if c and h]
                start[prog]["cpu / hangman"] = statistics.median(paired) if paired else None
            pairs = [
                (g / h, f / h) for g, h, f in zip(walls["game"], walls["hangman"], walls["floor"]) if g and h and f
            ]
            start["game"]["wall / hangman"] = statistics.median(p[0] for p in pairs) if pairs else None
            start["floor"]["wall / hangman"] = statistics.median(p[1] for p in pairs) if pairs else None
            r["start-up"] = start
            results["configs"][name] = r
            print_config(name, r)
            sys.stdout.flush()
        reads, size, board_ms = draw_reads(binary, work, data, "xterm-256color")
        results["draw"] = {"read calls": reads, "file bytes": size, "setup answer to board ms": board_ms}
        results["buzz"] = tone_durations(binary, work, data)
        print(
            "first BuzzTune through a WAV file (kind, ms, ms off nominal): "
            + ", ".join("%s %.2f (%+.2f)" % part for part in results["buzz"])
        )
        results["stripped bytes"] = stripped_size(binary, work)
        results["hangman stripped bytes"] = os.path.getsize(HANGMAN)
        print(
            "secret-word draw, 32,767 records, one word left: %d read calls on the word file (%d bytes), "
            "%.1f ms from the last setup answer to the board" % (reads, size, board_ms)
        )
        print(
            "stripped binary: %d bytes (hangman: %d)" % (results["stripped bytes"], results["hangman stripped bytes"])
        )
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


def print_config(name, r):
    g = r["game"]
    print("== %s" % name)
    for key in (
        "first screen",
        "title -> menu",
        "echoed key",
        "Backspace",
        "menu -> instructions",
        "instructions -> menu",
        "menu -> setup",
        "setup -> board",
        "probe Enter",
        "column set",
        "found word",
        "board -> top ten",
        "top ten -> menu",
        "give-up",
        "box after a give-up",
    ):
        game, floor = g[key]
        print("  %-22s game %6d  floor %6d  ratio %.2f" % (key, game, floor, game / floor if floor else 0))
    h = r["hangman"]
    print(
        "  peak memory, game      %s KiB (median %s, max %s of %d); hangman %s KiB (median %s, max %s)"
        % (
            g["peak KiB"],
            g["peak KiB median"],
            g["peak KiB max"],
            len(g["peak KiB, every session"]),
            h["peak KiB"],
            h["peak KiB median"],
            h["peak KiB max"],
        )
    )
    print(
        "  hangman: first screen %d bytes, %s per guessed letter"
        % (r["hangman"]["first screen"], r["hangman"]["echoed key"])
    )
    print(
        "  nano: %s per key, %s per Backspace; dialog: %s per key, %s per Backspace"
        % (r["nano"]["echoed key"], r["nano"]["Backspace"], r["dialog"]["echoed key"], r["dialog"]["Backspace"])
    )
    for prog, e in r["start-up"].items():
        print(
            "  start-up %-8s writes %3s  instructions %9s  wall median %6.2f ms  %s  CPU median %5.2f ms  %s"
            % (
                prog,
                e["writes"],
                e.get("instructions"),
                e["wall ms median"] or 0,
                ("%.2f x hangman (paired)" % e["wall / hangman"]) if e.get("wall / hangman") else "",
                e.get("cpu ms median") or 0,
                ("%.2f x hangman (paired)" % e["cpu / hangman"])
                if prog != "hangman" and e.get("cpu / hangman")
                else "",
            )
        )


if __name__ == "__main__":
    main()
