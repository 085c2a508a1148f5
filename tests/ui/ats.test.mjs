// The American Truck Simulator page: the waitlist card with join and leave through the
// program and a fake Hub, the plugin installed and removed with the page's buttons,
// the settings form filled once, polling only while the page is on screen, and the
// status drawn as text.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until, sleep } from './harness.mjs';

// A 64-bit Windows DLL as far as a loader's first look goes, with the version text.
function pluginDLL(version) {
  const b = Buffer.alloc(0x80 + 24 + 240);
  b.write('MZ', 0, 'latin1');
  b.writeUInt32LE(0x80, 60);
  b.write('PE\0\0', 0x80, 'latin1');
  b.writeUInt16LE(0x8664, 0x84);
  b.writeUInt16LE(0x2022, 0x80 + 22);
  return Buffer.concat([b, Buffer.from('OVATSVERSION=' + version + ';')]);
}

// The Hub: its release key, the signed plugin release and its file, and the waitlist.
function startHub() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const raw = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32);
  const dll = pluginDLL('1.2.3');
  const sha = crypto.createHash('sha256').update(dll).digest('hex');
  const msg = `OV-OSTREVANE-ATS-PLUGIN v1\nversion=1.2.3\nsha256=${sha}\nsize=${dll.length}\n`;
  const record = { version: '1.2.3', size: dll.length, sha256: sha, url: '/dl/ats.dll',
    sig: crypto.sign(null, Buffer.from(msg), privateKey).toString('base64') };
  const list = { joined: false, count: 41 };
  const posts = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      const json = (v) => { res.writeHead(200, { 'Content-Type': 'application/json' }); res.end(JSON.stringify(v)); };
      if (req.url === '/api/mod/pubkey') return json({ alg: 'ed25519', key: raw.toString('base64') });
      if (req.url === '/api/ats/latest') return json(record);
      if (req.url === '/dl/ats.dll') { res.writeHead(200, { 'Content-Length': dll.length }); return res.end(dll); }
      if (req.url === '/api/ats/waitlist') {
        if (req.method === 'POST') {
          const j = JSON.parse(body);
          posts.push(j);
          list.joined = j.join;
          list.count = j.join ? 42 : 41;
        }
        return json({ known: true, canSee: false, signedIn: true, joined: list.joined, count: list.count });
      }
      res.writeHead(404, { 'Content-Type': 'application/json' });
      res.end('{"error":"not found"}');
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ url: `http://127.0.0.1:${server.address().port}`, posts, close: () => server.close() })));
}

