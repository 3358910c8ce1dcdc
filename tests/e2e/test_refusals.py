"""Where the game cannot run it says so on standard error and fails, leaving
the terminal untouched; a terminal that is too small is first asked to grow.
Run on a pseudo-terminal of the test's own, so every byte the program sends
is seen."""

import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import tmuxlib

TERM_HINT = "set TERM, for example TERM=xterm-256color"
# The window manipulation sequence that asks for 25 rows of 80 columns.
RESIZE_REQUEST = b"\x1b[8;25;80t"


def set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


class Run:
    """The binary on a fresh pseudo-terminal. `stdin`/`stdout` are "tty", a
    file object, or a path; `env` changes the environment (None unsets)."""

    def __init__(self, test, stdin="tty", stdout="tty", env=None, size=(25, 80)):
        self.dir = tempfile.mkdtemp(prefix="zeph-e2e-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        if tmuxlib.DATA_DIR:
            for name in ("FILE3", "FILE4", "FILE5", "FILE6", "TOPTEN"):
                shutil.copy(os.path.join(tmuxlib.DATA_DIR, name), self.dir)
        self.master, slave = pty.openpty()
        test.addCleanup(os.close, self.master)
        set_size(slave, *size)
        environment = {k: v for k, v in os.environ.items() if k not in tmuxlib.LOCALE_VARIABLES}
        environment.update({"LANG": "C.UTF-8", "TERM": "xterm-256color", "ZEPHORANDUM_AUDIO": "none"})
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        self.stdout_path = os.path.join(self.dir, "stdout")
        streams = []
        for which, mode in ((stdin, "rb"), (stdout, "wb")):
            if which == "tty":
                streams.append(slave)
            elif which == "file":
                streams.append(open(self.stdout_path, mode))
            else:
                streams.append(open(which, mode))

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            [tmuxlib.BINARY],
            stdin=streams[0],
            stdout=streams[1],
            stderr=subprocess.PIPE,
            cwd=self.dir,
            env=environment,
            preexec_fn=controlling_terminal,
        )
        test.addCleanup(self.kill)
        for stream in streams:
            if stream != slave:
                stream.close()
        self.slave = slave
        test.addCleanup(os.close, slave)
        self.output = b""

    def read_until(self, needle, timeout=tmuxlib.TIMEOUT):
        """Output of the program on the terminal until `needle` shows; all of
        it, whether or not it did."""
        deadline = time.monotonic() + timeout
        while needle not in self.output and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    self.output += os.read(self.master, 65536)
                except OSError:
                    break
        return self.output

    def wait(self):
        try:
            _, err = self.process.communicate(timeout=tmuxlib.TIMEOUT)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("the program did not end; output so far: %r" % self.read_until(b"", 0.1))
        self.read_until(b"\0never", 0.2)
        return self.process.returncode, err.decode(errors="replace")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()


class Refusals(unittest.TestCase):
    def test_standard_input_or_output_not_a_terminal(self):
        for stdin, stdout in (("/dev/null", "tty"), ("tty", "file"), ("/dev/null", "file"), ("tty", "/dev/null")):
            with self.subTest(stdin=stdin, stdout=stdout):
                run = Run(self, stdin=stdin, stdout=stdout)
                self.assertEqual(run.wait(), (1, "zephorandum: needs a terminal on standard input and output\n"))
                self.assertEqual(run.output, b"", "the program wrote to the terminal")
                if stdout == "file":
                    with open(run.stdout_path, "rb") as f:
                        self.assertEqual(f.read(), b"")

    def test_terminal_types_that_cannot_position_the_cursor(self):
        # A terminfo entry like xterm's but without cursor addressing.
        terminfo = tempfile.mkdtemp(prefix="zeph-terminfo-")
        self.addCleanup(shutil.rmtree, terminfo, True)
        source = subprocess.run(
            ["infocmp", "-x", "-1", "xterm-256color"], capture_output=True, text=True, check=True
        ).stdout
        lines = [line for line in source.splitlines() if not line.strip().startswith(("cup=", "xterm-256color|"))]
        with open(os.path.join(terminfo, "src"), "w") as f:
            f.write("\n".join(["zeph-nocup|xterm without cursor addressing,"] + lines) + "\n")
        subprocess.run(["tic", "-x", "-o", terminfo, os.path.join(terminfo, "src")], check=True, capture_output=True)
        cases = [
            ({"TERM": "dumb"}, "the terminal type dumb cannot position the cursor"),
            ({"TERM": "zeph-nocup", "TERMINFO": terminfo}, "the terminal type zeph-nocup cannot position the cursor"),
            ({"TERM": "zeph-no-such-terminal"}, "unknown terminal type zeph-no-such-terminal"),
            ({"TERM": None}, "no terminal type: TERM is not set"),
        ]
        for env, reason in cases:
            with self.subTest(env=env):
                run = Run(self, env=env)
                self.assertEqual(run.wait(), (1, "zephorandum: %s; %s\n" % (reason, TERM_HINT)))
                self.assertEqual(run.output, b"", "the program wrote to the terminal")

    def test_a_small_terminal_is_asked_once_to_resize(self):
        # (size at start, whether the program asks the terminal to resize)
        for size, asks in (((24, 80), True), ((25, 79), True), ((25, 80), False), ((30, 100), False)):
            with self.subTest(size=size):
                run = Run(self, size=size)
                if asks:
                    shown = run.read_until(b"It is %d x %d now." % (size[1], size[0]))
                    self.assertIn(b"It is %d x %d now." % (size[1], size[0]), shown)
                    self.assertEqual(shown.count(RESIZE_REQUEST), 1, shown)
                    self.assertLess(shown.index(RESIZE_REQUEST), shown.index(b"It is"))
                    # The terminal honours the request: the title comes.
                    set_size(run.slave, 25, 80)
                    self.assertIn(b"ZEPHORANDUM", run.read_until(b"ZEPHORANDUM"))
                    # Later the player makes it small again: only the notice.
                    set_size(run.slave, 24, 80)
                    self.assertIn(b"It is 80 x 24 now.", run.read_until(b"It is 80 x 24 now."))
                    self.assertEqual(run.output.count(RESIZE_REQUEST), 1)
                else:
                    self.assertIn(b"ZEPHORANDUM", run.read_until(b"ZEPHORANDUM"))
                    self.assertNotIn(RESIZE_REQUEST, run.output)
                run.process.send_signal(signal.SIGTERM)
                self.assertEqual(run.wait(), (-signal.SIGTERM, ""))


if __name__ == "__main__":
    tmuxlib.main()
