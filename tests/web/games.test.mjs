// Whole games in the browser build: a one-player game on an imported
// one-word file ending in the top-ten table, a two-player game with a
// give-up, and a printed game whose record in the printer panel and in LPT1
// is the terminal build's, byte for byte.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  answer, choose, exportFile, importFiles, numberText, placed, rows, saved, storeFile, toMenu,
  waitForMenu, waitForRow, waitForScreen, waitForText, waitForTitle,
  useBrowser,
} from './support.mjs';
import { TerminalSession } from './terminal.mjs';

const env = useBrowser();

const ONE_WORD = Buffer.from('0      DOG    ', 'latin1');
const TWO_WORDS = Buffer.from('0      DOG    CAT    ', 'latin1');
const PRESS_ANY_KEY = `${' '.repeat(11)}Press any key to continue`;
const TABLE_HEADING = 'Length   Name            Turns    │   Length    Name           Turns';
const tableRow = (left, right) => {
  const pieces = [[35, '│']];
  for (const [[length, name, turns], [cl, cn, ct]] of [[left, [3, 10, 27]], [right, [41, 49, 65]]]) {
    pieces.push([cl, numberText(length)], [cn, turns === null ? '------' : name], [ct, turns === null ? ' --' : numberText(turns)]);
  }
  return placed(...pieces);
};
const empty = (length) => [length, '', null];
const probePrompt = (name) => (s) => s[23].includes(`${name}, enter your word (or * to quit):`);

async function setUpOnePlayer(page, printed) {
  await choose(page, 1);
  await waitForRow(page, 10, `${' '.repeat(9)}How many players are there (1 to 3)?`);
  await answer(page, '1');
  await waitForText(page, 'Please enter your name (stay within brackets): [');
  await answer(page, 'Ann');
  await waitForRow(page, 16, `${' '.repeat(9)}What length of word do you want (3 to 6)?`);
  await answer(page, '3');
  await waitForRow(page, 18, `${' '.repeat(9)}Do you want a printed record of this game (Y or N)?`);
  await answer(page, printed);
  await waitForScreen(page, probePrompt('Ann'), "Ann's first probe");
}