describe('American Truck Simulator page', { skip: skipReason }, () => {
  let home, hub, prog, browser, game, dll;
  before(async () => {
    hub = await startHub();
    home = makeHome();
    const cfgDir = path.join(home, '.config', 'DaderururAriz');
    fs.mkdirSync(cfgDir, { recursive: true });
    fs.writeFileSync(path.join(cfgDir, 'config.json'),
      JSON.stringify({ hubURL: hub.url, hubToken: 'tok', hubFor: hub.url, allowServerSigned: true }));
    game = path.join(home, 'Games', 'American Truck Simulator');
    fs.mkdirSync(path.join(game, 'bin', 'win_x64'), { recursive: true });
    fs.writeFileSync(path.join(game, 'bin', 'win_x64', 'amtrucks.exe'), 'MZ');
    dll = path.join(game, 'bin', 'win_x64', 'plugins', 'OVOstrevaneATS.dll');
    fs.writeFileSync(path.join(cfgDir, 'ats.json'), JSON.stringify({ gameDir: game, scale: 1.2 }));
    const run = path.join(home, 'run');
    fs.mkdirSync(run, { mode: 0o700 });
    prog = await startProgram(home, { XDG_RUNTIME_DIR: run });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    hub?.close();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('the waitlist card until the page opens: join and leave', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#ats');
    await until(() => page.isVisible('#atsSoon'), 'the waitlist card');
    assert.ok(!(await page.isVisible('#atsFull')));
    await until(async () => (await page.textContent('#atsSoonHint')) === '41 drivers waiting', 'the waiting count');
    await page.click('#atsNotify');
    await until(async () => (await page.textContent('#atsNotify')) === "You'll be notified (leave the list)", 'joined');
    assert.equal(await page.textContent('#atsSoonHint'), '42 drivers waiting');
    await page.click('#atsNotify');
    await until(async () => (await page.textContent('#atsNotify')) === 'Get notified', 'left');
    assert.deepEqual(hub.posts, [{ join: true }, { join: false }]);
    await page.close();
  });

  test('install and remove with the buttons; the form is filled once; polling only on screen', async () => {
    const page = await browser.newPage();
    // The Hub lets this user see the page (the card above stays the program's own answer).
    await page.route('**/api/ats/access', (r) => r.fulfill({ contentType: 'application/json',
      body: JSON.stringify({ known: true, canSee: true, signedIn: true, joined: false, count: 0 }) }));
    page.on('dialog', (d) => d.accept());
    const polls = [];
    page.on('request', (r) => { if (new URL(r.url()).pathname === '/api/ats/status') polls.push(Date.now()); });
    await page.goto(prog.base + '/#ats');
    await until(() => page.isVisible('#atsFull'), 'the full page');
    await until(async () => (await page.inputValue('#atsFolder')) === game, 'the game folder in the form');
    assert.equal(await page.inputValue('#atsHotkey'), 'F7');
    assert.equal(await page.$eval('#atsScale', (s) => s.selectedOptions[0].textContent), '120%');
    await page.fill('#atsHotkey', 'F9');
    const before = polls.length;
    await until(() => polls.length >= before + 2, 'two more polls');
    assert.equal(await page.inputValue('#atsHotkey'), 'F9', 'a poll does not refill the form');

    assert.match(await page.textContent('#atsPluginTile'), /not installed/);
    await page.click('#atsInstall');
    await until(async () => /^Installed 1\.2\.3\./.test(await page.textContent('#atsPluginOut')), 'the install');
    assert.ok(fs.existsSync(dll));
    await until(async () => /Version 1\.2\.3/.test(await page.textContent('#atsPluginTile')), 'the installed version');
    assert.ok(await page.isVisible('#atsRemove'));
    await page.click('#atsRemove');
    await until(async () => (await page.textContent('#atsPluginOut')) === 'Removed.', 'the removal');
    assert.ok(!fs.existsSync(dll));
    await until(async () => !(await page.isVisible('#atsRemove')), 'the remove button hidden');

    // Off screen the page stops asking; back on screen it asks at once.
    await page.evaluate(() => { location.hash = '#overview'; });
    await until(() => page.isVisible('#page-overview'), 'the overview');
    await sleep(300);
    const away = polls.length;
    await sleep(4500);
    assert.equal(polls.length, away, 'no status poll while the page is off screen');
    await page.evaluate(() => { location.hash = '#ats'; });
    await until(() => polls.length > away, 'a poll on return');
    await page.close();
  });

  test('tiles from the status: not found, waiting, and texts kept as text', async () => {
    const page = await browser.newPage();
    const status = {
      game: '<img src=x onerror="window.__hit=1">', dirs: null, docs: '', renderer: '', profiles: 0, running: false,
      tmp: false, cfg: { gameDir: '', on: true, hotkey: 'F7', scale: 1, overlay: true, tmpAllow: false, drafts: false, shots: true },
      plugin: { installed: true, version: '<b>1</b>' }, update: { state: 'idle', latest: '', error: '', checked: 0 },
      pipe: { name: 'OVOstrevaneATS', error: '' }, drafts: [], shots: [], events: 0, active: false,
    };
    await page.route('**/api/ats/status', (r) => r.fulfill({ contentType: 'application/json', body: JSON.stringify(status) }));
    await page.goto(prog.base + '/#ats');
    await until(() => page.isVisible('#atsFull'), 'the full page');
    await until(async () => /not found/.test(await page.textContent('#atsGameTile')), 'the game not found');
    assert.match(await page.textContent('#atsGameTile'), /<img src=x onerror="window.__hit=1">/);
    assert.match(await page.textContent('#atsPluginTile'), /Version <b>1<\/b>/);
    assert.equal(await page.$$eval('#page-ats img, #page-ats b b', (x) => x.length), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);

    // A plugin that says hello without a renderer yet: the phone is waiting.
    Object.assign(status, { active: true, hello: { game: 'ats', api: 'none', gameVer: '1.50' } });
    await until(async () => /waiting/.test(await page.textContent('#atsPhoneTile')), 'the phone waiting');
    assert.match(await page.textContent('#atsGameTile'), /Playing/);
    await page.close();
  });
});

// A Hub that can't give the waiting list says only that: the token held keeps the user
// signed in, so the card never asks for a sign-in and its button works.
describe('American Truck Simulator page with a Hub whose list fails', { skip: skipReason }, () => {
  let home, hub, prog, browser;
  before(async () => {
    hub = http.createServer((req, res) => {
      res.writeHead(req.url === '/api/ats/waitlist' ? 503 : 404, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ error: req.url === '/api/ats/waitlist' ? 'list is down' : 'not found' }));
    });
    await new Promise((r) => hub.listen(0, '127.0.0.1', r));
    const url = `http://127.0.0.1:${hub.address().port}`;
    home = makeHome();
    const cfgDir = path.join(home, '.config', 'DaderururAriz');
    fs.mkdirSync(cfgDir, { recursive: true });
    fs.writeFileSync(path.join(cfgDir, 'config.json'), JSON.stringify({ hubURL: url, hubToken: 'tok', hubFor: url, hubName: 'Tester' }));
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    hub?.close();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('the failure is named, and a signed-in user is not asked to sign in', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#ats');
    await until(() => page.isVisible('#atsSoon'), 'the waitlist card');
    await until(async () => (await page.textContent('#atsSoonHint')) !== '', 'the hint');
    assert.equal(await page.textContent('#atsSoonHint'), "The server didn't give the waiting list: list is down");
    assert.equal(await page.textContent('#atsNotify'), 'Get notified');
    assert.equal(await page.isEnabled('#atsNotify'), true, 'a signed-in user can press Get notified');
    await page.close();
  });
});
