// What the browser tests share: a clock that the test moves, taps and
// drags by touch at the game's own elements, and screenshots held to their
// references within a tolerance.
'use strict';
const fs = require('fs');
const path = require('path');

// 1 March 2026, 12:00 local (the page runs in UTC): the 1st of a month, so
// a new record's daily bonus and daily reward count as had already.
const START_MS = Date.UTC(2026, 2, 1, 12, 0, 0);

// Date and performance.now follow window.__qbAdvance only, so a run shows
// the same frames each time.
function fakeClock(startMs) {
  let now = startMs;
  let perf = 1000;
  const RealDate = Date;
  class FixedDate extends RealDate {
    constructor(...args) { if (args.length === 0) super(now); else super(...args); }
    static now() { return now; }
  }
  window.Date = FixedDate;
  performance.now = () => perf;
  window.__qbAdvance = (ms) => { now += ms; perf += ms; };
}

async function prepare(page, options = {}) {
  await page.evaluateOnNewDocument(fakeClock, options.startMs || START_MS);
  if (options.preferences) {
    await page.evaluateOnNewDocument((text) => {
      if (!localStorage.getItem('quobbel.preferences')) localStorage.setItem('quobbel.preferences', text);
    }, options.preferences);
  }
}

const step = (page, n) => page.evaluate((k) => window.quobbelStep(k), n);
const facts = async (page) => JSON.parse(await page.evaluate(() => window.quobbelCall('facts')));

// The element's centre in CSS pixels, or null when it is not shown.
async function locate(page, name) {
  const at = await page.evaluate((n) => window.quobbelCall('locate', n), name);
  if (!at) return null;
  const dpr = await page.evaluate(() => window.devicePixelRatio);
  const [x, y] = at.split(' ').map(Number);
  const rect = await page.evaluate(() => { const r = document.getElementById('game').getBoundingClientRect(); return [r.left, r.top]; });
  return { x: rect[0] + x / dpr, y: rect[1] + y / dpr };
}

async function tap(page, name) {
  const at = await locate(page, name);
  if (!at) throw new Error(name + ' is not shown');
  await page.touchscreen.tap(at.x, at.y);
  await step(page, 2);
}

async function click(page, name) {
  const at = await locate(page, name);
  if (!at) throw new Error(name + ' is not shown');
  await page.mouse.click(at.x, at.y);
  await step(page, 2);
}

// A finger from one element to another, a frame between moves; `during`
// runs with the finger still down at the target.
async function drag(page, from, to, during) {
  const a = await locate(page, from), b = await locate(page, to);
  if (!a || !b) throw new Error('cannot drag ' + from + ' to ' + to);
  await page.touchscreen.touchStart(a.x, a.y);
  await step(page, 1);
  const moves = 12;
  for (let i = 1; i <= moves; i++) {
    await page.touchscreen.touchMove(a.x + (b.x - a.x) * i / moves, a.y + (b.y - a.y) * i / moves);
    await step(page, 1);
  }
  if (during) await during();
  await page.touchscreen.touchEnd();
  await step(page, 2);
}

// Share of pixels that differ by more than `tolerance` in a channel,
// worked out by the browser itself (no image library needed).
async function differingShare(page, pngA, pngB, tolerance) {
  return page.evaluate(async (a, b, tol) => {
    const load = (data) => new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = reject;
      img.src = 'data:image/png;base64,' + data;
    });
    const [ia, ib] = await Promise.all([load(a), load(b)]);
    if (ia.width !== ib.width || ia.height !== ib.height) return 1;
    const pixels = (img) => {
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const x = c.getContext('2d');
      x.drawImage(img, 0, 0);
      return x.getImageData(0, 0, img.width, img.height).data;
    };
    const pa = pixels(ia), pb = pixels(ib);
    let off = 0;
    for (let i = 0; i < pa.length; i += 4) {
      if (Math.abs(pa[i] - pb[i]) > tol || Math.abs(pa[i + 1] - pb[i + 1]) > tol || Math.abs(pa[i + 2] - pb[i + 2]) > tol) off++;
    }
    return off / (pa.length / 4);
  }, pngA.toString('base64'), pngB.toString('base64'), tolerance);
}

const CHANNEL_TOLERANCE = 40;
const MAX_DIFFERING_SHARE = 0.004;

// Compares a screenshot with tests/fixtures/screens/NAME.png; with
// QUOBBEL_UPDATE_SCREENS=1 the reference is written instead. A mismatch
// leaves the actual picture in `outDir`. Returns '' when they match.
async function checkScreen(page, name, outDir) {
  const shot = await page.screenshot({ type: 'png' });
  const ref = path.join(__dirname, '..', 'fixtures', 'screens', name + '.png');
  if (process.env.QUOBBEL_UPDATE_SCREENS === '1') { fs.writeFileSync(ref, shot); return ''; }
  if (!fs.existsSync(ref)) return 'no reference ' + ref;
  const share = await differingShare(page, shot, fs.readFileSync(ref), CHANNEL_TOLERANCE);
  if (share <= MAX_DIFFERING_SHARE) return '';
  const actual = path.join(outDir, name + '.actual.png');
  fs.writeFileSync(actual, shot);
  return name + ': ' + (share * 100).toFixed(2) + '% of the pixels differ from ' + ref + ' (actual: ' + actual + ')';
}

module.exports = { START_MS, prepare, step, facts, locate, tap, click, drag, checkScreen };
