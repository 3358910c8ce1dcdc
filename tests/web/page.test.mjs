// The page around the game: a phone's touch screen and on-screen keyboard,
// the focus and a way out of the screen for keyboard users, what a screen
// reader finds and hears, high contrast, the page title and the warning
// before a game is left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  MENU_PROMPT, TITLE_ROW, choose, rows, toMenu, waitForMenu, waitForRow, waitForText, waitForTitle,
  useBrowser,
} from './support.mjs';

const env = useBrowser();

const screenshot = async (page, name) => {
  if (!process.env.ZEPH_SCREENSHOTS) return;
  mkdirSync(process.env.ZEPH_SCREENSHOTS, { recursive: true });
  await page.screenshot({ path: join(process.env.ZEPH_SCREENSHOTS, name) });
};

test('a phone: a tap brings up a keyboard, what it types reaches the game, the view follows the cursor', async () => {
  const context = await env.browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  const page = await context.newPage();
  await page.goto(env.server.url);
  await waitForTitle(page);
  await page.evaluate(() => document.activeElement.blur());
  await page.tap('#canvas');
  // An editable field has the focus, with the phone keyboard's helpers off.
  const field = await page.evaluate(() => {
    const el = document.activeElement;
    return { tag: el.tagName, attrs: ['autocorrect', 'autocapitalize', 'autocomplete', 'spellcheck'].map((a) => el.getAttribute(a)) };
  });
  assert.deepEqual(field, { tag: 'TEXTAREA', attrs: ['off', 'off', 'off', 'false'] });

  // Android's keyboards send keydown 229 while they compose; the text comes
  // as input.
  const composeKey = () => page.dispatchEvent('#keys', 'keydown', { key: 'Unidentified', keyCode: 229 });
  await composeKey();
  await page.keyboard.insertText('x');
  await waitForMenu(page);
  await composeKey();
  await page.keyboard.insertText('1x');
  // Letters go through the game's Caps Lock as keys do.
  await waitForRow(page, 20, `${MENU_PROMPT} 1X`);
  // Backspace in the field that looks empty deletes its blank: the game
  // gets Backspace.
  await page.evaluate(() => {
    const el = document.getElementById('keys');
    el.value = '';
    el.dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward' }));
  });
  await waitForRow(page, 20, `${MENU_PROMPT} 1`);

  // The screen keeps legible cells, wider than the phone: the view shows
  // the cursor (placed at the next frame), and a hint says to turn the phone.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const view = await page.evaluate(() => {
    const box = document.getElementById('viewport');
    const canvas = document.getElementById('canvas');
    const keys = document.getElementById('keys').getBoundingClientRect();
    const b = box.getBoundingClientRect();
    return { cell: canvas.getBoundingClientRect().width / 80, left: keys.left - b.left, width: b.width, scrolled: box.scrollLeft };
  });
  assert.ok(view.cell >= 7, `cells of ${view.cell} px`);
  assert.ok(view.scrolled > 0 && view.left >= 0 && view.left < view.width, JSON.stringify(view));
  assert.equal(await page.isVisible('#turn-hint'), true);

  // The keys a phone keyboard lacks, as buttons that leave the focus where
  // it is.
  assert.equal(await page.isVisible('#extra-keys'), true);
  await page.tap('#extra-keys button[data-key="Esc"]');
  await waitForRow(page, 20, MENU_PROMPT);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
  await page.keyboard.insertText('5\n');
  await waitForText(page, 'BRIEF INSTRUCTIONS FOR ZEPHORANDUM');
  await screenshot(page, 'phone-390x844.png');

  // Turned sideways, the whole screen fits: the panels go under it.
  await page.setViewportSize({ width: 844, height: 390 });
  await page.waitForFunction(() => {
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    const box = document.getElementById('viewport');
    const whole = box.scrollWidth <= box.clientWidth && box.scrollHeight <= box.clientHeight;
    return whole && canvas.left >= 0 && canvas.right <= 844 && canvas.bottom <= 390 && canvas.width >= 7 * 80;
  }, null, { timeout: 5000 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await page.isVisible('#turn-hint'), false);
  await screenshot(page, 'phone-844x390.png');
  await context.close();
});

