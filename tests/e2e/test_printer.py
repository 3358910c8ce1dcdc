#!/usr/bin/env python3
"""The real binary in tmux playing printed games: the record lands in LPT1 in
the current directory (appended to by every run) or in the file that
ZEPHORANDUM_PRINTER names; a port that cannot be opened ends the program
with the standard report.

Usage: test_printer.py <binary> <data dir>
"""
import os
import shutil
import sys
import tempfile
import time
import unittest

from test_shell import MENU_PROMPT, PAUSE_ROW, Tmux, shquote

BINARY = None
DATA_DIR = None

RULE = b"\xc4" * 20


def one_player_record(name_column, name, probes, word, rounds):
    """The bytes of a one-player record whose probes are all even."""
    record = b"\r\n" * 4 + b" " * (name_column - 1) + name + b"\r\n\r\nEVEN       ODD\r\n" + RULE + b"\r\n"
    for probe in probes:
        record += probe + b"\r\n"
    record += b"\r\n\r\n" + b" " * 11 + name + b", great! " + word + b" is correct! " + str(rounds).encode()
    return record + b"  turns were used.\r\n\r\n"


class PrinterInTerminal(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zeph-e2e-printer-")
        shutil.copy(os.path.join(DATA_DIR, "TOPTEN"), self.dir)
        self.term = None

    def tearDown(self):
        if self.term:
            self.term.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, env=None):
        if self.term:
            self.term.close()
        # One word, so the secret is known: DOG.
        with open(os.path.join(self.dir, "FILE3"), "wb") as f:
            f.write(b"0      DOG    ")
        self.term = Tmux(shquote(BINARY), self.dir, dict({"ZEPHORANDUM_AUDIO": "none"}, **(env or {})))
        self.term.wait_for_row(24, PAUSE_ROW)
        self.term.send("Space")
        self.term.wait_for_row(20, MENU_PROMPT)

    def wait_for_text(self, text):
        return self.term.wait_for(lambda rows: any(text in row for row in rows), repr(text))

    def answer(self, prompt, text):
        self.wait_for_text(prompt)
        self.term.type(text)
        self.term.send("Enter")

    def set_up_game(self, printed):
        """From the main menu: one player, Ann, three letters, `printed` to the record question."""
        self.term.type("1")
        self.term.send("Enter")
        self.answer("How many players are there (1 to 3)?", "1")
        self.answer("Please enter your name", "ann")
        self.answer("What length of word do you want (3 to 6)?", "3")
        self.answer("Do you want a printed record of this game (Y or N)?", printed)

    def play_recorded_game(self):
        """Ann, CAT then DOG; Caps Lock is on, so lower case arrives as capitals."""
        self.set_up_game("y")
        self.answer("Ann, enter your word (or * to quit):", "cat")
        self.term.wait_for(lambda rows: rows[4] == "CAT", "CAT on the board")
        self.answer("Ann, enter your word (or * to quit):", "dog")
        self.wait_for_text("Ann, great! DOG is correct! 2  turns were used.")
        self.term.send("Space")
        self.wait_for_text("Turns")  # the top-ten table
        self.term.send("Space")
        self.term.wait_for_row(20, MENU_PROMPT)
        self.term.type("6")
        self.term.send("Enter")
        self.assertEqual(self.term.exit_status(), 0)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_lpt1_in_the_current_directory_keeps_earlier_records(self):
        record = one_player_record(7, b"Ann", [b"CAT"], b"DOG", 2)
        self.start()
        self.play_recorded_game()
        self.assertEqual(self.read(os.path.join(self.dir, "LPT1")), record)
        self.start()
        self.play_recorded_game()
        self.assertEqual(self.read(os.path.join(self.dir, "LPT1")), record + record)

    def test_zephorandum_printer_names_another_file(self):
        paper = os.path.join(self.dir, "paper.txt")
        self.start({"ZEPHORANDUM_PRINTER": paper})
        self.play_recorded_game()
        self.assertEqual(self.read(paper), one_player_record(7, b"Ann", [b"CAT"], b"DOG", 2))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "LPT1")))

    def test_a_game_without_record_opens_no_port(self):
        self.start()
        self.set_up_game("n")
        self.answer("Ann, enter your word (or * to quit):", "dog")
        self.wait_for_text("Ann, great! DOG is correct! 1  turns were used.")
        self.term.send("Space")
        self.wait_for_text("Turns")
        self.term.send("Space")
        self.term.wait_for_row(20, MENU_PROMPT)
        self.term.type("6")
        self.term.send("Enter")
        self.assertEqual(self.term.exit_status(), 0)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "LPT1")))

    def test_a_port_that_cannot_be_opened_ends_with_the_standard_report(self):
        self.start({"ZEPHORANDUM_PRINTER": os.path.join(self.dir, "no", "such", "dir")})
        self.set_up_game("y")
        self.wait_for_text("Device unavailable in line 0 of module ZEPHORAN at address ")
        self.wait_for_text("Hit any key to return to system")
        time.sleep(0.7)  # past the pause that drops keys typed ahead
        self.term.send("Space")
        self.assertEqual(self.term.exit_status(), 0)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: test_printer.py <binary> <data dir>")
    BINARY = os.path.abspath(sys.argv[1])
    DATA_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]], verbosity=2)
