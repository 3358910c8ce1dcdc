"""While the program waits for something other than a key (a tune in the
foreground), the terminal shows the screen as it stands, cursor hidden."""

import tmuxlib
from tmuxlib import poll


def cursor_hidden_before(s, text):
    """True once the cursor is seen hidden while `text` is not on the screen
    yet (the screen is read first, so a hidden cursor seen after it belongs
    to the wait before `text`)."""

    def hidden_while_waiting():
        if text in s.text():
            return "too late"
        return s.flag("cursor_flag") == "0"

    return poll(hidden_while_waiting, timeout=tmuxlib.TIMEOUT) is True


class Waits(tmuxlib.SessionTest):
    def test_the_first_warning_tune_hides_the_cursor(self):
        # The erase menu's first warning is the run's first tune, so it plays
        # in the foreground for 1.5 s before the question comes.
        s = self.session()
        tmuxlib.to_menu(s)
        tmuxlib.choose(s, 4)
        s.wait_for_text("Choice (3, 4, 5, 6, or 7)?")
        s.send_literal("3")
        s.send("Enter")
        self.assertTrue(cursor_hidden_before(s, "Are you SURE"), "the cursor stayed visible during the tune")
        s.wait_for_text("Are you SURE you want to erase this file (Y or N)?")
        tmuxlib.answer(s, "N")
        tmuxlib.wait_for_menu(s)
        with open(tmuxlib.DATA_DIR + "/FILE3", "rb") as f:
            self.assertEqual(s.file("FILE3"), f.read())

    def test_the_first_victory_tune_hides_the_cursor(self):
        s = self.session(files={"FILE3": b"0      DOG    "})
        tmuxlib.to_menu(s)
        tmuxlib.setup_one_player(s, "ann")
        s.wait_for_text("Ann, enter your word (or * to quit):")
        tmuxlib.answer(s, "DOG")
        self.assertTrue(cursor_hidden_before(s, "great!"), "the cursor stayed visible during the tune")
        s.wait_for_text("Ann, great! DOG is correct! 1  turns were used.")


if __name__ == "__main__":
    tmuxlib.main()
