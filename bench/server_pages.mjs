// Key to echo in real Chromium pages of the game server, while the scripted
// clients of bench/server_bench.cpp load it: each page goes to the main menu
// and types a key and takes it back at a person's pace; the page's own probe
// times each key to the present that shows it.
//   node bench/server_pages.mjs URL [PAGES] [SECONDS]
// Prints one JSON object.
process.env.ZEPH_SITE ??= new URL('../site', import.meta.url).pathname;
const { launchBrowser, toMenu, waitForTitle } = await import('../tests/web/support.mjs');

const [url, pagesText = '3', secondsText = '20'] = process.argv.slice(2);
if (!url) {
  console.error('usage: node bench/server_pages.mjs URL [PAGES] [SECONDS]');
  process.exit(2);
}
const browser = await launchBrowser();
const pages = [];
for (let i = 0; i < Number(pagesText); ++i) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(url);
  await waitForTitle(page);
  await toMenu(page);
  await page.evaluate(() => { window.zephorandum.echoes.length = 0; });
  pages.push(page);
}
const until = Date.now() + Number(secondsText) * 1000;
await Promise.all(pages.map(async (page) => {
  for (let typed = false; Date.now() < until; typed = !typed) {
    await page.keyboard.press(typed ? 'Backspace' : '1');
    await page.waitForTimeout(150 + Math.random() * 200);
  }
}));
const shown = (await Promise.all(pages.map((p) => p.evaluate(() => window.zephorandum.echoes.map((e) => e.shown)))))
  .flat().sort((a, b) => a - b);
const at = (q) => shown[Math.min(shown.length - 1, Math.floor(q * shown.length))];
console.log(JSON.stringify({ pages: pages.length, keys: shown.length, p50_ms: at(0.5), p99_ms: at(0.99), max_ms: shown.at(-1) }));
await browser.close();
