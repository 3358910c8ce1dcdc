// The site as a web server sends it and as the browser keeps it: each file
// precompressed with its Content-Encoding; on localhost a service worker
// that lets the page load offline and brings a new build whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { SITE, serveSite, toMenu, useBrowser, waitForTitle } from './support.mjs';

const env = useBrowser();

const get = (url, headers) => new Promise((resolve, reject) => {
  request(url, { headers }, (res) => {
    const chunks = [];
    res.on('data', (c) => chunks.push(c));
    res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
  }).on('error', reject).end();
});

test('every file comes compressed as the browser asks, and whole to a client that does not', async () => {
  const files = readdirSync(SITE).filter((name) => !/\.(gz|br)$/.test(name));
  assert.ok(files.includes('zephorandum-core.wasm') && files.includes('sw.js'));
  for (const name of files) {
    const bytes = readFileSync(join(SITE, name));
    const url = `${env.server.url}${name}`;
    const plain = await get(url, {});
    assert.equal(plain.headers['content-encoding'], undefined, name);
    assert.deepEqual(plain.body, bytes, name);
    if (name.endsWith('.png')) continue;  // compressed already
    const br = await get(url, { 'accept-encoding': 'gzip, deflate, br' });
    assert.equal(br.headers['content-encoding'], 'br', name);
    assert.match(br.headers.vary, /Accept-Encoding/);
    assert.deepEqual(brotliDecompressSync(br.body), bytes, name);
    const gzip = await get(url, { 'accept-encoding': 'gzip;q=1, br;q=0' });
    assert.equal(gzip.headers['content-encoding'], 'gzip', name);
    assert.deepEqual(gunzipSync(gzip.body), bytes, name);
  }
  const wasm = await get(`${env.server.url}zephorandum-core.wasm`, { 'accept-encoding': 'br' });
  assert.equal(wasm.headers['content-type'], 'application/wasm');
  assert.ok(wasm.body.length < readFileSync(join(SITE, 'zephorandum-core.wasm')).length / 3);
  // A browser that has the file already gets "not modified".
  const same = await get(`${env.server.url}index.html`, {});
  assert.equal((await get(`${env.server.url}index.html`, { 'if-none-match': same.headers.etag })).status, 304);
  assert.equal((await get(`${env.server.url}../package.json`, {})).status, 404);
});

// Raw requests on one connection: what the server answers, in order, until
// it closes the connection.
const exchange = (port, text) => new Promise((resolve, reject) => {
  const socket = connect(port, '127.0.0.1', () => socket.end(text));
  const chunks = [];
  socket.on('data', (c) => chunks.push(c));
  socket.on('end', () => resolve(Buffer.concat(chunks).toString('latin1')));
  socket.on('error', reject);
});
const statuses = (answer) => [...answer.matchAll(/^HTTP\/1\.1 (\d{3})/gm)].map((m) => Number(m[1]));