test('the screen has the focus after a click outside the controls; Ctrl+Enter leaves it and Shift+Tab comes back', async () => {
  const page = await env.open();
  const hint = () => page.isVisible('#focus-hint');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
  assert.equal(await hint(), false);
  await page.keyboard.press('Control+Enter');
  assert.equal(await page.evaluate(() => document.activeElement.closest('#display') === null), true);
  assert.equal(await hint(), true);
  // The game did not see the key.
  assert.equal((await rows(page))[9], TITLE_ROW);
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');

  await page.focus('#export-all');
  assert.equal(await hint(), true);
  await page.click('#keys-help');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
  assert.equal(await hint(), false);
  await page.context().close();
});

test('a screen reader finds a labelled screen of plain text and hears what each screen adds, not the echo', async () => {
  const page = await env.open();
  const tree = await page.locator('#display').ariaSnapshot();
  assert.match(tree, /^- region "Zephorandum game screen":/);
  assert.match(tree, /textbox "Keys for the game"/);
  assert.match(tree, /ZEPHORANDUM A game of words and logic/);
  assert.doesNotMatch(tree, /[─│┌┐└┘]/);
  assert.equal(await page.getAttribute('#display', 'role'), 'region');
  assert.equal(await page.getAttribute('#announce', 'aria-live'), 'polite');

  const announced = () => page.textContent('#announce');
  await page.waitForFunction(() => document.getElementById('announce').textContent.includes('Press any key to continue'));
  await toMenu(page);
  await page.waitForFunction(() => document.getElementById('announce').textContent.includes('MAIN MENU'));
  const menu = await announced();
  assert.ok(menu.includes('1 PLAY A GAME\n'), menu);
  assert.doesNotMatch(menu, /[─│┌┐└┘├┤┬┴]| {2}/);
  await page.keyboard.type('5');
  await waitForRow(page, 20, `${MENU_PROMPT} 5`);
  await page.waitForTimeout(400);
  assert.equal(await announced(), menu);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('announce').textContent.startsWith('BRIEF INSTRUCTIONS FOR ZEPHORANDUM'));
  await page.context().close();
});

test('high contrast draws with the system colours', async () => {
  const context = await env.browser.newContext();
  const page = await context.newPage();
  await page.emulateMedia({ forcedColors: 'active' });
  await page.goto(env.server.url);
  await waitForTitle(page);
  const colours = await page.evaluate(() => {
    const probe = document.createElement('span');
    probe.style.forcedColorAdjust = 'none';
    document.body.append(probe);
    const rgb = (name) => {
      probe.style.color = name;
      return getComputedStyle(probe).color.match(/\d+/g).slice(0, 3).map(Number);
    };
    const ctx = document.getElementById('canvas').getContext('2d');
    return { canvas: rgb('Canvas'), corner: [...ctx.getImageData(2, 2, 1, 1).data].slice(0, 3) };
  });
  assert.deepEqual(colours.corner, colours.canvas);
  assert.notDeepEqual(colours.corner, [0, 0, 0xaa]);
  await context.close();
});

test('the page title says what goes on, and leaving a game half-played asks first', async () => {
  const page = await env.open();
  assert.equal(await page.title(), 'Zephorandum');
  await toMenu(page);
  await choose(page, 1);
  await waitForText(page, 'How many players are there (1 to 3)?');
  assert.equal(await page.title(), 'Zephorandum – game in progress');
  const dialogs = [];
  page.on('dialog', async (dialog) => {
    dialogs.push(dialog.type());
    await dialog.dismiss();
  });
  await page.close({ runBeforeUnload: true });
  await page.waitForTimeout(300);
  assert.deepEqual(dialogs, ['beforeunload']);
  assert.equal(page.isClosed(), false);
  await page.context().close();

  // At the main menu nothing is lost: the page just closes.
  const other = await env.open();
  await toMenu(other);
  other.on('dialog', (dialog) => { dialogs.push(dialog.type()); dialog.dismiss(); });
  await other.close({ runBeforeUnload: true });
  await other.waitForEvent('close');
  assert.deepEqual(dialogs, ['beforeunload']);
  await other.context().close();
});
