// Figures of the browser build in headless Chromium on this machine, the
// site served as ./play --web serves it (precompressed):
//   site size      every file of the site, as it is and as it is sent
//   load to title  cold: from the start of navigation to the title on the
//                  screen, each load in a fresh profile; warm: the same page
//                  loaded again in its profile (the browser's cache and, on
//                  localhost, the service worker's copy). Each beside a bare
//                  page that only fetches and instantiates the same wasm,
//                  loaded the same way, one after the other
//   key to echo    from a key press to the present that shows it, and to the
//                  next animation frame after it (when the browser paints)
//   where it goes  the page's marks (zeph:...) in the cold and the warm loads, medians:
//                  when the page's first script ran, the wasm was compiled,
//                  the page's scripts had run, the loader had started, the
//                  module was instantiated, main asked for the tab's claim
//                  and had it, the first present began and ended (the
//                  title), and the frame that shows it was drawn
// Usage: node bench/web_bench.mjs [site dir ...] [loads] [--json FILE]
//   [--network RTT/KBIT] [--no-service-worker]
//   (default build-web/site, 10 loads). Several sites (say a build before a
//   change and one after it) are measured in one run, their loads taking
//   turns; each has its own server and its own bare page. --json writes
//   every figure. --network RTT/KBIT puts every page's requests on an
//   emulated link (round trip RTT ms, KBIT kbit/s each way), say 40/20000;
//   the service worker's own fetches are not slowed, so warm loads it
//   serves pay no round trip where the bare page's still do.
//   --no-service-worker loads the page as plain http would (no service
//   worker registers): warm loads come from the browser's cache, as the
//   bare page's do.
import { cpSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const args = process.argv.slice(2);
let jsonFile = null;
let loads = 10;
let network = null;
let serviceWorkers = 'allow';
const sites = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--json') jsonFile = args[++i];
  else if (args[i] === '--no-service-worker') serviceWorkers = 'block';
  else if (args[i] === '--network') {
    const [rtt, kbit] = args[++i].split('/').map(Number);
    if (!(rtt >= 0) || !(kbit > 0)) throw new Error('--network takes RTT_MS/KBIT, say 40/20000');
    network = { offline: false, latency: rtt, downloadThroughput: (kbit * 1000) / 8, uploadThroughput: (kbit * 1000) / 8 };
  }
  else if (/^\d+$/.test(args[i])) loads = Number(args[i]);
  else sites.push(resolve(args[i]));
}
if (!sites.length) sites.push(resolve('build-web/site'));
process.env.ZEPH_SITE ||= sites[0];
const { launchBrowser, serveSite, toMenu, waitForMenu, waitForTitle } = await import('../tests/web/support.mjs');

const results = { loads, network, serviceWorkers, loadAverage: { start: loadavg() }, sites: [] };
const sizes = (site) => {
  const names = readdirSync(site).filter((name) => !/\.(gz|br)$/.test(name));
  let total = 0;
  let sent = 0;
  const files = {};
  for (const name of names) {
    const size = statSync(join(site, name)).size;
    const smallest = Math.min(size, ...['.br', '.gz'].map((s) => { try { return statSync(join(site, name + s)).size; } catch { return Infinity; } }));
    total += size;
    sent += smallest;
    files[name] = { size, sent: smallest };
  }
  return { files, total, sent };
};

// The bare page: the same wasm fetched and instantiated, every import a
// function that does nothing; ready when the instance is.
const BARE = `<!doctype html><meta charset="utf-8"><title>bare</title><script>
performance.mark('zeph:page');
(async () => {
  const module = await WebAssembly.compileStreaming(fetch('zephorandum-core.wasm'));
  performance.mark('zeph:compiled');
  const imports = {};
  for (const { module: from, name } of WebAssembly.Module.imports(module)) (imports[from] ||= {})[name] = () => 0;
  await WebAssembly.instantiate(module, imports);
  window.bareReadyAt = performance.now();
})();
</script>`;

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: pick(0.5), text: `median ${pick(0.5).toFixed(1)} ms, 90th ${pick(0.9).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms (n=${sorted.length})` };
};

const dir = mkdtempSync(join(tmpdir(), 'zeph-bench-'));
const servers = [];
const browser = await launchBrowser();

const marks = (page) => page.evaluate(() => Object.fromEntries(performance.getEntriesByType('mark')
  .filter((m) => m.name.startsWith('zeph:')).map((m) => [m.name.slice(5), m.startTime])));
const gameReady = async (page) => {
  await waitForTitle(page);
  return page.evaluate(() => window.zephorandum.titleShownAt);
};
const bareReady = async (page) => {
  await page.waitForFunction(() => window.bareReadyAt !== undefined);
  return page.evaluate(() => window.bareReadyAt);
};
// The service worker's own first fetch of the site, not counted. (A site
// without one goes on after a moment.)
const workerReady = (page) => page.evaluate(async () => {
  if (!navigator.serviceWorker) return;
  for (let tries = 0; tries < 20 && !(await navigator.serviceWorker.getRegistration()); ++tries) {
    await new Promise((done) => setTimeout(done, 50));
  }
  const registration = await navigator.serviceWorker.getRegistration();
  if (!registration) return;
  const worker = (await navigator.serviceWorker.ready).active;
  if (worker.state !== 'activated') await new Promise((done) => worker.addEventListener('statechange', () => worker.state === 'activated' && done()));
});

