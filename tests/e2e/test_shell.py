#!/usr/bin/env python3
"""The real binary in tmux: title, menu, instructions, Ctrl+C in an entry,
the exit status, and the command-line answers.

Usage: test_shell.py <binary> <data dir>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
DATA_DIR = None


class Tmux:
    """One program in a detached 80x25 tmux session on a private server."""

    def __init__(self, command, cwd, env=None):
        self.socket = "zeph-shell-%d-%d" % (os.getpid(), int(time.time() * 1000) % 1000000)
        self.status_file = os.path.join(cwd, ".exit-status")
        environment = " ".join("%s=%s" % (k, shquote(v)) for k, v in (env or {}).items())
        script = "cd %s && env %s TERM=xterm-256color %s; echo $? > %s" % (
            shquote(cwd), environment, command, shquote(self.status_file))
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "t", "sh", "-c", script)
        self.tmux("set-option", "-t", "t", "remain-on-exit", "on")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              check=True, capture_output=True, text=True).stdout

    def rows(self):
        """The 25 rows shown, trailing blanks removed."""
        text = self.tmux("capture-pane", "-p", "-t", "t")
        rows = [line.rstrip() for line in text.split("\n")]
        return (rows + [""] * 25)[:25]

    def send(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def wait_for(self, condition, what, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            rows = self.rows()
            if condition(rows):
                return rows
            time.sleep(0.05)
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, "\n".join(self.rows())))

    def wait_for_row(self, row, text, timeout=10.0):
        return self.wait_for(lambda rows: rows[row - 1] == text, "row %d to be %r" % (row, text), timeout)

    def exit_status(self, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(self.status_file):
                with open(self.status_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        raise AssertionError("the program did not end; screen:\n%s" % "\n".join(self.rows()))

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def shquote(text):
    return "'" + text.replace("'", "'\\''") + "'"


MENU_PROMPT = " " * 21 + "Choice (1, 2, 3, 4, 5, or 6)?"
PAUSE_ROW = " " * 9 + "│" + " " * 17 + "Press any key to continue" + " " * 21 + "│"


class ShellInTerminal(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zeph-e2e-")
        for name in ("FILE3", "FILE4", "FILE5", "FILE6", "TOPTEN"):
            source = os.path.join(DATA_DIR, name)
            if os.path.isfile(source):
                shutil.copy(source, self.dir)
        self.term = Tmux(shquote(BINARY), self.dir, {"ZEPHORANDUM_AUDIO": "none"})

    def tearDown(self):
        self.term.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def to_menu(self):
        self.term.wait_for_row(10, " " * 34 + "ZEPHORANDUM")
        self.term.wait_for_row(24, PAUSE_ROW)
        self.term.send("Space")
        return self.term.wait_for_row(20, MENU_PROMPT)

    def test_title_menu_instructions_and_exit(self):
        rows = self.to_menu()
        self.assertEqual(rows[8], " " * 19 + "│             │ MAIN MENU │             │")
        self.assertEqual(rows[16], " " * 19 + "│ 6 │   EXIT TO DOS                     │")

        # A choice outside 1 to 6 is asked again at the same place.
        self.term.type("9")
        self.term.wait_for_row(20, MENU_PROMPT + " 9")
        self.term.send("Enter")
        rows = self.term.wait_for_row(20, MENU_PROMPT)
        self.assertEqual(rows[20], "")

        self.term.type("5")
        self.term.send("Enter")
        rows = self.term.wait_for_row(1, " " * 23 + "BRIEF INSTRUCTIONS FOR ZEPHORANDUM")
        rows = self.term.wait_for_row(20, "zephorandum can be deduced.")
        self.assertEqual(rows[2], "Zephorandum is a word game in which each player tries to determine")
        self.assertEqual(rows[23], PAUSE_ROW)
        self.term.send("Down")  # any key, also one without a character
        self.term.wait_for_row(20, MENU_PROMPT)

        self.term.type("6")
        self.term.send("Enter")
        self.assertEqual(self.term.exit_status(), 0)

    def test_ctrl_c_in_the_menu_entry(self):
        self.to_menu()
        self.term.type("12")
        self.term.send("C-c")
        self.term.wait_for_row(20, MENU_PROMPT + " 12*Break*")
        self.term.wait_for_row(21, "Hit any key to return to system")
        time.sleep(0.7)  # past the pause that protects the last words
        self.assertFalse(os.path.exists(self.term.status_file), "ended before its key")
        self.term.send("x")
        self.assertEqual(self.term.exit_status(), 0)


class CommandLine(unittest.TestCase):
    def run_binary(self, *args):
        return subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=10,
                              stdin=subprocess.DEVNULL)

    def test_help_and_version_on_standard_output(self):
        result = self.run_binary("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("Usage: zephorandum", result.stdout)
        for word in ("current directory", "NO_COLOR", "ESCDELAY", "ZEPHORANDUM_AUDIO", "ZEPHORANDUM_PRINTER"):
            self.assertIn(word, result.stdout)
        self.assertEqual(result.stderr, "")

        result = self.run_binary("--version")
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"^zephorandum \d+\.\d+\.\d+\n$")

    def test_any_other_argument_is_refused_with_status_2(self):
        for args in (["--bogus"], ["FILE3"], ["--help", "--version"]):
            result = self.run_binary(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertEqual(result.stdout, "", args)
            self.assertIn("Usage: zephorandum", result.stderr, args)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: test_shell.py <binary> <data dir>")
    BINARY = os.path.abspath(sys.argv[1])
    DATA_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]], verbosity=2)