test('a one-player game on an imported one-word file ends in the top-ten table', async () => {
  const page = await env.open();
  await importFiles(page, { FILE3: ONE_WORD });
  await toMenu(page);
  await setUpOnePlayer(page, 'N');
  const board = await rows(page);
  assert.equal(board[0], `${' '.repeat(6)}Ann`);
  assert.equal(board[2], 'EVEN       ODD');
  assert.equal(board[3], '─'.repeat(20));
  await answer(page, 'CAT');
  await waitForRow(page, 5, 'CAT');
  await answer(page, 'GOT');
  await waitForRow(page, 6, `${' '.repeat(11)}GOT`);
  await answer(page, 'DOG');
  await waitForRow(page, 24, 'Ann, great! DOG is correct! 3  turns were used.');
  await waitForRow(page, 25, PRESS_ANY_KEY);
  await page.keyboard.press('Space');
  const table = await waitForRow(page, 1, TABLE_HEADING);
  assert.equal(table[1], tableRow([3, 'Ann', 3], empty(4)));
  assert.equal(table[2], tableRow(empty(3), empty(4)));
  assert.equal(table[13], tableRow(empty(5), empty(6)));
  await page.keyboard.press('Space');
  await waitForMenu(page);
  // The draw marked the word; the file panel exports what the game wrote.
  assert.deepEqual(await exportFile(page, 'FILE3'), Buffer.from(' 1     *DOG   ', 'latin1'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a two-player game: one gives up, the other finds his word', async () => {
  const page = await env.open();
  await importFiles(page, { FILE3: TWO_WORDS });
  await toMenu(page);
  await choose(page, 1);
  await waitForRow(page, 10, `${' '.repeat(9)}How many players are there (1 to 3)?`);
  await answer(page, '2');
  await waitForRow(page, 14, `${' '.repeat(9)}Player 1 : [${' '.repeat(20)}]`);
  await answer(page, 'ann');
  await waitForRow(page, 15, `${' '.repeat(9)}Player 2 : [${' '.repeat(20)}]`);
  await answer(page, 'BOB MC');
  await waitForRow(page, 17, `${' '.repeat(9)}What length of word do you want (3 to 6)?`);
  await answer(page, '3');
  await waitForRow(page, 19, `${' '.repeat(9)}Do you want a printed record of this game (Y or N)?`);
  await answer(page, 'n');
  const board = await waitForScreen(page, probePrompt('Ann'), "Ann's turn");
  assert.equal(board[0], placed([7, 'Ann'], [21, '│'], [32, 'Bob Mc']));
  assert.equal(board[2], 'EVEN       ODD      │     EVEN       ODD');

  await answer(page, 'ZZZ');
  await waitForScreen(page, probePrompt('Bob Mc'), "Bob's turn");
  await answer(page, 'DOT');
  await waitForScreen(page, probePrompt('Ann'), 'round 2');
  await answer(page, '*');
  const gaveUp = await waitForRow(page, 25, PRESS_ANY_KEY);
  const m = /^ {11}Sorry, Ann\. Your word was (DOG|CAT)\.$/.exec(gaveUp[23]);
  assert.ok(m, gaveUp[23]);
  const bobs = m[1] === 'DOG' ? 'CAT' : 'DOG';
  await page.keyboard.press('Space');
  await waitForScreen(page, probePrompt('Bob Mc'), "Bob's turn in round 2");
  await answer(page, bobs);
  await waitForRow(page, 24, `Bob Mc, great! ${bobs} is correct! 2  turns were used.`);
  await page.keyboard.press('Space');
  const table = await waitForRow(page, 1, TABLE_HEADING);
  assert.equal(table[1], tableRow([3, 'Bob Mc', 2], empty(4)));
  assert.equal(table[2], tableRow(empty(3), empty(4)));
  await page.keyboard.press('Space');
  await waitForMenu(page);
  await page.context().close();
});

// The record of the game both builds play: Ann probes CAT, then finds DOG.
async function playPrintedGame(page) {
  await setUpOnePlayer(page, 'Y');
  await answer(page, 'CAT');
  await waitForRow(page, 5, 'CAT');
  await answer(page, 'DOG');
  await waitForRow(page, 24, 'Ann, great! DOG is correct! 2  turns were used.');
  await page.keyboard.press('Space');
  await waitForRow(page, 1, TABLE_HEADING);
  await page.keyboard.press('Space');
  await waitForMenu(page);
}

async function terminalRecord() {
  const binary = process.env.ZEPH_BINARY;
  assert.ok(binary, 'ZEPH_BINARY must name the terminal build');
  const s = new TerminalSession(binary, { FILE3: ONE_WORD });
  try {
    await s.playPrintedGame();
    return s.file('LPT1');
  } finally {
    s.close();
  }
}

// The panel shows code page 437 as Unicode; this record holds ASCII and the
// rule's horizontal line only.
const asPanelText = (bytes) => [...bytes].map((b) => {
  if (b === 0xC4) return '─';
  assert.ok(b < 0x80, `byte ${b} in the record`);
  return String.fromCharCode(b);
}).join('');

test('a printed game reaches the printer panel and LPT1 as the terminal build prints it', async () => {
  const expected = await terminalRecord();
  assert.ok(expected.length > 100, 'the terminal build printed a record');
  const page = await env.open();
  await importFiles(page, { FILE3: ONE_WORD });
  await toMenu(page);
  await playPrintedGame(page);
  assert.equal(await page.textContent('#printout'), asPanelText(expected));
  assert.deepEqual(await exportFile(page, 'LPT1'), expected);

  // Kept like LPT1: after a reload the panel still shows it, and the next
  // printed game goes behind it.
  await page.reload();
  await page.waitForFunction(() => window.zephorandum.titleShownAt !== null);
  assert.equal(await page.textContent('#printout'), asPanelText(expected));
  await page.click('#printer-panel summary');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#printout-download')]);
  assert.equal(download.suggestedFilename(), 'printout.txt');
  const { readFile } = await import('node:fs/promises');
  assert.equal((await readFile(await download.path())).toString('utf8'), asPanelText(expected));
  await importFiles(page, { FILE3: ONE_WORD });
  await toMenu(page);
  await playPrintedGame(page);
  assert.deepEqual(await exportFile(page, 'LPT1'), Buffer.concat([expected, expected]));
  await page.context().close();
});

test('an error ending leaves its last screen and a line to start again', async () => {
  const page = await env.open();
  // A table of one line, as a damaged storage could hold it (an import
  // refuses it): the game's end cannot read it.
  await importFiles(page, { FILE3: ONE_WORD });
  await saved(page);
  await storeFile(page, 'TOPTEN', Buffer.from(' 3 \r\n', 'latin1'));
  await page.reload();
  await waitForTitle(page);
  await toMenu(page);
  await setUpOnePlayer(page, 'N');
  await answer(page, 'DOG');
  await waitForRow(page, 24, 'Ann, great! DOG is correct! 1  turns were used.');
  await page.keyboard.press('Space');
  await waitForText(page, 'Input past end of file in line 0 of module ZEPHORAN at address ');
  await waitForText(page, 'Hit any key to return to system');
  await page.waitForTimeout(700);  // past the pause that drops keys typed ahead
  await page.keyboard.press('Space');
  await page.waitForSelector('#ending', { state: 'visible' });
  assert.ok((await rows(page)).some((r) => r.startsWith('Input past end of file in line 0 of module ZEPHORAN')));
  // The line the terminal game writes on standard error: the file and why.
  assert.equal(await page.textContent('#failure-text'), 'zephorandum: TOPTEN: Input past end of file (0 of 40 entries; restore it from data/TOPTEN)');
  // The file is left as it was.
  assert.deepEqual(await exportFile(page, 'TOPTEN'), Buffer.from(' 3 \r\n', 'latin1'));
  // The way out, at hand: the supplied table in its place.
  await page.click('#failure-restore');
  await page.waitForFunction(() => document.getElementById('import-state').textContent === 'TOPTEN: the supplied file is back.');
  assert.deepEqual(await exportFile(page, 'TOPTEN'), readFileSync(join(process.env.ZEPH_DATA, 'TOPTEN')));
  await page.keyboard.press('Enter');
  await waitForTitle(page);
  assert.equal(await page.isVisible('#failure'), false);
  await page.context().close();
});
