"""The real binary in a game directory that others have tampered with: links
planted at the score table's temporary file and at the word files, a shared
table reached through a link, FIFOs, sockets, devices and directories in
place of the files, and a word file locked by a game in another terminal.
Only the files of the game directory, or the existing files its links lead
to, are ever written."""

import fcntl
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import time
import unittest

import tmuxlib
from tmuxlib import answer, choose, to_menu, topten_bytes, wait_for_menu

DATA_FILE_MESSAGE = "Problem using a data file...Check file directory & copy from back-up if needed."
CHOICE_3_TO_6 = " " * 9 + "Choice (3, 4, 5, or 6)?"
CHOICE_3_TO_7 = " " * 9 + "Choice (3, 4, 5, 6, or 7)?"
SURE = " " * 9 + "Are you SURE you want to erase this file (Y or N)?"


def refused(name, reason):
    """What standard error says after the data-file message for `name`."""
    return "zephorandum: %s: Path/File access error (%s)\n" % (name, reason)


def waiting_line(name):
    return "Another game is using %s. Waiting for it... (Ctrl+C ends the program)" % name


def play_and_give_up(s):
    """From the main menu: a one-player game of three letters, given up at
    once; returns when the end of the game reaches the table."""
    tmuxlib.setup_one_player(s, "Ann")
    s.wait_for(lambda rows: "Ann, enter your word (or * to quit):" in rows[24], "the first probe prompt")
    answer(s, "*")
    s.wait_for_text("Press any key to continue")
    s.send("Space")


def play_and_find(s, word, same_setup=False):
    if same_setup:
        choose(s, 1)
        s.wait_for_row(10, " " * 9 + "Same set-up as last game (Y or N)?")
        answer(s, "Y")
    else:
        tmuxlib.setup_one_player(s, "Ann")
    s.wait_for(lambda rows: "Ann, enter your word (or * to quit):" in rows[24], "the first probe prompt")
    answer(s, word)
    s.wait_for_text("Ann, great! %s is correct!" % word)
    s.send("Space")


def wait_for_table(s):
    s.wait_for(
        lambda rows: rows[25] == " " * 26 + "Press any key to continue" and rows[1].startswith("Length"), "the table"
    )


def start_activity(s, activity, length):
    """From the main menu up to the file operation of one activity."""
    if activity == "draw":
        tmuxlib.setup_one_player(s, "Ann", length)
    elif activity == "add":
        choose(s, 2)
        s.wait_for_row(20, CHOICE_3_TO_6)
        answer(s, str(length))
    elif activity == "unmark":
        choose(s, 3)
        s.wait_for_row(20, CHOICE_3_TO_7)
        answer(s, str(length))
    elif activity == "erase":
        choose(s, 4)
        s.wait_for_row(20, CHOICE_3_TO_7)
        answer(s, str(length))
        s.wait_for_row(20, SURE)
        answer(s, "Y")
    elif activity == "table":
        play_and_give_up(s)
    else:
        raise ValueError(activity)


