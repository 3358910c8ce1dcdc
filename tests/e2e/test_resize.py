"""A terminal smaller than 80x25 shows a notice with the size needed and the
size now; once it is large enough again the whole screen comes back."""

import tmuxlib
from tmuxlib import READY, echoed, start_text_entry


class Resize(tmuxlib.SessionTest):
    def test_starting_small_shows_the_notice_until_resized(self):
        s = self.session(width=60, height=20)
        s.wait_for_text("80 x 25")
        self.assertIn("60 x 20", s.text())
        self.assertNotIn("Zephorandum", s.text())
        s.resize(80, 25)
        s.wait_for_text(READY.rstrip())
        self.assertEqual(s.row(1), "Zephorandum console check")

    def test_shrinking_and_growing_keeps_the_screen_and_the_entry(self):
        s = self.session()
        start_text_entry(s)
        s.send_literal("abc")
        s.wait_for_text("Text? abc")
        before = [s.row(n) for n in range(1, 26)]
        for width, height in ((79, 25), (80, 24), (40, 10)):
            with self.subTest(size=(width, height)):
                s.resize(width, height)
                s.wait_for_text("%d x %d" % (width, height))
                # Typing while the screen cannot be seen goes nowhere.
                s.send_literal("x")
                s.resize(80, 25)
                s.wait_for_text("Text? abc")
                self.assertEqual([s.row(n) for n in range(1, 26)], before)
        s.send_literal("d")
        s.send("Enter")
        s.wait_for_text(echoed("abcd"))


if __name__ == "__main__":
    tmuxlib.main()
