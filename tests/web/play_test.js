// The browser version played as a player would, in headless Chromium:
// a new player buys and merges by touch while the tutorial moves on, a
// reload keeps the progress, the page starts with the network gone (its
// service worker), and the phone and desktop screens match their references.
//   node play_test.js SITE_DIR [NATIVE_GAME_BINARY]
// Exits 77 (skipped) when no Chromium is installed.
'use strict';
const assert = require('assert');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const { execFileSync } = require('child_process');
const os = require('os');
const path = require('path');
const { findChromium, serve, launch, PHONE, DESKTOP } = require('./browser');
const { prepare, step, facts, tap, drag, checkScreen, locate } = require('./web_test_kit');

const SKIP = 77;
let site = '';
let game = '';  // the native game binary, for comparing stored texts
const results = { passed: 0, failed: 0 };

async function check(name, fn) {
  try {
    await fn();
    results.passed++;
    console.log('ok - ' + name);
  } catch (e) {
    results.failed++;
    console.log('not ok - ' + name + '\n  ' + (e && e.stack || e));
  }
}

async function open(browser, url, viewport, options) {
  // A busy machine can lose the new context's first answer: asked again once.
  const context = await browser.createIncognitoBrowserContext().catch(() => browser.createIncognitoBrowserContext());
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log('  page error: ' + e.message));
  await page.emulateTimezone('UTC');
  await page.setViewport(viewport);
  await prepare(page, options);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1', { timeout: 20000 });
  return { context, page };
}

async function waitReady(page) {
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1', { timeout: 20000 });
}

