// Two tabs of the site in one browser, served under a name that is not
// localhost (plain http, so no secure context and no Web Locks): one plays,
// the other waits and says so, and takes over when the first one ends or
// closes, reading the game directory afresh, so no tab ever writes a stale
// copy over the other's results.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  answer, choose, exportFile, launchBrowser, serveSite, toMenu, waitForMenu, waitForRow, waitForText,
  waitForTitle,
} from './support.mjs';

const env = {};
before(async () => {
  env.server = await serveSite();
  env.browser = await launchBrowser(['--host-resolver-rules=MAP zeph.test 127.0.0.1']);
  env.url = `http://zeph.test:${env.server.port}/`;
});
after(async () => {
  await env.browser?.close();
  await env.server?.close();
});

// Adds one word to FILE4 through the add dialog, from the main menu.
async function addWord(page, word) {
  await choose(page, 2);
  await waitForRow(page, 20, `${' '.repeat(9)}Choice (3, 4, 5, or 6)?`);
  await answer(page, '4');
  await waitForText(page, 'Word?');
  await answer(page, word);
  await page.waitForFunction(() => document.getElementById('screen').textContent.split('\n')[5].includes('Word?'));
  await answer(page, '*');
  await waitForText(page, 'Do you wish to correct a word (Y or N)?');
  await answer(page, 'N');
  await waitForMenu(page);
}

const waiting = (page) => page.waitForFunction(() => document.getElementById('notice').textContent.includes('open in another tab'));
const words = async (page) => (await exportFile(page, 'FILE4')).toString('latin1');

test('one tab plays, the other waits, takes over at the end or the close, and nothing is lost', async () => {
  const context = await env.browser.newContext({ acceptDownloads: true });
  const first = await context.newPage();
  await first.goto(env.url);
  await waitForTitle(first);
  assert.deepEqual(await first.evaluate(() => [window.isSecureContext, 'locks' in navigator]), [false, false]);
  // The page says what plain http does not allow, and why.
  assert.match(await first.textContent('#site-state'), /plain http, not https: the browser keeps no offline copy/);

  const second = await context.newPage();
  await second.goto(env.url);
  await waiting(second);
  assert.equal(await second.evaluate(() => window.zephorandum.titleShownAt), null);
  assert.equal(await second.title(), 'Zephorandum – waiting for the other tab');
  // The waiting tab's file panel offers nothing that would fail.
  for (const control of ['#export-all', '#import', '#add-words', '#new-words', '#restore-words']) {
    assert.equal(await second.isDisabled(control), true, control);
  }
  assert.equal(await second.locator('#file-list li').count(), 0);
  // The playing tab is told.
  await first.waitForFunction(() => document.getElementById('tab-state').textContent.includes('Another tab waits'));

  // A reload keeps the game in the tab that played.
  await first.reload();
  await waitForTitle(first);
  await second.waitForTimeout(3000);
  assert.equal(await second.evaluate(() => window.zephorandum.titleShownAt), null);

  await toMenu(first);
  await addWord(first, 'COLD');
  // The exit choice hands the game over; the other tab reads what was saved.
  await choose(first, 6);
  await first.waitForSelector('#ending', { state: 'visible' });
  await waitForTitle(second);
  assert.equal(await second.textContent('#notice'), '');
  assert.ok((await words(second)).endsWith('COLD   '));
  await toMenu(second);
  await addWord(second, 'WARM');

  // Starting again in the first tab waits for the second, which closes.
  await first.keyboard.press('Enter');
  await waiting(first);
  await second.close();
  await waitForTitle(first);
  assert.ok((await words(first)).endsWith('COLD   WARM   '));
  assert.deepEqual(first.errors ?? [], []);
  await context.close();
});
