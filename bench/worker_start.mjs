// How long a dedicated worker takes to start in a fresh tab of headless
// Chromium, the page served as ./play --web serves the site: from the page's
// script that makes it to the worker's time origin and to its first
// statement, beside the page's own first script. (The reason the browser
// version runs its program on the page's thread: see bench/README.md.)
// Usage: node bench/worker_start.mjs [loads] [--json FILE]   (default 10)
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';

const args = process.argv.slice(2);
const jsonAt = args.indexOf('--json');
const jsonFile = jsonAt >= 0 ? args.splice(jsonAt, 2)[1] : null;
const loads = Number(args[0] || 10);

const dir = mkdtempSync(join(tmpdir(), 'zeph-worker-'));
// The worker says when it began and when its first statement ran, on the
// page's clock; the page marks when it made it.
const REPORT = "self.postMessage({ origin: performance.timeOrigin, first: performance.timeOrigin + performance.now() });";
writeFileSync(join(dir, 'worker.js'), REPORT);
const page = (make) => `<!doctype html><meta charset="utf-8"><title>worker</title><script>
const made = performance.now();
const worker = ${make};
worker.onmessage = (e) => { window.started = { made, origin: e.data.origin - performance.timeOrigin, first: e.data.first - performance.timeOrigin }; };
</script>`;
writeFileSync(join(dir, 'index.html'), page("new Worker('worker.js')"));
writeFileSync(join(dir, 'blob.html'), page(`new Worker(URL.createObjectURL(new Blob([${JSON.stringify(REPORT)}], { type: 'text/javascript' })))`));

process.env.ZEPH_SITE ||= dir;
const { launchBrowser, serveSite } = await import('../tests/web/support.mjs');
const server = await serveSite(dir);
const browser = await launchBrowser();
const results = { loads, loadAverage: { start: loadavg() }, kinds: {} };
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  const kinds = [['a script file', ''], ['a blob: URL', 'blob.html']];
  for (let i = 0; i < loads; ++i) {
    for (const [name, path] of kinds) {
      const context = await browser.newContext();
      const tab = await context.newPage();
      await tab.goto(`${server.url}${path}`);
      await tab.waitForFunction(() => window.started !== undefined);
      ((results.kinds[name] ||= []).push(await tab.evaluate(() => window.started)));
      await context.close();
    }
  }
  for (const [name, runs] of Object.entries(results.kinds)) {
    const m = (key) => median(runs.map((r) => r[key])).toFixed(1);
    console.log(`worker from ${name}: made at ${m('made')} ms, its time origin at ${m('origin')}, its first statement at ${m('first')} (medians of ${runs.length}, ms from the start of navigation)`);
  }
  results.loadAverage.end = loadavg();
  console.log(`load average: ${results.loadAverage.start.map((l) => l.toFixed(2)).join(' ')} at the start, ${results.loadAverage.end.map((l) => l.toFixed(2)).join(' ')} at the end`);
  if (jsonFile) writeFileSync(jsonFile, `${JSON.stringify(results, null, 1)}\n`);
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
