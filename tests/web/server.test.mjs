// The game server with the page it serves: the server started here on a
// game directory of its own, pages in headless Chromium playing sessions,
// and clients that break the rules refused while another one plays on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { connect } from 'node:net';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import {
  answer, choose, launchBrowser, rows, toMenu, waitForMenu, waitForRow, waitForScreen, waitForText, waitForTitle,
} from './support.mjs';

const SERVER = process.env.ZEPH_SERVER;
const PAGE = process.env.ZEPH_PAGE;
const DATA = process.env.ZEPH_DATA;
if (!SERVER || !PAGE || !DATA) throw new Error('ZEPH_SERVER, ZEPH_PAGE and ZEPH_DATA must be set');

// A game directory with FILE3 holding `words` and the supplied table.
function gameDirectory(words) {
  const dir = mkdtempSync(join(tmpdir(), 'zeph-server-'));
  writeFileSync(join(dir, 'FILE3'), Buffer.from(`0      ${words.map((w) => w.padEnd(7)).join('')}`, 'latin1'));
  for (const name of ['FILE4', 'FILE5', 'FILE6', 'TOPTEN']) copyFileSync(join(DATA, name), join(dir, name));
  return dir;
}

// The server on a free port, started in `cwd` (by `wrapper`, a command
// that runs it); `log` collects its standard error.
async function startServer(dir, options = [], cwd = undefined, wrapper = []) {
  const [program, ...args] = [...wrapper, SERVER, '--dir', dir, '--site', PAGE, '--listen', '127.0.0.1:0', ...options];
  const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'], cwd });
  const server = { child, log: '' };
  server.url = await new Promise((resolve, reject) => {
    child.stderr.on('data', (d) => {
      server.log += d;
      const m = server.log.match(/serving (https?:\/\/\S+)/);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`the server exited (${code}):\n${server.log}`)));
  });
  server.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  server.stop = async () => {
    child.kill('SIGTERM');
    return server.exited;
  };
  server.waitForLog = async (pattern, timeout = 10000) => {
    const until = Date.now() + timeout;
    while (!pattern.test(server.log)) {
      if (Date.now() > until) throw new Error(`the server never logged ${pattern}:\n${server.log}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  return server;
}

async function openPage(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(url);
  return page;
}

const probePrompt = (name) => (s) => s[23].includes(`${name}, enter your word (or * to quit):`);

async function toFirstProbe(page, name) {
  await choose(page, 1);
  await waitForRow(page, 10, `${' '.repeat(9)}How many players are there (1 to 3)?`);
  await answer(page, '1');
  await waitForText(page, 'Please enter your name (stay within brackets): [');
  await answer(page, name);
  await waitForRow(page, 16, `${' '.repeat(9)}What length of word do you want (3 to 6)?`);
  await answer(page, '3');
  await waitForRow(page, 18, `${' '.repeat(9)}Do you want a printed record of this game (Y or N)?`);
  await answer(page, 'N');
  await waitForScreen(page, probePrompt(name), `${name}'s first probe`);
}

// Plays a drawn word of DOG or CAT to the end: DOG first, then CAT; the
// number of turns used.
async function findWord(page, name) {
  for (const [turn, word] of [[1, 'DOG'], [2, 'CAT']]) {
    await answer(page, word);
    const screen = await waitForScreen(page, (s) => s[23].includes('is correct') || s[4 + turn - 1].includes(word), `${word} answered`);
    if (screen[23].includes(`${name}, great! ${word} is correct!`)) return turn;
    await waitForScreen(page, probePrompt(name), `${name}'s next probe`);
  }
  throw new Error('neither word was the secret');
}

// A WebSocket of the page's own origin, driven from inside the page: sends
// `messages` one after another and resolves with what came back and how the
// connection closed.
function rawClient(page, messages, { spacing = 0 } = {}) {
  return page.evaluate(({ list, gap }) => new Promise((resolve) => {
    const received = [];
    const ws = new WebSocket(`ws://${location.host}/session`);
    ws.onmessage = (e) => received.push(JSON.parse(e.data));
    ws.onclose = (e) => resolve({ received, code: e.code });
    ws.onopen = async () => {
      for (const m of list) {
        if (ws.readyState !== WebSocket.OPEN) break;
        ws.send(m);
        if (gap) await new Promise((r) => setTimeout(r, gap));
      }
    };
  }), { list: messages, gap: spacing });
}

const tableHolds = (dir) => readFileSync(join(dir, 'TOPTEN'), 'latin1');

test('two pages each play a game to the end on the one game directory; the table holds both', async () => {
  const dir = gameDirectory(['DOG', 'CAT']);
  const server = await startServer(dir);
  const browser = await launchBrowser();
  try {
    const [ann, bob] = await Promise.all([openPage(browser, server.url), openPage(browser, server.url)]);
    await Promise.all([waitForTitle(ann), waitForTitle(bob)]);
    // Neither page runs the program or keeps anything in the browser.
    for (const page of [ann, bob]) {
      assert.equal(await page.evaluate(() => typeof window.createZephorandum), 'undefined');
      assert.match(await page.textContent('#storage-state'), /on the game server/);
      assert.equal(await page.isVisible('#import'), false);
    }
    await toMenu(ann);
    await toMenu(bob);
    await toFirstProbe(ann, 'Ann');
    await toFirstProbe(bob, 'Bob');
    // Each drew one of the two words: one finds it at once, one at the second.
    const turns = await Promise.all([findWord(ann, 'Ann'), findWord(bob, 'Bob')]);
    assert.deepEqual([...turns].sort(), [1, 2]);
    for (const page of [ann, bob]) {
      await page.keyboard.press('Space');
      await waitForText(page, 'Length   Name');
    }
    const table = tableHolds(dir).split('\r\n');
    const entry = (name) => table.findIndex((line, i) => line === name && i % 3 === 1);
    assert.ok(entry('Ann') >= 0 && entry('Bob') >= 0, table.slice(0, 12).join('|'));
    assert.equal(readFileSync(join(dir, 'FILE3'), 'latin1'), ' 2     *DOG   *CAT   ');
    // The exit choice ends the session; the page offers a new one.
    await ann.keyboard.press('Space');
    await waitForMenu(ann);
    await answer(ann, '6');
    await ann.waitForSelector('#ending', { state: 'visible' });
    await server.waitForLog(/session \d+ ended: The game has ended\./);
    await ann.keyboard.press('Enter');
    await waitForTitle(ann);
    assert.deepEqual([...ann.errors, ...bob.errors], []);
  } finally {
    await browser.close();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a dropped connection comes back to its game, with the keys typed as it closed; dropped for good the session ends with its word used', async () => {
  const dir = gameDirectory(['DOG']);
  const server = await startServer(dir, ['--grace-seconds', '1']);
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, server.url);
    await waitForTitle(page);
    await toMenu(page);
    await toFirstProbe(page, 'Ann');
    const token = await page.evaluate(() => window.zephorandum.transport.session);
    // Keys typed while the connection closes wait for the session to return.
    await page.evaluate(() => {
      const { transport } = window.zephorandum;
      transport.dropConnection();
      // As the keyboard sends them: the game's Caps Lock makes them capitals.
      for (const c of 'cat') transport.key({ name: 'Char', code: c.charCodeAt(0) });
    });
    await page.waitForFunction(() => window.zephorandum.transport.connected);
    assert.equal(await page.evaluate(() => window.zephorandum.transport.session), token);
    await answer(page, '');
    await waitForRow(page, 5, 'CAT');
    assert.match(server.log, /session 1 started/);
    assert.doesNotMatch(server.log, /session 2 started/);
    // Closed for good: after the grace period the program ends as at a
    // terminal that goes away, the drawn word still used.
    await page.context().close();
    await server.waitForLog(/session 1 ended: The connection was lost\./);
    assert.equal(readFileSync(join(dir, 'FILE3'), 'latin1'), ' 1     *DOG   ');
  } finally {
    await browser.close();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the room password: a wrong one is asked again, slowed down, and never logged', async () => {
  const dir = gameDirectory(['DOG']);
  writeFileSync(join(dir, 'password'), 'open sesame\n');
  // Both named from where the server starts, before it enters the directory.
  const name = basename(dir);
  const server = await startServer(name, ['--password-file', join(name, 'password')], dirname(dir));
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, server.url);
    await page.waitForSelector('#password-form', { state: 'visible' });
    assert.equal((await rows(page)).join('').trim(), '');
    // The password is what the page asks for, not a click on the screen.
    assert.equal(await page.isVisible('#focus-hint'), false);
    await page.fill('#password', 'guess');
    await page.click('#password-form button');
    await page.waitForFunction(() => document.getElementById('password-question').textContent.startsWith('Wrong'));
    const before = Date.now();
    await page.fill('#password', 'open sesame');
    await page.click('#password-form button');
    await waitForTitle(page);
    // The second try from the same address waited for its turn.
    assert.ok(Date.now() - before >= 400, `answered after ${Date.now() - before} ms`);
    assert.match(server.log, /a wrong password from 127\.0\.0\.1/);
    assert.doesNotMatch(server.log, /guess|sesame/);
  } finally {
    await browser.close();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('wrong passwords sent together from one address are looked at one after another, each after its wait', async () => {
  const dir = gameDirectory(['DOG']);
  writeFileSync(join(dir, 'password'), 'open sesame\n');
  const server = await startServer(dir, ['--password-file', join(dir, 'password')]);
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, server.url);
    await page.waitForSelector('#password-form', { state: 'visible' });
    // One wrong password, then three more on connections of their own at
    // once: the answers come half a second, then one and two more apart.
    const answered = await page.evaluate(() => new Promise((resolve) => {
      const times = [];
      const start = performance.now();
      const tryOne = (then) => {
        const ws = new WebSocket(`ws://${location.host}/session`);
        ws.onopen = () => ws.send('hello\npassword=guess');
        ws.onmessage = (e) => {
          if (JSON.parse(e.data).t !== 'password') return;
          times.push(performance.now() - start);
          ws.close();
          then();
        };
      };
      tryOne(() => {
        for (let i = 0; i < 3; ++i) tryOne(() => { if (times.length === 4) resolve(times); });
      });
    }));
    const [, ...together] = answered;
    assert.ok(together[0] >= 400 && together[1] - together[0] >= 900 && together[2] - together[1] >= 1900,
      `answered at ${answered.map(Math.round).join(', ')} ms`);
    assert.equal((server.log.match(/a wrong password from 127\.0\.0\.1/g) || []).length, 4);
  } finally {
    await browser.close();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('malformed, oversized and too fast clients and a foreign page are refused while a game plays on', async () => {
  const dir = gameDirectory(['DOG']);
  const server = await startServer(dir, ['--keys-per-second', '20', '--key-burst', '50']);
  const browser = await launchBrowser();
  try {
    const player = await openPage(browser, server.url);
    await waitForTitle(player);
    await toMenu(player);
    const other = await openPage(browser, server.url);
    await waitForTitle(other);
    const keys = (n) => `keys\n${Array(n).fill('C65').join('\n')}`;
    const cases = [
      ['malformed', ['hello', 'keys\nC65\nNoSuchKey'], [1008], /malformed keys/],
      ['keys without a session', ['keys\nEnter'], [1008], /keys before a session/],
      // Closed at once with "too big"; the browser may see the close frame
      // or only the connection's end.
      ['oversized', ['hello', `keys\n${'C65\n'.repeat(2000)}`], [1009, 1006], null],
      ['too many keys', ['hello', keys(256)], [1008], /more than 255 keys/],
      ['too fast', ['hello', ...Array(8).fill(keys(255))], [1008], /faster than anyone types/],
    ];
    for (const [what, messages, code, reason] of cases) {
      const result = await rawClient(other, messages);
      assert.ok(code.includes(result.code), `${what}: closed with ${result.code}`);
      if (reason) assert.match(result.received.at(-1).reason, reason, what);
      // The player's session answers at once all the while.
      await toFirstProbeOrMenu(player);
    }
    // A page of another origin (another port of this machine) may not
    // connect.
    const elsewhere = createServer((req, res) => res.writeHead(200, { 'content-type': 'text/html' }).end('<p>elsewhere</p>'));
    await new Promise((resolve) => elsewhere.listen(0, '127.0.0.1', resolve));
    const foreignPort = elsewhere.address().port;
    const foreign = await browser.newPage();
    await foreign.goto(`http://127.0.0.1:${foreignPort}/`);
    const refused = await foreign.evaluate((url) => new Promise((resolve) => {
      const ws = new WebSocket(`${url.replace('http', 'ws')}session`);
      ws.onopen = () => resolve('open');
      ws.onclose = (e) => resolve(e.code);
    }), server.url);
    elsewhere.close();
    assert.equal(refused, 1006);
    await server.waitForLog(new RegExp(`refused a page of origin 'http://127\\.0\\.0\\.1:${foreignPort}'`));
    assert.match(server.log, /refused a client at 127\.0\.0\.1: a message longer than a page sends/);
    await toFirstProbe(player, 'Ann');
    await answer(player, 'DOG');
    await waitForText(player, 'Ann, great! DOG is correct!');
  } finally {
    await browser.close();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

// A WebSocket client over a bare TCP connection that sends text messages
// and, past the handshake, reads nothing of what comes back.
async function deafClient(url) {
  const { hostname, port } = new URL(url);
  const socket = connect(Number(port), hostname);
  socket.on('error', () => {});
  socket.write(`GET /session HTTP/1.1\r\nHost: ${hostname}:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n`
    + `Sec-WebSocket-Key: ${randomBytes(16).toString('base64')}\r\nSec-WebSocket-Version: 13\r\n`
    + `Origin: http://${hostname}:${port}\r\n\r\n`);
  const handshake = await new Promise((resolve) => socket.once('data', resolve));
  socket.pause();
  assert.match(handshake.toString('latin1'), /^HTTP\/1\.1 101 /);
  return {
    socket,
    send(text) {
      const data = Buffer.from(text);
      const mask = randomBytes(4);
      const length = data.length < 126 ? [0x80 | data.length] : [0x80 | 126, data.length >> 8, data.length & 255];
      socket.write(Buffer.concat([Buffer.from([0x81, ...length]), mask, data.map((b, i) => b ^ mask[i % 4])]));
    },
  };
}

const cpuSeconds = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
};

test('a client that reads nothing is cut off, and its session waits for its page as after a lost connection', async () => {
  const dir = gameDirectory(['DOG']);
  const server = await startServer(dir, ['--keys-per-second', '10000', '--key-burst', '100000', '--grace-seconds', '1']);
  try {
    // Keys that page through the instructions, fast, from a client that
    // reads none of the screens they bring.
    const deaf = await deafClient(server.url);
    deaf.send('hello');
    const pages = Array(20).fill(['C53', 'Enter', ...Array(8).fill('C32')]).flat().join('\n');
    const sending = setInterval(() => deaf.send(`keys\n${pages}`), 20);
    try {
      await server.waitForLog(/dropped a client at 127\.0\.0\.1: it reads nothing of what it is sent/, 30000);
    } finally {
      clearInterval(sending);
      deaf.socket.destroy();
    }
    assert.doesNotMatch(server.log, /session 1 ended/);
    await server.waitForLog(/session 1 ended: The connection was lost\./);
  } finally {
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('out of descriptors the server waits for one to come free instead of spinning, and plays on', async () => {
  const dir = gameDirectory(['DOG']);
  const server = await startServer(dir, [], undefined, ['prlimit', '--nofile=64:64']);
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, server.url);
    await waitForTitle(page);
    // Connections that say nothing take every descriptor.
    const port = Number(new URL(server.url).port);
    const idle = Array.from({ length: 200 }, () => connect(port, '127.0.0.1').on('error', () => {}));
    await server.waitForLog(/cannot take a connection now: Too many open files/);
    const before = cpuSeconds(server.child.pid);
    await new Promise((r) => setTimeout(r, 2000));
    const spent = cpuSeconds(server.child.pid) - before;
    assert.ok(spent < 0.5, `${spent} s of processor time in 2 s`);
    // The session already there plays on; once they go, a new page plays.
    await toMenu(page);
    for (const s of idle) s.destroy();
    await server.waitForLog(/taking connections again/);
    const next = await openPage(browser, server.url);
    await waitForTitle(next);
  } finally {
    await browser.close();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

// The main menu answers a key: a refused choice, then back.
async function toFirstProbeOrMenu(page) {
  await waitForMenu(page);
  await page.keyboard.type('9');
  await waitForRow(page, 20, `${' '.repeat(21)}Choice (1, 2, 3, 4, 5, or 6)? 9`);
  await page.keyboard.press('Backspace');
  await waitForRow(page, 20, `${' '.repeat(21)}Choice (1, 2, 3, 4, 5, or 6)?`);
}

test("a pupil's word-file menu is refused, the teacher's session may change the files, SIGTERM ends both", async () => {
  const dir = gameDirectory(['DOG']);
  const teacherFile = join(dir, 'teacher');
  writeFileSync(teacherFile, 'chalk\n');
  const server = await startServer(dir, ['--teacher-password-file', teacherFile]);
  const browser = await launchBrowser();
  try {
    const pupil = await openPage(browser, server.url);
    await waitForTitle(pupil);
    await toMenu(pupil);
    await choose(pupil, 3);
    await waitForText(pupil, "The word files are the teacher's.");
    await pupil.keyboard.press('Space');
    await waitForMenu(pupil);
    const teacher = await openPage(browser, `${server.url}?teacher`);
    await teacher.waitForSelector('#password-form', { state: 'visible' });
    await teacher.fill('#password', 'chalk');
    await teacher.click('#password-form button');
    await waitForTitle(teacher);
    await toMenu(teacher);
    await choose(teacher, 3);
    await waitForText(teacher, 'UNMARK MENU');
    assert.match(server.log, /\(the teacher\)/);
    // Stopping the server ends every session as a terminal going away, and
    // tells each page.
    const { code } = await server.stop();
    assert.equal(code, 0);
    assert.match(server.log, /session 1 ended: The server is stopping\./);
    assert.match(server.log, /session 2 ended: The server is stopping\./);
    await pupil.waitForSelector('#ending', { state: 'visible' });
    assert.equal(readFileSync(join(dir, 'FILE3'), 'latin1'), '0      DOG    ');
  } finally {
    await browser.close();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('limits: one player more than --max-players is told to come back; a session without keys ends', async () => {
  const dir = gameDirectory(['DOG']);
  const server = await startServer(dir, ['--max-players', '1', '--idle-seconds', '2']);
  const browser = await launchBrowser();
  try {
    const first = await openPage(browser, server.url);
    await waitForTitle(first);
    const second = await openPage(browser, server.url);
    await second.waitForSelector('#failure', { state: 'visible' });
    assert.match(await second.textContent('#failure-text'), /as many players as it takes \(1\)\. Try again later\./);
    // The first one, left alone, ends after its idle time as a terminal
    // that goes away; its page says so.
    await first.waitForSelector('#ending', { state: 'visible', timeout: 10000 });
    assert.match(await first.textContent('#failure-text'), /no key came for a long time/);
    assert.match(server.log, /session 1 ended: The game has ended: no key came for a long time\./);
  } finally {
    await browser.close();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('with --cert and --key the page and its session go over https and wss', async () => {
  const dir = gameDirectory(['DOG']);
  const cert = join(dir, 'cert.pem');
  const key = join(dir, 'key.pem');
  const made = spawnSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert], { stdio: 'ignore' });
  assert.equal(made.status, 0, 'openssl made no certificate');
  const server = await startServer(dir, ['--cert', cert, '--key', key]);
  const browser = await launchBrowser(['--ignore-certificate-errors']);
  try {
    assert.match(server.url, /^https:\/\//);
    const page = await openPage(browser, server.url);
    await waitForTitle(page);
    await toMenu(page);
    assert.equal(await page.evaluate(() => location.protocol), 'https:');
  } finally {
    await browser.close();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a password file or a page that opens but cannot be read stops the start with status 1 and the reason', () => {
  const dir = gameDirectory(['DOG']);
  const site = mkdtempSync(join(tmpdir(), 'zeph-site-'));
  mkdirSync(join(site, 'index.html'));
  try {
    for (const [what, options, reason] of [
      ['a directory as the password file', ['--site', PAGE, '--password-file', dir], /: Is a directory/],
      ['a directory as the teacher password file', ['--site', PAGE, '--teacher-password-file', dir], /: Is a directory/],
      ['a directory as the page', ['--site', site], /index\.html' cannot be read \(Is a directory\)/],
    ]) {
      const run = spawnSync(SERVER, ['--dir', dir, '--listen', '127.0.0.1:0', ...options], { encoding: 'utf8', timeout: 10000 });
      assert.equal(run.status, 1, `${what}: status ${run.status} (${run.signal}):\n${run.stderr}`);
      assert.match(run.stderr, reason, what);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
    rmSync(site, { recursive: true, force: true });
  }
});
