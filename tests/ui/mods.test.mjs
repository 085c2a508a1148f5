// The Mods page: the Hub's catalogue as cards, the family's add-ons found in the mods
// folder, an update run from the page with its progress in whole percent, and the
// page's own fonts.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until, sleep, readOnlyFolder } from './harness.mjs';

// A mod zip whose modDesc.xml carries the version, with incompressible filler.
function modZip(file, version, filler) {
  const py = `
import sys, zipfile, random
r = random.Random(int(sys.argv[3]))
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('modDesc.xml', '<?xml version="1.0" encoding="utf-8"?><modDesc descVersion="90"><version>%s</version></modDesc>' % sys.argv[2])
    z.writestr('data.bin', bytes(r.getrandbits(8) for _ in range(int(sys.argv[3]))))
`;
  const r = spawnSync('python3', ['-c', py, file, version, String(filler)]);
  if (r.status !== 0) throw new Error('zip: ' + r.stderr);
  return fs.readFileSync(file);
}

// 1x1 PNG
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');

// The Hub: the catalogue, icons, and the add-on's download sent slowly in pieces.
function startHub(zip) {
  const pages = [
    { id: 'a1b2c3d4e5f6', slug: 'fs25-a', title: 'Field Tools', tagline: 'Tools for the field', category: 'mods',
      download: true, version: '1.1', file: 'FS25_A.zip', fileId: 'a1b2c3d4e5f6',
      sha256: crypto.createHash('sha256').update(zip).digest('hex'), size: zip.length, icon: true },
    { id: 'b1b2c3d4e5f6', slug: 'barn-kit', title: 'Barn Kit', tagline: 'Coming later', category: 'mods', soon: true, icon: true },
    { id: 'c1b2c3d4e5f6', slug: 'haul-jobs', title: 'Haul Jobs', tagline: 'Jobs to do', category: 'jobs' },
  ];
  const seen = [];
  const server = http.createServer(async (req, res) => {
    seen.push({ url: req.url, headers: req.headers });
    if (req.url === '/api/mods/list') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      return res.end(JSON.stringify({ pages }));
    }
    if (req.url.startsWith('/mods/img/')) {
      res.writeHead(200, { 'Content-Type': 'image/png' });
      return res.end(PNG);
    }
    if (req.url === '/mods/dl/a1b2c3d4e5f6') {
      res.writeHead(200, { 'Content-Type': 'application/zip', 'Content-Length': zip.length });
      const step = Math.ceil(zip.length / 40);
      for (let at = 0; at < zip.length; at += step) {
        if (res.destroyed) return;
        res.write(zip.subarray(at, at + step));
        await sleep(150);
      }
      return res.end();
    }
    res.writeHead(404, { 'Content-Type': 'application/json' });
    res.end('{"error":"not found"}');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, seen, url: `http://127.0.0.1:${server.address().port}` })));
}

