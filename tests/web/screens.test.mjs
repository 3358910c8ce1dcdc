// The browser build's screens and keyboard: title, menu, instructions, the
// keys the browser would act on, Caps Lock, the whole screen in view, and
// the ending with its offer to start again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  MENU_PROMPT, TITLE_ROW, choose, placed, rows, toMenu, waitForMenu,
  waitForRow, waitForText, waitForTitle,
  useBrowser,
} from './support.mjs';

const env = useBrowser();

const MENU = {
  8: placed([20, '┌─────────────┬───────────┬─────────────┐']),
  9: placed([20, '│             │ MAIN MENU │             │']),
  10: placed([20, '├───┬─────────┴───────────┴─────────────┤']),
  11: placed([20, '│   │                                   │']),
  12: placed([20, '│ 1 │   PLAY A GAME                     │']),
  13: placed([20, '│ 2 │   ADD WORDS TO DATA FILE          │']),
  14: placed([20, '│ 3 │   UNMARK USED WORDS               │']),
  15: placed([20, '│ 4 │   ERASE ALL WORDS IN A FILE       │']),
  16: placed([20, '│ 5 │   BRIEF INSTRUCTIONS              │']),
  17: placed([20, '│ 6 │   EXIT TO DOS                     │']),
  18: placed([20, '└───┴───────────────────────────────────┘']),
  20: MENU_PROMPT,
};

test('the title, any key, then the main menu', async () => {
  const page = await env.open();
  const title = await rows(page);
  assert.equal(title.length, 25);
  assert.equal(title[9], TITLE_ROW);
  assert.equal(title[22], placed([10, `┌${'─'.repeat(63)}┐`]));
  assert.equal(title[23], placed([10, `│${' '.repeat(17)}Press any key to continue${' '.repeat(21)}│`]));
  assert.equal(title[24], placed([10, `└${'─'.repeat(63)}┘`]));
  // Every row holds 80 characters.
  const raw = (await page.textContent('#screen')).split('\n');
  assert.deepEqual(raw.map((r) => r.length), Array(25).fill(80));

  await page.keyboard.press('F7');  // a key without a character counts too
  const menu = await waitForMenu(page);
  for (let r = 1; r <= 25; ++r) assert.equal(menu[r - 1], MENU[r] ?? '', `row ${r}`);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the instructions and back to the menu', async () => {
  const page = await env.open();
  await toMenu(page);
  await choose(page, 5);
  const screen = await waitForRow(page, 1, placed([24, 'BRIEF INSTRUCTIONS FOR ZEPHORANDUM']));
  assert.equal(screen[2], 'Zephorandum is a word game in which each player tries to determine');
  assert.equal(screen[19], 'zephorandum can be deduced.');
  assert.ok(screen[23].includes('Press any key to continue'));
  await page.keyboard.press('Enter');
  await waitForMenu(page);
  await page.context().close();
});

test('Tab, F5, Backspace and Alt+A stay with the game', async () => {
  const page = await env.open();
  await page.evaluate(() => { window.stillTheSamePage = true; });
  await toMenu(page);
  await page.keyboard.type('12');
  await page.keyboard.press('Backspace');  // deletes the 2; no going back
  await page.keyboard.press('Tab');        // blanks to position 8; focus stays
  await page.keyboard.press('F5');         // ignored, no reload
  const bells = await page.evaluate(() => window.zephorandum.bells);
  await page.keyboard.press('Alt+A');      // a key without a character: refused
  await page.waitForFunction((b) => window.zephorandum.bells === b + 1, bells);
  await page.keyboard.press('Alt+ArrowLeft');  // not the browser's Back either
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
  assert.equal(await page.evaluate(() => window.stillTheSamePage), true);
  // The entry is "1" and seven blanks: the cursor stands behind them.
  await page.keyboard.type('3');
  await waitForRow(page, 20, `${MENU_PROMPT} 1       3`);
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Enter');
  await waitForRow(page, 10, `${' '.repeat(9)}How many players are there (1 to 3)?`);
  assert.equal(await page.evaluate(() => window.stillTheSamePage), true);
  await page.context().close();
});

test('a character of code page 437 is typed as it is; one the code page lacks is refused', async () => {
  const page = await env.open();
  await toMenu(page);
  // As a keyboard with these keys reports them.
  const press = (key) => page.dispatchEvent('#keys', 'keydown', { key });
  await press('é');
  await press('½');
  await waitForRow(page, 20, `${MENU_PROMPT} é½`);
  const bells = await page.evaluate(() => window.zephorandum.bells);
  await press('€');
  await page.waitForFunction((b) => window.zephorandum.bells === b + 1, bells);
  await page.keyboard.type('x');
  await waitForRow(page, 20, `${MENU_PROMPT} é½X`);
  await page.context().close();
});

