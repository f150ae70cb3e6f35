// The browser version's screenshots in docs/screenshots (web_*.png), as a
// phone shows them:  node docs_shots.js SITE_DIR OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const { findChromium, serve, launch, PHONE } = require('./browser');
const { prepare, step, facts, tap, drag, locate } = require('./web_test_kit');

async function open(browser, url, options) {
  const context = await browser.createIncognitoBrowserContext();
  const page = await context.newPage();
  await page.emulateTimezone('UTC');
  await page.setViewport(PHONE);
  await prepare(page, options);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1', { timeout: 20000 });
  return { context, page };
}

// Taps whatever announcement is up until the board shows.
async function closePanels(page) {
  // A waiting panel opens a moment after the one before it closed.
  for (let i = 0; i < 8; i++) {
    let closed = false;
    for (const name of ['OfflineCollectButton', 'RewardScreenCollectButton', 'NewObjectCloseButton', 'DailyRewardCollectButton']) {
      if (await locate(page, name)) { await tap(page, name); closed = true; }
    }
    await step(page, 120);
    if (!closed) return;
  }
}

(async () => {
  const site = path.resolve(process.argv[2]);
  const out = path.resolve(process.argv[3]);
  const server = await serve(site);
  const browser = await launch(findChromium());
  const url = server.url + '?manual=1&seed=7';
  const shot = (page, name) => page.screenshot({ path: path.join(out, 'web_' + name + '.png') });
  try {
    let { context, page } = await open(browser, url);
    await step(page, 40);
    await shot(page, 'new_game');
    await tap(page, 'MainBuyButton');
    await step(page, 30);
    await tap(page, 'MainBuyButton');
    await step(page, 30);
    const f = await facts(page);
    const spots = f.tiers.map((t, i) => (t === 0 ? i : -1)).filter((i) => i >= 0);
    await drag(page, 'spot:' + spots[0], 'spot:' + spots[1], async () => {
      // Half way: the phone under the finger, over its twin.
      await shot(page, 'merge');
    });
    await step(page, 60);
    await closePanels(page);
    await tap(page, 'SettingsButton');
    await step(page, 40);
    await shot(page, 'settings');
    await context.close();

    const save = fs.readFileSync(path.join(__dirname, '..', 'fixtures', 'saves', 'midgame.b64'), 'utf8').trim();
    ({ context, page } = await open(browser, url, { preferences: JSON.stringify({ save }) }));
    await step(page, 40);
    await closePanels(page);
    await step(page, 60);
    await tap(page, 'ShopButton');
    await step(page, 40);
    await shot(page, 'shop');
    await tap(page, 'ShopCloseButton');
    await step(page, 40);
    await tap(page, 'SpinButton');
    await step(page, 40);
    await shot(page, 'wheel');
    await context.close();
  } finally {
    await browser.close();
    await server.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
