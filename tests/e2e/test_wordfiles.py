"""The three word-file menus of the real binary: words added and corrected,
used words unmarked, a file erased after its confirmation; the files' bytes
checked in the session's working directory afterwards."""

import tmuxlib
from tmuxlib import answer, choose, to_menu, wait_for_menu

CHOICE_3_TO_7 = " " * 9 + "Choice (3, 4, 5, 6, or 7)?"
SURE = "Are you SURE you want to erase this file (Y or N)?"


def last_rows(rows, n):
    """The last n rows that hold something."""
    return [r for r in rows if r][-n:]


class AddAndCorrect(tmuxlib.SessionTest):
    def test_words_added_one_refused_and_one_corrected(self):
        s = self.session(files={"FILE4": b"0      ABLE   "})
        to_menu(s)
        choose(s, 2)
        s.wait_for_row(20, " " * 9 + "Choice (3, 4, 5, or 6)?")
        self.assertEqual(s.row(9), " " * 19 + "│             │ ADD MENU │             │")
        answer(s, "4")
        # One word in the file: the first new one is word number 2.
        rows = s.wait_for(lambda rows: rows[5] == "Word Number 2 ;  Word?", "word number 2")
        self.assertEqual(rows[1], "Type in words, pressing ENTER after each word. Type an asterisk (*) to quit.")

        answer(s, "COLD")
        s.wait_for_row(6, "Word Number 3 ;  Word?")
        # Each word is written as soon as it is taken.
        self.assertEqual(s.file("FILE4"), b"0      ABLE   COLD   ")
        answer(s, "WARMTH")
        rows = s.wait_for(lambda rows: rows[10] == "Word Number 3 ;  Word?", "word number 3 again")
        self.assertEqual(rows[6:10], ["Word Number 3 ;  Word? WARMTH", "", "Word is NOT of length 4", ""])
        answer(s, "DSUK")
        s.wait_for_row(11, "Word Number 4 ;  Word?")
        answer(s, "*")

        # Only a capital Y counts: typed with Caps Lock on, y arrives as Y and
        # Y arrives as y, which is asked again on the next line.
        s.wait_for_row(13, "Do you wish to correct a word (Y or N)?")
        s.send_literal("Y")
        s.send("Enter")
        s.wait_for_row(14, "Do you wish to correct a word (Y or N)?")
        self.assertEqual(s.row(13), "Do you wish to correct a word (Y or N)? y")
        answer(s, "Y")
        s.wait_for_row(16, "Enter the word number of the word:")
        # Three words: 4 is no word number.
        answer(s, "4")
        s.wait_for_text("Invalid number! Try again!")
        rows = s.wait_for(lambda rows: last_rows(rows, 1) == ["Enter the word number of the word:"], "the number again")
        answer(s, "3")
        s.wait_for_text("The word is DSUK.   Enter correct word:")
        answer(s, "DUSK")
        s.wait_for_text("Do you wish to correct another word (Y or N)?")
        answer(s, "N")
        wait_for_menu(s)
        self.assertEqual(s.file("FILE4"), b"0      ABLE   COLD   DUSK   ")

        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")


class UnmarkAndErase(tmuxlib.SessionTest):
    def menu_choice(self, s, menu, title, choice):
        choose(s, menu)
        s.wait_for_row(20, CHOICE_3_TO_7)
        self.assertIn(title, s.row(9))
        answer(s, str(choice))

    def test_unmarking_releases_every_used_word(self):
        files = {"FILE5": b" 2     *APPLE BREAD  *CRANE ", "FILE6": b" 1     *ORANGE"}
        s = self.session(files=files)
        before3 = s.file("FILE3")
        to_menu(s)
        self.menu_choice(s, 3, "UNMARK MENU", 5)
        wait_for_menu(s)
        self.assertEqual(s.file("FILE5"), b"0      APPLE  BREAD  CRANE  ")
        self.assertEqual(s.file("FILE6"), files["FILE6"])
        # A marked six-letter word gets its blank back.
        self.menu_choice(s, 3, "UNMARK MENU", 6)
        wait_for_menu(s)
        self.assertEqual(s.file("FILE6"), b"0      ORANGE ")
        # 7 goes back and touches nothing.
        self.menu_choice(s, 3, "UNMARK MENU", 7)
        wait_for_menu(s)
        self.assertEqual(s.file("FILE3"), before3)
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_erasing_after_the_confirmation(self):
        s = self.session()
        before6 = s.file("FILE6")
        self.assertGreater(len(s.file("FILE3")), 7)
        to_menu(s)

        # N leaves the file alone.
        self.menu_choice(s, 4, "ERASE MENU", 6)
        s.wait_for_row(20, " " * 9 + SURE)
        answer(s, "N")
        wait_for_menu(s)
        self.assertEqual(s.file("FILE6"), before6)

        # Any other answer is asked again on the next line; either case of Y
        # counts.
        self.menu_choice(s, 4, "ERASE MENU", 3)
        s.wait_for_row(20, " " * 9 + SURE)
        answer(s, "YES")
        s.wait_for_row(21, SURE)
        answer(s, "y")
        wait_for_menu(s)
        self.assertEqual(s.file("FILE3"), b"0      ")
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_erasing_a_missing_file_ends_through_the_trap(self):
        s = self.session(
            files={"FILE5": None}, stderr="zephorandum: FILE5: File not found (No such file or directory)\n"
        )
        to_menu(s)
        self.menu_choice(s, 4, "ERASE MENU", 5)
        s.wait_for_row(20, " " * 9 + SURE)
        answer(s, "Y")
        s.wait_for_text("Problem using a data file...Check file directory & copy from back-up if needed.")
        s.wait_for_text("Press any key to continue")
        s.send("Space")
        self.assertEqual(s.wait_for_exit(), "rc=1")
        # Nothing is created.
        self.assertIsNone(s.file("FILE5"))
        self.assertEqual(s.flag("alternate_on"), "0")


if __name__ == "__main__":
    tmuxlib.main()
