// Figures of the browser version, for docs/performance.md:
//   node bench.js SITE_DIR
// page ready after load (beside an empty page loaded the same way), frame
// cost and drawn frames per second idle on a new board and on a full one,
// and the site's sizes gzipped.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { findChromium, serve, launch, PHONE } = require('./browser');

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  const site = path.resolve(process.argv[2]);
  fs.writeFileSync(path.join(site, 'bench-empty.html'), '<!doctype html><title>empty</title><body>');
  const server = await serve(site);
  const browser = await launch(findChromium());
  const ready = [], empty = [];
  for (let i = 0; i < 7; i++) {
    const context = await browser.createIncognitoBrowserContext();
    const page = await context.newPage();
    await page.setViewport(PHONE);
    await page.goto(server.url + 'bench-empty.html', { waitUntil: 'load' });
    empty.push(await page.evaluate(() => performance.timing.loadEventEnd - performance.timing.navigationStart));
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    ready.push(await page.evaluate(() => window.quobbelStats.ready));
    await context.close();
  }
  console.log('page ready (ms after navigation start), median of 7: ' + median(ready).toFixed(0) +
    '; an empty page loaded: ' + median(empty).toFixed(0));

  const save = fs.readFileSync(path.join(__dirname, '..', 'fixtures', 'saves', 'midgame.b64'), 'utf8').trim();
  // The tutorial done and nothing on the board: the idle main screen.
  const idle = fs.readFileSync(path.join(__dirname, 'fixtures', 'idle_board.b64'), 'utf8').trim();
  for (const [name, prefs] of [['new game (tutorial hand)', null], ['idle main screen, empty board', JSON.stringify({ save: idle })],
                               ['mid-game board', JSON.stringify({ save })]]) {
    const context = await browser.createIncognitoBrowserContext();
    const page = await context.newPage();
    await page.setViewport(PHONE);
    if (prefs) await page.evaluateOnNewDocument((t) => localStorage.setItem('quobbel.preferences', t), prefs);
    // The 1st of a month (no daily bonus over the board), running on.
    await page.emulateTimezone('UTC');
    await page.evaluateOnNewDocument((startMs) => {
      const RealDate = Date, shift = startMs - RealDate.now();
      class ShiftedDate extends RealDate {
        constructor(...args) { if (args.length === 0) super(RealDate.now() + shift); else super(...args); }
        static now() { return RealDate.now() + shift; }
      }
      window.Date = ShiftedDate;
    }, Date.UTC(2026, 2, 1, 12, 0, 0));
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await new Promise((r) => setTimeout(r, 1500));
    const a = await page.evaluate(() => ({ ...window.quobbelStats, t: performance.now() }));
    await new Promise((r) => setTimeout(r, 5000));
    const b = await page.evaluate(() => ({ ...window.quobbelStats, t: performance.now() }));
    const secs = (b.t - a.t) / 1000, frames = b.frames - a.frames, drawn = b.drawn - a.drawn;
    console.log(name + ': ' + (frames / secs).toFixed(1) + ' frames/s stepped, ' + (drawn / secs).toFixed(1) +
      ' drawn/s; step ' + ((b.stepMs - a.stepMs) / Math.max(1, frames) * 1000).toFixed(0) + ' us/frame, draw ' +
      (drawn ? ((b.drawMs - a.drawMs) / drawn).toFixed(2) : '-') + ' ms/drawn frame');
    await context.close();
  }
  await browser.close();
  await server.close();
  fs.unlinkSync(path.join(site, 'bench-empty.html'));

  let total = 0;
  for (const f of fs.readdirSync(site).sort()) {
    const data = fs.readFileSync(path.join(site, f));
    const gz = zlib.gzipSync(data, { level: 9 }).length;
    total += gz;
    console.log('  ' + f + ': ' + data.length + ' bytes, ' + gz + ' gzipped');
  }
  console.log('first visit, gzipped: ' + total + ' bytes');
})().catch((e) => { console.error(e); process.exit(1); });
