// The game directory in the browser's storage: seeded once from the
// supplied files, every change kept across a reload, imports refused when
// they would lose something or hold what the game cannot read, the supplied
// files restored; and the erase warning's tune on the speaker.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  answer, choose, exportFile, importFiles, toMenu, waitForMenu, waitForRow,
  waitForText, waitForTitle,
  useBrowser,
} from './support.mjs';

const env = useBrowser();

const CHOICE_3_TO_7 = `${' '.repeat(9)}Choice (3, 4, 5, 6, or 7)?`;
const SURE = 'Are you SURE you want to erase this file (Y or N)?';
const latin1 = (text) => Buffer.from(text, 'latin1');

async function reload(page) {
  await page.reload();
  await waitForTitle(page);
}

test('a word added in the add dialog is still there after a reload', async () => {
  const page = await env.open();
  await importFiles(page, { FILE4: latin1('0      ABLE   ') });
  await toMenu(page);
  await choose(page, 2);
  await waitForRow(page, 20, `${' '.repeat(9)}Choice (3, 4, 5, or 6)?`);
  await answer(page, '4');
  await waitForRow(page, 5, 'Word Number 2 ;  Word?');

  // The dialog has the file open: an import would change it under the
  // dialog, so it is refused and the file is left alone.
  await page.setInputFiles('#import', [{ name: 'FILE4', mimeType: 'application/octet-stream', buffer: latin1('0      ') }]);
  await page.waitForFunction(() => document.getElementById('import-state').textContent.includes('FILE4: not imported; the game is using it.'));
  await page.focus('#keys');

  await answer(page, 'COLD');
  await waitForRow(page, 6, 'Word Number 3 ;  Word?');
  // No wait for the storage: once the program asks again, the word is kept.
  await reload(page);
  assert.deepEqual(await exportFile(page, 'FILE4'), latin1('0      ABLE   COLD   '));
  await toMenu(page);
  await choose(page, 2);
  await answer(page, '4');
  await waitForRow(page, 5, 'Word Number 3 ;  Word?');
  await answer(page, '*');
  await waitForText(page, 'Do you wish to correct a word (Y or N)?');
  await answer(page, 'N');
  await waitForMenu(page);
  await page.context().close();
});

// The erase menu up to its question, which the warning tune precedes; the
// tune's entries from the speaker's log.
async function eraseQuestion(page, length) {
  await toMenu(page);
  await choose(page, 4);
  await waitForRow(page, 20, CHOICE_3_TO_7);
  const before = await page.evaluate(() => window.zephorandum.speakerLog.length);
  await answer(page, String(length));
  await waitForRow(page, 20, `${' '.repeat(9)}${SURE}`);
  const tune = (await page.evaluate(() => window.zephorandum.speakerLog)).slice(before);
  // The warning, the run's first tune, plays in the foreground: three C of
  // 131 Hz, each 0.4375 s and a 0.0625 s rest, back to back: 1.5 s, and the
  // question comes after it.
  assert.deepEqual(tune.map((e) => [e.frequency, e.duration]), [[131, 437.5], [0, 62.5], [131, 437.5], [0, 62.5], [131, 437.5], [0, 62.5]]);
  for (let i = 1; i < tune.length; ++i) assert.ok(Math.abs(tune[i].start - (tune[i - 1].start + tune[i - 1].duration)) < 0.01);
  const end = tune.at(-1).start + tune.at(-1).duration;
  assert.ok(Math.abs(end - tune[0].start - 1500) < 0.01);
  assert.ok(await page.evaluate(() => window.zephorandum.changedAt) >= end);
}

test('without audio the warning keeps its timing', async () => {
  const context = await env.browser.newContext();
  await context.addInitScript(() => { delete window.AudioContext; delete window.webkitAudioContext; });
  const page = await context.newPage();
  await page.goto(env.server.url);
  await waitForTitle(page);
  await eraseQuestion(page, 5);
  assert.equal(await page.evaluate(() => window.zephorandum.audioState()), 'not started');
  await answer(page, 'N');
  await waitForMenu(page);
  await context.close();
});