class HostileFiles(tmuxlib.SessionTest):
    def outside(self, s, name, content=None):
        """A path beside the game directory; with content, a file holding it."""
        path = os.path.join(s.dir, name)
        if content is not None:
            with open(path, "wb") as f:
                f.write(content)
        return path

    def assert_data_file_ending(self, s):
        s.wait_for_text(DATA_FILE_MESSAGE)
        s.wait_for_text("Press any key to continue")
        s.send("Space")
        self.assertEqual(s.wait_for_exit(), "rc=1")

    def test_a_link_planted_at_the_new_table_is_never_followed(self):
        table = topten_bytes({1: (b"Zed", 2)})
        s = self.session(files={"TOPTEN": table})
        victim = self.outside(s, "victim", b"precious\n")
        os.chmod(victim, 0o600)
        os.symlink(victim, os.path.join(s.cwd, "TOPTEN.new"))
        to_menu(s)
        play_and_give_up(s)
        wait_for_table(s)
        s.send("Space")
        wait_for_menu(s)

        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"precious\n")
        self.assertEqual(stat.S_IMODE(os.stat(victim).st_mode), 0o600)
        top = os.lstat(os.path.join(s.cwd, "TOPTEN"))
        self.assertTrue(stat.S_ISREG(top.st_mode), "TOPTEN is no longer a regular file")
        self.assertEqual(s.file("TOPTEN"), table)
        self.assertFalse(os.path.lexists(os.path.join(s.cwd, "TOPTEN.new")))
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_a_shared_table_behind_a_link_is_updated_where_it_lies(self):
        s = self.session(files={"FILE3": b"0      DOG    ", "TOPTEN": None})
        shared_dir = self.outside(s, "shared")
        os.mkdir(shared_dir)
        target = os.path.join(shared_dir, "scores")
        with open(target, "wb") as f:
            f.write(topten_bytes({1: (b"Zed", 2)}))
        os.chmod(target, 0o640)
        link = os.path.join(s.cwd, "TOPTEN")
        os.symlink(target, link)
        to_menu(s)
        for game in range(2):
            play_and_find(s, "DOG", same_setup=game > 0)
            wait_for_table(s)
            s.send("Space")
            wait_for_menu(s)
            # The one word is used now; release it for the second game.
            with open(os.path.join(s.cwd, "FILE3"), "wb") as f:
                f.write(b"0      DOG    ")

        self.assertEqual(os.readlink(link), target)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), topten_bytes({1: (b"Ann", 1), 2: (b"Ann", 1), 3: (b"Zed", 2)}))
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o640)
        self.assertEqual(os.listdir(shared_dir), ["scores"])
        self.assertNotIn("TOPTEN.new", os.listdir(s.cwd))
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_a_dangling_link_is_refused_and_creates_nothing(self):
        for activity, length in (("draw", 3), ("add", 4), ("unmark", 5), ("erase", 6), ("table", 3)):
            with self.subTest(activity=activity):
                name = "TOPTEN" if activity == "table" else "FILE%d" % length
                s = self.session(
                    files={name: None, "FILE3": b"0      DOG    "} if activity == "table" else {name: None},
                    stderr=refused(name, "a link to nothing"),
                )
                missing = self.outside(s, "missing")
                os.symlink(missing, os.path.join(s.cwd, name))
                to_menu(s)
                start_activity(s, activity, length)
                self.assert_data_file_ending(s)
                self.assertFalse(os.path.lexists(missing), "the link's target was created")
                self.assertEqual(os.readlink(os.path.join(s.cwd, name)), missing)

    def test_a_link_to_a_link_is_refused(self):
        s = self.session(
            files={"FILE3": b"0      DOG    ", "TOPTEN": None}, stderr=refused("TOPTEN", "a link to a link")
        )
        table = self.outside(s, "table", topten_bytes({}))
        chain = self.outside(s, "chain")
        os.symlink(table, chain)
        os.symlink(chain, os.path.join(s.cwd, "TOPTEN"))
        to_menu(s)
        start_activity(s, "table", 3)
        self.assert_data_file_ending(s)
        with open(table, "rb") as f:
            self.assertEqual(f.read(), topten_bytes({}))

    def test_a_link_another_user_planted_is_refused(self):
        """In a shared directory any member of the group may plant a link;
        only the player's own, root's and the directory owner's are
        followed. Making another user's link needs root."""
        if os.geteuid() != 0:
            self.skipTest("making another user's link needs root")
        for activity, length, name in (
            ("draw", 4, "FILE4"),
            ("unmark", 5, "FILE5"),
            ("table", 3, "TOPTEN"),
            ("print", 3, "LPT1"),
        ):
            with self.subTest(activity=activity):
                files = {"FILE3": b"0      DOG    ", "TOPTEN": topten_bytes({})}
                files[name] = None
                ending = "Device unavailable" if name == "LPT1" else "Path/File access error"
                s = self.session(
                    files=files, stderr="zephorandum: %s: %s (a link another user made)\n" % (name, ending)
                )
                thesis = self.outside(s, "thesis", b"chapter one\n")
                link = os.path.join(s.cwd, name)
                os.symlink(thesis, link)
                os.lchown(link, 65534, 65534)
                to_menu(s)
                if activity == "print":
                    # The printer's ending: a port that cannot be had.
                    tmuxlib.setup_one_player(s, "Ann", 3, printed=True)
                    s.wait_for_text("Device unavailable in line 0 of module ZEPHORAN at address ")
                    s.wait_for_text("Hit any key to return to system")
                    time.sleep(0.7)  # past the pause that drops keys typed ahead
                    s.send("Space")
                    self.assertEqual(s.wait_for_exit(), "rc=1")
                else:
                    start_activity(s, activity, length)
                    self.assert_data_file_ending(s)
                with open(thesis, "rb") as f:
                    self.assertEqual(f.read(), b"chapter one\n")

    def test_anything_but_a_regular_file_is_refused_without_waiting(self):
        def fifo(path):
            os.mkfifo(path)

        def unix_socket(path):
            sock = socket.socket(socket.AF_UNIX)
            sock.bind(path)
            self.addCleanup(sock.close)

        def device(path):
            os.symlink("/dev/zero", path)

        def directory(path):
            os.mkdir(path)

        cases = [
            ("table", 3, fifo),
            ("draw", 3, fifo),
            ("add", 4, fifo),
            ("unmark", 5, fifo),
            ("erase", 6, fifo),
            ("draw", 4, unix_socket),
            ("table", 3, unix_socket),
            ("add", 5, device),
            ("unmark", 6, device),
            ("table", 3, device),
            ("draw", 5, directory),
            ("table", 3, directory),
        ]
        for activity, length, make in cases:
            with self.subTest(activity=activity, kind=make.__name__):
                name = "TOPTEN" if activity == "table" else "FILE%d" % length
                files = {name: None}
                if activity == "table":
                    files["FILE3"] = b"0      DOG    "
                s = self.session(files=files, stderr=refused(name, "not a regular file"))
                make(os.path.join(s.cwd, name))
                to_menu(s)
                start_activity(s, activity, length)
                self.assert_data_file_ending(s)


