// The page around the game: draws the screen the program presents, turns key
// presses into the program's keys, plays its sound queue through Web Audio,
// and shows the printer and the game directory. The program itself (every
// screen, rule and file) runs behind a transport; this file only serves it.
//
// The transport seam. `window.zephTransports[name](view)` makes a transport
// (wasm-transport.js runs the program's WebAssembly module in this page):
//   transport.start()   starts the program; a promise
//   transport.key(key)  a key for the program: {name, code}, name a key name
//                       ("Enter", "Left", "Break", "Other", ...) or "Char"
//                       with code the character's Unicode code point
//   transport.files     the game directory for the file panel, or null
// and `view` is how the program's output comes in:
//   view.present(cells, rows, columns, cursorRow, cursorColumn, shape)
//                       cells: (glyph code point, attribute) pairs, row by row
//   view.tone(frequency, startMs, durationMs), view.silence(atMs), view.bell()
//   view.printed(text, fresh)   the printer's bytes as text
//   view.ended(failure)  the program ended (failure: its error line or "");
//                       resolves when the player starts it again
//   view.monochrome()   asked at start-up
//   view.notice(text), view.storageState(text)   lines of the page
'use strict';

(() => {
  // The 16 display colours in display order.
  const PALETTE = [
    '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
    '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
  ];
  const CURSOR_BLINK_MS = 267;
  const TEXT_BLINK_MS = 533;
  const FONT = '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace';

  const $ = (id) => document.getElementById(id);

  // The page's test hooks, all in one place: what the browser tests and the
  // benchmark read (window.zephorandum), nothing else.
  const probe = {
    titleShownAt: null,  // performance.now() at the first screen with text
    titleFrameAt: null,  // ... once the frame that shows it is drawn
    changedAt: null,     // ... at the last present that changed the screen
    echoes: [],          // key to present, and to the frame after it (ms)
    bells: 0,
    speakerLog: [],      // the sound queue's entries as the page got them
    audioTones: 0,       // tones put on the audio clock
    audioState: () => (speaker.ctx ? speaker.ctx.state : 'not started'),
  };
  window.zephorandum = probe;

  // --- screen ---------------------------------------------------------------

  // Box-drawing characters as the weights of their four arms, up, right,
  // down, left (1 single, 2 double), so that lines join across cells
  // whatever the font.
  const BOX = new Map();
  [
    [0x2500, '0101'], [0x2502, '1010'], [0x250C, '0110'], [0x2510, '0011'], [0x2514, '1100'],
    [0x2518, '1001'], [0x251C, '1110'], [0x2524, '1011'], [0x252C, '0111'], [0x2534, '1101'],
    [0x253C, '1111'], [0x2550, '0202'], [0x2551, '2020'], [0x2552, '0210'], [0x2553, '0120'],
    [0x2554, '0220'], [0x2555, '0012'], [0x2556, '0021'], [0x2557, '0022'], [0x2558, '1200'],
    [0x2559, '2100'], [0x255A, '2200'], [0x255B, '1002'], [0x255C, '2001'], [0x255D, '2002'],
    [0x255E, '1210'], [0x255F, '2120'], [0x2560, '2220'], [0x2561, '1012'], [0x2562, '2021'],
    [0x2563, '2022'], [0x2564, '0212'], [0x2565, '0121'], [0x2566, '0222'], [0x2567, '1202'],
    [0x2568, '2101'], [0x2569, '2202'], [0x256A, '1212'], [0x256B, '2121'], [0x256C, '2222'],
  ].forEach(([code, arms]) => BOX.set(code, [...arms].map(Number)));
  const SHADES = new Map([[0x2591, 0.25], [0x2592, 0.5], [0x2593, 0.75]]);

  // Relative brightness of a #rrggbb colour.
  const luminance = (hex) => {
    const n = parseInt(hex.slice(1), 16);
    return 0.2126 * (n >> 16) + 0.7152 * ((n >> 8) & 0xff) + 0.0722 * (n & 0xff);
  };

  // The system colours of forced-colours mode, as the browser resolves them.
  const systemPalette = () => {
    const probeElement = document.createElement('span');
    probeElement.style.forcedColorAdjust = 'none';
    document.body.append(probeElement);
    const resolve = (name) => {
      probeElement.style.color = name;
      return getComputedStyle(probeElement).color;
    };
    const palette = {
      system: true,
      canvas: resolve('Canvas'),
      text: resolve('CanvasText'),
      highlight: resolve('Highlight'),
      highlightText: resolve('HighlightText'),
    };
    probeElement.remove();
    return palette;
  };

  // The layout of a phone or a small window: the panels under the screen
  // (as in the style sheet).
  const NARROW = '(max-width: 50rem), (max-height: 30rem)';

  class ScreenView {
    constructor(canvas, text) {
      this.canvas = canvas;
      this.text = text;
      this.ctx = canvas.getContext('2d', { alpha: false });
      // The program says how large its screen is at its first present.
      this.rows = 0;
      this.columns = 0;
      this.cells = new Uint16Array(0);
      this.cursor = { row: 1, column: 1, shape: 0 };
      this.cellW = 8;
      this.cellH = 16;
      this.minCellWidth = 4;  // CSS pixels
      this.lastChange = { rows: new Set() };
      this.palette = PALETTE;
      // High contrast (forced colours): the user's own system colours.
      const forced = window.matchMedia('(forced-colors: active)');
      const choosePalette = () => {
        this.palette = forced.matches ? systemPalette() : PALETTE;
        this.drawAll();
      };
      forced.addEventListener('change', choosePalette);
      if (forced.matches) this.palette = systemPalette();
      this.blinkOn = true;
      this.cursorOn = true;
      this.hasBlinking = false;
      this.fit();
      new ResizeObserver(() => this.fit()).observe(canvas.parentElement);
      window.addEventListener('resize', () => this.fit());
      setInterval(() => this.tickCursor(), CURSOR_BLINK_MS);
      setInterval(() => this.tickText(), TEXT_BLINK_MS);
    }

    // Whole cells of whole device pixels, as large as the box allows, with
    // the 1:2 cell of the text screen: sharp at every size.
    // `redraw` false: the caller draws every cell itself.
    fit(redraw = true) {
      if (!this.columns) return;
      const { rows, columns } = this;
      const box = this.canvas.parentElement;
      const dpr = window.devicePixelRatio || 1;
      const width = box.clientWidth * dpr;
      const height = (box.clientHeight || window.innerHeight) * dpr;
      // On a narrow window (a phone) the screen takes the width and at most
      // 80% of the visible height, above an on-screen keyboard.
      const narrow = window.matchMedia(NARROW).matches;
      const tall = narrow ? (window.visualViewport ? window.visualViewport.height : window.innerHeight) * 0.8 * dpr : height;
      let cellH = Math.min(Math.floor(tall / rows), 2 * Math.floor(width / columns));
      const cellW = Math.max(Math.ceil(this.minCellWidth * dpr), Math.floor(cellH / 2));
      cellH = 2 * cellW;
      if (cellW === this.cellW && cellH === this.cellH && this.canvas.width === cellW * columns) return;
      this.cellW = cellW;
      this.cellH = cellH;
      this.canvas.width = cellW * columns;
      this.canvas.height = cellH * rows;
      this.font = null;  // a resized canvas forgets its state
      this.canvas.style.width = `${(cellW * columns) / dpr}px`;
      this.canvas.style.height = `${(cellH * rows) / dpr}px`;
      if (redraw) this.drawAll();
    }

    present(cells, rows, columns, row, column, shape) {
      if (rows !== this.rows || columns !== this.columns) {
        this.rows = rows;
        this.columns = columns;
        // Every cell differs from these, so the present draws them all.
        this.cells = new Uint16Array(2 * rows * columns).fill(0);
        this.fit(false);
      }
      const old = this.cells;
      const fresh = new Uint16Array(cells);
      const oldCursor = this.cursor;
      this.cells = fresh;
      this.cursor = { row, column, shape };
      this.cursorOn = true;
      let changed = false;
      let blinking = false;
      const changedRows = new Set();
      for (let i = 0; i < rows * columns; ++i) {
        if (fresh[2 * i + 1] & 0x80) blinking = true;
        if (fresh[2 * i] !== old[2 * i] || fresh[2 * i + 1] !== old[2 * i + 1]) {
          changed = true;
          changedRows.add(Math.floor(i / columns) + 1);
          this.drawCell(i);
        }
      }
      this.lastChange = { rows: changedRows };
      this.hasBlinking = blinking;
      this.drawCell((oldCursor.row - 1) * columns + oldCursor.column - 1);
      this.drawCell((row - 1) * columns + column - 1);
      if (changed) this.text.textContent = this.lines().join('\n');
      return changed;
    }

    lines() {
      const { rows, columns } = this;
      const lines = [];
      for (let r = 0; r < rows; ++r) {
        let line = '';
        for (let c = 0; c < columns; ++c) line += String.fromCharCode(this.cells[2 * (r * columns + c)]);
        lines.push(line);
      }
      return lines;
    }

    // Where the cursor's cell is on the canvas, in CSS pixels.
    cursorBox() {
      const dpr = window.devicePixelRatio || 1;
      const w = this.cellW / dpr;
      const h = this.cellH / dpr;
      return { x: (this.cursor.column - 1) * w, y: (this.cursor.row - 1) * h, w, h };
    }

    tickCursor() {
      if (this.cursor.shape === 0) return;
      this.cursorOn = !this.cursorOn;
      this.drawCell((this.cursor.row - 1) * this.columns + this.cursor.column - 1);
    }

    tickText() {
      this.blinkOn = !this.blinkOn;
      if (!this.hasBlinking) return;
      for (let i = 0; i < this.rows * this.columns; ++i) if (this.cells[2 * i + 1] & 0x80) this.drawCell(i);
    }

    drawAll() {
      for (let i = 0; i < this.rows * this.columns; ++i) this.drawCell(i);
    }

    drawCell(index) {
      const { columns } = this;
      if (index < 0 || index >= this.rows * columns) return;
      const { ctx, cellW: w, cellH: h } = this;
      const x = (index % columns) * w;
      const y = Math.floor(index / columns) * h;
      const code = this.cells[2 * index];
      const attr = this.cells[2 * index + 1];
      const { fg, bg, cursor } = this.colours(attr);
      ctx.fillStyle = bg;
      ctx.fillRect(x, y, w, h);
      if (!(attr & 0x80) || this.blinkOn) this.drawGlyph(code, x, y, fg);
      const cur = this.cursor;
      if (cur.shape !== 0 && this.cursorOn && index === (cur.row - 1) * columns + cur.column - 1) {
        ctx.fillStyle = cursor;
        if (cur.shape === 1) ctx.fillRect(x, y + Math.round((h * 13) / 16), w, Math.max(1, Math.round(h / 8)));
        else ctx.fillRect(x, y + h / 2, w, h / 2);
      }
    }

    // A cell's colours. The system palette has text and its background
    // (Canvas, CanvasText), and a highlight for cells drawn brighter behind
    // than in front (inverse video) and for the cursor.
    colours(attr) {
      const p = this.palette;
      const fg = attr & 0x0F;
      const bg = (attr >> 4) & 0x07;
      if (p.system) {
        const inverse = luminance(PALETTE[bg]) > luminance(PALETTE[fg]);
        return inverse ? { fg: p.highlightText, bg: p.highlight, cursor: p.canvas } : { fg: p.text, bg: p.canvas, cursor: p.highlight };
      }
      return { fg: p[fg], bg: p[bg], cursor: p[fg] };
    }

    drawGlyph(code, x, y, colour) {
      const { ctx, cellW: w, cellH: h } = this;
      if (code === 0x20 || code === 0xA0 || code === 0) return;
      ctx.fillStyle = colour;
      const arms = BOX.get(code);
      if (arms) return this.drawBox(arms, x, y);
      switch (code) {
        case 0x2588: return ctx.fillRect(x, y, w, h);
        case 0x2580: return ctx.fillRect(x, y, w, h / 2);
        case 0x2584: return ctx.fillRect(x, y + h / 2, w, h / 2);
        case 0x258C: return ctx.fillRect(x, y, w / 2, h);
        case 0x2590: return ctx.fillRect(x + w / 2, y, w / 2, h);
        default: break;
      }
      const shade = SHADES.get(code);
      if (shade) {
        ctx.globalAlpha = shade;
        ctx.fillRect(x, y, w, h);
        ctx.globalAlpha = 1;
        return;
      }
      const font = `${Math.round(h * 0.78)}px ${FONT}`;
      // Setting the font is costly: only when the size changed.
      if (this.font !== font) {
        ctx.font = font;
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        this.font = font;
      }
      ctx.fillText(String.fromCharCode(code), x + w / 2, y + h * 0.54, w);
    }

    // Lines from the cell's edges to its middle; double lines as two
    // strokes that stop where the crossing lines meet them.
    drawBox([up, right, down, left], x, y) {
      const { ctx, cellW: w, cellH: h } = this;
      const t = Math.max(1, Math.round(h / 16));
      const g = Math.max(t + 1, Math.round(w / 5));
      const cx = x + Math.floor(w / 2) - Math.floor(t / 2);
      const cy = y + Math.floor(h / 2) - Math.floor(t / 2);
      const hLine = (x0, x1, yy) => ctx.fillRect(Math.min(x0, x1), yy, Math.abs(x1 - x0) + t, t);
      const vLine = (y0, y1, xx) => ctx.fillRect(xx, Math.min(y0, y1), t, Math.abs(y1 - y0) + t);
      const offOf = (weight) => (weight === 2 ? g : 0);
      // One arm from the edge at `edge` towards the middle (`sign` 1 from
      // the right or bottom edge, -1 from the left or top one).
      const arm = (weight, edge, sign, horizontal) => {
        if (weight === 0) return;
        const line = horizontal ? hLine : vLine;
        const middle = horizontal ? cx : cy;
        const across = horizontal ? cy : cx;
        const opposite = horizontal ? (sign > 0 ? left : right) : (sign > 0 ? up : down);
        // The crossing arms, the one on the upper or left side first.
        const [first, second] = horizontal ? [up, down] : [left, right];
        if (weight === 1) {
          const crossDouble = first === 2 || second === 2 ? g : 0;
          line(edge, opposite ? middle : middle + sign * crossDouble, across);
          return;
        }
        // Each stroke meets the crossing arm on its side, else the other one.
        const meet = (mine, other) => {
          if (mine) return middle + sign * offOf(mine);
          if (other) return middle - sign * offOf(other);
          return middle;
        };
        line(edge, meet(first, second), across - g);
        line(edge, meet(second, first), across + g);
      };
      arm(right, x + w - t, 1, true);
      arm(left, x, -1, true);
      arm(down, y + h - t, 1, false);
      arm(up, y, -1, false);
    }
  }

  // --- keyboard ---------------------------------------------------------------

  const NAMED = {
    Enter: 'Enter', Backspace: 'Backspace', Tab: 'Tab', Escape: 'Esc', Esc: 'Esc',
    ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down',
    Left: 'Left', Right: 'Right', Up: 'Up', Down: 'Down',
    Home: 'Home', End: 'End', PageUp: 'PageUp', PageDown: 'PageDown',
    Insert: 'Ins', Delete: 'Del', Del: 'Del',
  };
  for (let n = 1; n <= 12; ++n) NAMED[`F${n}`] = `F${n}`;
  const CTRL_NAMED = { ArrowLeft: 'CtrlLeft', Left: 'CtrlLeft', ArrowRight: 'CtrlRight', Right: 'CtrlRight', End: 'CtrlEnd' };
  // Keys without a character the game is told of, to refuse.
  const OTHER = new Set(['ContextMenu', 'Pause', 'Clear', 'Help']);
  for (let n = 13; n <= 24; ++n) OTHER.add(`F${n}`);
  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Hyper', 'Super', 'Fn', 'FnLock',
    'NumLock', 'ScrollLock', 'Symbol', 'SymbolLock']);

  const swapCase = (ch) => {
    const upper = ch.toUpperCase();
    const lower = ch.toLowerCase();
    if (upper === lower || [...upper].length !== 1 || [...lower].length !== 1) return ch;
    return ch === upper ? lower : upper;
  };

  class Keyboard {
    // `send(key)` takes each key for the program.
    constructor(send) {
      this.send = send;
      // The lock of the keyboard the game knows: pressing Caps Lock flips
      // it, and the browser's own lock never counts. Off at each start; the
      // program's own Caps Lock lies on top of it.
      this.locked = false;
      this.browserLock = false;  // the browser's lock at the last key event
      this.lastKeyAt = null;
    }

    // Caps Lock's key flips the game's lock when pressed. Some systems send
    // only a key-up when their lock goes off: a key-up that finds the
    // browser's lock changed counts as a press too.
    capsLockUp(e) {
      const lock = e.getModifierState ? e.getModifierState('CapsLock') : this.browserLock;
      if (lock !== this.browserLock) this.locked = !this.locked;
      this.browserLock = lock;
    }

    // The program's key for a key press, 'lock' for Caps Lock, 'swallow' for
    // a key the browser must not act on, or null for one left to the browser.
    keyOf(e) {
      const key = e.key;
      if (e.isComposing || key === 'Dead' || key === 'Process' || key === 'Unidentified') return null;
      if (key === 'CapsLock') return 'lock';
      const altGraph = e.getModifierState && e.getModifierState('AltGraph');
      if (key === 'Alt') return 'swallow';  // would open the browser's menu
      if (MODIFIERS.has(key)) return null;
      if (e.metaKey) return null;
      if (e.ctrlKey && !altGraph) {
        if (CTRL_NAMED[key]) return { name: CTRL_NAMED[key], code: 0 };
        if (key === 'c' || key === 'C' || key === 'Cancel' || key === 'Pause' || e.code === 'KeyC') {
          return { name: 'Break', code: 0 };
        }
        return null;
      }
      if (e.altKey && !altGraph) return { name: 'Other', code: 0 };
      if (NAMED[key]) return { name: e.shiftKey && key === 'Tab' ? 'Other' : NAMED[key], code: 0 };
      if (OTHER.has(key)) return { name: 'Other', code: 0 };
      const chars = [...key];
      if (chars.length !== 1) return null;
      let ch = chars[0];
      // The case comes from Shift and the game's lock, never the browser's.
      if (e.getModifierState && e.getModifierState('CapsLock')) ch = swapCase(ch);
      if (this.locked) ch = swapCase(ch);
      return { name: 'Char', code: ch.codePointAt(0) };
    }

    handle(e) {
      if (e.getModifierState) this.browserLock = e.getModifierState('CapsLock');
      const key = this.keyOf(e);
      if (key === null) return false;
      e.preventDefault();
      if (key === 'swallow') return true;
      if (key === 'lock') {
        this.locked = !this.locked;
        return true;
      }
      this.lastKeyAt = performance.now();
      this.send(key);
      return true;
    }
  }

  // --- speaker -----------------------------------------------------------------

  const AMPLITUDE = 0.12;
  const RAMP_S = 0.002;
  const LEAD_S = 0.03;

  class WebAudioSpeaker {
    constructor() {
      this.ctx = null;
      this.wave = null;
      this.voice = null;   // the tone sounding or scheduled last
      this.voices = new Set();
      this.offset = null;  // audio time minus page time (s), for the run
      this.runEndMs = -Infinity;
    }

    // Browsers start audio only after a gesture; every key press and click
    // offers one.
    unlock() {
      try {
        if (!this.ctx) {
          const Context = window.AudioContext || window.webkitAudioContext;
          if (!Context) return;
          this.ctx = new Context({ latencyHint: 'interactive' });
          // A square wave of odd harmonics; the browser band-limits it for
          // each frequency.
          const n = 64;
          const real = new Float32Array(n);
          const imag = new Float32Array(n);
          for (let k = 1; k < n; k += 2) imag[k] = 4 / (Math.PI * k);
          this.wave = this.ctx.createPeriodicWave(real, imag);
        }
        if (this.ctx.state === 'suspended') this.ctx.resume().catch(() => {});
      } catch (err) {
        this.ctx = null;
      }
    }

    running() { return this.ctx && this.ctx.state === 'running'; }

    schedule(frequency, startMs, durationMs) {
      probe.speakerLog.push({ frequency, start: startMs, duration: durationMs });
      if (probe.speakerLog.length > 2000) probe.speakerLog.splice(0, 1000);
      const endMs = startMs + durationMs;
      const continues = startMs <= this.runEndMs + 0.001;
      this.runEndMs = Math.max(this.runEndMs, endMs);
      if (!this.running()) {
        this.offset = null;
        return;
      }
      const ctx = this.ctx;
      // Entries of one run keep the offset, so they sound back to back on
      // the audio clock exactly as they follow on the program's clock.
      if (!continues || this.offset === null || startMs / 1000 + this.offset < ctx.currentTime) {
        this.offset = ctx.currentTime + LEAD_S - startMs / 1000;
        this.voice = null;
      }
      const t0 = startMs / 1000 + this.offset;
      const t1 = endMs / 1000 + this.offset;
      if (frequency <= 0) {
        this.voice = null;
        return;
      }
      const ramp = Math.min(RAMP_S, (t1 - t0) / 4);
      const v = this.voice;
      if (v && Math.abs(v.end - t0) < 1e-6) {
        // A tone straight after a tone: one oscillator changes pitch, with
        // no ramp between them.
        v.gain.gain.cancelScheduledValues(v.end - v.ramp);
        v.gain.gain.setValueAtTime(AMPLITUDE, v.end - v.ramp);
        v.osc.frequency.setValueAtTime(frequency, t0);
        v.gain.gain.setValueAtTime(AMPLITUDE, t1 - ramp);
        v.gain.gain.linearRampToValueAtTime(0, t1);
        v.osc.stop(t1 + 0.01);
        v.end = t1;
        v.ramp = ramp;
        probe.audioTones += 1;
        return;
      }
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.setPeriodicWave(this.wave);
      osc.frequency.setValueAtTime(frequency, t0);
      gain.gain.setValueAtTime(0, t0);
      gain.gain.linearRampToValueAtTime(AMPLITUDE, t0 + ramp);
      gain.gain.setValueAtTime(AMPLITUDE, t1 - ramp);
      gain.gain.linearRampToValueAtTime(0, t1);
      osc.connect(gain).connect(ctx.destination);
      osc.start(t0);
      osc.stop(t1 + 0.01);
      const voice = { osc, gain, end: t1, ramp };
      this.voices.add(voice);
      osc.onended = () => { this.voices.delete(voice); gain.disconnect(); };
      this.voice = voice;
      probe.audioTones += 1;
    }

    // The queue is discarded: everything stops now.
    silence(atMs) {
      probe.speakerLog.push({ stop: atMs });
      this.runEndMs = -Infinity;
      this.voice = null;
      this.offset = null;
      if (!this.running()) return;
      const now = this.ctx.currentTime;
      for (const v of this.voices) {
        v.gain.gain.cancelScheduledValues(now);
        v.gain.gain.setValueAtTime(v.gain.gain.value, now);
        v.gain.gain.linearRampToValueAtTime(0, now + RAMP_S);
        try { v.osc.stop(now + RAMP_S); } catch (err) { /* not started yet */ }
      }
    }

    bell() {
      probe.bells += 1;
      if (!this.running()) return;
      const ctx = this.ctx;
      const t0 = ctx.currentTime + 0.005;
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.setPeriodicWave(this.wave);
      osc.frequency.value = 800;
      gain.gain.setValueAtTime(0, t0);
      gain.gain.linearRampToValueAtTime(AMPLITUDE, t0 + RAMP_S);
      gain.gain.setValueAtTime(AMPLITUDE, t0 + 0.12);
      gain.gain.linearRampToValueAtTime(0, t0 + 0.12 + RAMP_S);
      osc.connect(gain).connect(ctx.destination);
      osc.start(t0);
      osc.stop(t0 + 0.13);
    }
  }

  const download = (name, data, type) => {
    const url = URL.createObjectURL(new Blob([data], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  };

  // --- the file panel ------------------------------------------------------------

  // The game directory's files, to export, import and restore; `files` is
  // the transport's (see the seam above). Each action is a button of the
  // panel; all of them work only while this tab plays.
  class FilePanel {
    constructor(files, giveBack) {
      this.files = files;
      this.giveBack = giveBack;  // hands the keyboard back to the game
      files.onChange(() => this.show());
      $('export-all').addEventListener('click', () => { this.exportAll(); giveBack(); });
      $('import').addEventListener('change', async (e) => {
        const input = e.target;
        await this.importFiles([...input.files]);
        input.value = '';
        giveBack();
      });
      for (const [id, action] of [['add-words', 'add'], ['new-words', 'new']]) {
        $(id).addEventListener('change', async (e) => {
          const input = e.target;
          if (input.files.length) await this.wordList(action, input.files[0]);
          input.value = '';
          giveBack();
        });
      }
      $('restore-words').addEventListener('click', async () => {
        await this.restoreWords();
        giveBack();
      });
      this.show();
    }

    // The summary line and the lines of the words left out, as the terminal
    // game prints them.
    showWordList({ out, err }) { state('word-list-state', [out, err].filter((text) => text).join('').trimEnd()); }

    async wordList(action, file) {
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (err) {
        state('word-list-state', `${file.name}: it cannot be read (${err}).`);
        return;
      }
      state('word-list-state', '');
      this.showWordList(await this.files.wordList(action, bytes, file.name));
    }

    // Says what restoring loses and asks first.
    async restoreWords() {
      const losses = await this.files.wordList('losses');
      if (losses.status !== 0 || losses.err) {
        this.showWordList(losses);
        return;
      }
      if (!losses.out) {
        state('word-list-state', 'The word files already are the supplied ones.');
        return;
      }
      if (!window.confirm(`${losses.out}\nReplace these word files with the supplied ones?`)) {
        state('word-list-state', 'Nothing changed.');
        return;
      }
      this.showWordList(await this.files.wordList('restore'));
    }

    button(text, label, action) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = text;
      button.setAttribute('aria-label', label);
      button.addEventListener('click', async () => {
        await action();
        this.giveBack();
      });
      return button;
    }

    show() {
      const available = this.files.available();
      // Nothing is offered that would not work (in a tab that waits).
      for (const id of ['export-all', 'import', 'add-words', 'new-words', 'restore-words']) $(id).disabled = !available;
      if (!available) {
        $('file-list').replaceChildren();
        state('storage-state', this.files.opening() ? 'Opening…' : 'The files are with the tab that plays; they show here when this one plays.');
        return;
      }
      const supplied = this.files.supplied();
      const items = this.files.list().map(({ name, size }) => {
        const li = document.createElement('li');
        const label = document.createElement('span');
        label.textContent = `${name} (${size} bytes)`;
        const actions = document.createElement('div');
        actions.append(this.button('Export', `Export ${name}`, () => this.exportFile(name)));
        if (supplied.includes(name)) {
          actions.append(this.button('Restore', `Restore the supplied ${name}`, () => this.restore(name)));
        }
        li.append(label, actions);
        return li;
      });
      $('file-list').replaceChildren(...items);
    }

    exportFile(name) { download(name, this.files.read(name), 'application/octet-stream'); }

    exportAll() { this.files.list().forEach(({ name }, i) => setTimeout(() => this.exportFile(name), i * 250)); }

    async restore(name) { state('import-state', await this.files.restore(name)); }

    async importFiles(list) {
      const answers = [];
      const files = [];
      for (const file of list) {
        try {
          files.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
        } catch (err) {
          answers.push(`${file.name}: not imported; it cannot be read (${err}).`);
        }
      }
      answers.push(...await this.files.importFiles(files));
      state('import-state', answers.join(' '));
    }
  }

  // --- printer -----------------------------------------------------------------

  class PrinterPanel {
    constructor() {
      this.text = '';
      this.view = $('printout');
    }

    // `fresh` is what the program prints now, as against what the port's
    // file held from earlier runs: the panel opens for it, in view.
    append(text, fresh) {
      const panel = $('printer-panel');
      if (fresh && !panel.open) {
        panel.open = true;
        panel.scrollIntoView({ block: 'nearest' });
      }
      this.text += text;
      this.view.textContent = this.text;
      this.view.scrollTop = this.view.scrollHeight;
      state('printer-state', `(${this.text.length ? 'has a printed record' : 'empty'})`);
    }
  }

  // --- what a screen reader hears ---------------------------------------------------

  // The text each change of the screen adds, in plain words: box lines,
  // blocks and shades out, runs of blanks as one, and nothing for the echo
  // of a typed key. Said once the screen has been still for a moment.
  const PLAIN = (line) => line.replace(/[\u2500-\u259f]/g, ' ').replace(/\s+/g, ' ').trim();

  class Announcer {
    constructor(region) {
      this.region = region;
      this.heard = [];  // the rows as last said (or passed over)
      this.timer = null;
    }

    // `lines`: the screen's rows now; `echo`: the change is a typed key
    // shown on the cursor's row.
    changed(lines, echo, cursorRow) {
      if (echo) {
        this.heard[cursorRow - 1] = lines[cursorRow - 1];
        return;
      }
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.say(lines), 150);
    }

    say(lines) {
      const added = [];
      lines.forEach((line, i) => {
        if (line === this.heard[i]) return;
        const text = PLAIN(line);
        const before = PLAIN(this.heard[i] || '');
        // A row that only grew says what it gained.
        const gained = before && text.startsWith(before) ? PLAIN(text.slice(before.length)) : text;
        if (gained) added.push(gained);
      });
      this.heard = [...lines];
      if (added.length) this.region.textContent = added.join('\n');
    }
  }

  // --- the page ------------------------------------------------------------------

  function state(id, text) { $(id).textContent = text; }
  function notice(text) { state('notice', text); }

  // The page around the screen is laid out after the first screen is drawn
  // (index.html starts the page so; see the style sheet), or in a second at
  // the latest: a tab that waits for another one shows no screen.
  const showPanels = () => document.body.classList.remove('starting');
  // The screen takes the keyboard as it comes up (or the notice that this
  // tab waits), unless the player has gone to a control meanwhile: a focus
  // before then would lay the page out for it, ahead of the first screen.
  const firstFocus = () => {
    if (!document.activeElement || document.activeElement === document.body) giveBack();
  };
  setTimeout(() => {
    showPanels();
    firstFocus();
  }, 1000);

  // The smallest cell the screen is drawn with, in CSS pixels: legible on a
  // phone, which then shows part of the 80 columns and follows the cursor.
  const MIN_CELL_WIDTH = 7;

  const display = $('display');
  const keysInput = $('keys');
  const giveBack = () => keysInput.focus({ preventScroll: true });
  const screen = new ScreenView($('canvas'), $('screen'));
  const speaker = new WebAudioSpeaker();
  const printer = new PrinterPanel();
  const announcer = new Announcer($('announce'));
  let restartWaiter = null;
  let activity = 'menu';
  let running = true;
  const params = new URLSearchParams(location.search);

  const TITLES = {
    menu: 'Zephorandum',
    game: 'Zephorandum – game in progress',
    'word files': 'Zephorandum – word files',
    instructions: 'Zephorandum – instructions',
    ended: 'Zephorandum – ended',
    waiting: 'Zephorandum – waiting for the other tab',
    lost: 'Zephorandum – playing in another tab',
  };
  const showTitle = (what) => { document.title = TITLES[what] || TITLES.menu; };

  const view = {
    present(cells, rows, columns, row, column, shape) {
      if (probe.titleShownAt === null) performance.mark('zeph:present');
      const changed = screen.present(cells, rows, columns, row, column, shape);
      placeKeysSoon();
      if (!changed) return;
      probe.changedAt = performance.now();
      if (probe.titleShownAt === null) {
        probe.titleShownAt = probe.changedAt;
        performance.mark('zeph:title');
        // The rest of the page once the frame with the first screen is drawn.
        requestAnimationFrame(() => setTimeout(() => {
          probe.titleFrameAt = performance.now();
          performance.mark('zeph:frame');
          showPanels();
        }));
        firstFocus();
        afterFirstScreen();
      }
      $('screen-text').textContent = screen.lines().map(PLAIN).filter(Boolean).join('\n');
      const echo = keyboard.lastKeyAt !== null && screen.lastChange.rows.size === 1 && screen.lastChange.rows.has(row);
      announcer.changed(screen.lines(), echo, row);
      if (keyboard.lastKeyAt !== null) {
        const at = keyboard.lastKeyAt;
        keyboard.lastKeyAt = null;
        const shown = performance.now() - at;
        requestAnimationFrame(() => probe.echoes.push({ shown, frame: performance.now() - at }));
      }
    },
    tone: (frequency, startMs, durationMs) => speaker.schedule(frequency, startMs, durationMs),
    silence: (atMs) => speaker.silence(atMs),
    bell: () => speaker.bell(),
    printed: (text, fresh) => printer.append(text, fresh),
    monochrome: () => params.has('mono') || window.matchMedia('(prefers-contrast: more)').matches,
    notice,
    storageState: (text) => state('storage-state', text),
    activity(name) {
      activity = name;
      showTitle(name);
    },
    tabState(what) {
      if (what === 'waiting') {
        showPanels();
        firstFocus();
        notice('Zephorandum is open in another tab or window of this browser, which plays. '
          + 'It goes on here once that one ends (the exit choice) or is closed.');
        showTitle('waiting');
      } else if (what === 'lost') {
        notice('This tab waited too long: the game went on in another tab, and this one stopped. Reload it to play here.');
        running = false;
        showTitle('lost');
      } else {
        notice('');
        showTitle(activity);
      }
    },
    othersWaiting(waiting) {
      state('tab-state', waiting ? 'Another tab waits to play: it takes over when this one ends or is closed.' : '');
    },
    ended(failure) {
      running = false;
      showTitle('ended');
      $('failure-text').textContent = failure;
      $('failure').hidden = !failure;
      // A damaged or missing supplied file: the way out, at hand.
      const named = /^zephorandum: ([A-Z0-9]+):/.exec(failure);
      const restore = $('failure-restore');
      restore.hidden = !(named && transport.files && transport.files.supplied().includes(named[1]));
      if (!restore.hidden) {
        restore.textContent = `Restore the supplied ${named[1]}`;
        restore.dataset.name = named[1];
      }
      $('ending').hidden = false;
      return new Promise((resolve) => {
        restartWaiter = () => {
          keyboard.locked = false;
          running = true;
          activity = 'menu';
          showTitle('menu');
          resolve();
        };
      });
    },
  };

  // The game server marks the page it serves; elsewhere the program runs
  // in the page.
  const transportName = document.documentElement.dataset.transport === 'server' ? 'server' : 'wasm';
  const transport = window.zephTransports[transportName](view);
  probe.transport = transport;
  const keyboard = new Keyboard((key) => transport.key(key));
  if (transport.files) {
    new FilePanel(transport.files, giveBack);
  } else {
    // No directory in the page to export from or import into: the panel
    // says where the files are and nothing else.
    for (const el of $('files-panel').children) el.hidden = !['files-heading', 'storage-state'].includes(el.id);
  }

  const restart = () => {
    if (!restartWaiter) return;
    const waiter = restartWaiter;
    restartWaiter = null;
    $('ending').hidden = true;
    $('failure').hidden = true;
    waiter();
  };

  // The hidden field that takes the keys sits at the cursor, so that the
  // browser keeps it (and the cursor) in view and a phone's keyboard opens
  // for it; the view follows the cursor when the screen is wider.
  // Once a frame at most: it reads the layout.
  let placing = false;
  function placeKeysSoon() {
    if (placing) return;
    placing = true;
    requestAnimationFrame(() => {
      placing = false;
      placeKeys();
    });
  }

  function placeKeys() {
    const { x, y, w, h } = screen.cursorBox();
    keysInput.style.left = `${x}px`;
    keysInput.style.top = `${y}px`;
    keysInput.style.height = `${h}px`;
    const box = $('viewport');
    if (box.scrollWidth > box.clientWidth) {
      const margin = 4 * w;
      if (x - margin < box.scrollLeft) box.scrollLeft = Math.max(0, x - margin);
      else if (x + w + margin > box.scrollLeft + box.clientWidth) box.scrollLeft = x + w + margin - box.clientWidth;
    }
    if (box.scrollHeight > box.clientHeight) {
      if (y - h < box.scrollTop) box.scrollTop = Math.max(0, y - h);
      else if (y + 2 * h > box.scrollTop + box.clientHeight) box.scrollTop = y + 2 * h - box.clientHeight;
    }
    $('turn-hint').hidden = !(box.scrollWidth > box.clientWidth && window.matchMedia('(orientation: portrait)').matches);
  }

  // Keys from a keyboard that sends key events.
  display.addEventListener('keydown', (e) => {
    speaker.unlock();
    // Out of the screen to the panels, with a key neither the game nor the
    // browser uses.
    if (e.key === 'Enter' && e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      toPanels();
      return;
    }
    if (restartWaiter) {
      if (e.key === 'Enter') {
        e.preventDefault();
        restart();
      } else if (keyboard.keyOf(e) !== null) {
        e.preventDefault();
      }
      return;
    }
    if (running) keyboard.handle(e);
  });
  display.addEventListener('keyup', (e) => {
    if (e.key === 'CapsLock' && !restartWaiter) keyboard.capsLockUp(e);
  });

  // Text from a keyboard that only says what it typed (a phone's, or an
  // input method): the field holds one blank, so that Backspace still has
  // something to delete; what it holds beyond that are typed characters.
  const SENTINEL = ' ';
  const resetKeys = () => {
    keysInput.value = SENTINEL;
    keysInput.setSelectionRange(SENTINEL.length, SENTINEL.length);
  };
  const sendTyped = (key) => {
    if (restartWaiter) {
      if (key.name === 'Enter') restart();
      return;
    }
    if (!running) return;
    keyboard.lastKeyAt = performance.now();
    transport.key(key);
  };
  const takeTyped = () => {
    const value = keysInput.value;
    resetKeys();
    if (value === SENTINEL) return;
    if (!value.startsWith(SENTINEL)) {
      // The blank itself is gone: a Backspace, and perhaps a replacement.
      if (value.length < SENTINEL.length || !SENTINEL.includes(value[0])) sendTyped({ name: 'Backspace', code: 0 });
    }
    const typed = value.startsWith(SENTINEL) ? value.slice(SENTINEL.length) : value;
    for (const ch of typed) {
      if (ch === '\n' || ch === '\r') sendTyped({ name: 'Enter', code: 0 });
      else if (ch === '\t') sendTyped({ name: 'Tab', code: 0 });
      else sendTyped({ name: 'Char', code: (keyboard.locked ? swapCase(ch) : ch).codePointAt(0) });
    }
  };
  keysInput.addEventListener('input', (e) => {
    speaker.unlock();
    if (!e.isComposing) takeTyped();
  });
  keysInput.addEventListener('compositionend', () => takeTyped());
  keysInput.addEventListener('focus', resetKeys);

  // The keys a phone's keyboard lacks.
  $('extra-keys').addEventListener('pointerdown', (e) => e.preventDefault());  // the field keeps the focus
  $('extra-keys').addEventListener('click', (e) => {
    const button = e.target.closest('button');
    if (!button) return;
    speaker.unlock();
    sendTyped({ name: button.dataset.key, code: 0 });
    giveBack();
  });

  // A click anywhere but on a control, or on text to select, gives the
  // screen the keyboard.
  const CONTROLS = 'button, input, select, textarea:not(#keys), a, summary, label, #printout, #files-panel, [contenteditable]';
  document.addEventListener('mousedown', (e) => {
    if (!e.target.closest(CONTROLS) && e.button === 0) {
      e.preventDefault();
      giveBack();
    }
  });
  document.addEventListener('click', (e) => {
    if (e.target.closest(CONTROLS)) return;
    speaker.unlock();
    giveBack();
  });

  function toPanels() {
    const focusable = [...document.querySelectorAll('button, summary, input, [tabindex="0"], a[href]')]
      .filter((el) => !el.disabled && el.getClientRects().length > 0 && !display.contains(el));
    const next = focusable.find((el) => keysInput.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING);
    (next || focusable[0])?.focus();
  }

  $('restart').addEventListener('click', () => { restart(); giveBack(); });
  $('failure-restore').addEventListener('click', async (e) => {
    state('import-state', await transport.files.restore(e.target.dataset.name));
    e.target.hidden = true;
  });
  // The panels hand the keyboard back to the game once they are done.
  $('printout-download').addEventListener('click', () => {
    download('printout.txt', printer.text, 'text/plain;charset=utf-8');
    giveBack();
  });
  const saveNow = () => { if (transport.files) transport.files.saveNow(); };
  window.addEventListener('pagehide', saveNow);
  document.addEventListener('visibilitychange', saveNow);
  // Leaving half a game loses it (its words are drawn already): the browser
  // asks first, in its own words.
  window.addEventListener('beforeunload', (e) => {
    if (running && activity === 'game') {
      e.preventDefault();
      e.returnValue = '';
    }
  });

  const fitAgain = () => {
    screen.fit();
    placeKeys();
    if (document.activeElement === keysInput) display.scrollIntoView({ block: 'nearest' });
  };
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fitAgain);
  screen.minCellWidth = MIN_CELL_WIDTH;

  // What a secure context (https, or this computer) allows: files the
  // browser keeps for good, and an offline copy of the site that can be
  // installed as an app. Asked for once the first screen is up, so that
  // the start is not slowed.
  function afterFirstScreen() {
    // A page of the game server keeps nothing in the browser.
    if (!transport.files) return;
    if (!window.isSecureContext) {
      state('site-state', 'This page came over plain http, not https: the browser keeps no offline copy of it, '
        + 'cannot install it as an app, and may clear its files when space runs short.');
      return;
    }
    if (navigator.storage && navigator.storage.persist) {
      navigator.storage.persist().then((kept) => {
        if (!kept) state('site-state', 'The browser may clear the game directory when space runs short: export what you keep.');
      }).catch(() => {});
    }
    if ('serviceWorker' in navigator && !params.has('no-offline')) {
      navigator.serviceWorker.register('sw.js').catch((err) => {
        state('site-state', `The page cannot work offline: ${err.message || err}`);
      });
    }
  }

  transport.start().catch((err) => {
    notice(`The game could not start: ${err}`);
  });
})();