describe('Mods page', { skip: skipReason }, () => {
  let prog, browser, home, hub, mods;
  let game;
  before(async () => {
    home = makeHome();
    game = path.join(home, 'Documents', 'My Games', 'FarmingSimulator2025');
    mods = path.join(game, 'mods');
    fs.mkdirSync(mods, { recursive: true });
    const vorn = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod', 'vorn');
    fs.mkdirSync(vorn, { recursive: true });
    fs.writeFileSync(path.join(vorn, 'game.xml'), '<game time="12:00" seq="1" profile="Tester" modVersion="1.0.0.0" gameVersion="1.4.0.0"/>');
    modZip(path.join(mods, 'FS25_A.zip'), '1.0', 1000);
    fs.writeFileSync(path.join(game, 'gameSettings.xml'), '<?xml version="1.0" encoding="utf-8" standalone="no" ?>\n<gameSettings revision="90">\n    <x/>\n</gameSettings>\n');
    fs.mkdirSync(path.join(game, 'mods_profiles', 'Roleplay'), { recursive: true });
    const zip = modZip(path.join(home, 'v11.zip'), '1.1', 2 << 20);
    hub = await startHub(zip);
    const cfgDir = path.join(home, '.config', 'DaderururAriz');
    fs.mkdirSync(cfgDir, { recursive: true });
    fs.writeFileSync(path.join(cfgDir, 'config.json'), JSON.stringify({ hubURL: hub.url }));
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    hub?.server.close();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('cards, add-on rows, an update with whole-percent progress, and the fonts', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#mods');
    // catalogue cards of the Mods tab; the jobs card waits for its tab
    await until(async () => (await page.$$('#modCards .modcard')).length === 2, 'two mod cards', 15000);
    const titles = await page.$$eval('#modCards .modcard h3', (hs) => hs.map((h) => h.textContent));
    assert.ok(titles[0].startsWith('Field Tools'), titles[0]);
    assert.ok(titles[1].startsWith('Barn Kit') && titles[1].includes('Soon'), titles[1]);
    await page.click('[data-mtab="jobs"]');
    assert.deepEqual(await page.$$eval('#modCards .modcard', (cs) => cs.map((c) => c.dataset.slug)), ['haul-jobs']);
    await page.click('[data-mtab="mods"]');
    // icons come through the program, never straight from the Hub
    const icons = await page.$$eval('#modCards .modcard img[src]', (is) => is.map((i) => i.getAttribute('src')));
    assert.ok(icons.length >= 1 && icons.every((s) => s.startsWith('/api/moremods/icon?')), icons.join(' '));

    // the add-on row
    const row = '#addonRows .addon[data-slug="fs25-a"]';
    await until(() => page.isVisible(row), 'the add-on row');
    assert.equal(await page.$eval(`${row} .pill`, (e) => e.dataset.state), 'update');
    assert.ok((await page.textContent(row)).includes('v1.0 → v1.1'));
    assert.ok(!(await page.isVisible('#addonsNone')));

    // the update: progress in whole percent, then ready or installed
    await page.click(`${row} button`);
    const shown = new Set();
    const end = await until(async () => {
      const p = await page.$eval(`${row} .pill`, (e) => ({ state: e.dataset.state, text: e.textContent }));
      if (p.state === 'downloading') shown.add(p.text);
      return p.state === 'staged' || p.state === 'uptodate' ? p : null;
    }, 'the download to end', 60000);
    assert.ok(shown.size >= 1, 'the download was seen going on');
    for (const t of shown) assert.match(t, /^\d{1,3}%$/);
    assert.ok(['Ready', 'Up to date'].includes(end.text), end.text);
    const dl = hub.seen.filter((r) => r.url === '/mods/dl/a1b2c3d4e5f6');
    assert.equal(dl.length, 1);
    assert.equal(dl[0].headers.authorization, undefined);

    // the page is set in its own fonts, served by the program
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      await Promise.all([document.fonts.load('400 16px Barlow'), document.fonts.load('800 16px Unbounded')]);
      const loaded = [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, ''));
      return { loaded, body: getComputedStyle(document.body).fontFamily, head: getComputedStyle(document.querySelector('h1,h2,.brand b')).fontFamily };
    });
    assert.ok(fonts.loaded.includes('Barlow'), fonts.loaded.join(','));
    assert.ok(fonts.loaded.includes('Unbounded'), fonts.loaded.join(','));
    assert.match(fonts.body, /^"?Barlow"?,/);
    assert.match(fonts.head, /^"?Unbounded"?,/);
    await page.close();
  });

  test('profiles: switch, undo the switch, and a copy into a new profile', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#profiles');  // the menu's own entry is a page of its own
    await until(async () => (await page.textContent('#pageTitle')) === 'Mod profiles', 'the Mod profiles page', 20000);
    assert.equal(new URL(page.url()).hash, '#profiles');
    assert.deepEqual(await page.$$eval('#menu a.cur', (as) => as.map((a) => a.getAttribute('href'))), ['#profiles']);
    const row = (n) => `#mpRows tr[data-profile="${n}"]`;
    await until(() => page.isVisible(row('Roleplay')), 'the profile rows', 20000);
    assert.equal(await page.textContent(`${row('Default')} button`), 'in use');
    const settings = () => fs.readFileSync(path.join(game, 'gameSettings.xml'), 'utf8');

    await page.click(`${row('Roleplay')} button`);
    await until(async () => (await page.textContent('#mpMsg')).startsWith('Switched to Roleplay. Backup: gameSettings-'), 'the switch', 20000);
    await until(async () => (await page.textContent(`${row('Roleplay')} button`)) === 'in use', 'Roleplay in use', 20000);
    assert.ok(settings().includes(`<gameSettings revision="90">\n    <modsDirectoryOverride active="true" directory="${path.join(game, 'mods_profiles', 'Roleplay')}"/>\n    <x/>`), settings());

    await page.click('#mpUndo');
    await until(async () => (await page.textContent('#mpMsg')) === 'Switched back to Default.', 'the undo', 20000);
    assert.ok(settings().includes('<modsDirectoryOverride active="false"'), settings());
    assert.equal(fs.readdirSync(path.join(game, 'ostrevane_backups')).length, 2);

    await until(() => page.isVisible('#mpMods .mpPick[data-file="FS25_A.zip"]'), 'the mods of Default', 20000);
    await page.check('#mpMods .mpPick[data-file="FS25_A.zip"]');
    await page.fill('#mpName', 'Copy1');
    await page.selectOption('#mpHow', 'copy');
    await page.click('#mpCreate');
    const msg = await until(async () => {
      const t = await page.textContent('#mpMsg');
      return t.startsWith('Copied ') ? t : null;
    }, 'the copy to end', 30000);
    assert.match(msg, /^Copied 1 mod \(\d+ [KM]B\) into "Copy1"\. Your mods folder wasn't changed\.$/);
    const bar = await page.$eval('#mpBar', (b) => ({ hidden: b.hidden, value: b.value, max: b.max }));
    assert.ok(!bar.hidden && bar.value === bar.max, JSON.stringify(bar));
    assert.ok(fs.existsSync(path.join(game, 'mods_profiles', 'Copy1', 'FS25_A.zip')));
    await until(() => page.isVisible(row('Copy1')), 'the new profile row', 20000);
    await page.close();
  });
  test('profiles: a refusal is a sentence with an example of this PC, and Make it waits while a copy runs', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#profiles');
    await until(() => page.isVisible('#mpRows tr[data-profile="Roleplay"]'), 'the profile rows', 20000);
    await page.fill('#mpName', 'Own');
    await page.fill('#mpDir', 'relative/path');
    await page.click('#mpCreate');
    await until(async () => (await page.textContent('#mpMsg')).startsWith('Type '), 'the refusal', 20000).catch(async (e) => { throw new Error(e.message + ': ' + await page.textContent('#mpMsg')); });
    assert.equal(await page.textContent('#mpMsg'), 'Type the full path of the folder, like ' + path.join(home, 'FS25 mods', 'Roleplay'));
    await page.fill('#mpDir', '');

    // pressed, Make it waits for the program's answer, so a second press asks for no second copy
    let release;
    const held = new Promise((r) => { release = r; });
    const creates = [];
    await page.route('**/api/modprofiles/create', async (r) => {
      creates.push(r.request().postData());
      await held;
      await r.fulfill({ json: { ok: false, error: 'A copy is already running' } });
    });
    await page.fill('#mpName', 'Twice');
    await page.click('#mpCreate');
    await until(() => creates.length === 1, 'the copy asked for', 20000);
    assert.equal(await page.isDisabled('#mpCreate'), true);
    await page.$eval('#mpCreate', (b) => b.click());
    release();
    await until(async () => (await page.textContent('#mpMsg')) === 'A copy is already running', 'the answer', 20000);
    await until(async () => !(await page.isDisabled('#mpCreate')), 'Make it again after the answer', 20000);
    assert.equal(creates.length, 1, 'asked once');
    await page.unroute('**/api/modprofiles/create');

    // while the copy job runs, a second one can't be asked for
    let job = { running: true, name: 'Copy2', done: 1, total: 4, file: 'FS25_A.zip' };
    await page.route('**/api/modprofiles', async (r) => {
      const resp = await r.fetch();
      await r.fulfill({ response: resp, json: { ...(await resp.json()), job } });
    });
    await page.evaluate(() => { location.hash = '#overview'; });
    await page.evaluate(() => { location.hash = '#profiles'; });
    await until(async () => (await page.textContent('#mpMsg')) === 'Copying FS25_A.zip...', 'the running copy', 20000);
    assert.equal(await page.isDisabled('#mpCreate'), true);
    job = { running: false, name: 'Copy2', done: 4, total: 4, result: 'Copied.' };
    await until(async () => !(await page.isDisabled('#mpCreate')), 'Make it again once the copy ended', 20000);
    await page.unrouteAll({ behavior: 'ignoreErrors' });
    await page.close();
  });
  // A copy into a folder that takes no writes: said in words, no bar left up, and the
  // profile listed as incomplete, with Remove, and Switch asking first.
  test('profiles: a copy that stops leaves a profile marked incomplete, with Remove', async (t) => {
    const own = path.join(home, 'Half way mods');
    fs.mkdirSync(own, { recursive: true });
    const undo = readOnlyFolder(own);
    if (!undo) return t.skip('no folder can be made read-only here');
    const page = await browser.newPage();
    const asked = [];
    page.on('dialog', (d) => { asked.push(d.message()); return asked.length === 1 ? d.dismiss() : d.accept(); });
    try {
      await page.goto(prog.base + '/#profiles');
      await until(() => page.isVisible('#mpMods .mpPick[data-file="FS25_A.zip"]'), 'the mods of the profile in use', 20000);
      await page.check('#mpMods .mpPick[data-file="FS25_A.zip"]');
      await page.fill('#mpName', 'Half way');
      await page.selectOption('#mpHow', 'copy');
      await page.fill('#mpDir', own);
      await page.click('#mpCreate');
      const want = `The copy stopped at FS25_A.zip: the folder ${own} is read-only. Nothing was copied into the new profile; your mods folder wasn't changed`;
      await until(async () => (await page.textContent('#mpMsg')).startsWith('The copy stopped'), 'the copy to stop', 30000);
      assert.equal(await page.textContent('#mpMsg'), want);
      assert.equal(await page.isVisible('#mpBar'), false, 'no bar for a copy that stopped');
      const row = '#mpRows tr[data-profile="Half way"]';
      await until(() => page.isVisible(row), 'the row of the profile');
      assert.equal(await page.textContent(row + ' .pill'), 'incomplete');
      assert.equal(await page.isVisible(row + ' .mpRemove'), true);
      const settings = fs.readFileSync(path.join(game, 'gameSettings.xml'), 'utf8');
      await page.click(row + ' .mpSwitch');
      assert.equal(asked[0], 'The copy into Half way stopped before it ended, so it holds only some of the mods picked for it. Switch to it anyway?');
      assert.equal(fs.readFileSync(path.join(game, 'gameSettings.xml'), 'utf8'), settings, 'not switched without a yes');
    } finally {
      undo();
    }
    await page.click('#mpRows tr[data-profile="Half way"] .mpRemove');
    await until(async () => (await page.textContent('#mpMsg')).startsWith('Removed'), 'the removal', 20000);
    assert.equal(await page.textContent('#mpMsg'), `Removed the "Half way" profile. The copy left nothing in ${own}, which stays as it was.`);
    await until(async () => !(await page.isVisible('#mpRows tr[data-profile="Half way"]')), 'the row gone');
    assert.ok(fs.existsSync(own), 'the folder stays');
    await page.close();
  });
});
