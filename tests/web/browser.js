// Headless Chromium for the browser tests: the system's browser (never a
// downloaded one), a fresh profile each time, and a static server for the
// site on the loopback address.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');

// The browser: QUOBBEL_CHROMIUM, else chromium or google-chrome on PATH.
function findChromium() {
  if (process.env.QUOBBEL_CHROMIUM) return process.env.QUOBBEL_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
    try {
      return execFileSync('sh', ['-c', 'command -v ' + name], { encoding: 'utf8' }).trim() || null;
    } catch (e) { /* next */ }
  }
  return null;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.ttf': 'font/ttf', '.txt': 'text/plain' };

// A static server of `root` on 127.0.0.1 (a free port); `offline` makes it
// refuse every request, as a lost network would.
// `files` (optional): path -> text served in place of the site's file.
function serve(root, files = {}) {
  const state = { offline: false, requests: 0 };
  const server = http.createServer((req, res) => {
    state.requests++;
    if (state.offline) { req.socket.destroy(); return; }
    let file = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (files[file] !== undefined) {
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'text/plain', 'Cache-Control': 'no-cache' });
      res.end(files[file]);
      return;
    }
    if (file.endsWith('/')) file += 'index.html';
    const full = path.join(root, path.normalize(file));
    if (!full.startsWith(root) || !fs.existsSync(full) || fs.statSync(full).isDirectory()) {
      res.writeHead(404); res.end(); return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(full)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
    fs.createReadStream(full).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    state.url = 'http://127.0.0.1:' + server.address().port + '/';
    state.close = () => new Promise((r) => server.close(r));
    resolve(state);
  }));
}

async function launch(executablePath) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quobbel-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, '--hide-scrollbars',
    '--font-render-hinting=none', '--force-color-profile=srgb'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, args, headless: 'new', userDataDir: profile });
  const close = browser.close.bind(browser);
  browser.close = async () => { await close(); fs.rmSync(profile, { recursive: true, force: true }); };
  return browser;
}

const PHONE = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const DESKTOP = { width: 1280, height: 800, deviceScaleFactor: 1, isMobile: false, hasTouch: false };

async function openGame(browser, url, viewport) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') console.log('page ' + m.type() + ': ' + m.text()); });
  await page.emulateTimezone('UTC');
  await page.setViewport(viewport);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1', { timeout: 20000 });
  return page;
}

module.exports = { findChromium, serve, launch, openGame, PHONE, DESKTOP };