(async () => {
  const chromium = findChromium();
  if (!chromium) {
    console.log('skipped: no Chromium (set QUOBBEL_CHROMIUM or install chromium)');
    process.exit(SKIP);
  }
  site = path.resolve(process.argv[2] || '../../build-web/site');
  game = process.argv[3] ? path.resolve(process.argv[3]) : '';
  const out = os.tmpdir();
  const server = await serve(site);
  const browser = await launch(chromium);
  const url = server.url + '?manual=1&seed=7';
  try {
    const { context, page } = await open(browser, url, PHONE);

    await check('a new game on a phone matches its reference', async () => {
      await step(page, 40);
      const f = await facts(page);
      assert.strictEqual(f.tutorialStage, 0);
      assert.deepStrictEqual(f.tiers.filter((t) => t >= 0), []);
      const why = await checkScreen(page, 'web_phone_new_game', out);
      assert.strictEqual(why, '', why);
    });

    await check('buying twice by touch puts two phones up', async () => {
      await tap(page, 'MainBuyButton');
      await step(page, 30);
      await tap(page, 'MainBuyButton');
      await step(page, 30);
      const f = await facts(page);
      assert.deepStrictEqual(f.tiers.filter((t) => t >= 0), [0, 0]);
      assert.strictEqual(f.tutorialStage, 0, 'the tutorial waits for the merge');
      assert.ok(f.coins < 10000, 'the phones were paid for: ' + f.coins);
    });

    await check('dragging one phone onto the other by touch merges them and moves the tutorial on', async () => {
      const before = await facts(page);
      const spots = before.tiers.map((t, i) => (t === 0 ? i : -1)).filter((i) => i >= 0);
      await drag(page, 'spot:' + spots[0], 'spot:' + spots[1]);
      await step(page, 60);
      const f = await facts(page);
      assert.deepStrictEqual(f.tiers.filter((t) => t >= 0), [1]);
      assert.strictEqual(f.highestTier, 1);
      assert.ok(f.tutorialStage > before.tutorialStage, 'tutorial stage ' + before.tutorialStage + ' -> ' + f.tutorialStage);
    });

    await check('the first touch starts the sound: the game clips reach WebAudio', async () => {
      const clips = await page.evaluate(() => window.quobbelStats.clips || 0);
      assert.ok(clips >= 1, 'clips handed to the page: ' + clips);
    });

    await check('the reminders are scheduled with the page at start-up', async () => {
      const reminders = await page.evaluate(() => window.quobbelStats.reminders || 0);
      assert.ok(reminders >= 1, 'reminders handed to the page: ' + reminders);
    });

    await check('typing a name into the settings by keyboard', async () => {
      // The merge made a new highest tier: its announcement is up first.
      for (let i = 0; i < 3 && await locate(page, 'NewObjectCloseButton'); i++) {
        await tap(page, 'NewObjectCloseButton');
        await step(page, 90);
      }
      await tap(page, 'SettingsButton');
      await step(page, 40);
      await tap(page, 'SettingsNameInput');
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'typing', 'the keyboard comes up');
      for (let i = 0; i < 20; i++) await page.keyboard.press('Backspace');
      await page.keyboard.type('Ada Byron');
      await page.keyboard.press('Enter');
      await step(page, 5);
      assert.strictEqual((await facts(page)).username, 'Ada Byron');
      await page.keyboard.press('Escape');  // the back key closes the settings
      await step(page, 40);
      assert.strictEqual((await facts(page)).screen, 'main');
    });

    await check('a reload keeps the progress', async () => {
      const before = await facts(page);
      await page.reload({ waitUntil: 'load' });
      await waitReady(page);
      await step(page, 5);
      const f = await facts(page);
      assert.deepStrictEqual(f.tiers, before.tiers);
      assert.strictEqual(f.highestTier, before.highestTier);
      assert.strictEqual(f.tutorialStage, before.tutorialStage);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('quobbel.preferences')));
      assert.ok(stored.save && stored.save.length > 100, 'the save is stored as the desktop stores it');
    });

    await check('the stored preferences are the desktop preferences file, byte for byte', async () => {
      if (!game) { console.log('  (no native game binary given: compared with nothing)'); return; }
      const text = await page.evaluate(() => localStorage.getItem('quobbel.preferences'));
      const prefs = JSON.parse(text);
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quobbel-desktop-'));
      try {
        // The desktop reads the browser's save as its own...
        fs.writeFileSync(path.join(dir, 'preferences.json'), text);
        const shown = JSON.parse(execFileSync(game, ['--data-dir', dir, 'save', 'show'], { encoding: 'utf8' }));
        const f = await facts(page);
        assert.strictEqual(shown.highestTier, f.highestTier);
        assert.deepStrictEqual(shown.tiersOwned, f.tiers);
        // ...and writes the same text for the same save.
        const other = fs.mkdtempSync(path.join(dir, 'import-'));
        fs.writeFileSync(path.join(dir, 'save.txt'), prefs.save + '\n');
        execFileSync(game, ['--data-dir', other, 'save', 'import', path.join(dir, 'save.txt')], { stdio: 'ignore' });
        const desktop = JSON.parse(fs.readFileSync(path.join(other, 'preferences.json'), 'utf8'));
        assert.strictEqual(JSON.stringify(desktop, null, 2) + '\n', fs.readFileSync(path.join(other, 'preferences.json'), 'utf8'));
        const only = { save: prefs.save };
        assert.strictEqual(JSON.stringify(only, null, 2) + '\n', fs.readFileSync(path.join(other, 'preferences.json'), 'utf8'));
        assert.strictEqual(text, JSON.stringify(prefs, null, 2) + '\n', 'the browser writes the same layout');
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });

    await check('hiding the page pauses and saves the game; showing it resumes and pays the time away', async () => {
      const before = await page.evaluate(() => localStorage.getItem('quobbel.preferences'));
      await tap(page, 'MainBuyButton');
      await step(page, 30);
      const setHidden = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { value: h, configurable: true });
        Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
      await setHidden(true);
      let f = await facts(page);
      assert.strictEqual(f.paused, true);
      const after = await page.evaluate(() => localStorage.getItem('quobbel.preferences'));
      assert.notStrictEqual(after, before, 'the pause wrote the save');
      assert.ok(JSON.parse(after).save.length > 100);
      const onBoard = f.tiers.filter((t) => t >= 0).length;
      const coins = f.coins;
      await step(page, 30);  // a paused game runs no frame
      assert.strictEqual((await facts(page)).coins, coins);
      await page.evaluate(() => window.__qbAdvance(600000));  // ten minutes away
      await setHidden(false);
      await step(page, 5);
      f = await facts(page);
      assert.strictEqual(f.paused, false);
      assert.strictEqual(f.tiers.filter((t) => t >= 0).length, onBoard);
      assert.ok(f.coins > coins, 'the time away was paid: ' + coins + ' -> ' + f.coins);
      assert.ok(await locate(page, 'OfflineEarningPanel'), 'and announced');
      await tap(page, 'OfflineCollectButton');
      await step(page, 30);
    });

    await check('the game starts with the network gone', async () => {
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.reload({ waitUntil: 'load' });  // now the worker answers for the page
      await waitReady(page);
      await step(page, 2);
      server.offline = true;
      try {
        await page.reload({ waitUntil: 'load' });
        await waitReady(page);
        await step(page, 10);
        const f = await facts(page);
        assert.strictEqual(f.highestTier, 1);
        assert.ok(await locate(page, 'MainBuyButton'), 'the board is up');
      } finally {
        server.offline = false;
      }
    });
    await context.close();

    await check('the settings export the save as a file and import one, refusing a bad one', async () => {
      const d = await open(browser, url, PHONE);
      const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'quobbel-downloads-'));
      try {
        const cdp = await d.page.target().createCDPSession();
        await cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
        await step(d.page, 20);
        await tap(d.page, 'MainBuyButton');
        await tap(d.page, 'SettingsButton');
        await step(d.page, 40);
        assert.ok(await d.page.$eval('#savebar', (e) => e.style.display === 'flex'), 'the save buttons show in the settings');
        await d.page.click('#export');
        let exported = null;
        for (let i = 0; i < 50 && !exported; i++) {
          const names = fs.readdirSync(downloads).filter((n) => n.endsWith('.txt'));
          if (names.length) exported = fs.readFileSync(path.join(downloads, names[0]), 'utf8');
          else await new Promise((r) => setTimeout(r, 100));
        }
        assert.ok(exported, 'a file was downloaded');
        const stored = await d.page.evaluate(() => JSON.parse(localStorage.getItem('quobbel.preferences')).save);
        assert.strictEqual(exported, stored + '\n', 'the file holds the stored save text, as the desktop exports it');

        const bad = path.join(downloads, 'bad.txt');
        fs.writeFileSync(bad, 'this is no save');
        const before = await d.page.evaluate(() => localStorage.getItem('quobbel.preferences'));
        let [chooser] = await Promise.all([d.page.waitForFileChooser(), d.page.click('#import')]);
        await chooser.accept([bad]);
        await d.page.waitForFunction(() => document.getElementById('savenote').textContent.includes('not imported'));
        assert.strictEqual(await d.page.evaluate(() => localStorage.getItem('quobbel.preferences')), before);

        const good = path.join(__dirname, '..', 'fixtures', 'saves', 'midgame.json');
        [chooser] = await Promise.all([d.page.waitForFileChooser(), d.page.click('#import')]);
        await Promise.all([d.page.waitForNavigation({ waitUntil: 'load' }), chooser.accept([good])]);
        await waitReady(d.page);
        await step(d.page, 5);
        const f = await facts(d.page);
        assert.strictEqual(f.highestTier, 7);
        assert.deepStrictEqual(f.tiers.slice(0, 2), [3, 3]);
        const prefs = await d.page.evaluate(() => JSON.parse(localStorage.getItem('quobbel.preferences')));
        const backups = Object.keys(prefs).filter((k) => k.startsWith('save_backup_'));
        assert.strictEqual(backups.length, 1, 'the replaced save is kept');
        assert.ok(prefs[backups[0]].length > 100 && prefs[backups[0]] !== prefs.save, 'the backup is the game replaced');
      } finally {
        await d.context.close();
        fs.rmSync(downloads, { recursive: true, force: true });
      }
    });

    await check('the leaderboard is asked over fetch across origins, signed', async () => {
      const seen = [];
      const board = http.createServer((req, res) => {
        const cors = { 'Access-Control-Allow-Origin': req.headers.origin || '*', 'Access-Control-Allow-Methods': 'PUT',
          'Access-Control-Allow-Headers': 'Content-Type', 'Access-Control-Max-Age': '600' };
        let body = '';
        req.on('data', (c) => { body += c; });
        req.on('end', () => {
          seen.push({ method: req.method, url: req.url, body, origin: req.headers.origin });
          if (req.method === 'OPTIONS') { res.writeHead(204, cors); res.end(); return; }
          res.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
          res.end(JSON.stringify({ leaderboard: [{ name: 'Ada', earned: '12.0' }], player: { name: 'You', ranking: 1, earned: '0.0' } }));
        });
      });
      await new Promise((r) => board.listen(0, '127.0.0.1', r));
      const base = 'http://127.0.0.1:' + board.address().port + '/';
      const settings = JSON.stringify({ 'leaderboard.url': base, 'leaderboard.key': 'test-key', 'leaderboard.suffix': 'sfx' });
      const own = await serve(site, { '/settings.json': settings });
      const d = await open(browser, own.url + '?manual=1&seed=7', PHONE);
      try {
        await step(d.page, 20);
        await tap(d.page, 'LeaderboardButton');
        for (let i = 0; i < 70 && !seen.some((r) => r.method === 'PUT'); i++) {
          await step(d.page, 60);
          await new Promise((r) => setTimeout(r, 20));
        }
        const put = seen.find((r) => r.method === 'PUT');
        assert.ok(put, 'a PUT reached the leaderboard');
        assert.ok(seen.some((r) => r.method === 'OPTIONS'), 'the browser asked first (another origin)');
        assert.strictEqual(put.origin, own.url.replace(/\/$/, ''));
        const deviceId = await d.page.evaluate(() => localStorage.getItem('quobbel.device'));
        assert.match(deviceId, /^[0-9a-f]{64}$/);
        assert.strictEqual(put.url, '/leaderboard/1/' + deviceId + '/');
        const request = JSON.parse(put.body);
        const signed = request.name + deviceId + String(request.earned.toFixed(1).length) + 'sfx';
        assert.strictEqual(request.key, crypto.createHmac('sha1', 'test-key').update(signed).digest('hex'));
        await step(d.page, 5);
      } finally {
        await d.context.close();
        await own.close();
        await new Promise((r) => board.close(r));
      }
    });

    await check('a rewarded video is the stand-in panel with its countdown; closing it early skips it', async () => {
      const d = await open(browser, url, PHONE);
      try {
        await step(d.page, 60);  // the placements report loaded half a second after they are asked for
        await tap(d.page, 'BoostButton');
        await step(d.page, 40);
        await tap(d.page, 'DoubleRewardAdButton');
        await step(d.page, 10);
        assert.strictEqual((await facts(d.page)).adShowing, true);
        assert.ok(await locate(d.page, 'AdCountdown'), 'the countdown shows');
        const why = await checkScreen(d.page, 'web_phone_ad_panel', out);
        assert.strictEqual(why, '', why);
        await tap(d.page, 'AdCloseButton');
        await step(d.page, 10);
        assert.strictEqual((await facts(d.page)).adShowing, false);
      } finally {
        await d.context.close();
      }
    });

    await check('a second tab waits while the first plays', async () => {
      const first = await open(browser, url, PHONE);
      const second = await first.context.newPage();
      await second.goto(url, { waitUntil: 'load' });
      await second.waitForFunction(() => document.documentElement.dataset.ready === 'elsewhere', { timeout: 20000 });
      assert.match(await second.$eval('#loading', (e) => e.textContent), /open in another tab/);
      await first.page.close({ runBeforeUnload: false });
      await second.waitForFunction(() => document.documentElement.dataset.ready === '1', { timeout: 20000 });
      await first.context.close();
    });

    await check('damaged stored preferences are kept aside and a new game starts', async () => {
      const d = await open(browser, url, PHONE, { preferences: '{"save": broken' });
      try {
        await step(d.page, 5);
        const f = await facts(d.page);
        assert.deepStrictEqual(f.tiers.filter((t) => t >= 0), []);
        const kept = await d.page.evaluate(() => Object.keys(localStorage)
          .filter((k) => k.startsWith('quobbel.preferences.unreadable.')).map((k) => localStorage.getItem(k)));
        assert.deepStrictEqual(kept, ['{"save": broken']);
      } finally {
        await d.context.close();
      }
    });

    await check('a new game on a desktop window matches its reference', async () => {
      const d = await open(browser, url, DESKTOP);
      await step(d.page, 40);
      const why = await checkScreen(d.page, 'web_desktop_new_game', out);
      await d.context.close();
      assert.strictEqual(why, '', why);
    });
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(results.passed + ' passed, ' + results.failed + ' failed');
  process.exit(results.failed ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(1); });
