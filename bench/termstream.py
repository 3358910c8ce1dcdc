"""A small model of an ANSI terminal of 25 x 80, and the shortest stream we
know how to write by hand for a change of its screen.

`Terminal.feed(bytes)` applies what a program sent: text (UTF-8), line
drawing (ESC ( 0), the cursor controls, erases, scroll regions, line
inserts and deletes, repeats and SGR. `floor_bytes(before, after, caps)` is
the length of a stream that takes a terminal showing `before` to `after`:
colour codes only where they change, each glyph once, cursor jumps or
rewrites of the cells between (whichever is shorter), erases where they cover
blanks, and a clear first when that is shorter. The benchmarks use it as the
floor every program's bytes are measured against.
"""

import re

ROWS, COLUMNS = 25, 80

# The VT100 line-drawing set, for programs that draw boxes through it.
ACS = {
    "q": "─",
    "x": "│",
    "l": "┌",
    "k": "┐",
    "m": "└",
    "j": "┘",
    "t": "├",
    "u": "┤",
    "w": "┬",
    "v": "┴",
    "n": "┼",
    "a": "▒",
    "`": "◆",
    "~": "·",
    "0": "█",
    "h": "#",
    "f": "°",
    "g": "±",
    "y": "≤",
    "z": "≥",
}


# SGR parameters that set an attribute, and those that clear it.
SGR_FLAGS = {1: "bold", 4: "underline", 5: "blink", 7: "reverse"}
SGR_FLAGS_OFF = {22: "bold", 24: "underline", 25: "blink", 27: "reverse"}


class Style:
    __slots__ = ("fg", "bg", "bold", "underline", "blink", "reverse")

    def __init__(self, fg=None, bg=None, bold=False, underline=False, blink=False, reverse=False):
        self.fg, self.bg, self.bold, self.underline, self.blink, self.reverse = fg, bg, bold, underline, blink, reverse

    def key(self):
        return (self.fg, self.bg, self.bold, self.underline, self.blink, self.reverse)

    def copy(self):
        return Style(*self.key())


DEFAULT = Style()


def cell_look(ch, style):
    """What the eye sees of a cell: bold and blink do not show on a blank."""
    if ch == " ":
        return (" ", None, style.bg, False, style.underline, False, style.reverse)
    return (ch,) + style.key()


