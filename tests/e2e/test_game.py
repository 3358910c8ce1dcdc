"""Whole games of the real binary: the setup dialog, the board, the found and
give-up messages, the top-ten table and the files afterwards. The word file
holds known words, so the secret words are known."""

import re

import tmuxlib
from tmuxlib import answer, choose, number_text, to_menu, topten_bytes, wait_for_menu

PRESS_ANY_KEY = " " * 11 + "Press any key to continue"
TABLE_HEADING = "Length   Name            Turns    │   Length    Name           Turns"


def placed(*pieces):
    """A screen row from (column, text) pieces, trailing blanks removed."""
    row = [" "] * 80
    for column, text in pieces:
        row[column - 1 : column - 1 + len(text)] = text
    return "".join(row).rstrip()


def table_row(left, right):
    """A row of the top-ten table from two (length, name, turns) entries;
    turns None is an empty place."""
    pieces = [(35, "│")]
    for (length, name, turns), (c_length, c_name, c_turns) in ((left, (3, 10, 27)), (right, (41, 49, 65))):
        pieces += [
            (c_length, number_text(length)),
            (c_name, name if turns is not None else "------"),
            (c_turns, number_text(turns) if turns is not None else " --"),
        ]
    return placed(*pieces)


def empty(length):
    return (length, "", None)


class OnePlayer(tmuxlib.SessionTest):
    def test_a_found_word_enters_the_table(self):
        # Two results already stand for three letters; a new 3 goes behind
        # the 3 there, the 5 moves down.
        old = {1: (b"Zed", 2), 2: (b"Bea", 3), 3: (b"Cy", 5)}
        s = self.session(files={"FILE3": b"0      DOG    ", "TOPTEN": topten_bytes(old)})
        to_menu(s)
        tmuxlib.setup_one_player(s, "aNN")
        prompt = "Ann, enter your word (or * to quit):"
        rows = s.wait_for(lambda rows: prompt in rows[24], "the first probe prompt")
        self.assertEqual(rows[1], " " * 6 + "Ann")
        self.assertEqual(rows[3], "EVEN       ODD")
        self.assertEqual(rows[4], "─" * 20)
        self.assertEqual(rows[23], " " * 9 + "┌" + "─" * 63 + "┐")

        # DOG and CAT share no letter: EVEN; GOT shares the O: ODD.
        answer(s, "CAT")
        s.wait_for_row(5, "CAT")
        answer(s, "GOT")
        s.wait_for_row(6, " " * 11 + "GOT")
        self.assertEqual(s.row(5), "CAT")
        answer(s, "DOG")
        s.wait_for_row(24, "Ann, great! DOG is correct! 3  turns were used.")
        s.wait_for_row(25, PRESS_ANY_KEY)
        # The found word is not written on the board.
        self.assertEqual(s.row(7), "")

        s.send("Space")
        rows = s.wait_for(lambda rows: rows[25] == " " * 26 + "Press any key to continue", "the table")
        self.assertEqual(rows[1], TABLE_HEADING)
        self.assertEqual(rows[13], TABLE_HEADING)
        self.assertEqual(rows[12], "─" * 34 + "┼" + "─" * 40)
        expected = [(3, "Zed", 2), (3, "Bea", 3), (3, "Ann", 3), (3, "Cy", 5)] + [empty(3)] * 6
        for k in range(10):
            self.assertEqual(rows[2 + k], table_row(expected[k], empty(4)), "row %d" % (2 + k))
            self.assertEqual(rows[14 + k], table_row(empty(5), empty(6)), "row %d" % (14 + k))
        s.send("Space")
        wait_for_menu(s)

        self.assertEqual(s.file("FILE3"), b" 1     *DOG   ")
        self.assertEqual(
            s.file("TOPTEN"), topten_bytes({1: (b"Zed", 2), 2: (b"Bea", 3), 3: (b"Ann", 3), 4: (b"Cy", 5)})
        )

        # A second game keeps the set-up (y in either case), but the only word
        # is used: the game is abandoned before the board.
        choose(s, 1)
        s.wait_for_row(10, " " * 9 + "Same set-up as last game (Y or N)?")
        s.send_literal("Y")  # arrives as y
        s.send("Enter")
        s.wait_for_row(10, " " * 9 + "You have used all of the available words of length 3.")
        s.wait_for_row(24, tmuxlib.PAUSE_ROW)
        s.send("Space")
        wait_for_menu(s)
        self.assertEqual(s.file("FILE3"), b" 1     *DOG   ")

        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")


