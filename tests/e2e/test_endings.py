"""How the program ends, as a shell sees it: the exit status, and one line on
standard error after the terminal is back for an ending that is a failure."""

import os
import shutil
import tempfile

import tmuxlib
from tmuxlib import answer, choose, quit_program, to_menu, topten_bytes

DATA_FILE_MESSAGE = "Problem using a data file...Check file directory & copy from back-up if needed."


def give_up_one_game(s):
    """From the main menu: a one-player game given up at once, up to the
    end of the game, where the table is read."""
    tmuxlib.setup_one_player(s, "ann")
    s.wait_for_text("Ann, enter your word (or * to quit):")
    answer(s, "*")
    s.wait_for_text("Sorry, Ann.")
    s.send("Space")


def unmark_three_letter_words(s):
    choose(s, 3)
    s.wait_for_text("Choice (3, 4, 5, 6, or 7)?")
    answer(s, "3")


def press_until_ended(s):
    """The last key wait discards keys typed during its short pause: press
    keys until one counts."""
    ended = tmuxlib.poll(
        lambda: s.send("x") or tmuxlib.poll(lambda: os.path.exists(s.rc_file), 0.3), timeout=tmuxlib.TIMEOUT
    )
    if not ended:
        raise AssertionError("the program did not end after its key; screen:\n%s" % s.text())


class Endings(tmuxlib.SessionTest):
    def test_error_endings_fail_with_one_line_on_standard_error(self):
        ten_entries = b"".join(line + b"\r\n" for line in topten_bytes().split(b"\r\n")[:30])
        # (TOPTEN, the last words on the screen, whether a key wait follows
        # them, the line on standard error)
        cases = [
            (None, DATA_FILE_MESSAGE, False, "zephorandum: TOPTEN: File not found (No such file or directory)\n"),
            (
                ten_entries,
                "Input past end of file in line 0 of module ZEPHORAN",
                True,
                "zephorandum: TOPTEN: Input past end of file (10 of 40 entries; restore it from data/TOPTEN)\n",
            ),
        ]
        for topten, last_words, key_wait, line in cases:
            with self.subTest(last_words=last_words):
                s = self.session(files={"TOPTEN": topten}, stderr=line)
                to_menu(s)
                give_up_one_game(s)
                s.wait_for_text(last_words)
                if key_wait:
                    s.wait_for_text("Hit any key to return to system")
                    press_until_ended(s)
                else:
                    s.send("Space")
                self.assertEqual(s.wait_for_exit(), "rc=1")
                self.assertEqual(s.flag("alternate_on"), "0")
                self.assertEqual(s.file("TOPTEN"), topten, "the table was changed")

    def test_a_word_file_that_is_a_directory(self):
        s = self.session(
            files={"FILE3": None}, stderr="zephorandum: FILE3: Path/File access error (not a regular file)\n"
        )
        os.mkdir(os.path.join(s.cwd, "FILE3"))
        to_menu(s)
        unmark_three_letter_words(s)
        s.wait_for_text(DATA_FILE_MESSAGE)
        s.send("Space")
        self.assertEqual(s.wait_for_exit(), "rc=1")

    def test_ctrl_c_at_a_printer_message_ends_as_break_does(self):
        # A printer that is always out of paper.
        s = self.session(env={"ZEPHORANDUM_PRINTER": "/dev/full"})
        to_menu(s)
        choose(s, 1)
        for prompt, text in (
            ("How many players are there (1 to 3)?", "1"),
            ("Please enter your name", "Ann"),
            ("What length of word do you want (3 to 6)?", "3"),
            ("Do you want a printed record of this game (Y or N)?", "Y"),
        ):
            s.wait_for_text(prompt)
            answer(s, text)
        s.wait_for_row(23, "Printer is out of paper; please add paper.")
        s.wait_for_row(24, "Press any key to continue")
        s.send("C-c")
        s.wait_for_row(24, "Press any key to continue*Break*")
        s.wait_for_row(25, "Hit any key to return to system")
        press_until_ended(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_a_sound_file_that_cannot_be_written_is_reported_at_the_end(self):
        place = tempfile.mkdtemp(prefix="zeph-e2e-sound-")
        self.addCleanup(shutil.rmtree, place, True)
        os.mkfifo(os.path.join(place, "fifo"))
        os.mkdir(os.path.join(place, "directory"))
        # (the file named, the reason given); nobody ever reads the FIFO.
        for name, reason in (
            ("nowhere/tunes.wav", "No such file or directory"),
            ("fifo", "not a regular file"),
            ("directory", "not a regular file"),
        ):
            with self.subTest(name=name):
                path = os.path.join(place, name)
                s = self.session(
                    env={"ZEPHORANDUM_AUDIO": "wav:" + path},
                    stderr="zephorandum: cannot write the sound to %s: %s; the tunes went on silently\n"
                    % (path, reason),
                )
                to_menu(s)
                # A refused choice buzzes.
                s.send_literal("0")
                s.send("Enter")
                s.wait_for_row(20, tmuxlib.MENU_PROMPT)
                quit_program(s)
                self.assertEqual(s.wait_for_exit(), "rc=0")
                self.assertEqual(s.flag("alternate_on"), "0")


if __name__ == "__main__":
    tmuxlib.main()
