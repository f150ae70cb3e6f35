// Screenshots for looking at: node shot.js SITE_DIR OUT_PREFIX
'use strict';
const { findChromium, serve, launch, openGame, PHONE, DESKTOP } = require('./browser');
(async () => {
  const server = await serve(require('path').resolve(process.argv[2]));
  const browser = await launch(findChromium());
  for (const [name, vp] of [['phone', PHONE], ['desktop', DESKTOP]]) {
    const page = await openGame(browser, server.url, vp);
    await new Promise((r) => setTimeout(r, 800));
    await page.screenshot({ path: process.argv[3] + name + '.png' });
    console.log(name, await page.evaluate(() => JSON.stringify(window.quobbelStats)));
    await page.close();
  }
  await browser.close();
  await server.close();
})().catch((e) => { console.error(e); process.exit(1); });
