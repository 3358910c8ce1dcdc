"""The game directory of the real binary: --dir names it (made when
missing) and the game works on its files; -- alone starts the game."""

import os
import shutil
import tempfile

import tmuxlib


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
