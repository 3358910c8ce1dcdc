"""What the real terminal shows: code page 437 glyphs, line drawing without
Unicode, the display colours, monochrome, and a terminal larger than the
screen."""

import tmuxlib
from tmuxlib import MENU_FRAME, MENU_PROMPT, to_menu, topten_bytes

# The pictures of the bytes 1 to 31 and 127.
PICTURES = dict(zip(list(range(1, 32)) + [127], "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂"))


def pictures(data):
    return "".join(PICTURES[b] for b in data)


def colours(cells):
    return {(c.fg, c.bg, c.bold) for c in cells}


def screen_colours(s):
    """The colours of the characters shown, and the backgrounds of the blanks
    (a blank shows no foreground, and the host leaves it at the default)."""
    cells = [c for row in s.cell_rows()[:25] for c in row]
    return colours(c for c in cells if c.ch != " "), {c.bg for c in cells if c.ch == " "}


WHITE_ON_BLUE = (15, 4, False)
# Bright white on black, the monochrome choice: bold, no colour at all.
MONOCHROME = (None, None, True)


class Display(tmuxlib.SessionTest):
    def at_menu(self, **kwargs):
        s = self.session(**kwargs)
        to_menu(s)
        return s

    def test_box_lines_show_as_their_glyphs(self):
        # xterm-256color offers a repeat of the last character, which tmux
        # does not apply to a UTF-8 one: the lines must come out whole there too.
        for term in ("tmux-256color", "xterm-256color"):
            with self.subTest(term=term):
                s = self.at_menu(term=term)
                self.assertEqual([s.row(8), s.row(9), s.row(10)], MENU_FRAME)
                self.assertEqual(s.row(18), " " * 19 + "└───┴───────────────────────────────────┘")
                self.assertEqual(s.row(12), " " * 19 + "│ 1 │   PLAY A GAME                     │")

    def test_control_bytes_in_the_files_show_as_pictures(self):
        # Names in the top-ten table and a secret word hold every control
        # byte; none may reach the terminal as a control. The names hold LF;
        # CR ends a name line, so the secret word holds it.
        names = {1: bytes(range(1, 13)), 2: bytes(range(14, 28)), 3: bytes(range(28, 32)) + b"\x7f"}
        topten = topten_bytes({k: (name, 4 + k) for k, name in names.items()})
        word = b"\r\x1a\x1b"
        s = self.at_menu(files={"TOPTEN": topten, "FILE3": b"0      " + word + b"    "})
        tmuxlib.setup_one_player(s, "ann")
        s.wait_for_text("Ann, enter your word (or * to quit):")
        tmuxlib.answer(s, "*")
        s.wait_for_row(24, " " * 11 + "Sorry, Ann. Your word was %s." % pictures(word))
        s.send("Space")
        s.wait_for_row(25, " " * 26 + "Press any key to continue")
        for k, name in names.items():
            with self.subTest(entry=k):
                row = s.row(k + 1)
                self.assertEqual(row[9 : 9 + len(name)], pictures(name))
                self.assertEqual(row[26:29], tmuxlib.number_text(4 + k))
        s.send("Space")
        tmuxlib.wait_for_menu(s)
        # Nobody found a word: the table is written back as it was.
        self.assertEqual(s.file("TOPTEN"), topten)

    def test_without_unicode_the_terminal_line_drawing_set_is_used(self):
        # As tmux-256color shows it: erased cells (bce) have no character
        # for capture-pane to show.
        s = self.at_menu(env={"LANG": "C"}, term="tmux-256color")
        raw = s.raw_rows()
        # SO ... SI: the VT100 line-drawing set, where l is a corner, q a
        # line, w a junction and x an upright.
        self.assertIn("\x0el" + "q" * 13 + "w" + "q" * 11 + "w" + "q" * 13 + "k\x0f", raw[7])
        self.assertIn("\x0ex\x0f MAIN MENU \x0ex\x0f", raw[8])
        for row in range(1, 26):
            text = s.row(row)
            self.assertTrue(all(" " <= ch <= "~" for ch in text), "row %d: %r" % (row, text))
        self.assertEqual(s.row(20), MENU_PROMPT)

    def test_the_environment_names_the_character_set(self):
        # The first of LC_ALL, LC_CTYPE and LANG that is set decides; a UTF-8
        # locale the system has not installed still means a UTF-8 terminal.
        unicode_frame = MENU_FRAME[0]
        for env, unicode in (
            ({"LANG": "xx_YY.UTF-8"}, True),
            ({"LC_CTYPE": "UTF-8", "LANG": "C"}, True),
            ({"LC_ALL": "C", "LANG": "C.UTF-8"}, False),
            ({"LC_ALL": "", "LC_CTYPE": "POSIX", "LANG": "C.UTF-8"}, False),
        ):
            with self.subTest(env=env):
                s = self.at_menu(env=env, term="tmux-256color")
                if unicode:
                    self.assertEqual(s.row(8), unicode_frame)
                else:
                    self.assertIn("\x0el" + "q" * 13 + "w", s.raw_rows()[7])
                    self.assertEqual(s.row(20), MENU_PROMPT)

    def test_bright_white_on_blue_on_a_terminal_with_16_colours(self):
        # tmux-256color paints blanks; xterm-256color erases in the colour (bce),
        # and tmux does not report the colour of erased cells, only of those written.
        for term in ("tmux-256color", "xterm-256color"):
            with self.subTest(term=term):
                s = self.at_menu(term=term)
                if term == "tmux-256color":
                    self.assertEqual([len(r) for r in s.cell_rows()[:25]], [80] * 25)
                self.assertEqual(screen_colours(s), ({WHITE_ON_BLUE}, {4}))

    def test_bright_as_bold_on_a_terminal_with_8_colours(self):
        s = self.at_menu(term="screen")
        self.assertEqual(screen_colours(s), ({(7, 4, True)}, {4}))

    def test_no_color_gives_white_on_black(self):
        s = self.at_menu(env={"NO_COLOR": "1"})
        self.assertEqual(screen_colours(s), ({MONOCHROME}, {None}))

    def test_an_empty_no_color_keeps_the_colours(self):
        s = self.at_menu(env={"NO_COLOR": ""}, term="tmux-256color")
        self.assertEqual(screen_colours(s), ({WHITE_ON_BLUE}, {4}))

    def test_a_terminal_without_colours(self):
        s = self.at_menu(term="xterm-mono")
        self.assertEqual(screen_colours(s), ({MONOCHROME}, {None}))
        self.assertEqual(s.row(8), MENU_FRAME[0])
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_a_larger_terminal_shows_the_screen_at_its_top_left(self):
        # Every cell written, as on tmux-256color (no bce), so that
        # capture-pane shows each.
        s = self.at_menu(width=100, height=30, term="tmux-256color")
        self.assertEqual(s.row(8), MENU_FRAME[0])
        self.assertEqual(s.row(20), MENU_PROMPT)
        rows = s.cell_rows()[:30]
        for n, row in enumerate(rows):
            self.assertEqual(len(row), 100)
            inside = row[:80] if n < 25 else []
            outside = row[80:] if n < 25 else row
            self.assertEqual(colours(c for c in inside if c.ch != " ") - {WHITE_ON_BLUE}, set(), "row %d" % (n + 1))
            self.assertTrue(all(c.bg == 4 for c in inside if c.ch == " "), "row %d" % (n + 1))
            # Around the screen: blank and not blue.
            self.assertTrue(all(c.ch == " " and c.bg != 4 for c in outside), "row %d" % (n + 1))


if __name__ == "__main__":
    tmuxlib.main()