test('the supplied files are copied in once; an erased file stays erased', async () => {
  const page = await env.open();
  for (const name of ['FILE3', 'FILE6', 'TOPTEN']) {
    assert.deepEqual(await exportFile(page, name), readFileSync(join(process.env.ZEPH_DATA, name)), name);
  }
  await eraseQuestion(page, 3);
  // The keys were gestures enough to start audio: the tones are on its clock.
  assert.equal(await page.evaluate(() => window.zephorandum.audioState()), 'running');
  assert.equal(await page.evaluate(() => window.zephorandum.audioTones), 3);
  await answer(page, 'Y');
  await waitForMenu(page);
  await reload(page);
  assert.deepEqual(await exportFile(page, 'FILE3'), latin1('0      '));
  await page.context().close();
});

test('imports take the game\'s file names only and replace the file whole', async () => {
  const page = await env.open();
  await page.setInputFiles('#import', [{ name: 'words.txt', mimeType: 'text/plain', buffer: latin1('0      DOG    ') }]);
  await page.waitForFunction(() => document.getElementById('import-state').textContent.includes('words.txt: not imported; name the file FILE3'));
  const listed = await page.$$eval('#file-list li span', (items) => items.map((i) => i.textContent.split(' ')[0]));
  assert.deepEqual(listed, ['FILE3', 'FILE4', 'FILE5', 'FILE6', 'TOPTEN']);
  // Named in any case.
  await page.setInputFiles('#import', [{ name: 'file5', mimeType: 'application/octet-stream', buffer: latin1('0      APPLE  ') }]);
  await page.waitForFunction(() => document.getElementById('import-state').textContent.includes('FILE5: imported, 14 bytes.'));
  await reload(page);
  assert.deepEqual(await exportFile(page, 'FILE5'), latin1('0      APPLE  '));
  // Nothing is left beside it.
  const after = await page.$$eval('#file-list li span', (items) => items.map((i) => i.textContent));
  assert.deepEqual(after.map((t) => t.split(' ')[0]), ['FILE3', 'FILE4', 'FILE5', 'FILE6', 'TOPTEN']);
  assert.ok(after.includes('FILE5 (14 bytes)'));
  await page.context().close();
});


test('a second page of the site waits until the first is closed', async () => {
  const first = await env.open();
  const second = await first.context().newPage();
  await second.goto(first.url());
  await second.waitForFunction(() => document.getElementById('notice').textContent.includes('open in another tab'));
  assert.equal(await second.evaluate(() => window.zephorandum.titleShownAt), null);
  await first.close();
  await waitForTitle(second);
  assert.equal(await second.textContent('#notice'), '');
  await second.context().close();
});

test('a file that is not what the game writes is refused with the reason; each supplied file can be restored', async () => {
  const page = await env.open();
  await page.setInputFiles('#import', [
    { name: 'TOPTEN', mimeType: 'application/octet-stream', buffer: latin1(' 3 \r\nAnn\r\n') },
    { name: 'FILE3', mimeType: 'text/plain', buffer: latin1('0\nDOG\nCAT\n') },
    { name: 'FILE4', mimeType: 'application/octet-stream', buffer: latin1('0      APPLE  ') },
  ]);
  await page.waitForFunction(() => document.getElementById('import-state').textContent.includes('FILE4: not imported'));
  assert.equal(await page.textContent('#import-state'), 'TOPTEN: not imported; 0 of 40 entries. '
    + 'FILE3: not imported; record 1 holds a control character (a text file is no word file). '
    + 'FILE4: not imported; record 2 is not a word of 4 letters.');
  for (const name of ['TOPTEN', 'FILE3', 'FILE4']) {
    assert.deepEqual(await exportFile(page, name), readFileSync(join(process.env.ZEPH_DATA, name)), name);
  }

  await importFiles(page, { FILE5: latin1('0      APPLE  ') });
  await page.click('button[aria-label="Restore the supplied FILE5"]');
  await page.waitForFunction(() => document.getElementById('import-state').textContent === 'FILE5: the supplied file is back.');
  assert.deepEqual(await exportFile(page, 'FILE5'), readFileSync(join(process.env.ZEPH_DATA, 'FILE5')));
  // The screen has the keyboard again.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
  await page.context().close();
});