test('the server answers requests one after another on a connection, and refuses what it does not serve', async () => {
  const { port } = env.server;
  // Kept alive: three requests in one go, the last one closing.
  const three = await exchange(port, 'GET /sw.js HTTP/1.1\r\nHost: x\r\n\r\n'
    + 'HEAD /index.html HTTP/1.1\r\nHost: x\r\n\r\n'
    + 'GET /nothing-here HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
  assert.deepEqual(statuses(three), [200, 200, 404]);
  assert.ok(three.includes(readFileSync(join(SITE, 'sw.js'), 'latin1')));
  assert.match(three, /Connection: close/);
  const cases = [
    ['POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc', 405],
    ['GARBAGE\r\n\r\n', 400],
    ['GET / HTTP/2.0\r\n\r\n', 505],
    ['GET / HTTP/1.1\r\nNo colon here\r\n\r\n', 400],
    ['GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n', 400],
    ['GET / HTTP/1.1\r\nContent-Length: 999999\r\n\r\n', 413],
    // Refused before all of it is read: the answer still arrives.
    [`GET / HTTP/1.1\r\nX: ${'a'.repeat(200000)}\r\n\r\n`, 431],
  ];
  for (const [raw, status] of cases) {
    const answer = await exchange(port, raw);
    assert.deepEqual(statuses(answer), [status], raw.slice(0, 30));
  }
  assert.match(await exchange(port, 'POST / HTTP/1.1\r\n\r\n'), /Allow: GET, HEAD/);
  // A body the server drops does not become a request of its own.
  const after = await exchange(port, 'GET / HTTP/1.1\r\nContent-Length: 17\r\n\r\nGET /x HTTP/1.1\r\n'
    + 'GET /sw.js HTTP/1.1\r\nConnection: close\r\n\r\n');
  assert.deepEqual(statuses(after), [200, 200]);
});

test('the build gives the page its own scripts in one file, in their order, and drops copies of an earlier build', () => {
  const dir = mkdtempSync(join(tmpdir(), 'zeph-site-'));
  try {
    cpSync(SITE, dir, { recursive: true, filter: (src) => !/\.(gz|br)$/.test(src) });
    const source = fileURLToPath(new URL('../../site', import.meta.url));
    // An earlier build loaded the page's scripts one by one.
    appendFileSync(join(dir, 'zephorandum.js'), 'old');
    execFileSync('python3', [fileURLToPath(new URL('../../src/web/finish_site.py', import.meta.url)), dir, source]);
    const scripts = (html) => [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]);
    const own = scripts(readFileSync(join(source, 'index.html'), 'utf8')).filter((name) => name !== 'zephorandum-core.js');
    assert.ok(own.length > 1, own.join());
    assert.deepEqual(scripts(readFileSync(join(dir, 'index.html'), 'utf8')), ['zephorandum-core.js', 'zephorandum-page.js']);
    const bundle = readFileSync(join(dir, 'zephorandum-page.js'), 'utf8');
    const at = own.map((name) => bundle.indexOf(readFileSync(join(source, name), 'utf8')));
    assert.ok(at.every((where, i) => where >= 0 && (i === 0 || where > at[i - 1])), at.join());
    assert.ok(!readdirSync(dir).includes('zephorandum.js'));
    const listed = Object.keys(JSON.parse(/const FILES = (\{.*\});/.exec(readFileSync(join(dir, 'sw.js'), 'utf8'))[1]));
    assert.deepEqual(listed, readdirSync(dir).filter((name) => name !== 'sw.js').sort());
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// Waits until the service worker of `page` runs the build whose cache is
// the only one there, and gives that cache's name.
const activeBuild = (page, not = '') => page.evaluate(async (old) => {
  const until = Date.now() + 20000;
  while (Date.now() < until) {
    const names = (await caches.keys()).filter((n) => n.startsWith('zephorandum-'));
    const registration = await navigator.serviceWorker.getRegistration();
    if (names.length === 1 && names[0] !== old && registration?.active?.state === 'activated' && !registration.installing && !registration.waiting) return names[0];
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('no service worker took the site in hand');
}, not);

test('once loaded, the page plays offline; a new build comes whole at the next load', async () => {
  // A copy of the site, which the test then changes as a new build would.
  const dir = mkdtempSync(join(tmpdir(), 'zeph-site-'));
  const site = join(dir, 'site');
  cpSync(SITE, site, { recursive: true, filter: (src) => !/\.(gz|br)$/.test(src) });
  const server = await serveSite(site);
  const context = await env.browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(server.url);
    await waitForTitle(page);
    const first = await activeBuild(page);

    await context.setOffline(true);
    await page.reload();
    await waitForTitle(page);
    await toMenu(page);
    assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null));
    await context.setOffline(false);

    // The next build: another style sheet (in the page), and the worker
    // that lists the new page.
    const source = join(dir, 'source');
    cpSync(fileURLToPath(new URL('../../site', import.meta.url)), source, { recursive: true });
    appendFileSync(join(source, 'zephorandum.css'), '\n:root { --build: 2; }\n');
    execFileSync('python3', [fileURLToPath(new URL('../../src/web/finish_site.py', import.meta.url)), site, source]);
    await page.reload();
    await waitForTitle(page);
    const second = await activeBuild(page, first);
    assert.notEqual(second, first);
    await context.setOffline(true);
    await page.reload();
    await waitForTitle(page);
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--build').trim()), '2');
  } finally {
    await context.close();
    await server.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
