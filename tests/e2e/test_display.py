"""What the real terminal shows: code page 437 glyphs, line drawing without
Unicode, the display colours, monochrome, and a terminal larger than the
screen."""

import tmuxlib
from tmuxlib import READY

BOX = ["┌──────┬──────┐", "│ keys │ text │", "└──────┴──────┘"]
CONTROL_PICTURES = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂"


def colours(cells):
    return {(c.fg, c.bg, c.bold) for c in cells}


class Display(tmuxlib.SessionTest):
    def ready(self, **kwargs):
        s = self.session(**kwargs)
        s.wait_for_text(READY.rstrip())
        return s

    def test_box_lines_and_control_codes_show_as_their_glyphs(self):
        s = self.ready()
        self.assertEqual([s.row(2), s.row(3), s.row(4)], BOX)
        # Bytes 1-31 and 127 reach the terminal as pictures, never as controls.
        self.assertEqual(s.row(5), CONTROL_PICTURES)
        self.assertEqual(s.row(1), "Zephorandum console check")

    def test_without_unicode_the_terminal_line_drawing_set_is_used(self):
        s = self.ready(env={"LANG": "C"})
        raw = s.raw_rows()
        # SO ... SI: the VT100 line-drawing set, where l is a corner and q a line.
        self.assertIn("\x0elqqqqqqwqqqqqqk\x0f", raw[1])
        self.assertIn("\x0ex\x0f keys \x0ex\x0f", raw[2])
        for row in range(1, 6):
            text = s.row(row)
            self.assertTrue(all(" " <= ch <= "~" for ch in text), "row %d: %r" % (row, text))
        self.assertEqual(s.row(1), "Zephorandum console check")

    def test_bright_white_on_blue_on_a_terminal_with_16_colours(self):
        # tmux-256color paints blanks; xterm-256color erases in the colour (bce),
        # and tmux does not report the colour of erased cells, only of those written.
        for term in ("tmux-256color", "xterm-256color"):
            with self.subTest(term=term):
                s = self.ready(term=term)
                rows = s.cell_rows()[:25]
                if term == "tmux-256color":
                    self.assertEqual([len(r) for r in rows], [80] * 25)
                # Every cell is bright white (15) on blue (4).
                self.assertEqual(set().union(*(colours(r) for r in rows)), {(15, 4, False)})

    def test_bright_as_bold_on_a_terminal_with_8_colours(self):
        s = self.ready(term="screen")
        rows = s.cell_rows()[:25]
        self.assertEqual(set().union(*(colours(r) for r in rows)), {(7, 4, True)})

    def test_no_color_gives_monochrome(self):
        s = self.ready(env={"NO_COLOR": "1"})
        rows = s.cell_rows()[:25]
        looks = set().union(*(colours(r) for r in rows))
        # The program chooses bright white on black for a monochrome display:
        # bold, and no colour at all.
        self.assertEqual(looks, {(None, None, True)})

    def test_an_empty_no_color_keeps_the_colours(self):
        s = self.ready(env={"NO_COLOR": ""})
        self.assertEqual(colours(s.cell_rows()[0]), {(15, 4, False)})

    def test_a_terminal_without_colours(self):
        s = self.ready(term="xterm-mono")
        rows = s.cell_rows()[:25]
        self.assertEqual(set().union(*(colours(r) for r in rows)), {(None, None, True)})
        self.assertEqual(s.row(2), BOX[0])
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_colours_stay_right_when_the_commonest_colours_change(self):
        for term in ("tmux-256color", "xterm-256color", "screen"):
            with self.subTest(term=term):
                self.check_colour_changes(self.ready(term=term), term)

    def check_colour_changes(self, s, term):
        white = (7, 4, True) if term == "screen" else (15, 4, False)
        for title, look in (("Grey on black", (7, 0, False)), ("White on blue", white),
                            ("Grey on black", (7, 0, False))):
            with self.subTest(term=term, title=title):
                s.send("4", "Enter")
                s.wait_for_text(title)
                s.wait_for_text(READY.rstrip())
                rows = s.cell_rows()[:25]
                self.assertEqual(set().union(*(colours(r) for r in rows)), {look})
                # What was typed in the old colours is gone.
                self.assertNotIn("Choice? 4", s.text())

    def test_a_larger_terminal_shows_the_screen_at_its_top_left(self):
        s = self.ready(width=100, height=30)
        self.assertEqual(s.row(1), "Zephorandum console check")
        self.assertEqual(s.row(2), BOX[0])
        rows = s.cell_rows()[:30]
        for n, row in enumerate(rows):
            self.assertEqual(len(row), 100)
            inside = row[:80] if n < 25 else []
            outside = row[80:] if n < 25 else row
            self.assertEqual(colours(inside) - {(15, 4, False)}, set(), "row %d" % (n + 1))
            # Around the screen: blank and not blue.
            self.assertTrue(all(c.ch == " " and c.bg != 4 for c in outside), "row %d" % (n + 1))


if __name__ == "__main__":
    tmuxlib.main()
