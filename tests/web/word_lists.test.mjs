// The file panel's word list actions: a class's plain text list added to the
// word files or made their only words, with the summary the terminal game
// prints; the supplied word files restored after saying what is lost; a
// game then draws from the class's words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  answer, choose, exportFile, importFiles, toMenu, waitForMenu, waitForRow, waitForText, useBrowser,
} from './support.mjs';

const env = useBrowser();
const latin1 = (text) => Buffer.from(text, 'latin1');
const LIST = Buffer.from('owl, Bee\r\nbird ab\ncafé owl apple\n', 'utf8');

async function sendList(page, input, buffer, name = 'class.txt') {
  await page.setInputFiles(input, [{ name, mimeType: 'text/plain', buffer }]);
  await page.waitForFunction(() => document.getElementById('word-list-state').textContent !== '');
  const shown = await page.textContent('#word-list-state');
  await page.evaluate(() => { document.getElementById('word-list-state').textContent = ''; });
  return shown;
}

test('a list is added with the terminal game\'s summary, then made the only words', async () => {
  const page = await env.open();
  await importFiles(page, { FILE3: latin1('0      BEE    CAT    '), FILE4: latin1('0      '), FILE5: latin1('0      ') });
  assert.equal(await sendList(page, '#add-words', LIST), [
    'Added 3 words: 1 to FILE3, 1 to FILE4, 1 to FILE5, 0 to FILE6; 4 left out.',
    'zephorandum: class.txt:2: ab: too short (3 to 6 letters)',
    'zephorandum: class.txt:3: café: not letters A to Z',
    'zephorandum: class.txt:1: Bee: already in FILE3',
    'zephorandum: class.txt:3: owl: already in FILE3',
  ].join('\n'));
  assert.deepEqual(await exportFile(page, 'FILE3'), latin1('0      BEE    CAT    OWL    '));
  assert.deepEqual(await exportFile(page, 'FILE4'), latin1('0      BIRD   '));

  assert.equal(await sendList(page, '#new-words', Buffer.from('owl\n')),
    'New word files: FILE3 with 1 word, FILE4 kept as it was (no 4-letter word), '
    + 'FILE5 kept as it was (no 5-letter word), FILE6 kept as it was (no 6-letter word); 0 left out.');
  assert.deepEqual(await exportFile(page, 'FILE3'), latin1('0      OWL    '));
  assert.deepEqual(await exportFile(page, 'FILE4'), latin1('0      BIRD   '));

  // The game draws the class's one three-letter word.
  await page.focus('#display');
  await toMenu(page);
  await choose(page, 1);
  await waitForText(page, 'How many players are there (1 to 3)?');
  await answer(page, '1');
  await waitForText(page, 'Please enter your name (stay within brackets): [');
  await answer(page, 'Ann');
  await waitForText(page, 'What length of word do you want (3 to 6)?');
  await answer(page, '3');
  await waitForText(page, 'Do you want a printed record of this game (Y or N)?');
  await answer(page, 'N');
  await waitForText(page, 'enter your word (or * to quit):');
  await answer(page, 'OWL');
  await waitForText(page, 'OWL is correct!');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('restoring says what is lost, asks, and puts the supplied word files back', async () => {
  const page = await env.open();
  await importFiles(page, { FILE3: latin1(' 1     *DOG   XYZ    ') });
  // Declined: nothing changes.
  let asked = '';
  page.once('dialog', (dialog) => { asked = dialog.message(); dialog.dismiss(); });
  await page.click('#restore-words');
  await page.waitForFunction(() => document.getElementById('word-list-state').textContent !== '');
  assert.equal(await page.textContent('#word-list-state'), 'Nothing changed.');
  assert.match(asked, /^FILE3: 1 word of your own and 1 word marked as used will be lost\n/);
  assert.deepEqual(await exportFile(page, 'FILE3'), latin1(' 1     *DOG   XYZ    '));

  page.once('dialog', (dialog) => dialog.accept());
  await page.click('#restore-words');
  await page.waitForFunction(() => document.getElementById('word-list-state').textContent.startsWith('Restored: FILE3 ('));
  for (const name of ['FILE3', 'FILE4', 'FILE5', 'FILE6']) {
    assert.deepEqual(await exportFile(page, name), readFileSync(join(process.env.ZEPH_DATA, name)), name);
  }
  await page.click('#restore-words');
  await page.waitForFunction(() => document.getElementById('word-list-state').textContent
    === 'The word files already are the supplied ones.');
  await page.context().close();
});

test('a word file the add dialog has open is not changed under it', async () => {
  const page = await env.open();
  await toMenu(page);
  await choose(page, 2);
  await waitForRow(page, 20, `${' '.repeat(9)}Choice (3, 4, 5, or 6)?`);
  await answer(page, '4');
  await waitForText(page, 'Word?');
  const before = await exportFile(page, 'FILE4');
  assert.equal(await sendList(page, '#add-words', Buffer.from('frog')),
    'FILE4: the game is using it. Leave the dialog first.');
  assert.deepEqual(await exportFile(page, 'FILE4'), before);
  await page.focus('#display');
  await answer(page, '*');
  await waitForText(page, 'Do you wish to correct a word (Y or N)?');
  await answer(page, 'N');
  await waitForMenu(page);
  await page.context().close();
});
