// Shared by the browser suites: serves the built site on the loopback
// address as ./play --web does, starts headless Chromium, and reads the
// game's screen from the page's #screen text.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export const SITE = process.env.ZEPH_SITE;
if (!SITE) throw new Error('ZEPH_SITE must name the built site directory');
if (!existsSync(join(SITE, 'index.html'))) throw new Error(`${SITE} holds no built site: run scripts/build-web`);

// The site as ./play --web serves it: scripts/serve-web.py on a free port of
// the loopback address.
export async function serveSite(site = SITE) {
  const script = fileURLToPath(new URL('../../scripts/serve-web.py', import.meta.url));
  const child = spawn('python3', [script, '--port', '0', site], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
    child.on('exit', (code) => reject(new Error(`serve-web.py ended with status ${code}`)));
  });
  const close = () => new Promise((resolve) => {
    if (child.exitCode !== null) {
      resolve();
      return;
    }
    child.on('exit', () => resolve());
    child.kill();
  });
  return { url, port: Number(new URL(url).port), close };
}

// `args`: more of Chromium's switches.
export async function launchBrowser(args = []) {
  return chromium.launch({
    executablePath: process.env.ZEPH_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', ...args],
  });
}

// The site served and a browser started for the tests of one file:
// `open()` gives a page at the title in a fresh profile.
export function useBrowser() {
  const env = {};
  before(async () => {
    env.server = await serveSite();
    env.browser = await launchBrowser();
  });
  // A start that failed half-way leaves less to close; its own error is the
  // one the run reports.
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  env.open = (viewport, query = '') => openGame(env.browser, `${env.server.url}${query}`, viewport);
  return env;
}

// A fresh profile (empty storage) with the page open at the title.
export async function openGame(browser, url, viewport = { width: 1280, height: 800 }) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(url);
  await waitForTitle(page);
  return page;
}

export async function rows(page) {
  const text = await page.textContent('#screen');
  return text.split('\n').map((row) => row.trimEnd());
}

async function waitFor(page, predicate, what, timeout = 10000) {
  const until = Date.now() + timeout;
  for (;;) {
    const screen = await rows(page);
    if (predicate(screen)) return screen;
    if (Date.now() > until) {
      throw new Error(`timed out waiting for ${what}; the screen:\n${screen.map((r, i) => `${String(i + 1).padStart(2)}|${r}`).join('\n')}`);
    }
    await page.waitForTimeout(20);
  }
}

export const waitForRow = (page, n, expected) => waitFor(page, (s) => s[n - 1] === expected, `row ${n} to be ${JSON.stringify(expected)}`);
export const waitForText = (page, text) => waitFor(page, (s) => s.some((r) => r.includes(text)), JSON.stringify(text));
export const waitForScreen = waitFor;

export const TITLE_ROW = `${' '.repeat(34)}ZEPHORANDUM`;
export const MENU_PROMPT = `${' '.repeat(21)}Choice (1, 2, 3, 4, 5, or 6)?`;

export const waitForTitle = (page) => waitFor(page, (s) => s[9] === TITLE_ROW && s[23].includes('Press any key to continue'), 'the title');
export const waitForMenu = (page) => waitFor(page, (s) => s[19] === MENU_PROMPT && s[8].includes('MAIN MENU'), 'the main menu');

// Caps Lock is on in the game: a key typed as `x` arrives as X.
export const caps = (text) => text.replace(/[a-zA-Z]/g, (c) => (c === c.toUpperCase() ? c.toLowerCase() : c.toUpperCase()));

// Types keys so that the program receives `text`, then Enter.
export async function answer(page, text) {
  if (text) await page.keyboard.type(caps(text));
  await page.keyboard.press('Enter');
}

export async function toMenu(page) {
  await page.keyboard.press('Space');
  return waitForMenu(page);
}

export async function choose(page, choice) {
  await waitForMenu(page);
  await page.keyboard.type(String(choice));
  await waitForRow(page, 20, `${MENU_PROMPT} ${choice}`);
  await page.keyboard.press('Enter');
}

// Replaces game files through the import panel.
export async function importFiles(page, files) {
  await page.setInputFiles('#import', Object.entries(files).map(([name, buffer]) => ({ name, mimeType: 'application/octet-stream', buffer })));
  const names = Object.keys(files);
  await page.waitForFunction((n) => n.every((name) => document.getElementById('import-state').textContent.includes(`${name}: imported`)), names);
}

// Puts a file straight into the browser's stored copy of the game directory,
// as another version of the site or a damaged storage could leave it; the
// page reads it at its next load.
export async function storeFile(page, name, bytes) {
  await page.evaluate(({ file, content }) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/zephorandum');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction('FILE_DATA', 'readwrite');
      const entry = { timestamp: new Date(Date.now() + 1000), mode: 0o100644, contents: new Uint8Array(content) };
      tx.objectStore('FILE_DATA').put(entry, `/zephorandum/${file}`);
      tx.oncomplete = () => { open.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  }), { file: name, content: [...bytes] });
}

// Waits until everything the program wrote is in the browser's storage.
export async function saved(page) {
  await page.evaluate(() => new Promise((resolve) => {
    const check = () => (document.getElementById('storage-state').textContent.startsWith('Kept') ? resolve() : setTimeout(check, 10));
    check();
  }));
}

// A screen row from [column, text] pieces, trailing blanks removed.
export function placed(...pieces) {
  const row = Array(80).fill(' ');
  for (const [column, text] of pieces) [...text].forEach((ch, i) => { row[column - 1 + i] = ch; });
  return row.join('').trimEnd();
}

export const numberText = (n) => `${n < 0 ? '-' : ' '}${Math.abs(n)} `;

// Exports one file of the game directory through the panel and returns its bytes.
export async function exportFile(page, name) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(`button[aria-label="Export ${name}"]`)]);
  const path = await download.path();
  return readFile(path);
}
