// The BeamNG page: a fake phone reaches the program's phone API on a free port, the page
// shows it as connected with its level (as text), vehicle and the written key, and the
// phone mod's state in words; Test probes the API without counting as phone activity and
// says what it checked and whether a phone has come; New key replaces the key.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { skipReason, until, sleep, makeHome, freePort, startProgram, launchBrowser } from './harness.mjs';

// One request to the phone API the way BeamNG's phone sends it.
function phone(port, method, pathname, headers = {}, body = null) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: pathname,
      headers: { Origin: 'local://local', ...headers, ...(body ? { 'Content-Type': 'application/json' } : {}) } }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, text }));
    });
    req.on('error', reject);
    req.end(body ? JSON.stringify(body) : undefined);
  });
}

// The program's own log file (kept in its settings folder under the test home).
function programLog(home) {
  const out = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name === 'daderururariz.log') out.push(fs.readFileSync(p, 'utf8'));
    }
  };
  walk(path.join(home, '.config'));
  return out.join('');
}

async function beamStatus(prog) {
  const r = await fetch(prog.base + '/api/status');
  return (await r.json()).beam;
}

// A home with one BeamNG user folder (the native layout's "current" under LOCALAPPDATA).
function beamHome() {
  const home = makeHome();
  const local = path.join(home, 'AppData', 'Local');
  const user = path.join(local, 'BeamNG.drive', 'current');
  fs.mkdirSync(path.join(user, 'settings'), { recursive: true });
  return { home, local, user, tokenFile: path.join(user, 'settings', 'ovphone', 'token.txt') };
}