try {
  const kinds = [];
  for (const [i, site] of sites.entries()) {
    const copy = join(dir, `site${i}`);
    cpSync(site, copy, { recursive: true });
    writeFileSync(join(copy, 'bare.html'), BARE);
    const server = await serveSite(copy);
    servers.push(server);
    const entry = { site, size: sizes(site), game: { cold: [], warm: [], marks: [], warmMarks: [] }, bare: { cold: [], warm: [], marks: [], warmMarks: [] } };
    results.sites.push(entry);
    kinds.push({ figures: entry.game, url: server.url, ready: gameReady, worker: true });
    kinds.push({ figures: entry.bare, url: `${server.url}bare.html`, ready: bareReady, worker: false });
  }
  for (let i = 0; i < loads; ++i) {
    // Side by side: the order changes from round to round.
    for (let k = 0; k < kinds.length; ++k) {
      const kind = kinds[(i + k) % kinds.length];
      const context = await browser.newContext({ serviceWorkers });
      const page = await context.newPage();
      if (network) {
        const cdp = await context.newCDPSession(page);
        await cdp.send('Network.enable');
        await cdp.send('Network.emulateNetworkConditions', network);
      }
      await page.goto(kind.url);
      kind.figures.cold.push(await kind.ready(page));
      kind.figures.marks.push(await marks(page));
      if (kind.worker) await workerReady(page);
      await page.reload();
      kind.figures.warm.push(await kind.ready(page));
      kind.figures.warmMarks.push(await marks(page));
      await context.close();
    }
  }

  if (serviceWorkers === 'block') console.log('no service worker');
  if (network) console.log(`emulated link: ${network.latency} ms round trip, ${(network.downloadThroughput * 8) / 1000} kbit/s`);
  for (const [i, entry] of results.sites.entries()) {
    const label = sites.length > 1 ? `[${i + 1}] ` : '';
    if (sites.length > 1) console.log(`${label}${entry.site}`);
    for (const [name, { size, sent }] of Object.entries(entry.size.files)) console.log(`${label}site ${name}: ${size} bytes, sent as ${sent}`);
    const { total, sent } = entry.size;
    console.log(`${label}site total: ${total} bytes, sent as ${sent} (${((100 * sent) / total).toFixed(0)}%)`);
    entry.ratio = {};
    for (const name of ['cold', 'warm']) {
      const game = stats(entry.game[name]);
      const bare = stats(entry.bare[name]);
      entry.ratio[name] = game.median / bare.median;
      console.log(`${label}load to title, ${name}: ${game.text}`);
      console.log(`${label}bare page, ${name}: ${bare.text}`);
      console.log(`${label}load to title against the bare page, ${name}: ${entry.ratio[name].toFixed(2)} times`);
    }
    for (const [load, key] of [['cold', 'marks'], ['warm', 'warmMarks']]) {
      for (const [name, figures] of [['the game', entry.game], ['the bare page', entry.bare]]) {
        const names = [...new Set(figures[key].flatMap((m) => Object.keys(m)))];
        if (!names.length) continue;
        const at = names.map((mark) => [mark, stats(figures[key].map((m) => m[mark]).filter((v) => v !== undefined)).median])
          .sort((a, b) => a[1] - b[1]);
        console.log(`${label}where a ${load} load of ${name} goes (medians, ms): ${at.map(([mark, ms]) => `${mark} ${ms.toFixed(1)}`).join(', ')}`);
      }
    }
  }

  // Key to echo, on the first site.
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(servers[0].url);
  // The screen takes the keyboard as the title comes up.
  await waitForTitle(page);
  await toMenu(page);
  for (let round = 0; round < 4; ++round) {
    for (let i = 0; i < 10; ++i) {
      await page.keyboard.type(String(i % 10));
      await page.waitForTimeout(30);
    }
    await page.keyboard.press('Escape');
    await waitForMenu(page);
  }
  await page.waitForTimeout(100);
  const echoes = await page.evaluate(() => window.zephorandum.echoes);
  results.echoes = echoes;
  console.log(`key to echo presented: ${stats(echoes.map((e) => e.shown)).text}`);
  console.log(`key to next frame: ${stats(echoes.map((e) => e.frame)).text}`);
  await context.close();
  results.loadAverage.end = loadavg();
  console.log(`load average: ${results.loadAverage.start.map((l) => l.toFixed(2)).join(' ')} at the start, ${results.loadAverage.end.map((l) => l.toFixed(2)).join(' ')} at the end`);
  if (jsonFile) writeFileSync(jsonFile, `${JSON.stringify(results, null, 1)}\n`);
} finally {
  await browser.close();
  for (const server of servers) await server.close();
  rmSync(dir, { recursive: true, force: true });
}