class AnotherTerminal(tmuxlib.SessionTest):
    def hold(self, s, name):
        """Locks a file of the game directory as another game would; returns
        the open file, whose closing releases it."""
        f = open(os.path.join(s.cwd, name), "rb")
        self.addCleanup(f.close)
        fcntl.flock(f, fcntl.LOCK_EX)
        return f

    def test_a_waiting_operation_says_why_and_goes_on_when_the_file_is_free(self):
        for activity, length in (("draw", 3), ("add", 4), ("unmark", 5), ("erase", 6)):
            with self.subTest(activity=activity):
                s = self.session(files={"FILE3": b"0      DOG    "})
                held = self.hold(s, "FILE%d" % length)
                to_menu(s)
                start_activity(s, activity, length)
                s.wait_for_row(24, waiting_line("FILE%d" % length))
                held.close()
                if activity == "draw":
                    s.wait_for(lambda rows: "Ann, enter your word (or * to quit):" in rows[24], "the board")
                    self.assertEqual(s.file("FILE3"), b" 1     *DOG   ")
                elif activity == "add":
                    s.wait_for(
                        lambda rows: tmuxlib.WORD_PROMPT.match(rows[5]) and rows[24] == "", "the first word prompt"
                    )
                else:
                    wait_for_menu(s)
                    self.assertEqual(s.file("FILE%d" % length)[:7], b"0      ")
                self.assertNotIn(waiting_line("FILE%d" % length), s.text())

    def test_ctrl_c_ends_the_wait_as_it_ends_an_entry(self):
        s = self.session()
        self.hold(s, "FILE4")
        to_menu(s)
        start_activity(s, "unmark", 4)
        s.wait_for_row(24, waiting_line("FILE4"))
        s.send("C-c")
        s.wait_for_row(24, waiting_line("FILE4") + "*Break*")
        s.wait_for_row(25, "Hit any key to return to system")
        time.sleep(0.7)  # past the pause that protects the last words
        s.send("Space")
        s.wait_for_exit()


class StandardError(unittest.TestCase):
    def test_what_the_user_gave_reaches_standard_error_escaped(self):
        """A title-setting OSC, a screen clear, a C1 CSI and a byte that is no
        UTF-8 in a directory name: shown as \\xHH, a backslash doubled."""
        base = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, base)
        with open(os.path.join(base, "plain"), "wb"):
            pass
        hostile = b"\x1b]0;owned\x07\x1b[2J\xc2\x9b6n\xff\\\xc3\xa4"
        path = os.fsencode(base) + b"/plain/" + hostile
        result = subprocess.run(
            [tmuxlib.BINARY, "--dir", path], stdin=subprocess.DEVNULL, capture_output=True, timeout=20
        )
        self.assertEqual(result.returncode, 1)
        shown = b"\\x1B]0;owned\\x07\\x1B[2J\\xC2\\x9B6n\\xFF\\\\\xc3\xa4"
        self.assertEqual(
            result.stderr,
            b"zephorandum: cannot create the game directory '"
            + os.fsencode(base)
            + b"/plain/"
            + shown
            + b"': Not a directory\n",
        )


if __name__ == "__main__":
    tmuxlib.main()
