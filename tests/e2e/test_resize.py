"""A terminal smaller than 80x25 shows a notice with the size needed and the
size now; once it is large enough again the whole screen comes back."""

import tmuxlib
from tmuxlib import MENU_PROMPT, TITLE_ROW


class Resize(tmuxlib.SessionTest):
    def test_starting_small_shows_the_notice_until_resized(self):
        s = self.session(width=60, height=20)
        s.wait_for_text("80 x 25")
        self.assertIn("60 x 20", s.text())
        self.assertNotIn("ZEPHORANDUM", s.text())
        s.resize(80, 25)
        tmuxlib.wait_for_title(s)
        self.assertEqual(s.row(10), TITLE_ROW)
        self.assertEqual(s.row(24), tmuxlib.PAUSE_ROW)

    def test_shrinking_and_growing_keeps_the_screen_and_the_entry(self):
        s = self.session()
        tmuxlib.to_menu(s)
        s.send_literal("12")
        s.wait_for_row(20, MENU_PROMPT + " 12")
        before = [s.row(n) for n in range(1, 26)]
        for width, height in ((79, 25), (80, 24), (40, 10)):
            with self.subTest(size=(width, height)):
                s.resize(width, height)
                s.wait_for_text("%d x %d" % (width, height))
                # Typing while the screen cannot be seen goes nowhere.
                s.send_literal("x")
                s.resize(80, 25)
                s.wait_for_row(20, MENU_PROMPT + " 12")
                self.assertEqual([s.row(n) for n in range(1, 26)], before)
        # The entry goes on where it was: 123 is out of range, so the prompt
        # is blanked and asked again with no "Redo from start" (an x in the
        # entry would have made it no number).
        s.send_literal("3")
        s.wait_for_row(20, MENU_PROMPT + " 123")
        s.send("Enter")
        s.wait_for_row(20, MENU_PROMPT)
        self.assertNotIn("Redo from start", s.text())
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")


if __name__ == "__main__":
    tmuxlib.main()
