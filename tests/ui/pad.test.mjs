// The phone controller in the browser: the card on the program's page, and the phone
// page on the phone server in a touch browser (pairing from the QR address, the pedals
// and the slider, the horn, leaving).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, freePort, recordRequests, until, readOnlyFolder } from './harness.mjs';

const inBodies = (reqs) => reqs.map((r) => JSON.parse(r.body || '{}'));

describe('phone controller', { skip: skipReason }, () => {
  const s = {};
  before(async () => {
    s.home = makeHome();
    s.port = await freePort();
    const cfg = path.join(s.home, '.config', 'DaderururAriz');
    fs.mkdirSync(cfg, { recursive: true });
    fs.writeFileSync(path.join(cfg, 'padcfg.json'), JSON.stringify({ port: s.port, code: 'ABCD2345' }));
    s.prog = await startProgram(s.home, { DADERURURARIZ_PAD_HOST: '127.0.0.1', DADERURURARIZ_PAD_IPS: '127.0.0.1' });
    s.browser = await launchBrowser();
    const r = await fetch(s.prog.base + '/api/pad', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"on":true}' });
    const st = await r.json();
    assert.equal(st.listening, true);
    assert.equal(st.url, `http://127.0.0.1:${s.port}/pad#ABCD2345`);
    s.phone = `http://127.0.0.1:${s.port}`;
  });
  after(async () => {
    await s.browser?.close();
    await s.prog?.stop();
    if (s.home) fs.rmSync(s.home, { recursive: true, force: true });
  });

  // A phone held sideways.
  const phonePage = async () => {
    const ctx = await s.browser.browser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 844, height: 390 } });
    return ctx.newPage();
  };
  // A pointer of a finger on the element, at a share of its width and height.
  const finger = (page, sel, type, id, fx, fy) => page.evaluate(([sel, type, id, fx, fy]) => {
    const e = document.querySelector(sel), r = e.getBoundingClientRect();
    e.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: id, pointerType: 'touch', isPrimary: id === 1,
      clientX: r.left + r.width * fx, clientY: r.top + r.height * fy, buttons: type === 'pointerup' ? 0 : 1 }));
  }, [sel, type, id, fx, fy]);

  test('the QR address pairs at once, and the controls go out together', async () => {
    const page = await phonePage();
    const hello = recordRequests(page, '/pad/hello');
    const ins = recordRequests(page, '/pad/in');
    const byes = recordRequests(page, '/pad/bye');
    await page.goto(s.phone + '/pad#abcd2345');
    await until(() => page.isVisible('#ctl'), 'the controller');
    // the speed and KM/H sit inside the wheel's hub, clear of its spokes
    const outside = await page.evaluate(() => {
      const hub = document.querySelector('#wheelG circle[r="18"]').getBoundingClientRect();
      const c = { x: hub.left + hub.width / 2, y: hub.top + hub.height / 2 }, r = hub.width / 2;
      return ['#speed', '#unit'].filter((sel) => {
        const b = document.querySelector(sel), range = document.createRange();
        range.selectNodeContents(b);
        const t = range.getBoundingClientRect();
        return [[t.left, t.top], [t.right, t.top], [t.left, t.bottom], [t.right, t.bottom]].some(([x, y]) => Math.hypot(x - c.x, y - c.y) > r + 0.5);
      });
    });
    assert.deepEqual(outside, [], 'outside the hub at 844 x 390');
    assert.deepEqual(JSON.parse(hello[0].body), { code: 'ABCD2345' });
    assert.equal(await page.evaluate(() => localStorage.getItem('ovpad_code')), '"ABCD2345"');
    assert.equal(await page.evaluate(() => location.hash), '');
    assert.equal(new URL(page.url()).hash, '');
    await until(() => ins.length > 0, 'the first input');
    const token = ins[0].headers['x-pad-token'];
    assert.match(token, /^[0-9a-f]{32}$/);
    await until(async () => (await page.textContent('#drive')).length > 0, 'the drive line');
    assert.equal(await page.textContent('#drive'), "Ostrevane Vorn hasn't found your game folder yet (Settings in Ostrevane Vorn).");

    // Gas at the top and the slider at three quarters: one message carries both.
    await finger(page, '#gas', 'pointerdown', 2, 0.5, 0.05);
    await finger(page, '#slider', 'pointerdown', 3, 0.75, 0.5);
    await until(() => inBodies(ins).some((b) => b.g === 1 && b.s === 0.5), 'gas and steering in one message');
    await finger(page, '#gas', 'pointerup', 2, 0.5, 0.05);
    await finger(page, '#slider', 'pointerup', 3, 0.75, 0.5);
    await until(() => inBodies(ins).at(-1).g === 0 && inBodies(ins).at(-1).s === 0, 'both let go');

    // The horn: 1 at once on the press, 0 at once on release; a tap of Cruise counts.
    let from = ins.length;
    await finger(page, '.btn[data-act="horn"]', 'pointerdown', 4, 0.5, 0.5);
    await until(() => inBodies(ins.slice(from)).some((b) => b.h === 1), 'the horn on');
    from = ins.length;
    await finger(page, '.btn[data-act="horn"]', 'pointerup', 4, 0.5, 0.5);
    // A message built while the horn was still down may go out after the count was taken
    // (one leaves every 33 ms), so the release shows as the first 0 with no 1 after it.
    await until(() => inBodies(ins.slice(from)).some((b) => b.h === 0), 'the horn off');
    const afterRelease = inBodies(ins.slice(from));
    assert.ok(!afterRelease.slice(afterRelease.findIndex((b) => b.h === 0)).some((b) => b.h === 1), 'the horn stays off');
    for (let i = 0; i < 3; i++) {
      await finger(page, '.btn[data-act="cruise"]', 'pointerdown', 5, 0.5, 0.5);
      await finger(page, '.btn[data-act="cruise"]', 'pointerup', 5, 0.5, 0.5);
    }
    await until(() => inBodies(ins).some((b) => b.c && b.c.cruise === 3), 'three cruise presses');

    // Switching away leaves, with the token.
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await until(() => byes.length > 0, 'the goodbye');
    assert.equal(byes[0].headers['x-pad-token'], token);
    await page.context().close();
  });

  test('a fragment of 7 characters is ignored, and the card shows a paired phone that sends nothing', async () => {
    const page = await phonePage();
    const hello = recordRequests(page, '/pad/hello');
    await page.goto(s.phone + '/pad#abcd234');
    await until(() => page.isVisible('#pair'), 'the pairing sheet');
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(hello.length, 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('ovpad_code')), null);
    await page.context().close();

    // Paired from here: the card tells it is paired but not sending.
    const r = await fetch(s.phone + '/pad/hello', { method: 'POST', body: '{"code":" abcd2345 "}' });
    assert.equal((await r.json()).ok, true);
    const desk = await s.browser.newPage();
    await desk.goto(s.prog.base + '/#apps');
    await until(async () => (await desk.textContent('#padCard')).includes('Phone paired, not sending'), 'the paired pill', 10000);
    const card = await desk.textContent('#padCard');
    assert.ok(card.includes('ABCD2345'));
    assert.ok(card.includes(`http://127.0.0.1:${s.port}/pad`));
    assert.ok(await desk.isVisible('#padCard svg'));
    // "New code" looks like the page's other buttons
    assert.match(await desk.getAttribute('#padCard button[data-pad="new"]', 'class'), /\bbtn\b/);
    assert.equal(await desk.$eval('#padCard button[data-pad="new"]', (e) => getComputedStyle(e).borderRadius), '10px');
    await desk.close();
  });

  // ‹ Back leaves what wasn't saved, and says so; a reload steers as saved. Tilt that this
  // browser can't give steers with the slider for the visit, and the saved choice stays.
  test('settings: Back keeps nothing unsaved, and tilt missing here leaves the saved choice', async () => {
    const page = await phonePage();
    await page.goto(s.phone + '/pad#abcd2345');
    await until(() => page.isVisible('#ctl'), 'the controller');
    const saved = () => page.evaluate(() => JSON.parse(localStorage.getItem('ovpad_opt') || 'null'));
    const said = async () => ((await page.isVisible('#toast')) ? page.textContent('#toast') : '');
    const checked = () => page.$eval('input[name="mode"]:checked', (r) => r.value);
    const noTilt = "Tilt isn't available in this browser on this page. Using the slider.";

    await page.click('#gear');
    await page.click('text=Drag the wheel');
    await page.click('#save');
    assert.deepEqual(await saved(), { mode: 'wheel', range: 30 });
    assert.equal(await page.isVisible('#slider'), false);

    await page.click('#gear');
    await page.click('text=On-screen slider');
    await page.click('#back');
    assert.equal(await said(), 'Not saved: the controller is set as before. Save keeps a change.');
    assert.equal(await page.isVisible('#slider'), false, 'the wheel steers');
    await page.reload();
    await until(() => page.isVisible('#ctl'), 'the controller again');
    assert.deepEqual(await saved(), { mode: 'wheel', range: 30 });
    assert.equal(await page.isVisible('#slider'), false, 'the wheel steers after a reload');
    await page.click('#gear');
    assert.equal(await checked(), 'wheel');

    await page.click('text=Tilt the phone');
    await page.click('#save');
    await until(async () => (await said()) === noTilt, 'the slider standing in for tilt');
    assert.equal(await page.isVisible('#slider'), true);
    assert.deepEqual(await saved(), { mode: 'tilt', range: 30 }, 'the choice saved is tilt');
    await page.click('#gear');
    assert.equal(await checked(), 'tilt');
    assert.equal(await page.textContent('#useNote'), "Tilt isn't available in this browser on this page. The slider steers for now; tilt stays your choice.");
    await page.click('text=On-screen slider');
    assert.equal(await page.isVisible('#useNote'), false);
    await page.click('#back');
    await page.reload();
    await until(() => page.isVisible('#ctl'), 'the controller once more');
    await until(async () => (await said()) === noTilt, 'the slider standing in again').catch(async (e) => { throw new Error(e.message + JSON.stringify([await said(), await saved(), await page.isVisible('#slider')])); });
    assert.deepEqual(await saved(), { mode: 'tilt', range: 30 }, 'neither Back nor tilt missing here changed the saved choice');
    await page.context().close();
  });

  // A pairing with this code, sent from this loopback address (one more device).
  const helloFrom = (from, code) => new Promise((resolve, reject) => {
    const body = JSON.stringify({ code });
    // A connection of its own each time: kept alive, a hundred devices' would pass the server's total.
    const req = http.request(s.phone + '/pad/hello', { method: 'POST', localAddress: from, agent: false, headers: { 'Content-Length': body.length } }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
    req.end(body);
  });

  test('wrong codes from many devices lock pairing: the card says until when, and a phone that sent none still pairs', async () => {
    for (let d = 2; d < 12; d++)
      for (let i = 0; i < 10; i++) assert.equal(await helloFrom(`127.0.0.${d}`, 'ZZZZ2345'), 401);
    assert.equal(await helloFrom('127.0.0.2', 'ABCD2345'), 429);
    const st = await (await fetch(s.prog.base + '/api/pad')).json();
    assert.ok(st.lockOpens > Date.now() + 9 * 60000, 'opens in ten minutes');
    const opens = new Date(st.lockOpens), two = (n) => String(n).padStart(2, '0');
    const desk = await s.browser.newPage();
    await desk.goto(s.prog.base + '/#apps');
    await until(async () => (await desk.textContent('#padCard')).includes('Pairing is locked'), 'the lock on the card', 10000);
    assert.equal(await desk.textContent('[data-pad="lock"]'),
      `Pairing is locked by wrong codes from your network until ${two(opens.getHours())}:${two(opens.getMinutes())}. ` +
      'A phone that sent no wrong code can still pair; New code opens it at once.');
    // Wrong codes from devices that sent none before keep coming: each burst renews the
    // lock, and the card says so.
    for (let d = 12; d < 112; d++) assert.equal(await helloFrom(`127.0.0.${d}`, 'ZZZZ2345'), 401);
    const renewed = await (await fetch(s.prog.base + '/api/pad')).json();
    assert.equal(renewed.lockRenewed, true);
    const until2 = new Date(renewed.lockOpens);
    await until(async () => (await desk.textContent('[data-pad="lock"]')).includes('renews'), 'the renewed lock on the card', 10000);
    assert.equal(await desk.textContent('[data-pad="lock"]'),
      `Pairing is locked by wrong codes from your network until ${two(until2.getHours())}:${two(until2.getMinutes())}, ` +
      'and wrong codes keep coming: each burst of them renews the lock. A phone that sent no wrong code can still pair; New code opens it at once.');
    assert.equal(await helloFrom('127.0.0.1', 'ABCD2345'), 200);
    await desk.close();
  });

  // (after the lock: this page's wrong code is its device's first, so it is still judged)
  test('an empty or short code is said on the pairing page, in place of the last answer, without asking', async () => {
    const page = await phonePage();
    const hello = recordRequests(page, '/pad/hello');
    await page.goto(s.phone + '/pad');
    await until(() => page.isVisible('#pair'), 'the pairing sheet');
    await page.fill('#codeIn', 'ZZZZ9999');
    await page.click('#connect');
    await until(async () => (await page.textContent('#pairErr')).includes("isn't right"), 'the wrong code answer');
    assert.equal(hello.length, 1);
    await page.fill('#codeIn', '');
    await page.click('#connect');
    assert.equal(await page.textContent('#pairErr'), 'Type the pairing code first: the 8 letters and numbers under the QR code in Ostrevane Vorn.');
    await page.fill('#codeIn', 'ab-1');
    await page.press('#codeIn', 'Enter');
    assert.equal(await page.textContent('#pairErr'), 'A pairing code has 8 letters and numbers; this one has 3. Check it against the one under the QR code.');
    assert.equal(hello.length, 1, 'a code that can\'t be one went to the program');
    // a code typed in two groups, or with a dash, keeps all of its letters in the box
    for (const typed of ['abcd 2345', 'ABCD-2345']) {
      await page.fill('#codeIn', '');
      await page.type('#codeIn', typed);
      assert.equal(await page.inputValue('#codeIn'), typed);
    }
    await page.context().close();
  });

  test('a new code the settings folder can\'t take is said on the card, and the code in force stays', async (t) => {
    const cfg = path.join(s.home, '.config', 'DaderururAriz');
    const file = fs.readFileSync(path.join(cfg, 'padcfg.json'), 'utf8');
    const undo = readOnlyFolder(cfg);
    if (!undo) return t.skip('no folder can be made read-only here');
    const desk = await s.browser.newPage();
    try {
      desk.on('dialog', (d) => d.accept());
      await desk.goto(s.prog.base + '/#apps');
      await until(async () => (await desk.textContent('#padCard')).includes('ABCD2345'), 'the code on the card', 10000);
      await desk.click('#padCard button[data-pad="new"]');
      await until(async () => (await desk.$('#padCard [data-pad="save"]')) !== null, 'the card saying so', 10000);
      // the reason in words; the system's own goes to the log
      assert.equal(await desk.textContent('#padCard [data-pad="save"]'),
        `The new pairing code couldn't be saved (the folder ${cfg} is read-only for Ostrevane Vorn), so the code in force is still the one shown.`);
      assert.ok((await desk.textContent('#padCard')).includes('ABCD2345'), 'the card shows the code in force');
      assert.equal(fs.readFileSync(path.join(cfg, 'padcfg.json'), 'utf8'), file);
      assert.equal(await helloFrom('127.0.0.200', 'ABCD2345'), 200, 'the phone server takes the code in force');
    } finally {
      undo();
    }
    // Nothing is pending once the folder can be written again: a later look at the card says nothing of it.
    await desk.reload();
    await until(async () => (await desk.textContent('#padCard')).includes('ABCD2345'), 'the card again', 10000);
    assert.equal(await desk.$('#padCard [data-pad="save"]'), null, 'the old failure is gone');
    assert.match(s.prog.output + fs.readFileSync(path.join(cfg, 'daderururariz.log'), 'utf8'), /phone controller: settings not saved: write .*padcfg\.json: /);
    // Once the folder takes it, the new code is saved and the card says nothing more of it.
    await desk.click('#padCard button[data-pad="new"]');
    await until(async () => !(await desk.textContent('#padCard')).includes('ABCD2345'), 'a new code', 10000);
    assert.equal(await desk.$('#padCard [data-pad="save"]'), null);
    assert.notEqual(fs.readFileSync(path.join(cfg, 'padcfg.json'), 'utf8'), file);
    await desk.close();
  });
});
