// The Screenshots and Clips pages without a game: what they say, and what they offer.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, suiteProgram, until, closeRouted, makeHome, startProgram, launchBrowser } from './harness.mjs';

const json = (v) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(v) });
// A 1 × 1 PNG standing for the thumbnails.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

describe('capture pages', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('Screenshots says the game folder is missing and offers no sharing', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#shots');
    await until(async () => (await page.textContent('#shotsMsg')).startsWith("Ostrevane Vorn hasn't found your game folder yet"), 'the folder note');
    assert.ok(await page.isDisabled('#shotsShare'));
    assert.match(await page.textContent('#shotsSignIn'), /Sign in to the Ostrevane Hub first/);
    await page.close();
  });

  test('Screenshots shows each one as a thumbnail, newest first, with styled buttons and a separate New pill', async () => {
    const page = await s.browser.newPage();
    const thumbs = [];
    await page.addInitScript(() => localStorage.setItem('b3_shots_seen', '1500'));
    await page.route('**/api/shots', (r) => r.fulfill(json({ ok: true, hasFolder: true, folder: '/g/screenshots', signedIn: true,
      shots: [{ name: 'fsScreen_11.png', size: 2048, at: 1100 }, { name: 'fsScreen_12.png', size: 2048, at: 2000 },
        { name: 'fsScreen_9.png', size: 2048, at: 1000 }, { name: 'fsScreen_10.png', size: 2048, at: 1000 }] })));
    await page.route('**/api/wall/shot?*', (r) => { thumbs.push(new URL(r.request().url())); return r.fulfill({ status: 200, contentType: 'image/png', body: PNG }); });
    await page.goto(s.prog.base + '/#shots');
    await until(async () => (await page.locator('#shotsList .shot').count()) === 4, 'four screenshots');
    // newest first; two of the same second by their number, the later first
    assert.deepEqual(await page.$$eval('#shotsList .shot', (f) => f.map((x) => x.dataset.name)), ['fsScreen_12.png', 'fsScreen_11.png', 'fsScreen_10.png', 'fsScreen_9.png']);
    await until(async () => (await page.$$eval('#shotsList img', (is) => is.filter((i) => i.complete && i.naturalWidth > 0).length)) === 4, 'the thumbnails to load');
    assert.deepEqual(thumbs.map((u) => u.searchParams.get('f')).sort(), ['fsScreen_10.png', 'fsScreen_11.png', 'fsScreen_12.png', 'fsScreen_9.png']);
    assert.ok(thumbs.every((u) => Number(u.searchParams.get('w')) > 0), 'thumbnails, not the whole pictures');
    for (const id of ['#shotsOpen', '#shotsShare']) assert.match(await page.getAttribute(id, 'class'), /\bbtn\b/, id);
    // only the newest is new; its pill keeps a gap from the time before it
    assert.equal(await page.locator('#shotsList .pill').count(), 1);
    const gap = await page.$eval('.shot[data-name="fsScreen_12.png"] .pill', (p) => parseFloat(getComputedStyle(p).marginLeft));
    assert.ok(gap > 0);
    // a click on a thumbnail picks it for sharing
    await page.click('.shot[data-name="fsScreen_9.png"] img');
    assert.equal(await page.inputValue('#shotsPick'), 'fsScreen_9.png');
    await closeRouted(page);
  });

  test('Clips shows the capture state and keeps the record button off without the game', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#clips');
    await until(async () => (await page.textContent('#clipsState')).startsWith('Ostrevane Vorn couldn'), 'the capture state');
    assert.ok(await page.isDisabled('#clipsRecord'));
    assert.match(await page.textContent('#clipsList'), /No clips yet/);
    await page.close();
  });
});

describe('Screenshots of a game folder', { skip: skipReason }, () => {
  let home, prog, browser;
  before(async () => {
    home = makeHome();
    const game = path.join(home, 'Documents', 'My Games', 'FarmingSimulator2025');
    const v = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod', 'vorn');
    fs.mkdirSync(v, { recursive: true });
    fs.writeFileSync(path.join(v, 'game.xml'), '<game time="12:00" seq="1" profile="T" modVersion="1.0.0.0" gameVersion="1.4.0.0"/>');
    fs.mkdirSync(path.join(game, 'screenshots'));
    for (const [n, t] of [['fsScreen_1.png', 1000], ['fsScreen_2.png', 3000], ['fsScreen_3.png', 2000]]) {
      const f = path.join(game, 'screenshots', n);
      fs.writeFileSync(f, PNG);
      fs.utimesSync(f, t, t);
    }
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('the program serves the thumbnails the page shows, newest first', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#shots');
    await until(async () => (await page.locator('#shotsList .shot').count()) === 3, 'three screenshots', 20000);
    assert.deepEqual(await page.$$eval('#shotsList .shot', (f) => f.map((x) => x.dataset.name)), ['fsScreen_2.png', 'fsScreen_3.png', 'fsScreen_1.png']);
    await until(async () => (await page.$$eval('#shotsList img', (is) => is.filter((i) => i.complete && i.naturalWidth > 0).length)) === 3, 'the thumbnails to load');
    await page.close();
  });
});