class TwoPlayers(tmuxlib.SessionTest):
    def test_one_gives_up_and_the_other_finds(self):
        s = self.session(files={"FILE3": b"0      DOG    CAT    "})
        to_menu(s)
        choose(s, 1)
        s.wait_for_row(10, " " * 9 + "How many players are there (1 to 3)?")
        answer(s, "2")
        s.wait_for_row(12, " " * 9 + "Please enter the players' names (stay within brackets):")
        s.wait_for_row(14, " " * 9 + "Player 1 : [" + " " * 20 + "]")
        answer(s, "ann")
        s.wait_for_row(15, " " * 9 + "Player 2 : [" + " " * 20 + "]")
        answer(s, "BOB MC")
        s.wait_for_row(17, " " * 9 + "What length of word do you want (3 to 6)?")
        answer(s, "3")
        s.wait_for_row(19, " " * 9 + "Do you want a printed record of this game (Y or N)?")
        answer(s, "n")

        rows = s.wait_for(lambda rows: "Ann, enter your word (or * to quit):" in rows[24], "Ann's turn")
        self.assertEqual(rows[1], placed((7, "Ann"), (21, "│"), (32, "Bob Mc")))
        self.assertEqual(rows[3], "EVEN       ODD      │     EVEN       ODD")
        self.assertEqual(rows[4], "─" * 20 + "┼" + "─" * 25)
        # Both files' words are drawn and marked, one for each player.
        self.assertEqual(s.file("FILE3"), b" 2     *DOG   *CAT   ")

        # Round 1: ZZZ matches neither word; DOT matches DOG twice, CAT once.
        answer(s, "ZZZ")
        s.wait_for(lambda rows: "Bob Mc, enter your word (or * to quit):" in rows[24], "Bob's turn")
        answer(s, "DOT")
        rows = s.wait_for(lambda rows: "Ann, enter your word (or * to quit):" in rows[24], "round 2")
        dot_row = rows[5]

        # Round 2: Ann gives up, which tells her word; Bob has the other.
        answer(s, "*")
        rows = s.wait_for(lambda rows: rows[25] == PRESS_ANY_KEY, "the give-up message")
        m = re.fullmatch(r" {11}Sorry, Ann\. Your word was (DOG|CAT)\.", rows[24])
        self.assertTrue(m, rows[24])
        bobs = "CAT" if m.group(1) == "DOG" else "DOG"
        dot_column = 27 if bobs == "DOG" else 38
        self.assertEqual(dot_row, placed((1, "ZZZ"), (21, "│"), (dot_column, "DOT")))
        s.send("Space")
        s.wait_for(lambda rows: "Bob Mc, enter your word (or * to quit):" in rows[24], "Bob's turn in round 2")
        answer(s, bobs)
        s.wait_for_row(24, "Bob Mc, great! %s is correct! 2  turns were used." % bobs)
        s.send("Space")

        # Only Bob found his word. The table's key prompt is its last row:
        # once it is there, the rows above it are too.
        rows = s.wait_for(lambda rows: rows[25] == " " * 26 + "Press any key to continue", "the table")
        self.assertEqual(rows[1], TABLE_HEADING)
        self.assertEqual(rows[2], table_row((3, "Bob Mc", 2), empty(4)))
        self.assertEqual(rows[3], table_row(empty(3), empty(4)))
        s.send("Space")
        wait_for_menu(s)
        self.assertEqual(s.file("TOPTEN"), topten_bytes({1: (b"Bob Mc", 2)}))

        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")


if __name__ == "__main__":
    tmuxlib.main()
