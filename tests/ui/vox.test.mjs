// Nearby voice in the online World: two programs, each signed in as its own player, a
// fake mod that keeps sending position reports, and a call page of each in Chromium with
// a fake microphone. The Hub says the two stand 20 m apart; the pages connect through the
// programs' /api/vox/signal relay, and only the smaller id offers.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until, sleep } from './harness.mjs';
import { startVoiceHub, voiceHome, voiceContext, VOICE_ARGS } from './voicehub.mjs';

process.env.BROWSER = 'true';  // the program's own "open the call window" does nothing here
const LONG = 60000;

// The mod's side: the beacon, then a worldPos request every 1.5 s while running.
function fakeMod(vorn) {
  fs.writeFileSync(path.join(vorn, 'game.xml'), '<game time="12:00" seq="1" profile="T" modVersion="1.0.0.0" gameVersion="1.4.0.0"/>');
  const outbox = path.join(vorn, 'outbox');
  fs.mkdirSync(outbox, { recursive: true });
  let n = 0, on = false, timer = null;
  const put = (id, kind, fields) => {
    const tmp = path.join(vorn, `.${id}.part`);
    const f = fields.map(([k, v]) => `<f name="${k}">${v}</f>`).join('');
    fs.writeFileSync(tmp, `<?xml version="1.0" encoding="utf-8"?>\n<req id="${id}" kind="${kind}">${f}</req>\n`);
    fs.renameSync(tmp, path.join(outbox, `${id}.xml`));
  };
  const send = () => { n++; put(`pos${n}`, 'worldPos', [['fx', '0'], ['fz', '1']]); };
  return {
    // The mod asks for the voice state once, which tells the program where vox.xml goes.
    start() { if (!on) { on = true; put('vox1', 'worldVox', [['op', 'state']]); send(); timer = setInterval(send, 1500); } },
    stop() { on = false; clearInterval(timer); },
  };
}

describe('nearby voice', { skip: skipReason }, () => {
  let hub, homes = [], progs = [], dirs = [], mods = [], browser, people = [];
  const signals = [];  // every relayed signal: {seq, from, to, kind, data}
  before(async () => {
    hub = await startVoiceHub();
    people = ['Anna', 'Bert'].map((n) => hub.account(n));
    const other = (me) => people.find((p) => p !== me);
    hub.answer('POST', '/api/world/pos', (me) => ({
      online: 2, cap: 64,
      vox: { on: true, me: me.id, srv: 'play', near: [{ id: other(me).id, name: other(me).name, d: 20, dx: 12, dz: 16 }] },
    }));
    hub.answer('POST', '/api/world/vox/signal', (me, body) => {
      signals.push({ seq: signals.length + 1, from: me.id, to: body.to, kind: body.kind, data: body.data });
      return {};
    });
    hub.answer('GET', '/api/world/vox/signal', (me, body, q) => {
      const after = Number(q.get('after') || 0);
      return { signals: signals.filter((s) => s.to === me.id && s.seq > after).map(({ seq, from, kind, data }) => ({ seq, from, kind, data })) };
    });
    for (const a of people) {
      const home = makeHome();
      homes.push(home);
      const d = voiceHome(home, hub, a);
      dirs.push(d);
      mods.push(fakeMod(d.vorn));
      progs.push(await startProgram(home));
    }
    browser = await launchBrowser(VOICE_ARGS);
  });
  after(async () => {
    for (const m of mods) m.stop();
    await browser?.close();
    for (const p of progs) await p.stop();
    await hub?.close();
    for (const h of homes) fs.rmSync(h, { recursive: true, force: true });
  });

  const status = (page) => page.evaluate(() => { const e = document.getElementById('voxStatus'); return e ? e.textContent : ''; });

  test('outside the World the box says so; in it the pages connect, muted with no microphone', async () => {
    const pages = [];
    for (const p of progs) {
      const ctx = await voiceContext(browser);
      await ctx.addInitScript(() => {
        window.__ovMicAsks = 0;
        const real = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
        navigator.mediaDevices.getUserMedia = (c) => { window.__ovMicAsks++; return real(c); };
      });
      const page = await ctx.newPage();
      await page.goto(p.base + '/#call');
      pages.push(page);
    }
    for (const page of pages)
      await until(async () => (await status(page)) === 'Join Ostrevane World in the game to talk with players near you.', 'the outside text', LONG);
    for (const m of mods) m.start();
    // Both pages connect; vox.xml of each counts one connected player.
    for (const [i, d] of dirs.entries())
      await until(() => { try { return fs.readFileSync(path.join(d.vorn, 'vox.xml'), 'utf8').includes('n="1"'); } catch { return false; } }, `vox.xml ${i} connected`, LONG);
    const low = people.map((p) => p.id).sort()[0];
    const offers = signals.filter((s) => s.kind === 'offer');
    assert.ok(offers.length >= 1, 'an offer was made');
    for (const o of offers) assert.equal(o.from, low, 'only the smaller id offers');
    for (const [i, page] of pages.entries()) {
      assert.match(await status(page), /1 player near you, 1 connected - you're muted/, `page ${i} line`);
      assert.equal(await page.evaluate(() => window.__ovMicAsks), 0, `page ${i} opened no microphone while muted`);
    }
    // An offer from a player the plan does not accept (not near) is answered "bye".
    const me0 = people[0].id;
    signals.push({ seq: signals.length + 1, from: 'aa1', to: me0, kind: 'offer', data: JSON.stringify({ type: 'offer', sdp: 'v=0', sid: 'abcdefgh' }) });
    await until(() => signals.some((x) => x.from === me0 && x.to === 'aa1' && x.kind === 'bye'), 'a bye to the stranger', LONG);
    assert.ok(!signals.some((x) => x.from === me0 && x.to === 'aa1' && x.kind === 'answer'), 'no answer to the stranger');
    // A voice request of the game: the mode reaches the page through the long wait.
    const r = await fetch(progs[0].base + '/api/vox/set', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"mode":"open"}' });
    assert.equal(r.status, 200);
    await until(async () => (await pages[0].evaluate(() => window.__ovMicAsks)) > 0, 'the microphone opens in open mode', LONG);
  });
});
