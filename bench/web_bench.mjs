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
// Usage: node bench/web_bench.mjs [site dir] [loads]   (default build-web/site, 10)
import { cpSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

process.env.ZEPH_SITE ||= resolve(process.argv[2] || 'build-web/site');
const loads = Number(process.argv[3] || 10);
const { launchBrowser, serveSite, toMenu, waitForMenu, waitForTitle } = await import('../tests/web/support.mjs');

const site = process.env.ZEPH_SITE;
const names = readdirSync(site).filter((name) => !/\.(gz|br)$/.test(name));
let total = 0;
let sent = 0;
for (const name of names) {
  const size = statSync(join(site, name)).size;
  const smallest = Math.min(size, ...['.br', '.gz'].map((s) => { try { return statSync(join(site, name + s)).size; } catch { return Infinity; } }));
  total += size;
  sent += smallest;
  console.log(`site ${name}: ${size} bytes, sent as ${smallest}`);
}
console.log(`site total: ${total} bytes, sent as ${sent} (${((100 * sent) / total).toFixed(0)}%)`);

// The bare page: the same wasm fetched and instantiated, every import a
// function that does nothing; ready when the instance is.
const BARE = `<!doctype html><meta charset="utf-8"><title>bare</title><script>
(async () => {
  const module = await WebAssembly.compileStreaming(fetch('zephorandum-core.wasm'));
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
cpSync(site, join(dir, 'site'), { recursive: true });
writeFileSync(join(dir, 'site', 'bare.html'), BARE);
const server = await serveSite(join(dir, 'site'));
const browser = await launchBrowser();

const gameReady = async (page) => {
  await waitForTitle(page);
  return page.evaluate(() => window.zephorandum.titleShownAt);
};
const bareReady = async (page) => {
  await page.waitForFunction(() => window.bareReadyAt !== undefined);
  return page.evaluate(() => window.bareReadyAt);
};
const kinds = {
  game: { url: server.url, ready: gameReady },
  bare: { url: `${server.url}bare.html`, ready: bareReady },
};

try {
  const cold = { game: [], bare: [] };
  const warm = { game: [], bare: [] };
  for (let i = 0; i < loads; ++i) {
    // Side by side: the order changes from pair to pair.
    for (const kind of i % 2 ? ['bare', 'game'] : ['game', 'bare']) {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(kinds[kind].url);
      cold[kind].push(await kinds[kind].ready(page));
      if (kind === 'game') {
        // The service worker's own first fetch of the site, not counted.
        // (A site without one goes on after a moment.)
        await page.evaluate(async () => {
          if (!navigator.serviceWorker) return;
          for (let tries = 0; tries < 20 && !(await navigator.serviceWorker.getRegistration()); ++tries) {
            await new Promise((done) => setTimeout(done, 50));
          }
          const registration = await navigator.serviceWorker.getRegistration();
          if (!registration) return;
          const worker = (await navigator.serviceWorker.ready).active;
          if (worker.state !== 'activated') await new Promise((done) => worker.addEventListener('statechange', () => worker.state === 'activated' && done()));
        });
      }
      await page.reload();
      warm[kind].push(await kinds[kind].ready(page));
      await context.close();
    }
  }
  for (const [name, figures] of [['cold', cold], ['warm', warm]]) {
    const game = stats(figures.game);
    const bare = stats(figures.bare);
    console.log(`load to title, ${name}: ${game.text}`);
    console.log(`bare page, ${name}: ${bare.text}`);
    console.log(`load to title against the bare page, ${name}: ${(game.median / bare.median).toFixed(2)} times`);
  }

  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(server.url);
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
  console.log(`key to echo presented: ${stats(echoes.map((e) => e.shown)).text}`);
  console.log(`key to next frame: ${stats(echoes.map((e) => e.frame)).text}`);
  await context.close();
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