class Terminal:
    def __init__(self, bce=True):
        self.bce = bce
        self.blank_screen()
        self.row = 0
        self.col = 0
        self.wrap = False  # in the pending wrap after the last column
        self.style = Style()
        self.top, self.bottom = 0, ROWS - 1
        self.acs = False
        self.g1_acs = False
        self.shift_out = False
        self.cursor_visible = True
        self.cursor_shape = 0
        self.saved = (0, 0)
        self.last_char = " "
        self._pending = b""

    def blank_screen(self):
        self.cells = [[(" ", Style()) for _ in range(COLUMNS)] for _ in range(ROWS)]

    def copy(self):
        t = Terminal.__new__(Terminal)
        t.__dict__.update(self.__dict__)
        t.cells = [list(r) for r in self.cells]
        t.style = self.style.copy()
        return t

    def looks(self):
        return [[cell_look(ch, st) for ch, st in row] for row in self.cells]

    def text_rows(self):
        return ["".join(ch for ch, _ in row).rstrip() for row in self.cells]

    def erase_style(self):
        # Erases fill with the current background (the terminals of the
        # matrix that lack bce fill with the default one; the floor never
        # relies on either unless the screen wants that colour).
        return Style(bg=self.style.bg if self.bce else None)

    # --- writing ----------------------------------------------------------
    def put(self, ch):
        if self.wrap:
            self.col = 0
            self.linefeed()
            self.wrap = False
        self.cells[self.row][self.col] = (ch, self.style.copy())
        self.last_char = ch
        if self.col == COLUMNS - 1:
            self.wrap = True
        else:
            self.col += 1

    def linefeed(self):
        if self.row == self.bottom:
            self.scroll_up(self.top, self.bottom, 1)
        elif self.row < ROWS - 1:
            self.row += 1

    def scroll_up(self, top, bottom, n):
        for _ in range(n):
            del self.cells[top]
            self.cells.insert(bottom, [(" ", self.erase_style()) for _ in range(COLUMNS)])

    def scroll_down(self, top, bottom, n):
        for _ in range(n):
            del self.cells[bottom]
            self.cells.insert(top, [(" ", self.erase_style()) for _ in range(COLUMNS)])

    def erase(self, row, c0, c1):
        st = self.erase_style()
        for c in range(c0, c1):
            self.cells[row][c] = (" ", st)

    def feed(self, data):
        data = self._pending + data
        self._pending = b""
        i = 0
        n = len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                m = re.compile(rb"\x1b\[([?>=!]?)([0-9;:]*)([ -/]*)([@-~])").match(data, i)
                if m:
                    self.csi(m.group(1), m.group(2), m.group(3), m.group(4))
                    i = m.end()
                    continue
                if i + 1 >= n:
                    self._pending = data[i:]
                    return
                nxt = data[i + 1]
                if nxt == ord("]"):
                    end = re.compile(rb"\x07|\x1b\\").search(data, i)
                    if not end:
                        self._pending = data[i:]
                        return
                    i = end.end()
                    continue
                if nxt in b"()*+":
                    if i + 2 >= n:
                        self._pending = data[i:]
                        return
                    if nxt == ord("("):
                        self.acs = data[i + 2] == ord("0")
                    elif nxt == ord(")"):
                        self.g1_acs = data[i + 2] == ord("0")
                    i += 3
                    continue
                if nxt == ord("["):
                    self._pending = data[i:]
                    return
                if nxt == ord("7"):
                    self.saved = (self.row, self.col)
                elif nxt == ord("8"):
                    self.row, self.col = self.saved
                    self.wrap = False
                elif nxt == ord("M"):
                    if self.row == self.top:
                        self.scroll_down(self.top, self.bottom, 1)
                    elif self.row > 0:
                        self.row -= 1
                elif nxt == ord("D"):
                    self.linefeed()
                elif nxt == ord("E"):
                    self.col = 0
                    self.linefeed()
                elif nxt == ord("c"):
                    self.__init__(self.bce)
                i += 2
                continue
            if b < 0x20 or b == 0x7F:
                if b == 0x0D:
                    self.col = 0
                    self.wrap = False
                elif b == 0x0A:
                    self.wrap = False
                    self.linefeed()
                elif b == 0x08:
                    if self.wrap:
                        self.wrap = False
                    elif self.col > 0:
                        self.col -= 1
                elif b == 0x09:
                    self.col = min(COLUMNS - 1, (self.col // 8 + 1) * 8)
                elif b == 0x0E:
                    self.shift_out = True
                elif b == 0x0F:
                    self.shift_out = False
                i += 1
                continue
            # UTF-8 text
            if b < 0x80:
                length = 1
            elif b >= 0xF0:
                length = 4
            elif b >= 0xE0:
                length = 3
            else:
                length = 2
            if i + length > n:
                self._pending = data[i:]
                return
            ch = data[i : i + length].decode("utf-8", "replace")
            if (self.acs and not self.shift_out) or (self.shift_out and self.g1_acs):
                ch = ACS.get(ch, ch)
            self.put(ch)
            i += length

    def csi(self, private, params, inter, final):
        final = chr(final[0])
        nums = [int(p) if p else None for p in params.decode().replace(":", ";").split(";")] if params else []

        def arg(k, default=1):
            v = nums[k] if k < len(nums) else None
            return default if v is None or (v == 0 and default == 1) else v

        if private:
            if final in "hl" and private == b"?":
                on = final == "h"
                for v in nums:
                    if v == 25:
                        self.cursor_visible = on
                    elif v in (47, 1047, 1049):
                        if on and v == 1049:
                            self.saved = (self.row, self.col)
                        self.blank_screen()
            return
        if inter == b" " and final == "q":
            self.cursor_shape = arg(0, 0)
            return
        if inter:
            return
        if final in "Hf":
            self.row = min(ROWS - 1, arg(0) - 1)
            self.col = min(COLUMNS - 1, arg(1) - 1)
            self.wrap = False
        elif final == "A":
            self.row = max(self.top if self.row >= self.top else 0, self.row - arg(0))
            self.wrap = False
        elif final == "B":
            self.row = min(self.bottom if self.row <= self.bottom else ROWS - 1, self.row + arg(0))
            self.wrap = False
        elif final == "C":
            self.col = min(COLUMNS - 1, self.col + arg(0))
            self.wrap = False
        elif final == "D":
            self.col = max(0, self.col - arg(0))
            self.wrap = False
        elif final == "G" or final == "`":
            self.col = min(COLUMNS - 1, arg(0) - 1)
            self.wrap = False
        elif final == "d":
            self.row = min(ROWS - 1, arg(0) - 1)
            self.wrap = False
        elif final == "J":
            mode = arg(0, 0)
            if mode == 0:
                self.erase(self.row, self.col, COLUMNS)
                for r in range(self.row + 1, ROWS):
                    self.erase(r, 0, COLUMNS)
            elif mode == 1:
                for r in range(0, self.row):
                    self.erase(r, 0, COLUMNS)
                self.erase(self.row, 0, self.col + 1)
            else:
                for r in range(ROWS):
                    self.erase(r, 0, COLUMNS)
        elif final == "K":
            mode = arg(0, 0)
            if mode == 0:
                self.erase(self.row, self.col, COLUMNS)
            elif mode == 1:
                self.erase(self.row, 0, self.col + 1)
            else:
                self.erase(self.row, 0, COLUMNS)
        elif final == "X":
            self.erase(self.row, self.col, min(COLUMNS, self.col + arg(0)))
        elif final == "P":
            k = arg(0)
            row = self.cells[self.row]
            del row[self.col : self.col + k]
            row.extend([(" ", self.erase_style())] * (COLUMNS - len(row)))
        elif final == "@":
            k = arg(0)
            row = self.cells[self.row]
            for _ in range(k):
                row.insert(self.col, (" ", self.erase_style()))
            del row[COLUMNS:]
        elif final == "b":
            for _ in range(arg(0)):
                self.put(self.last_char)
        elif final == "r":
            self.top = arg(0) - 1
            self.bottom = min(ROWS - 1, arg(1, ROWS) - 1)
            self.row, self.col, self.wrap = 0, 0, False
        elif final == "S":
            self.scroll_up(self.top, self.bottom, arg(0))
        elif final == "T":
            self.scroll_down(self.top, self.bottom, arg(0))
        elif final == "L":
            if self.top <= self.row <= self.bottom:
                self.scroll_down(self.row, self.bottom, arg(0))
        elif final == "M":
            if self.top <= self.row <= self.bottom:
                self.scroll_up(self.row, self.bottom, arg(0))
        elif final == "m":
            self.sgr(nums or [0])

    def sgr(self, nums):
        s = self.style
        k = 0
        while k < len(nums):
            v = nums[k] or 0
            if v == 0:
                self.style = s = Style()
            elif v in SGR_FLAGS:
                setattr(s, SGR_FLAGS[v], True)
            elif v in SGR_FLAGS_OFF:
                setattr(s, SGR_FLAGS_OFF[v], False)
            elif 30 <= v <= 37:
                s.fg = v - 30
            elif 40 <= v <= 47:
                s.bg = v - 40
            elif 90 <= v <= 97:
                s.fg = v - 90 + 8
            elif 100 <= v <= 107:
                s.bg = v - 100 + 8
            elif v == 39:
                s.fg = None
            elif v == 49:
                s.bg = None
            elif v in (38, 48) and k + 2 < len(nums) and nums[k + 1] == 5:
                if v == 38:
                    s.fg = nums[k + 2]
                else:
                    s.bg = nums[k + 2]
                k += 2
            k += 1


# --- the floor ---------------------------------------------------------------


def sgr_parameters(style, colours):
    """SGR parameters that set a style key (fg, bg, bold, underline, blink,
    reverse) from normal attributes."""
    params = [code for flag, code in ((style[2], "1"), (style[3], "4"), (style[4], "5"), (style[5], "7")) if flag]
    for value, base, bright in ((style[0], 30, 90), (style[1], 40, 100)):
        if value is None:
            continue
        if value < 8:
            params.append(str(base + value))
        elif value < 16 and colours >= 16:
            params.append(str(bright + value - 8))
        else:
            params.append("%d;5;%d" % (base + 8, value))
    return params


def sgr_cost(cur, want, colours):
    """Bytes of the shortest SGR sequence from style `cur` to `want`."""
    if cur == want:
        return 0

    def colour_params(st):
        return sgr_parameters((st[0], st[1], False, False, False, False), colours)

    reset = ["0"] + sgr_parameters(want, colours)
    reset_len = 3 + len(";".join(reset[1:])) + (1 if len(reset) > 1 else 0)  # \e[0;..m or \e[m
    if len(reset) == 1:
        reset_len = 3
    # Step by step: the flags that change, then the colours that change.
    steps = []
    for i, (on, off) in enumerate((("1", "22"), ("4", "24"), ("5", "25"), ("7", "27"))):
        if cur[2 + i] != want[2 + i]:
            steps.append(on if want[2 + i] else off)
    for idx, (value, default) in enumerate(((want[0], "39"), (want[1], "49"))):
        if cur[idx] != want[idx]:
            if value is None:
                steps.append(default)
            else:
                st = [None, None, False, False, False, False]
                st[idx] = value
                steps += colour_params(tuple(st))
    step_len = 3 + len(";".join(steps)) if steps else 0
    return min(reset_len, step_len) if steps else 0


def digits(n):
    return len(str(n))


def move_cost(fr, fc, fwrap, tr, tc):
    """Bytes to move the cursor from (fr, fc) (0-based; fwrap: in the
    pending wrap) to (tr, tc) without writing."""
    if not fwrap and (fr, fc) == (tr, tc):
        return 0
    best = 2 + (0 if (tr, tc) == (0, 0) else digits(tr + 1) + (0 if tc == 0 else 1 + digits(tc + 1))) + 1
    if tr == fr and not fwrap:
        if tc > fc:
            k = tc - fc
            best = min(best, 3 + (0 if k == 1 else digits(k)))
        elif tc < fc:
            k = fc - tc
            best = min(best, k if k <= 3 else 3 + digits(k))  # backspaces or CUB
        if tc == 0:
            best = min(best, 1)
    if tr > fr and tc == 0:
        best = min(best, (0 if fwrap else 1) + (tr - fr) - (1 if fwrap else 0))
    if tr > fr and tc == fc and not fwrap:
        best = min(best, tr - fr)  # line feeds keep the column
    return best


def char_len(ch):
    return len(ch.encode("utf-8"))


def paint_cost(before_looks, after, caps, start_style, start_pos, cleared_with=None):
    """Paint the cells of `after` (rows of (ch, Style)) that differ from
    `before_looks`; returns (bytes, end style, end position)."""
    colours = caps.get("colours", 0)
    style = start_style
    r, c, wrap = start_pos
    total = 0
    for row in range(ROWS):
        want_row = after[row]
        have_row = before_looks[row]
        changed = [cell_look(ch, st) != have_row[col] for col, (ch, st) in enumerate(want_row)]
        if not any(changed):
            continue
        # The row's tail that is blank in one colour the terminal can erase to.
        col = 0
        while col < COLUMNS:
            if not changed[col]:
                col += 1
                continue
            tail_ok = False
            tail_bg = want_row[col][1].bg
            if all(
                ch == " " and not st.reverse and not st.underline and st.bg == tail_bg for ch, st in want_row[col:]
            ) and (caps.get("bce") or tail_bg is None):
                # Worth it only when the erase is shorter than writing the
                # changed blanks one by one.
                tail_ok = 3 < sum(changed[col:])
            # Reaching col: a jump, or rewriting the cells in between.
            cost_jump = move_cost(r, c, wrap, row, col)
            cost_rewrite = None
            if row == r and not wrap and c < col:
                gap = want_row[c:col]
                cur = style
                k = 0
                for ch, st in gap:
                    want = st.key() if ch != " " else (cur[0], st.bg, cur[2], st.underline, cur[4], st.reverse)
                    k += sgr_cost(cur, want, colours) + char_len(ch)
                    cur = want
                if k < cost_jump:
                    cost_rewrite = k
            if tail_ok:
                run_end = COLUMNS
                erase_cost = None
                # Erase the rest of the row, if it is longer than writing it.
                n_tail = COLUMNS - col
                want = (style[0], tail_bg, style[2], False, style[4], False)
                erase_cost = sgr_cost(style, want, colours) + (3 if n_tail > 0 else 0)
                write_cost = 0
                cur = style
                for ch, st in want_row[col:]:
                    w = (cur[0], st.bg, cur[2], st.underline, cur[4], st.reverse)
                    write_cost += sgr_cost(cur, w, colours) + 1
                    cur = w
                total += cost_rewrite if cost_rewrite is not None else cost_jump
                if erase_cost <= write_cost:
                    total += erase_cost
                    style = want
                    r, c, wrap = row, col, False
                else:
                    total += write_cost
                    style = cur
                    r, c, wrap = row, COLUMNS - 1, True
                col = run_end
                continue
            total += cost_rewrite if cost_rewrite is not None else cost_jump
            r, c, wrap = row, col, False
            # Write the changed run: runs of one character as a repeat or an
            # erase where the terminal has them and they are shorter.
            moved = False
            while col < COLUMNS and changed[col]:
                ch, st = want_row[col]
                look = cell_look(ch, st)
                same = col + 1
                while same < COLUMNS and changed[same] and cell_look(*want_row[same]) == look:
                    same += 1
                length = same - col
                want = st.key() if ch != " " else (style[0], st.bg, style[2], st.underline, style[4], st.reverse)
                cost = sgr_cost(style, want, colours) + char_len(ch) * length
                how = "write"
                # Only single-byte characters are repeated, as terminals that
                # take the repeat for ASCII do not all take it for UTF-8.
                if caps.get("rep") and length > 1 and char_len(ch) == 1:
                    rep = sgr_cost(style, want, colours) + char_len(ch) + 3 + digits(length - 1)
                    if rep < cost:
                        cost, how = rep, "write"
                if (
                    caps.get("ech")
                    and ch == " "
                    and not st.reverse
                    and not st.underline
                    and (caps.get("bce") or st.bg is None)
                ):
                    erase_want = (style[0], st.bg, style[2], False, style[4], False)
                    ech = sgr_cost(style, erase_want, colours) + 3 + digits(length)
                    if same < COLUMNS and changed[same]:
                        ech += 3 + digits(length)  # step over the erased cells
                    if ech < cost:
                        cost, how, want = ech, "erase", erase_want
                total += cost
                style = want
                moved = how == "erase"
                erase_start = col
                col = same
            if col == COLUMNS and not moved:
                r, c, wrap = row, COLUMNS - 1, True
            else:
                r, c, wrap = row, (erase_start if moved else col), False
        del have_row
    return total, style, (r, c, wrap)


def cursor_cost(before, after, end_pos):
    """Bytes that put the cursor where `after` wants it, shown or hidden."""
    total = 0
    if after.cursor_visible:
        r, c, wrap = end_pos
        total += move_cost(r, c, wrap, after.row, after.col)
    if after.cursor_visible != before.cursor_visible:
        total += 6  # \e[?25h or \e[?25l
    if after.cursor_visible and after.cursor_shape != before.cursor_shape:
        total += 5  # \e[N q
    return total


def floor_bytes(before, after, caps, start=None):
    """The floor for taking the terminal from `before` to `after` (both
    Terminal models). `start` is the floor's own (style, position) left by
    its previous step; without it, the model's. Returns (bytes, end)."""
    colours = caps.get("colours", 0)
    target = after.cells
    if start is None:
        start = (before.style.key(), (before.row, before.col, before.wrap))
    start_style, pos = start
    direct, style, end = paint_cost(before.looks(), target, caps, start_style, pos)
    best = (direct + cursor_cost(before, after, end), (style, end))
    # Clear first, in the background that covers most of the blanks.
    counts = {}
    for row in target:
        for ch, st in row:
            if ch == " " and not st.reverse and not st.underline:
                counts[st.bg] = counts.get(st.bg, 0) + 1
    for bg in counts:
        if bg is not None and not caps.get("bce"):
            continue
        clear_style = (start_style[0], bg, start_style[2], False, start_style[4], False)
        cost = sgr_cost(start_style, clear_style, colours) + len("\x1b[H\x1b[2J")
        blank = [[cell_look(" ", Style(bg=bg)) for _ in range(COLUMNS)] for _ in range(ROWS)]
        painted, style, end = paint_cost(blank, target, caps, clear_style, (0, 0, False))
        total = cost + painted + cursor_cost(before, after, end)
        if total < best[0]:
            best = (total, (style, end))
    if after.cursor_visible:
        best = (best[0], (best[1][0], (after.row, after.col, after.wrap)))
    return best


def capabilities(term):
    """The few terminfo facts the floor depends on."""
    import subprocess

    out = subprocess.run(["infocmp", "-1", term], capture_output=True, text=True).stdout
    caps = {"term": term, "bce": "\tbce," in out, "colours": 0, "ech": "\tech=" in out, "rep": "\trep=" in out}
    m = re.search(r"\tcolors#(0x[0-9a-f]+|\d+),", out)
    if m:
        caps["colours"] = int(m.group(1), 0)
    return caps
