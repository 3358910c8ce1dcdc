"""The command line of the real binary: --help and --version on standard
output (status 1 when it cannot be written), one try-help line and status 2
for anything unusable, and --dir and -- before a game."""

import os
import shutil
import subprocess
import tempfile
import unittest

import tmuxlib

TRY_HELP = "Try 'zephorandum --help' for more information.\n"


def run(*args, stdout=subprocess.PIPE):
    return subprocess.run([tmuxlib.BINARY] + list(args), stdout=stdout, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, text=True, timeout=30)


class Answers(unittest.TestCase):
    def test_help_and_version(self):
        result = run("--help")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue(result.stdout.startswith("Usage: zephorandum [--dir DIR]\n"), result.stdout)
        result = run("--version")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertRegex(result.stdout, r"^zephorandum \d+\.\d+\.\d+\nCopyright \(C\) \d{4} the Zephorandum authors")

    def test_an_unwritable_standard_output_fails(self):
        for option in ("--help", "--version"):
            with self.subTest(option=option), open("/dev/full", "w") as full:
                result = run(option, stdout=full)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, "zephorandum: write error: No space left on device\n")

    def test_anything_unusable_gets_one_line_and_status_two(self):
        for args in (["--bogus"], ["-h"], ["FILE3"], ["--dir"], ["--", "--help"], ["--help=1"], ["--bogus", "--help"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (2, "", TRY_HELP))


class Directory(tmuxlib.SessionTest):
    def test_double_dash_alone_starts_the_game(self):
        s = self.session(args=["--"])
        tmuxlib.to_menu(s)
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_a_missing_directory_is_made(self):
        s = self.session(args=["--dir", "table/3"])
        tmuxlib.to_menu(s)
        # The program in its build tree has no supplied files to copy.
        self.assertEqual(os.listdir(os.path.join(s.cwd, "table", "3")), [])
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_the_game_works_on_the_files_of_the_directory_given(self):
        other = tempfile.mkdtemp(prefix="zeph-dir-")
        self.addCleanup(shutil.rmtree, other, True)
        with open(os.path.join(other, "FILE5"), "wb") as f:
            f.write(b" 1     *APPLE BREAD  ")
        s = self.session(args=["--dir=" + other])
        here = s.file("FILE5")
        tmuxlib.to_menu(s)
        tmuxlib.choose(s, 3)
        s.wait_for_row(20, " " * 9 + "Choice (3, 4, 5, 6, or 7)?")
        tmuxlib.answer(s, "5")
        tmuxlib.wait_for_menu(s)
        with open(os.path.join(other, "FILE5"), "rb") as f:
            self.assertEqual(f.read(), b"0      APPLE  BREAD  ")
        self.assertEqual(s.file("FILE5"), here)
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

if __name__ == "__main__":
    tmuxlib.main()