describe('BeamNG page with the phone API listening', { skip: skipReason }, () => {
  let h, prog, browser, port;
  const readToken = () => fs.readFileSync(h.tokenFile, 'utf8').trim();
  before(async () => {
    h = beamHome();
    port = await freePort();
    prog = await startProgram(h.home, { LOCALAPPDATA: h.local, DADERURURARIZ_BEAM_ADDR: `127.0.0.1:${port}` });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (h) fs.rmSync(h.home, { recursive: true, force: true });
  });

  test('before any phone: Test says what it checked and that no phone has come, the phone mod\'s state in words', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#beamng');
    await until(async () => (await page.textContent('#beamUpd')) !== '', 'the phone mod line');
    // no BeamNG user folder holds the phone mod in this home
    await until(async () => (await page.textContent('#beamUpd')) === "The phone mod isn't in BeamNG's mods yet.", 'the phone mod in words');
    assert.equal(await page.textContent('#beamState'), 'not seen yet');
    await page.click('#beamTest');
    await until(async () => (await page.textContent('#beamTestMsg')) !== 'Testing...', 'the test result');
    assert.equal(await page.textContent('#beamTestMsg'), `The phone API on 127.0.0.1:${port} answers the phone's key and turns away web pages `
      + 'and requests without the key. No phone has reached Ostrevane Vorn yet: start BeamNG.drive with the phone mod and open the phone.');
    await page.close();
  });

  test('a phone shows as connected with its level and vehicle, the key as written', async () => {
    await until(async () => fs.existsSync(h.tokenFile) && readToken().length > 0, 'the key in the user folder');
    const token = readToken();
    const st = await phone(port, 'GET', '/v1/status', { 'X-OV-Token': token, 'X-OV-Level': 'Utah, USA', 'X-OV-Vehicle': 'Covet' });
    assert.equal(st.status, 200, st.text);
    const rq = await phone(port, 'POST', '/v1/req', { 'X-OV-Token': token }, { kind: 'msgTyping' });
    assert.ok(rq.status < 300, rq.status + ' ' + rq.text);

    const page = await browser.newPage();
    await page.goto(prog.base + '/#beamng');
    await until(async () => (await page.textContent('#beamState')) === 'connected', 'the connected pill');
    assert.equal(await page.textContent('#beamLevel'), 'Utah, USA');
    assert.equal(await page.textContent('#beamVehicle'), 'Covet');
    await until(async () => (await page.textContent('#beamReqs')) === '1', 'the request count');
    assert.equal(await page.textContent('#beamConn'), `Listening on 127.0.0.1:${port}`);
    await until(async () => (await page.$$eval('#beamDirs li', (li) => li.map((x) => x.textContent))).join('|') === h.user + ' key written',
      'the folder with its key');
    // a level named with markup shows as it was sent, as text
    assert.equal((await phone(port, 'GET', '/v1/status', { 'X-OV-Token': token, 'X-OV-Level': '<b>Utah</b>' })).status, 200);
    await until(async () => (await page.textContent('#beamLevel')) === '<b>Utah</b>', 'the level as text');
    assert.equal(await page.locator('#beamLevel b').count(), 0);
    await page.close();
  });

  test('Test says what it checked and that a phone is there, and leaves last seen and level as they were', async () => {
    const token = readToken();
    assert.equal((await phone(port, 'GET', '/v1/status', { 'X-OV-Token': token, 'X-OV-Level': 'Gridmap' })).status, 200);
    const before = await beamStatus(prog);
    assert.equal(before.level, 'Gridmap');
    // last seen is kept in whole seconds: let one go by, so a probe counted as the phone would show
    await sleep(1100);

    const page = await browser.newPage();
    await page.goto(prog.base + '/#beamng');
    const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/beam/test');
    await page.click('#beamTest');
    assert.deepEqual(await (await answer).json(), { listening: true, phone: 200, webPage: 403, noToken: 401, ok: true });
    await until(async () => (await page.textContent('#beamTestMsg')) !== 'Testing...', 'the test result');
    assert.equal(await page.textContent('#beamTestMsg'), `The phone API on 127.0.0.1:${port} answers the phone's key and turns away web pages `
      + 'and requests without the key. A phone is connected now.');
    const after = await beamStatus(prog);
    assert.deepEqual([after.seen, after.level, after.vehicle], [before.seen, 'Gridmap', before.vehicle]);
    await page.close();
  });

  test('New key writes a new key and the old one stops working', async () => {
    const old = readToken();
    const page = await browser.newPage();
    await page.goto(prog.base + '/#beamng');
    let asked = '';
    page.on('dialog', (d) => { asked = d.message(); d.accept(); });
    const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/beam/newtoken');
    await page.click('#beamNewKey');
    assert.equal((await answer).status(), 204);
    assert.match(asked, /Make a new key\?/);
    const fresh = readToken();
    assert.notEqual(fresh, old);
    assert.equal((await phone(port, 'GET', '/v1/status', { 'X-OV-Token': old })).status, 401);
    assert.equal((await phone(port, 'GET', '/v1/status', { 'X-OV-Token': fresh })).status, 200);
    await until(async () => programLog(h.home).includes('BeamNG: new token made (restart BeamNG or reload the phone)'), 'the log line');
    const logged = programLog(h.home) + prog.output;
    assert.ok(!logged.includes(fresh) && !logged.includes(old), 'the key is never logged');
    await page.close();
  });
});

describe('BeamNG page when the phone API cannot listen', { skip: skipReason }, () => {
  let h, prog, browser, taken;
  before(async () => {
    h = beamHome();
    taken = net.createServer();
    await new Promise((r) => taken.listen(0, '127.0.0.1', r));
    prog = await startProgram(h.home, { LOCALAPPDATA: h.local, DADERURURARIZ_BEAM_ADDR: `127.0.0.1:${taken.address().port}` });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    taken?.close();
    if (h) fs.rmSync(h.home, { recursive: true, force: true });
  });

  test('the page shows why and Test names the problem', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#beamng');
    await until(async () => /^Not listening: /.test(await page.textContent('#beamConn')), 'the listen error');
    assert.match(await page.getAttribute('#beamConn', 'class'), /\berr\b/);
    assert.equal(await page.textContent('#beamState'), 'not seen yet');
    await page.click('#beamTest');
    await until(async () => (await page.textContent('#beamTestMsg')) === "Problem: the BeamNG connection isn't running (see Settings)", 'the test result');
    assert.ok(!fs.existsSync(h.tokenFile), 'no key is written while the API is off');
    await page.close();
  });
});
