// The page around the game: loads the pictures' sheet, the fonts and the
// game's WebAssembly, draws the game's draw list on a 2D canvas when it
// changed, and turns the browser's input, visibility, storage, sound,
// network and reminders into the game's calls (app/tools/web_main.cpp).
'use strict';

(function () {
  const canvas = document.getElementById('game');
  const screenCtx = canvas.getContext('2d', { alpha: false });
  let ctx = screenCtx;  // the sized pictures are made through it too
  const typing = document.getElementById('typing');
  const FONT = 'QuobbelSans';
  const KEYS = { ArrowLeft: 0, ArrowRight: 1, ArrowUp: 2, ArrowDown: 3, Enter: 4, Delete: 5, Tab: 6, ' ': 8, Escape: 9 };
  const stats = { started: performance.now(), ready: 0, frames: 0, drawn: 0, stepMs: 0, drawMs: 0 };
  window.quobbelStats = stats;

  let M = null;        // the game's module
  let atlas = null;    // { image, pictures }
  let sprites = [];    // sprite index -> atlas entry (or null)
  const tinted = new Map();
  let audio = null;
  const clips = new Map();
  let music = null;
  let notifyTimers = [];
  let last = 0;
  let ready = false;
  let quit = false;

  // Measuring ---------------------------------------------------------------
  const measureCtx = document.createElement('canvas').getContext('2d');
  let measureFont = '';
  function fontOf(px, bold) { return (bold ? 'bold ' : '') + px + 'px ' + FONT + ', sans-serif'; }
  function measureText(text, px, bold) {
    const f = fontOf(px, bold);
    if (f !== measureFont) { measureCtx.font = f; measureFont = f; }
    return measureCtx.measureText(text).width;
  }

  // Storage -------------------------------------------------------------------
  function storageGet(key) {
    try { return window.localStorage.getItem(key); } catch (e) { return null; }
  }
  function storageSet(key, value) {
    try { window.localStorage.setItem(key, value); return true; } catch (e) { return false; }
  }

  // Strings handed to the game live in its memory until the call returns.
  function withStrings(texts, fn) {
    const ptrs = texts.map((t) => {
      if (t === null || t === undefined) return 0;
      const n = M.lengthBytesUTF8(t) + 1;
      const p = M._malloc(n);
      M.stringToUTF8(t, p, n);
      return p;
    });
    try { return fn(...ptrs); } finally { ptrs.forEach((p) => { if (p) M._free(p); }); }
  }

  // Network -----------------------------------------------------------------
  function settle(id, status, body, error) {
    withStrings([body, error], (b, e) => M._web_http_settle(id, status, b, e));
  }
  function doFetch(id, method, url, headers, body, timeoutMs, maxBytes) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), timeoutMs);
    const init = { method, headers: headers.map((h) => [h[0], h[1]]), signal: abort.signal, cache: 'no-store' };
    if (method !== 'GET' && method !== 'HEAD') init.body = body;
    fetch(url, init).then((response) => response.text().then((text) => {
      clearTimeout(timer);
      if (text.length > maxBytes) settle(id, 0, '', 'the answer is too large');
      else settle(id, response.status, text, null);
    })).catch((err) => {
      clearTimeout(timer);
      settle(id, 0, '', abort.signal.aborted ? 'no answer in time' : 'cannot reach the server (' + (err && err.message || err) + ')');
    });
  }

  // Sound -------------------------------------------------------------------
  function startAudio() {
    if (audio) { if (audio.state === 'suspended') audio.resume(); return; }
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    try { audio = new AC(); } catch (e) { return; }
    M._web_sound_unlocked();
  }
  function audioClip(name, samples, rate) {
    if (!audio) return;
    stats.clips = (stats.clips || 0) + 1;
    const buffer = audio.createBuffer(1, Math.max(1, samples.length), rate);
    const data = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; i++) data[i] = samples[i] / 32768;
    clips.set(name, buffer);
  }
  function audioPlay(name, loop) {
    const buffer = clips.get(name);
    if (!audio || !buffer) return;
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.loop = loop;
    source.connect(audio.destination);
    if (loop) { audioStopMusic(); music = source; }
    source.start();
  }
  function audioStopMusic() {
    if (music) { try { music.stop(); } catch (e) { /* already stopped */ } music = null; }
  }

  // Reminders ---------------------------------------------------------------
  // Only while the page is open: a closed page runs nothing.
  function notifyClear() { notifyTimers.forEach(clearTimeout); notifyTimers = []; stats.reminders = 0; }
  function notifyAt(title, body, delayMs) {
    stats.reminders = (stats.reminders || 0) + 1;
    if (!('Notification' in window) || delayMs > 2147483647) return;
    notifyTimers.push(setTimeout(() => {
      if (Notification.permission !== 'granted' || !document.hidden) return;
      const options = { body, icon: 'icon-192.png', tag: title };
      if (navigator.serviceWorker && navigator.serviceWorker.controller) {
        navigator.serviceWorker.ready.then((reg) => reg.showNotification(title, options));
      } else {
        try { new Notification(title, options); } catch (e) { /* not allowed here */ }
      }
    }, delayMs));
  }
  // Asked once, after a couple of minutes of play, not at a new player's
  // first tap.
  const NOTIFY_ASK_AFTER_MS = 120000;
  let askedToNotify = false;
  function askToNotify() {
    if (askedToNotify || !('Notification' in window) || Notification.permission !== 'default') return;
    if (!stats.ready || performance.now() - stats.ready < NOTIFY_ASK_AFTER_MS) return;
    askedToNotify = true;
    try { Notification.requestPermission(); } catch (e) { /* older browsers */ }
  }

  // Drawing -----------------------------------------------------------------
  function resize() {
    const dpr = Math.min(window.devicePixelRatio || 1, 3);
    const rect = canvas.getBoundingClientRect();
    const w = Math.max(1, Math.round(rect.width * dpr));
    const h = Math.max(1, Math.round(rect.height * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      if (M) M._web_resize(w, h);
    }
  }

  function spriteFor(index) {
    if (index < sprites.length) return sprites[index];
    while (sprites.length <= index) {
      const name = M.UTF8ToString(M._web_sprite_name(sprites.length));
      const entry = atlas.pictures[name] || null;
      if (!entry) console.warn('Picture not on the sheet: ' + name);
      sprites.push(entry);
    }
    return sprites[index];
  }

  // A picture tinted (multiplied by a colour), kept for the next frames.
  function tintedSource(entry, r, g, b) {
    const key = entry.x + ',' + entry.y + ',' + r + ',' + g + ',' + b;
    let c = tinted.get(key);
    if (c) return c;
    if (tinted.size > 256) tinted.clear();
    c = document.createElement('canvas');
    c.width = entry.w; c.height = entry.h;
    const t = c.getContext('2d');
    t.drawImage(atlas.image, entry.x, entry.y, entry.w, entry.h, 0, 0, entry.w, entry.h);
    t.globalCompositeOperation = 'multiply';
    t.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    t.fillRect(0, 0, entry.w, entry.h);
    t.globalCompositeOperation = 'destination-in';
    t.drawImage(atlas.image, entry.x, entry.y, entry.w, entry.h, 0, 0, entry.w, entry.h);
    c = { image: c, x: 0, y: 0 };
    tinted.set(key, c);
    return c;
  }

  // Pictures kept at the size they are drawn, as the window does: a size
  // drawn on two frames in a row is made once and then copied pixel for
  // pixel, far cheaper than stretching it (the background fills the screen).
  const sized = new Map();  // key -> { canvas, used }
  const sizeSeen = new Map();  // key -> frame it was last asked for
  let frameNo = 0;
  const SIZED_KEEP_FRAMES = 120, SIZED_MAX = 160;
  function sizedPicture(entry, src, key, w, h, cornerScale) {
    const iw = Math.round(w), ih = Math.round(h);
    if (iw <= 0 || ih <= 0 || iw > 4096 || ih > 4096) return null;
    const k = key + '|' + iw + 'x' + ih + '|' + Math.round(cornerScale * 64);
    const hit = sized.get(k);
    if (hit) { hit.used = frameNo; return hit.canvas; }
    const seen = sizeSeen.get(k);
    sizeSeen.set(k, frameNo);
    if (seen === undefined || seen < frameNo - 1) return null;
    if (sized.size >= SIZED_MAX) {
      for (const [key2, v] of sized) if (v.used < frameNo - 1) sized.delete(key2);
      if (sized.size >= SIZED_MAX) return null;
    }
    const c = document.createElement('canvas');
    c.width = iw; c.height = ih;
    const saved = ctx;
    ctx = c.getContext('2d');
    drawPieces(entry, src, 0, 0, iw, ih, cornerScale);
    ctx = saved;
    sized.set(k, { canvas: c, used: frameNo });
    return c;
  }
  function dropStaleSized() {
    for (const [k, v] of sized) if (v.used < frameNo - SIZED_KEEP_FRAMES) sized.delete(k);
    for (const [k, f] of sizeSeen) if (f < frameNo - 1) sizeSeen.delete(k);
  }

  function drawPicture(entry, src, x, y, w, h, cornerScale, key) {
    const made = key ? sizedPicture(entry, src, key, w, h, cornerScale) : null;
    if (made) { ctx.drawImage(made, Math.round(x), Math.round(y)); return; }
    drawPieces(entry, src, x, y, w, h, cornerScale);
  }

  function drawPieces(entry, src, x, y, w, h, cornerScale) {
    const s = entry.slice;
    let corner = s > 0 ? s / entry.scale * cornerScale : 0;
    corner = Math.min(corner, w / 2, h / 2);
    if (s <= 0 || corner < 1) {
      ctx.drawImage(src.image, src.x, src.y, entry.w, entry.h, x, y, w, h);
      return;
    }
    // Nine pieces: the corners keep their size, edges and middle stretch.
    const sx = [0, s, entry.w - s, entry.w], sy = [0, s, entry.h - s, entry.h];
    const dx = [Math.round(x), Math.round(x + corner), Math.round(x + w - corner), Math.round(x + w)];
    const dy = [Math.round(y), Math.round(y + corner), Math.round(y + h - corner), Math.round(y + h)];
    for (let row = 0; row < 3; row++) {
      for (let col = 0; col < 3; col++) {
        const sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
        const dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
        if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
        ctx.drawImage(src.image, src.x + sx[col], src.y + sy[row], sw, sh, dx[col], dy[row], dw, dh);
      }
    }
  }

  const decoder = new TextDecoder();
  function wrapLines(text, px, bold, width) {
    const lines = [];
    for (const paragraph of text.split('\n')) {
      const words = paragraph.split(' ');
      let line = '';
      for (const word of words) {
        const next = line ? line + ' ' + word : word;
        if (line && measureText(next, px, bold) > width) { lines.push(line); line = word; } else line = next;
      }
      lines.push(line);
    }
    return lines;
  }

  // The mean colour of one row of what is drawn.
  function rowColour(x, y, w) {
    const d = ctx.getImageData(x, y, w, 1).data;
    let r = 0, g = 0, b = 0;
    for (let i = 0; i < d.length; i += 4) { r += d[i]; g += d[i + 1]; b += d[i + 2]; }
    const n = d.length / 4 || 1;
    return 'rgb(' + Math.round(r / n) + ',' + Math.round(g / n) + ',' + Math.round(b / n) + ')';
  }

  function drawFrame() {
    const t0 = performance.now();
    frameNo++;
    const W = canvas.width, H = canvas.height;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.fillStyle = '#101018';
    ctx.fillRect(0, 0, W, H);
    // The layout's place on the canvas, as the game fits it (letterboxed).
    const k = Math.min(W / 1080, H / 1920);
    const lw = 1080 * k, lh = 1920 * k, lx = (W - lw) / 2, ly = (H - lh) / 2;
    const back = atlas.pictures.background;
    if (back && lx > 0.5) {
      // Beside the layout (a wide window): the background again, large,
      // soft and darker, so the board stands out as a phone would.
      const c = Math.max(W / back.w, H / back.h);
      ctx.save();
      ctx.filter = 'blur(' + Math.round(8 * c) + 'px)';
      ctx.drawImage(atlas.image, back.x, back.y, back.w, back.h, (W - back.w * c) / 2, (H - back.h * c) / 2, back.w * c, back.h * c);
      ctx.restore();
      ctx.fillStyle = 'rgba(10,10,20,0.45)';
      ctx.fillRect(0, 0, W, H);
    }
    // Nothing is drawn outside the layout (lists scroll past its edges).
    ctx.save();
    ctx.beginPath();
    ctx.rect(lx, ly, lw, lh);
    ctx.clip();
    const count = M._web_draw_op_count();
    const ops = new Float32Array(M.HEAPF32.buffer, M._web_draw_ops(), count * 16);
    const textBase = M._web_draw_texts();
    for (let i = 0; i < count; i++) {
      const o = i * 16;
      const kind = ops[o];
      if (kind === 1) {
        const entry = spriteFor(ops[o + 1]);
        if (!entry) continue;
        const x = ops[o + 2], y = ops[o + 3], w = ops[o + 4], h = ops[o + 5], rot = ops[o + 6];
        const r = ops[o + 8], g = ops[o + 9], b = ops[o + 10], fill = ops[o + 11];
        const plain = r === 255 && g === 255 && b === 255;
        const src = plain ? { image: atlas.image, x: entry.x, y: entry.y } : tintedSource(entry, r, g, b);
        const key = entry.x + ',' + entry.y + (plain ? '' : ',' + r + ',' + g + ',' + b);
        ctx.globalAlpha = ops[o + 7];
        const turned = Math.abs(rot) > 0.01;
        if (turned || fill < 1) ctx.save();
        if (fill < 1) {
          ctx.beginPath();
          ctx.rect(x, y, Math.round(x + w * fill) - x, h);
          ctx.clip();
        }
        if (turned) {
          ctx.translate(x + w / 2, y + h / 2);
          ctx.rotate(rot * Math.PI / 180);
          drawPicture(entry, src, -w / 2, -h / 2, w, h, ops[o + 12], null);
        } else {
          drawPicture(entry, src, x, y, w, h, ops[o + 12], key);
        }
        if (turned || fill < 1) ctx.restore();
      } else if (kind === 2) {
        const text = decoder.decode(M.HEAPU8.subarray(textBase + ops[o + 1], textBase + ops[o + 1] + ops[o + 2]));
        const cx = ops[o + 3], cy = ops[o + 4], rectW = ops[o + 5], px = ops[o + 6];
        const align = ops[o + 11], bold = ops[o + 12] === 1, rot = ops[o + 13], wrap = ops[o + 14];
        ctx.globalAlpha = ops[o + 7];
        ctx.fillStyle = 'rgb(' + ops[o + 8] + ',' + ops[o + 9] + ',' + ops[o + 10] + ')';
        ctx.font = fontOf(px, bold);
        ctx.textBaseline = 'middle';
        ctx.textAlign = align === 0 ? 'left' : align === 2 ? 'right' : 'center';
        const ax = align === 0 ? -rectW / 2 : align === 2 ? rectW / 2 : 0;
        const turned = Math.abs(rot) > 0.01;
        ctx.save();
        ctx.translate(cx, cy);
        if (turned) ctx.rotate(rot * Math.PI / 180);
        if (wrap > 0) {
          const lines = wrapLines(text, px, bold, wrap);
          const lh = Math.round(px * 1.17);
          let y = -(lines.length - 1) * lh / 2;
          for (const line of lines) { ctx.fillText(line, ax, y); y += lh; }
        } else {
          ctx.fillText(text, ax, 0);
        }
        ctx.restore();
      } else if (kind === 3) {
        ctx.globalAlpha = ops[o + 8];
        ctx.fillStyle = 'rgb(' + ops[o + 5] + ',' + ops[o + 6] + ',' + ops[o + 7] + ')';
        ctx.fillRect(ops[o + 1], ops[o + 2], ops[o + 3], ops[o + 4]);
      }
    }
    ctx.restore();
    ctx.globalAlpha = 1;
    // Above and below the layout (a phone taller than it): the colour of
    // its own top and bottom rows carried on to the screen's edges, so the
    // screen is filled and a panel's shade covers it all.
    if (ly > 0.5) {
      const top = Math.ceil(ly), bottom = Math.floor(ly + lh) - 1;
      ctx.fillStyle = rowColour(Math.round(lx), top, Math.floor(lw));
      ctx.fillRect(0, 0, W, top);
      ctx.fillStyle = rowColour(Math.round(lx), bottom, Math.floor(lw));
      ctx.fillRect(0, bottom + 1, W, H - bottom - 1);
    }
    dropStaleSized();
    stats.drawn++;
    stats.drawMs += performance.now() - t0;
    afterDraw();
  }

  // The settings screen gets the save's export and import.
  const savebar = document.getElementById('savebar');
  const savenote = document.getElementById('savenote');
  let noteTimer = 0;
  function note(text) {
    savenote.textContent = text;
    savenote.style.display = 'block';
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { savenote.style.display = 'none'; }, 5000);
  }
  // The save's buttons sit in the settings panel above the version line,
  // wherever the layout puts it.
  function placeSavebar() {
    const at = (name) => {
      const t = withStrings([name], (p) => M.UTF8ToString(M._web_locate(p)));
      return t ? t.split(' ').map(Number) : null;
    };
    // The links' buttons show only when the site sets their addresses.
    const feedback = at('SettingsFeedbackButton');
    const a = feedback || at('SettingsNameInput'), b = at('SettingsVersionText');
    if (!a || !b) return false;
    const share = feedback ? 0.58 : 0.5;
    const rect = canvas.getBoundingClientRect();
    const k = rect.width / canvas.width;
    const layoutScale = Math.min(canvas.width / 1080, canvas.height / 1920) * k;  // CSS px per layout px
    savebar.style.left = (rect.left + a[0] * k) + 'px';
    savebar.style.top = (rect.top + (a[1] * (1 - share) + b[1] * share) * k) + 'px';
    savebar.style.fontSize = Math.max(10, Math.round(34 * layoutScale)) + 'px';
    return true;
  }
  function afterDraw() {
    const screen = M.UTF8ToString(M._web_screen());
    savebar.style.display = screen === 'settings' && placeSavebar() ? 'flex' : 'none';
    if (screen !== 'settings') savenote.style.display = 'none';
    const wantTyping = M._web_typing() === 1;
    if (wantTyping && document.activeElement !== typing) typing.focus({ preventScroll: true });
    if (!wantTyping && document.activeElement === typing) canvas.focus({ preventScroll: true });
  }
  document.getElementById('export').addEventListener('click', () => {
    const text = M.UTF8ToString(M._web_export_save());
    if (!text) { note('There is no save to export yet.'); return; }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    const d = new Date();
    const pad = (n) => String(n).padStart(2, '0');
    link.download = 'quobbel-save-' + d.getFullYear() + pad(d.getMonth() + 1) + pad(d.getDate()) + '.txt';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    note('The save was exported.');
  });
  const importFile = document.getElementById('importfile');
  document.getElementById('import').addEventListener('click', () => importFile.click());
  importFile.addEventListener('change', () => {
    const file = importFile.files && importFile.files[0];
    importFile.value = '';
    if (!file) return;
    if (file.size > 4 * 1024 * 1024) { note('That file is too large to be a save.'); return; }
    file.text().then((text) => {
      const why = withStrings([text], (p) => M.UTF8ToString(M._web_import_save(p)));
      if (why) note('The save was not imported: ' + why + '.');
    });
  });

  // The loop ----------------------------------------------------------------
  function frame(now) {
    if (quit) return;
    requestAnimationFrame(frame);
    const dt = last ? (now - last) / 1000 : 0;
    last = now;
    resize();
    const t0 = performance.now();
    const changed = M._web_step(dt);
    stats.stepMs += performance.now() - t0;
    stats.frames++;
    if (changed) drawFrame();
  }

  // Input -------------------------------------------------------------------
  function point(e) {
    const rect = canvas.getBoundingClientRect();
    return [(e.clientX - rect.left) * canvas.width / rect.width, (e.clientY - rect.top) * canvas.height / rect.height];
  }
  function pointer(kind, e) {
    if (!ready) return;
    const [x, y] = point(e);
    M._web_pointer(kind, e.pointerId, x, y);
  }
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    canvas.focus({ preventScroll: true });
    try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* synthetic pointer */ }
    if (ready) startAudio();
    pointer(0, e);
  });
  canvas.addEventListener('pointermove', (e) => { if (e.buttons || e.pointerType === 'touch') pointer(1, e); });
  canvas.addEventListener('pointerup', (e) => { pointer(2, e); askToNotify(); });
  canvas.addEventListener('pointercancel', (e) => pointer(2, e));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('wheel', (e) => {
    if (!ready) return;
    e.preventDefault();
    const [x, y] = point(e);
    const lines = e.deltaMode === 1 ? e.deltaY / 3 : e.deltaY / 100;
    M._web_scroll(x, y, -lines);
  }, { passive: false });
  window.addEventListener('keydown', (e) => {
    if (!ready || e.target.tagName === 'BUTTON') return;
    if (document.activeElement === typing) {
      if (e.key === 'Backspace') { M._web_delete_back(); e.preventDefault(); return; }
      if (e.key === 'Enter' || e.key === 'Escape') { M._web_unfocus(); e.preventDefault(); return; }
      return;  // letters come as input events
    }
    let key = KEYS[e.key];
    if (e.key === 'Tab' && e.shiftKey) key = 7;
    if (key === undefined) return;
    e.preventDefault();
    M._web_key(key);
  });
  typing.addEventListener('input', () => {
    if (typing.value) { withStrings([typing.value], (p) => M._web_type(p)); typing.value = ''; }
  });

  // The browser's back gesture is the game's back key: one page of history
  // is kept in front, and going back over it is caught.
  function keepBackEntry() { history.pushState({ quobbel: true }, ''); }
  window.addEventListener('popstate', () => { if (ready) M._web_back(); keepBackEntry(); });

  // A hidden page is the game paused (it saves); shown again it resumes and
  // pays what was earned meanwhile. Closing the page is the quit step.
  document.addEventListener('visibilitychange', () => {
    if (!ready) return;
    if (document.hidden) { M._web_pause(); audioStopMusic(); if (audio) audio.suspend(); } else {
      last = 0;
      if (audio) audio.resume();
      M._web_resume();
    }
  });
  window.addEventListener('pagehide', () => { if (ready) M._web_quit(); });
  window.addEventListener('pageshow', (e) => { if (e.persisted) location.reload(); });
  window.addEventListener('resize', resize);

  // Start -------------------------------------------------------------------
  function loadFonts() {
    if (!window.FontFace) return Promise.resolve();
    const faces = [new FontFace(FONT, 'url(DejaVuSans.ttf)', { weight: 'normal' }),
                   new FontFace(FONT, 'url(DejaVuSans-Bold.ttf)', { weight: 'bold' })];
    return Promise.all(faces.map((f) => f.load().then((loaded) => document.fonts.add(loaded))))
      .catch((e) => console.warn('Fonts did not load: ' + e));
  }
  function loadAtlas() {
    return Promise.all([
      fetch('atlas.json').then((r) => r.json()),
      new Promise((resolve, reject) => {
        const img = new Image();
        img.onload = () => resolve(img);
        img.onerror = () => reject(new Error('atlas.png did not load'));
        img.src = 'atlas.png';
      }),
    ]).then(([map, image]) => ({ image, pictures: map.pictures }));
  }
  function loadSettings() {
    return fetch('settings.json').then((r) => (r.ok ? r.text() : '')).catch(() => '');
  }

  const page = { storageGet, storageSet, fetch: doFetch, audioClip, audioPlay, audioStopMusic,
                 notifyClear, notifyAt, measureText,
                 openLink: (url) => !!window.open(url, '_blank', 'noopener'),
                 afterImport: () => { note('The save was imported.'); setTimeout(() => location.reload(), 600); } };

  // Tests drive the frames themselves (?manual=1: quobbelStep(n) steps n
  // frames of 1/60 s and draws) and may fix the seed (?seed=N).
  const query = new URLSearchParams(location.search);
  const manual = query.get('manual') === '1';
  const seed = Number(query.get('seed')) || 0;
  window.quobbelStep = (n) => {
    resize();
    for (let i = 0; i < n; i++) {
      if (window.__qbAdvance) window.__qbAdvance(1000 / 60);
      if (M._web_step(1 / 60)) drawFrame();
    }
  };
  window.quobbelCall = (name, text) => (text === undefined ? M.UTF8ToString(M['_web_' + name]())
    : withStrings([text], (p) => M.UTF8ToString(M['_web_' + name](p))));

  // One game per browser profile: two tabs would each write their own
  // progress over the other's. The page that holds the lock plays; another
  // one waits and starts afresh (from the saved game) once it is free.
  function holdTheGame() {
    if (!navigator.locks) return Promise.resolve(true);
    return new Promise((resolve) => {
      navigator.locks.request('quobbel-game', { ifAvailable: true }, (lock) => {
        resolve(!!lock);
        return lock ? new Promise(() => {}) : undefined;  // held while the page lives
      }).catch(() => resolve(true));
    });
  }

  Promise.all([QuobbelModule({ qbPage: page }), loadAtlas(), loadFonts(), loadSettings(), holdTheGame()])
    .then(([module, sheet, fonts, settingsText, mine]) => {
      if (!mine) {
        document.getElementById('loading').textContent = 'Quobbel is open in another tab or window. Close it to play here.';
        document.documentElement.dataset.ready = 'elsewhere';
        navigator.locks.request('quobbel-game', () => { location.reload(); return new Promise(() => {}); });
        return;
      }
      M = module;
      atlas = sheet;
      resize();
      withStrings([settingsText], (p) => M._web_start(p, canvas.width, canvas.height, seed));
      ready = true;
      document.getElementById('loading').remove();
      keepBackEntry();
      last = 0;
      M._web_step(0);
      drawFrame();
      stats.ready = performance.now();
      document.documentElement.dataset.ready = '1';
      if (!manual) requestAnimationFrame(frame);
    })
    .catch((e) => {
      document.getElementById('loading').textContent = 'Quobbel could not start: ' + e;
      console.error(e);
    });

  if ('serviceWorker' in navigator) {
    window.addEventListener('load', () => navigator.serviceWorker.register('sw.js').catch((e) => console.warn('Offline play is not available: ' + e)));
  }
})();
