#!/usr/bin/env python3
"""Whole-process figures for the real binary on a pseudo-terminal of 80x25.

    bench/measure.py BINARY [DATA_DIR] [--term TYPE] [--runs N] [--callgrind]

Prints: time from start to the first screen (median and best of N runs),
the bytes of the first screen, the bytes sent for each key of an entry,
peak memory, and with --callgrind the instructions of a run that draws the
first screen and ends at once (input at end of file).

It waits for the title's "Press any key to continue", types into the main
menu's entry, and leaves with choice 6; --ready, --enter-entry, --quit and
--quit-after-entry change the texts for another dialog.
"""

import argparse
import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time


def spawn(binary, cwd, term, stdin_devnull=False):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM=term, LANG="C.UTF-8")
    for name in ("NO_COLOR", "ESCDELAY", "LC_ALL"):
        env.pop(name, None)
    stdin = subprocess.DEVNULL if stdin_devnull else slave
    start = time.perf_counter()
    proc = subprocess.Popen([binary], stdin=stdin, stdout=slave, stderr=slave, cwd=cwd, env=env,
                            start_new_session=True)
    os.close(slave)
    return proc, master, start


def read_until(master, pattern, timeout=5.0):
    """Output up to and including `pattern`, and the moment it arrived."""
    data = b""
    deadline = time.perf_counter() + timeout
    while not re.search(pattern, data):
        left = deadline - time.perf_counter()
        if left <= 0:
            raise SystemExit("timed out waiting for %r; got %r" % (pattern, data[-200:]))
        r, _, _ = select.select([master], [], [], left)
        if r:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
    return data, time.perf_counter()


def read_quiet(master, quiet=0.05):
    """Everything the program sends until it has been quiet for a while."""
    data = b""
    while True:
        r, _, _ = select.select([master], [], [], quiet)
        if not r:
            return data
        try:
            chunk = os.read(master, 65536)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk


def peak_memory_kib(pid):
    """The process's peak resident set (VmHWM). The rusage of a child forked
    from this interpreter would count the interpreter's pages too."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def end(proc, master, quit_keys):
    peak = peak_memory_kib(proc.pid)
    os.write(master, quit_keys)
    read_quiet(master)
    _, status, _ = os.wait4(proc.pid, 0)
    os.close(master)
    return status, peak


def spawn_baseline(runs):
    """What starting a process costs from here: the same spawn of /bin/true."""
    times = []
    for _ in range(runs):
        master, slave = os.openpty()
        start = time.perf_counter()
        proc = subprocess.Popen(["/bin/true"], stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        proc.wait()
        times.append((time.perf_counter() - start) * 1000)
        os.close(master)
    times.sort()
    return times[len(times) // 2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("data_dir", nargs="?")
    ap.add_argument("--term", default="tmux-256color")
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--callgrind", action="store_true")
    ap.add_argument("--ready", default=r"Press any key to continue", help="regex of the first screen's last text")
    ap.add_argument("--enter-entry", default="x", help="keys that lead from the first screen to an entry")
    ap.add_argument("--quit", default="x6\r", help="keys that end the program from the first screen")
    ap.add_argument("--quit-after-entry", default="6\r",
                    help="keys that end the program once the entry's Enter has been answered")
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)

    work = tempfile.mkdtemp(prefix="zeph-measure-")
    cwd = os.path.join(work, "game")
    if args.data_dir and os.path.isdir(args.data_dir):
        shutil.copytree(args.data_dir, cwd)
    else:
        os.mkdir(cwd)
    ready = args.ready.encode()
    try:
        times = []
        first_bytes = None
        peak_kb = 0
        per_key = None
        for run in range(args.runs):
            proc, master, start = spawn(binary, cwd, args.term)
            data, seen = read_until(master, ready)
            data += read_quiet(master)
            times.append((seen - start) * 1000)
            if first_bytes is None:
                first_bytes = len(data)
            if run == 0:
                os.write(master, args.enter_entry.encode())
                read_quiet(master)
                per_key = []
                for name, key in (("a", b"a"), ("b", b"b"), ("c", b"c"), ("Backspace", b"\x7f"),
                                  ("Enter (+ program output)", b"\r")):
                    os.write(master, key)
                    per_key.append((name, len(read_quiet(master))))
            quit_keys = args.quit_after_entry if run == 0 else args.quit
            _, peak = end(proc, master, quit_keys.encode())
            peak_kb = max(peak_kb, peak)
        times.sort()
        whole = []
        for _ in range(args.runs):
            proc, master, start = spawn(binary, cwd, args.term, stdin_devnull=True)
            while proc.poll() is None:
                r, _, _ = select.select([master], [], [], 0.01)
                if r:
                    try:
                        os.read(master, 65536)
                    except OSError:
                        pass
            whole.append((time.perf_counter() - start) * 1000)
            os.close(master)
        whole.sort()
        print("terminal type                       %s" % args.term)
        print("start to first screen, ms            median %.2f, best %.2f (%d runs)" %
              (times[len(times) // 2], times[0], len(times)))
        print("whole run to the end of input, ms    median %.2f, best %.2f (first screen, then the end)" %
              (whole[len(whole) // 2], whole[0]))
        print("starting any process from here, ms   %.2f (median spawn of /bin/true)" % spawn_baseline(args.runs))
        print("bytes of the first screen           %d" % first_bytes)
        for name, n in per_key:
            print("bytes for the key %-26s %d" % (name, n))
        print("peak memory (max RSS), KiB          %d" % peak_kb)

        if args.callgrind:
            out = os.path.join(work, "callgrind.out")
            master, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            env = dict(os.environ, TERM=args.term, LANG="C.UTF-8")
            env.pop("NO_COLOR", None)
            # A profile part is written when the host is first asked for its
            # speaker, which it does once the first screen is out.
            proc = subprocess.Popen(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                                     "--dump-before=zeph::TerminalHost::speaker()", binary],
                                    stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.PIPE, cwd=cwd,
                                    env=env)
            os.close(slave)
            screen = b""
            while proc.poll() is None:
                r, _, _ = select.select([master], [], [], 0.1)
                if r:
                    try:
                        screen += os.read(master, 65536)
                    except OSError:
                        break
            proc.wait()
            os.close(master)
            def total(path):
                with open(path) as f:
                    totals = [line for line in f if line.startswith(("totals:", "summary:"))]
                return int(totals[-1].split()[1])
            first = total(out + ".1") if os.path.exists(out + ".1") else None
            rest = total(out)
            if first is not None:
                print("instructions, start to first screen  %d (callgrind)" % first)
            print("instructions, the rest of the run    %d (sound device, end of input, ending)" % rest)
            print("  (input at end of file: the first screen, %d bytes, then the end)" % len(screen))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
