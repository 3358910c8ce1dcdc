#!/usr/bin/env python3
"""The real binary in tmux: title, menu, instructions, Ctrl+C in an entry,
the exit status, and the command-line answers.

Usage: test_shell.py <binary> <data dir>
"""
import os
import subprocess
import time
import unittest

import tmuxlib
from tmuxlib import MENU_PROMPT, PAUSE_ROW, to_menu


class ShellInTerminal(tmuxlib.SessionTest):
    def test_title_menu_instructions_and_exit(self):
        s = self.session(term="xterm-256color")
        rows = to_menu(s)
        self.assertEqual(rows[9], " " * 19 + "│             │ MAIN MENU │             │")
        self.assertEqual(rows[17], " " * 19 + "│ 6 │   EXIT TO DOS                     │")

        # A choice outside 1 to 6 is asked again at the same place.
        s.send_literal("9")
        s.wait_for_row(20, MENU_PROMPT + " 9")
        s.send("Enter")
        rows = s.wait_for(lambda r: r[20] == MENU_PROMPT, "the prompt again")
        self.assertEqual(rows[21], "")

        s.send_literal("5")
        s.send("Enter")
        s.wait_for_row(1, " " * 23 + "BRIEF INSTRUCTIONS FOR ZEPHORANDUM")
        rows = s.wait_for(lambda r: r[20] == "zephorandum can be deduced.", "the whole page")
        self.assertEqual(rows[3], "Zephorandum is a word game in which each player tries to determine")
        self.assertEqual(rows[24], PAUSE_ROW)
        s.send("Down")  # any key, also one without a character
        s.wait_for_row(20, MENU_PROMPT)

        s.send_literal("6")
        s.send("Enter")
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_ctrl_c_in_the_menu_entry(self):
        s = self.session(term="xterm-256color")
        to_menu(s)
        s.send_literal("12")
        s.send("C-c")
        s.wait_for_row(20, MENU_PROMPT + " 12*Break*")
        s.wait_for_row(21, "Hit any key to return to system")
        time.sleep(0.7)  # past the pause that protects the last words
        self.assertFalse(os.path.exists(s.rc_file), "ended before its key")
        s.send("x")
        self.assertEqual(s.wait_for_exit(), "rc=0")


class CommandLine(unittest.TestCase):
    def run_binary(self, *args):
        return subprocess.run(
            [tmuxlib.BINARY, *args], capture_output=True, text=True, timeout=10, stdin=subprocess.DEVNULL
        )

    def test_help_and_version_on_standard_output(self):
        result = self.run_binary("--help")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith("Usage: zephorandum [--dir DIR]\n"), result.stdout)
        for word in (
            "current directory",
            "ZEPHORANDUM_DIR",
            "NO_COLOR",
            "ESCDELAY",
            "ZEPHORANDUM_AUDIO",
            "ZEPHORANDUM_PRINTER",
        ):
            self.assertIn(word, result.stdout)
        self.assertEqual(result.stderr, "")

        result = self.run_binary("--version")
        self.assertEqual(result.returncode, 0)
        self.assertRegex(
            result.stdout, r"^zephorandum \d+\.\d+\.\d+\nCopyright \(C\) \d{4} the Zephorandum authors\.\n"
        )
        self.assertEqual(result.stderr, "")

    def test_an_unwritable_standard_output_fails_with_status_1(self):
        for option in ("--help", "--version"):
            with self.subTest(option=option), open("/dev/full", "w") as full:
                result = subprocess.run(
                    [tmuxlib.BINARY, option],
                    stdout=full,
                    stderr=subprocess.PIPE,
                    text=True,
                    timeout=10,
                    stdin=subprocess.DEVNULL,
                )
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, "zephorandum: write error: No space left on device\n")

    def test_any_other_argument_gets_one_line_and_status_2(self):
        for args in (["--bogus"], ["-h"], ["FILE3"], ["--dir"], ["--", "--help"], ["--help=1"], ["--bogus", "--help"]):
            with self.subTest(args=args):
                result = self.run_binary(*args)
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr),
                    (2, "", "Try 'zephorandum --help' for more information.\n"),
                )


if __name__ == "__main__":
    tmuxlib.main()
