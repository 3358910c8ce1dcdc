// Figures of the browser build in headless Chromium on this machine:
//   site size      every file of the site, before compression
//   load to title  from the start of navigation to the title on the screen,
//                  each load in a fresh profile (nothing cached or stored)
//   key to echo    from a key press to the present that shows it, and to the
//                  next animation frame after it (when the browser paints)
// Usage: node bench/web_bench.mjs [site dir]   (default build-web/site)
import { readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';

process.env.ZEPH_SITE ||= resolve(process.argv[2] || 'build-web/site');
const { launchBrowser, openGame, serveSite, toMenu, waitForMenu } = await import('../tests/web/support.mjs');

const site = process.env.ZEPH_SITE;
const sizes = readdirSync(site).map((name) => [name, statSync(join(site, name)).size]);
const total = sizes.reduce((sum, [, size]) => sum + size, 0);
for (const [name, size] of sizes) console.log(`site ${name}: ${size} bytes`);
console.log(`site total: ${total} bytes (${(total / 1048576).toFixed(2)} MiB)`);

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${pick(0.5).toFixed(1)} ms, 90th ${pick(0.9).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms (n=${sorted.length})`;
};

const server = await serveSite();
const browser = await launchBrowser();
try {
  const loads = [];
  for (let i = 0; i < 10; ++i) {
    const page = await openGame(browser, server.url);
    loads.push(await page.evaluate(() => window.zephorandum.titleShownAt));
    await page.context().close();
  }
  console.log(`load to title: ${stats(loads)}`);

  const page = await openGame(browser, server.url);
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
  console.log(`key to echo presented: ${stats(echoes.map((e) => e.shown))}`);
  console.log(`key to next frame: ${stats(echoes.map((e) => e.frame))}`);
  await page.context().close();
} finally {
  await browser.close();
  server.close();
}