test('Caps Lock is the game\'s own: on at start, toggled by its key, never the keyboard\'s lock', async () => {
  const page = await env.open();
  await toMenu(page);
  const expectEntry = (text) => waitForRow(page, 20, `${MENU_PROMPT} ${text}`.trimEnd());
  await page.keyboard.type('a');
  await expectEntry('A');
  await page.keyboard.press('Shift+KeyA');
  await expectEntry('Aa');
  await page.keyboard.press('CapsLock');
  await page.keyboard.type('a');
  await expectEntry('Aaa');
  // The browser reports its own Caps Lock on: the letter is the same.
  await page.dispatchEvent('#keys', 'keydown', { key: 'A', code: 'KeyA', modifierCapsLock: true });
  await expectEntry('Aaaa');
  await page.keyboard.press('CapsLock');
  await page.keyboard.type('b');
  await expectEntry('AaaaB');
  // A system that sends only a key-up as its lock goes off: that counts.
  await page.dispatchEvent('#keys', 'keydown', { key: 'CapsLock', code: 'CapsLock', modifierCapsLock: true });
  await page.dispatchEvent('#keys', 'keyup', { key: 'CapsLock', code: 'CapsLock', modifierCapsLock: false });
  await page.keyboard.type('c');
  await expectEntry('AaaaBC');
  await page.keyboard.press('Escape');
  await expectEntry('');
  await page.context().close();
});

test('the whole 80x25 screen is in view and drawn in whole device pixels', async () => {
  for (const viewport of [{ width: 1280, height: 800 }, { width: 900, height: 700 }]) {
    const page = await env.open(viewport);
    await toMenu(page);
    const box = await page.locator('#canvas').boundingBox();
    assert.ok(box.x >= 0 && box.y >= 0, JSON.stringify(box));
    assert.ok(box.x + box.width <= viewport.width && box.y + box.height <= viewport.height, JSON.stringify(box));
    assert.ok(box.width >= viewport.width * 0.6, `the screen uses the window: ${box.width}`);
    const size = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return { width: c.width, height: c.height, css: c.getBoundingClientRect().width * devicePixelRatio };
    });
    assert.equal(size.width % 80, 0);
    assert.equal(size.height % 25, 0);
    assert.equal((size.height / 25) / (size.width / 80), 2);
    assert.equal(size.css, size.width);
    if (viewport.width === 1280 && process.env.ZEPH_SCREENSHOTS) {
      mkdirSync(process.env.ZEPH_SCREENSHOTS, { recursive: true });
      await page.screenshot({ path: join(process.env.ZEPH_SCREENSHOTS, 'menu-1280x800.png') });
    }
    await page.context().close();
  }
});

test('?mono gives the monochrome display: bright white on black', async () => {
  const colourAt = (page) => page.evaluate(() => [...document.getElementById('canvas').getContext('2d').getImageData(2, 2, 1, 1).data].slice(0, 3));
  const colour = await env.open();
  assert.deepEqual(await colourAt(colour), [0, 0, 0xaa]);
  await colour.context().close();
  const mono = await env.open(undefined, '?mono');
  assert.deepEqual(await colourAt(mono), [0, 0, 0]);
  assert.equal((await rows(mono))[9], TITLE_ROW);
  await mono.context().close();
});

test('the exit leaves its last screen and a line to start again', async () => {
  const page = await env.open();
  await toMenu(page);
  await page.keyboard.type('12');  // typed ahead of the exit: dropped
  await page.keyboard.press('Escape');
  await choose(page, 6);
  await page.waitForSelector('#ending', { state: 'visible' });
  assert.deepEqual(await rows(page), Array(25).fill(''));
  await page.keyboard.press('Space');  // only Enter or the button starts again
  await page.waitForTimeout(100);
  assert.equal(await page.isVisible('#ending'), true);
  await page.keyboard.press('Enter');
  await waitForTitle(page);
  assert.equal(await page.isVisible('#ending'), false);
  // A new run: Caps Lock on again, the menu as before.
  await toMenu(page);
  await page.keyboard.type('x');
  await waitForRow(page, 20, `${MENU_PROMPT} X`);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('Ctrl+C in an entry is Break: the program ends, then can start again', async () => {
  const page = await env.open();
  await toMenu(page);
  await page.keyboard.type('4');
  await page.keyboard.press('Control+KeyC');
  await waitForText(page, '*Break*');
  await waitForText(page, 'Hit any key to return to system');
  await page.waitForTimeout(700);
  await page.keyboard.press('Space');
  await page.waitForSelector('#ending', { state: 'visible' });
  assert.ok((await rows(page)).some((r) => r.includes('Hit any key to return to system')));
  await page.click('#restart');
  await waitForTitle(page);
  await page.context().close();
});

test('every key is echoed by the present it causes (key to echo reported as a figure)', async (t) => {
  const page = await env.open();
  await toMenu(page);
  await page.evaluate(() => { window.zephorandum.echoes.length = 0; });
  for (let i = 1; i <= 9; ++i) {
    await page.keyboard.type(String(i));
    await waitForRow(page, 20, `${MENU_PROMPT} ${'123456789'.slice(0, i)}`);
  }
  await page.waitForFunction(() => window.zephorandum.echoes.length === 9);
  const echoes = await page.evaluate(() => window.zephorandum.echoes);
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  t.diagnostic(`key to echo: median ${median(echoes.map((e) => e.shown)).toFixed(1)} ms to the present, `
    + `${median(echoes.map((e) => e.frame)).toFixed(1)} ms to the next frame`);
  await page.context().close();
});

