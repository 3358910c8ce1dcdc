#!/usr/bin/env python3
"""The real binary in tmux playing printed games: the record lands in LPT1 in
the current directory (appended to by every run) or in the file that
ZEPHORANDUM_PRINTER names; a port that cannot be opened ends the program
with the standard report.

Usage: test_printer.py <binary> <data dir>
"""
import os
import tempfile
import time

import tmuxlib
from tmuxlib import answer, choose, quit_program, to_menu

RULE = b"\xc4" * 20
# One word, so the secret is known: DOG.
ONE_WORD = {"FILE3": b"0      DOG    "}


def one_player_record(name_column, name, probes, word, rounds):
    """The bytes of a one-player record whose probes are all even."""
    record = b"\r\n" * 4 + b" " * (name_column - 1) + name + b"\r\n\r\nEVEN       ODD\r\n" + RULE + b"\r\n"
    for probe in probes:
        record += probe + b"\r\n"
    record += b"\r\n\r\n" + b" " * 11 + name + b", great! " + word + b" is correct! " + str(rounds).encode()
    return record + b"  turns were used.\r\n\r\n"


class PrinterInTerminal(tmuxlib.SessionTest):
    def start(self, env=None, files=None, stderr=""):
        s = self.session(env=env, files=dict(ONE_WORD, **(files or {})), stderr=stderr)
        to_menu(s)
        return s

    def prompt_then(self, s, prompt, text):
        s.wait_for_text(prompt)
        answer(s, text)

    def set_up_game(self, s, printed):
        """From the main menu: one player, Ann, three letters, `printed` to the record question."""
        choose(s, 1)
        self.prompt_then(s, "How many players are there (1 to 3)?", "1")
        self.prompt_then(s, "Please enter your name", "Ann")
        self.prompt_then(s, "What length of word do you want (3 to 6)?", "3")
        self.prompt_then(s, "Do you want a printed record of this game (Y or N)?", printed)

    def finish_game(self, s, found):
        """After the probes: the found word (`found` is its message), the
        table, the menu, and the exit."""
        self.prompt_then(s, "Ann, enter your word (or * to quit):", "DOG")
        s.wait_for_text(found)
        s.send("Space")
        s.wait_for_text("Turns")  # the top-ten table
        s.send("Space")
        quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def play_recorded_game(self, s):
        """Ann: CAT, then DOG."""
        self.set_up_game(s, "Y")
        self.prompt_then(s, "Ann, enter your word (or * to quit):", "CAT")
        s.wait_for(lambda rows: rows[5] == "CAT", "CAT on the board")
        self.finish_game(s, "Ann, great! DOG is correct! 2  turns were used.")

    def test_lpt1_in_the_current_directory_keeps_earlier_records(self):
        record = one_player_record(7, b"Ann", [b"CAT"], b"DOG", 2)
        s = self.start()
        self.play_recorded_game(s)
        self.assertEqual(s.file("LPT1"), record)
        # The next run finds that paper and prints behind it.
        s = self.start(files={"LPT1": record})
        self.play_recorded_game(s)
        self.assertEqual(s.file("LPT1"), record + record)

    def test_zephorandum_printer_names_another_file(self):
        s = self.start({"ZEPHORANDUM_PRINTER": "paper.txt"})
        self.play_recorded_game(s)
        self.assertEqual(s.file("paper.txt"), one_player_record(7, b"Ann", [b"CAT"], b"DOG", 2))
        self.assertIsNone(s.file("LPT1"))

    def test_a_game_without_record_opens_no_port(self):
        s = self.start()
        self.set_up_game(s, "N")
        self.finish_game(s, "Ann, great! DOG is correct! 1  turns were used.")
        self.assertIsNone(s.file("LPT1"))

    def test_a_port_that_cannot_be_opened_ends_with_the_standard_report(self):
        missing = os.path.join(tempfile.gettempdir(), "zeph-e2e-no-such-dir-%d" % os.getpid(), "lp")
        s = self.start(
            {"ZEPHORANDUM_PRINTER": missing},
            stderr="zephorandum: %s: Device unavailable (No such file or directory)\n" % missing,
        )
        self.set_up_game(s, "Y")
        s.wait_for_text("Device unavailable in line 0 of module ZEPHORAN at address ")
        s.wait_for_text("Hit any key to return to system")
        time.sleep(0.7)  # past the pause that drops keys typed ahead
        s.send("Space")
        # A failure, as the shell sees it.
        self.assertEqual(s.wait_for_exit(), "rc=1")


if __name__ == "__main__":
    tmuxlib.main()
