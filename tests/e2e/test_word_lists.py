"""A teacher's word lists through the real binary: --add-words and
--new-words on a list with good, bad and repeated words, a full file and a
file another game holds; --restore-words of an installed tree; then a game
that draws a word of the class's list."""

import fcntl
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

import tmuxlib

COUNT = b"0      "
LIST = b"owl, Bee\r\nbird ab\ncaf\xc3\xa9 \x1b[2J owl toolong apple\n"


def records(*words):
    return COUNT + b"".join(w.encode().ljust(7) for w in words)


class WordLists(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zeph-lists-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.game = os.path.join(self.dir, "game")
        os.mkdir(self.game)
        self.list = os.path.join(self.dir, "class.txt")
        with open(self.list, "wb") as f:
            f.write(LIST)

    def run_game(self, *args, binary=None, stdin=None, env=None, timeout=20):
        variables = dict(os.environ)
        variables.pop("ZEPHORANDUM_DIR", None)
        variables.update(env or {})
        return subprocess.run(
            [binary or tmuxlib.BINARY, *args],
            cwd=self.dir,
            input=stdin,
            capture_output=True,
            env=variables,
            timeout=timeout,
        )

    def file(self, name):
        with open(os.path.join(self.game, name), "rb") as f:
            return f.read()

    def put(self, name, data):
        with open(os.path.join(self.game, name), "wb") as f:
            f.write(data)

    def test_add_words_takes_the_good_ones_and_names_the_others(self):
        self.put("FILE3", records("BEE", "CAT"))
        done = self.run_game("--dir", "game", "--add-words", "class.txt")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, b"Added 3 words: 1 to FILE3, 1 to FILE4, 1 to FILE5, 0 to FILE6; 6 left out.\n")
        self.assertEqual(
            done.stderr,
            b"zephorandum: class.txt:2: ab: too short (3 to 6 letters)\n"
            b"zephorandum: class.txt:3: caf\xc3\xa9: not letters A to Z\n"
            b"zephorandum: class.txt:3: \\x1B[2J: not letters A to Z\n"
            b"zephorandum: class.txt:3: toolong: too long (3 to 6 letters)\n"
            b"zephorandum: class.txt:1: Bee: already in FILE3\n"
            b"zephorandum: class.txt:3: owl: already in FILE3\n",
        )
        self.assertEqual(self.file("FILE3"), records("BEE", "CAT", "OWL"))
        self.assertEqual(self.file("FILE4"), records("BIRD"))
        self.assertEqual(self.file("FILE5"), records("APPLE"))
        self.assertFalse(os.path.exists(os.path.join(self.game, "FILE6")))

        # The same list again from standard input and ZEPHORANDUM_DIR: the
        # good words are all there, so only the bad ones fail.
        again = self.run_game("--add-words", "-", stdin=b"owl bird apple", env={"ZEPHORANDUM_DIR": "game"})
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(again.stdout, b"Added 0 words: 0 to FILE3, 0 to FILE4, 0 to FILE5, 0 to FILE6; 3 left out.\n")
        self.assertIn(b"zephorandum: standard input:1: owl: already in FILE3\n", again.stderr)
        self.assertEqual(self.file("FILE3"), records("BEE", "CAT", "OWL"))

    def test_new_words_replace_only_the_lengths_of_the_list(self):
        self.put("FILE3", b" 1     *DOG   CAT    ")
        self.put("FILE6", records("ORANGE"))
        done = self.run_game("--dir=game", "--new-words=class.txt")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(
            done.stdout,
            b"New word files: FILE3 with 2 words, FILE4 with 1 word, FILE5 with 1 word, "
            b"FILE6 kept as it was (no 6-letter word); 5 left out.\n",
        )
        self.assertEqual(self.file("FILE3"), records("OWL", "BEE"))
        self.assertEqual(self.file("FILE6"), records("ORANGE"))
        self.assertEqual(sorted(os.listdir(self.game)), ["FILE3", "FILE4", "FILE5", "FILE6"])

    def test_a_full_file_takes_no_more_and_the_rest_goes_in(self):
        full = COUNT + b"ZZZ    " * 32766
        self.put("FILE3", full)
        done = self.run_game("--dir", "game", "--add-words", "class.txt")
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"zephorandum: class.txt:1: owl: FILE3 is full\n", done.stderr)
        self.assertIn(b"zephorandum: class.txt:1: Bee: FILE3 is full\n", done.stderr)
        self.assertEqual(self.file("FILE3"), full)
        self.assertEqual(self.file("FILE4"), records("BIRD"))

    def test_a_file_another_game_holds_is_waited_for(self):
        self.put("FILE4", records("FROG"))
        holder = open(os.path.join(self.game, "FILE4"), "rb+")
        self.addCleanup(holder.close)
        fcntl.flock(holder, fcntl.LOCK_EX)
        released = []

        def release():
            time.sleep(1.0)
            released.append(time.monotonic())
            fcntl.flock(holder, fcntl.LOCK_UN)

        threading.Thread(target=release).start()
        done = self.run_game("--dir", "game", "--add-words", "class.txt")
        finished = time.monotonic()
        self.assertTrue(released and finished >= released[0], "the add ended before the lock was released")
        self.assertIn(b"zephorandum: waiting for FILE4, which another game is using\n", done.stderr)
        self.assertEqual(self.file("FILE4"), records("FROG", "BIRD"))
        self.assertEqual(self.file("FILE3"), records("OWL", "BEE"))

    def installed_tree(self):
        """The build installed into a prefix of its own, so the binary
        finds its supplied files."""
        build = os.path.dirname(tmuxlib.BINARY)
        while not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            parent = os.path.dirname(build)
            if parent == build:
                self.skipTest("no build tree above the binary")
            build = parent
        prefix = os.path.join(self.dir, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
        for root, _, files in os.walk(prefix):
            if "zephorandum" in files and os.access(os.path.join(root, "zephorandum"), os.X_OK):
                if os.path.isfile(os.path.join(root, "zephorandum")):
                    return os.path.join(root, "zephorandum")
        self.fail("no installed binary under " + prefix)

    def test_restore_words_says_what_is_lost_and_asks(self):
        binary = self.installed_tree()
        self.put("FILE3", b" 1     *DOG   XYZ    QAT    ")
        # No: nothing changes.
        refused = self.run_game("--dir", "game", "--restore-words", binary=binary, stdin=b"n\n")
        self.assertEqual(refused.returncode, 0, refused.stderr)
        self.assertIn(b"FILE3: 2 words of your own and 1 word marked as used will be lost\n", refused.stdout)
        self.assertTrue(refused.stdout.endswith(b"(y or n)? Nothing changed.\n"), refused.stdout)
        self.assertEqual(self.file("FILE3"), b" 1     *DOG   XYZ    QAT    ")
        # Yes: every word file is the supplied one again; TOPTEN stays.
        self.put("TOPTEN", b"the class's table")
        done = self.run_game("--dir", "game", "--restore-words", binary=binary, stdin=b"y\n")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"Restored: FILE3 (", done.stdout)
        for length in range(3, 7):
            with open(os.path.join(tmuxlib.DATA_DIR, "FILE%d" % length), "rb") as f:
                self.assertEqual(self.file("FILE%d" % length), f.read(), length)
        self.assertEqual(self.file("TOPTEN"), b"the class's table")
        # Asked again, there is nothing to do.
        again = self.run_game("--dir", "game", "--restore-words", binary=binary, stdin=b"")
        self.assertEqual(again.stdout, b"The word files already are the supplied ones.\nNothing changed.\n")

    def test_restore_words_needs_an_installed_program(self):
        done = self.run_game("--dir", "game", "--restore-words", stdin=b"y\n")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, b"zephorandum: this program is not installed, so it has no supplied word files\n")

    def test_a_summary_that_cannot_be_written_fails(self):
        with open("/dev/full", "wb") as full:
            done = subprocess.run(
                [tmuxlib.BINARY, "--dir", "game", "--add-words", "class.txt"],
                cwd=self.dir,
                stdout=full,
                stderr=subprocess.PIPE,
                timeout=20,
            )
        self.assertEqual(done.returncode, 1)
        self.assertTrue(done.stderr.endswith(b"zephorandum: write error: No space left on device\n"), done.stderr)

    def test_a_list_that_cannot_be_read(self):
        done = self.run_game("--dir", "game", "--add-words", "missing\x1b.txt")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(
            done.stderr, b"zephorandum: cannot read the word list 'missing\\x1B.txt': No such file or directory\n"
        )
        self.assertEqual(os.listdir(self.game), [])


class ClassGame(tmuxlib.SessionTest):
    def test_a_game_draws_from_the_class_list(self):
        s = self.session(must_start=False, files={"class.txt": b"owl\n"}, args=["--new-words", "class.txt"])
        self.assertEqual(s.wait_for_exit(), "rc=0")
        self.assertEqual(s.file("FILE3"), records("OWL"))
        game = self.session(files={"FILE3": s.file("FILE3")})
        tmuxlib.to_menu(game)
        tmuxlib.setup_one_player(game, "aNN")
        game.wait_for(lambda rows: "Ann, enter your word (or * to quit):" in rows[24], "the probe prompt")
        tmuxlib.answer(game, "OWL")
        game.wait_for_row(24, "Ann, great! OWL is correct! 1  turns were used.")


if __name__ == "__main__":
    tmuxlib.main()
