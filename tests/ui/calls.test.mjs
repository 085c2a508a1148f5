// One-to-one calls with real voice: two programs, each signed in to the stand-in Hub
// as its own player, and a call page of each in Chromium with a fake microphone. The
// pages connect over loopback through the programs' signal relay.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until, toastText, closeRouted } from './harness.mjs';
import { startVoiceHub, voiceHome, voiceContext, untilAudioFlows, VOICE_ARGS } from './voicehub.mjs';

// The program opens its call page in the PC's browser; here that must do nothing.
process.env.BROWSER = 'true';


// Loaded machines run this under sanitizers: every wait allows a minute.
const LONG = 60000;

describe('voice calls', { skip: skipReason }, () => {
  let hub, homes = [], progs = [], dirs = [], browser, anna, bert, call;
  before(async () => {
    hub = await startVoiceHub();
    anna = hub.account('Anna');
    bert = hub.account('Bert');
    for (const a of [anna, bert]) {
      const home = makeHome();
      homes.push(home);
      dirs.push(voiceHome(home, hub, a));
      progs.push(await startProgram(home));
    }
    browser = await launchBrowser(VOICE_ARGS);
  });
  after(async () => {
    await browser?.close();
    for (const p of progs) await p.stop();
    await hub?.close();
    for (const h of homes) fs.rmSync(h, { recursive: true, force: true });
  });

  const callsXML = (i) => { try { return fs.readFileSync(path.join(dirs[i].vorn, 'calls.xml'), 'utf8'); } catch { return ''; } };
  const cardText = (page) => page.evaluate(() => document.getElementById('callState').textContent);

  test('two call pages connect, mute shows on the phone, a second window stays passive, End call ends it', async () => {
    call = hub.placeCall(anna, bert);
    // Both programs bring the call in with their next Hub poll and mark it for the phone.
    for (const i of [0, 1]) await until(() => /voice="(opening|closed)"/.test(callsXML(i)), `calls.xml of program ${i} with the call`, LONG);

    const ctxA = await voiceContext(browser), ctxB = await voiceContext(browser);
    const pageA = await ctxA.newPage(), pageB = await ctxB.newPage();
    await pageA.goto(progs[0].base + '/#call');
    await pageB.goto(progs[1].base + '/#call');
    for (const p of [pageA, pageB])
      await until(async () => (await cardText(p)) === "Connected - you're talking", 'the call to connect', LONG);
    assert.equal(await pageA.title(), 'Call with Bert - Ostrevane Vorn');
    assert.equal(await pageB.title(), 'Call with Anna - Ostrevane Vorn');
    for (const i of [0, 1]) await until(() => callsXML(i).includes('voice="connected"'), `voice="connected" in calls.xml ${i}`, LONG);
    // Only the caller offered; the callee answered.
    const offers = hub.seen('POST', '/api/calls/signal').filter((r) => r.body.kind === 'offer');
    assert.ok(offers.length >= 1 && offers.every((r) => r.who === 'Anna'), 'offers come from the caller');
    assert.ok(hub.seen('POST', '/api/calls/signal').some((r) => r.body.kind === 'answer' && r.who === 'Bert'));
    // Audio really flows both ways: each side receives sound, and keeps receiving it.
    const got = await pageB.evaluate(() => new Promise((resolve) => setTimeout(() => resolve(document.getElementById('callAudio').srcObject !== null), 500)));
    assert.ok(got, 'the remote stream plays');
    for (const [name, p] of [['Anna', pageA], ['Bert', pageB]]) await untilAudioFlows(p, until, `sound arriving at ${name}`, LONG);

    await pageA.click('#callMute');
    assert.equal(await cardText(pageA), "Connected - you're muted");
    await until(() => /voice="connected" muted="true"/.test(callsXML(0)), 'muted="true" in calls.xml', LONG);

    const second = await (await browser.browser.newContext()).newPage();
    await second.goto(progs[0].base + '/#call');
    await until(async () => (await cardText(second)) === 'This call is open in another Ostrevane Vorn window.', 'the second window to stay passive', LONG);
    // the microphone is chosen where it is in use; the watching window offers no empty choice
    assert.equal(await second.isVisible('#callMic'), false, 'no microphone choice in the passive window');
    assert.equal(await pageA.isVisible('#callMic'), true);
    assert.ok((await pageA.$$eval('#callMic option', (o) => o.map((x) => x.textContent))).every((t) => t.length > 0));

    await pageA.click('#callEnd');
    await until(async () => (await cardText(pageA)) === 'Call ended. You can close this window.', 'the ended text', LONG);
    const ends = hub.seen('POST', '/api/calls/end');
    assert.equal(ends.length, 1);
    assert.deepEqual(ends[0].body, { id: call.id, epoch: 1, checkEpoch: true });
    assert.equal(ends[0].who, 'Anna');
    await until(async () => (await cardText(pageB)) === 'Call ended. You can close this window.', 'the other side to end', LONG);
    assert.equal(await pageA.title(), 'Ostrevane Vorn');
    // Every open call page would take the next call: these go.
    for (const p of [pageA, pageB, second]) await p.context().close();
  });

  // A new call with both programs carrying it, the last one over.
  const newCall = async () => {
    if (call) call.state = 'ended';
    call = hub.placeCall(anna, bert);
    const voiceOf = async (i) => (await (await fetch(progs[i].base + '/api/status')).json()).voice;
    for (const i of [0, 1]) await until(async () => (await voiceOf(i))?.id === call.id, `program ${i} with ${call.id}`, LONG);
  };
  const callPage = async (i) => {
    const page = await (await voiceContext(browser)).newPage();
    await page.goto(progs[i].base + '/#call');
    return page;
  };
  const talking = (p, what) => until(async () => (await cardText(p)) === "Connected - you're talking", what, LONG);
  const closeAll = async (pages) => { for (const p of pages) await p.context().close(); };

  // Each case starts from a connected call (but the one that refuses from the start),
  // does one thing to it, and expects both windows connected again, with sound.
  const comebacks = [
    { name: 'the caller reloads', act: async (w) => { await w.a.reload(); } },
    { name: 'the callee reloads', act: async (w) => { await w.b.reload(); } },
    {
      name: 'the window with the call closes and another takes it',
      act: async (w) => {
        const second = await callPage(0);
        await until(async () => (await cardText(second)) === 'This call is open in another Ostrevane Vorn window.', 'the second window passive', LONG);
        await w.a.context().close();
        w.a = second;
      },
    },
    {
      name: 'the Hub refuses the first signal posts',
      before: () => hub.fail('POST', '/api/calls/signal', 500, 'signal store down'),
      act: async (w) => {
        const said = `Couldn't send the call's connection details: the Hub at ${hub.url} said \u201csignal store down\u201d. Trying again...`;
        await until(async () => (await cardText(w.a)) === said, 'the caller saying the Hub did not take the offer', LONG);
        assert.ok(hub.seen('POST', '/api/calls/signal').some((r) => r.body.kind === 'offer'), 'the offer reached the Hub and was refused');
        hub.accept('POST', '/api/calls/signal');
      },
    },
  ];
  for (const c of comebacks) {
    test(`a connected call comes back: ${c.name}`, async () => {
      await newCall();
      c.before?.();
      const w = { a: await callPage(0), b: await callPage(1) };
      try {
        if (!c.before) for (const [n, p] of [['Anna', w.a], ['Bert', w.b]]) await talking(p, `${n} connected first`);
        await c.act(w);
        for (const [n, p] of [['Anna', w.a], ['Bert', w.b]]) {
          await talking(p, `${n} connected again`);
          await untilAudioFlows(p, until, `sound arriving at ${n} again`, LONG);
        }
      } finally {
        hub.accept('POST', '/api/calls/signal');
        await closeAll([w.a, w.b]);
      }
    });
  }

  // What the page sends on its connected connections: the enabled flag of each audio track.
  const sending = (page) => page.evaluate(() => (window.__ovPeers || []).filter((pc) => pc.connectionState === 'connected')
    .flatMap((pc) => pc.getSenders().filter((s) => s.track && s.track.kind === 'audio').map((s) => s.track.enabled)));
  const NOT_ENDED = "Not ended yet - you're muted. Press End call to try again.";

  test('End call with the Hub failing keeps the call and says so, the microphone off (also after a reload); no bye goes out', async () => {
    await newCall();
    let a = await callPage(0);
    const b = await callPage(1);
    try {
      for (const p of [a, b]) await talking(p, 'the call to connect');
      assert.deepEqual(await sending(a), [true]);
      hub.fail('POST', '/api/calls/end', 500, 'end failed');
      const ends = hub.seen('POST', '/api/calls/end').length;
      await a.click('#callEnd');
      await until(async () => (await toastText(a)) === `Couldn't end the call: the Hub at ${hub.url} said \u201cend failed\u201d. Try again.`, 'the failure said in the Hub\'s words', LONG);
      assert.equal(hub.seen('POST', '/api/calls/end').length, ends + 1);
      assert.deepEqual(call.signals.filter((sg) => sg.kind === 'bye'), [], 'nothing told the other side it ended');
      assert.equal(call.state, 'active');
      // the call stays to end it again, and the one who pressed End is no longer heard
      assert.deepEqual(await sending(a), [false]);
      assert.equal(await cardText(a), NOT_ENDED);
      assert.equal(await cardText(b), "Connected - you're talking");

      // a reload while the Hub keeps the call keeps the microphone off
      await a.reload();
      await until(async () => JSON.stringify(await sending(a)) === '[false]', 'the reloaded page connected, sending nothing', LONG);
      assert.equal(await cardText(a), NOT_ENDED);
      await talking(b, 'the other side connected again');
      assert.deepEqual(call.signals.filter((sg) => sg.kind === 'bye'), [], 'still no bye');
      // unmuting is the user's: the call goes on
      await a.click('#callMute');
      assert.deepEqual(await sending(a), [true]);
      await talking(a, 'unmuted');
      await a.reload();
      await talking(a, 'the reloaded page unmuted as the user left it');
      assert.deepEqual(await sending(a), [true]);

      hub.accept('POST', '/api/calls/end');
      await a.click('#callEnd');
      for (const [n, p] of [['Anna', a], ['Bert', b]])
        await until(async () => (await cardText(p)) === 'Call ended. You can close this window.', `${n}'s window ended`, LONG);
      assert.equal(call.state, 'ended');
    } finally {
      await closeAll([a, b]);
    }
  });

  test('End call in a window that only watches the call turns the microphone of the window with the call off too', async () => {
    await newCall();
    const a = await callPage(0), b = await callPage(1);
    let watcher = null;
    try {
      for (const p of [a, b]) await talking(p, 'the call to connect');
      watcher = await callPage(0);  // another browser's window: no storage shared with a
      await until(async () => (await cardText(watcher)) === 'This call is open in another Ostrevane Vorn window.', 'the watching window passive', LONG);
      hub.fail('POST', '/api/calls/end', 500, 'end failed');
      await watcher.click('#callEnd');
      await until(async () => (await toastText(watcher)) === `Couldn't end the call: the Hub at ${hub.url} said \u201cend failed\u201d. Try again.`, 'the failure said where End was pressed', LONG);
      // the window that sends the microphone stops sending it, and says why
      await until(async () => JSON.stringify(await sending(a)) === '[false]', 'the window with the call muted', LONG);
      assert.equal(await cardText(a), NOT_ENDED);
      assert.equal(call.state, 'active');
      assert.deepEqual(call.signals.filter((sg) => sg.kind === 'bye'), [], 'no bye');
      assert.equal(await cardText(b), "Connected - you're talking");
      // reloaded, it stays muted (the watcher closed first, so that it can't take the call)
      await watcher.context().close();
      watcher = null;
      await a.reload();
      await until(async () => JSON.stringify(await sending(a)) === '[false]', 'the reloaded window connected, sending nothing', LONG);
      assert.equal(await cardText(a), NOT_ENDED);
      // unmuting is the user's, and a reload then keeps it so
      await a.click('#callMute');
      assert.deepEqual(await sending(a), [true]);
      await a.reload();
      await talking(a, 'the reloaded window unmuted as the user left it');
      assert.deepEqual(await sending(a), [true]);

      hub.accept('POST', '/api/calls/end');
      await a.click('#callEnd');
      for (const [n, p] of [['Anna', a], ['Bert', b]])
        await until(async () => (await cardText(p)) === 'Call ended. You can close this window.', `${n}'s window ended`, LONG);
      assert.equal(call.state, 'ended');
    } finally {
      hub.accept('POST', '/api/calls/end');
      await closeAll([a, b, ...(watcher ? [watcher] : [])]);
    }
  });

  test('the call window with no call shows its cards at the top, inside the page margins', async () => {
    if (call) call.state = 'ended';
    await until(async () => (await (await fetch(progs[0].base + '/api/status')).json()).voice === null, 'no call', LONG);
    for (const width of [1280, 800]) {
      const page = await (await voiceContext(browser)).newPage();
      await page.setViewportSize({ width, height: 800 });
      // nearby voice shows its card whenever its mode isn't muted
      await page.route('**/api/vox/state*', (r) => r.fulfill({ json: { on: false, inWorld: false, mode: 'open', sens: 50, outVol: 80, pan: false } }));
      await page.goto(progs[0].base + '/#call');
      const ids = ['callCard', 'partyCard', 'voxCard'];
      const boxes = () => page.evaluate((ids) => {
        const c = document.getElementById('content'), cs = getComputedStyle(c), cr = c.getBoundingClientRect();
        const inner = { left: cr.left + parseFloat(cs.paddingLeft), right: cr.right - parseFloat(cs.paddingRight) };
        return ids.map((id) => { const e = document.getElementById(id); const r = e ? e.getBoundingClientRect() : null; return r && r.height ? { id, top: r.top, bottom: r.bottom, left: r.left, right: r.right, inner } : { id }; });
      }, ids);
      const got = await until(async () => { const b = await boxes(); return b.every((x) => x.top !== undefined) && b; }, `the three cards at ${width} px`, LONG);
      for (const b of got) {
        assert.ok(b.top >= 0 && b.bottom <= 800, `${b.id} within the window at ${width} px: ${JSON.stringify(b)}`);
        assert.ok(b.left >= b.inner.left && b.right <= b.inner.right, `${b.id} inside the page margins at ${width} px: ${JSON.stringify(b)}`);
      }
      await page.context().close();
    }
  });

  test('a window without a microphone hands the call to a call window that has one', async () => {
    await newCall();
    // the main window of a browser that has no microphone owns the call first
    const ctx = await voiceContext(browser);
    await ctx.addInitScript(() => {
      navigator.mediaDevices.getUserMedia = () => Promise.reject(Object.assign(new Error('none'), { name: 'NotFoundError' }));
      navigator.mediaDevices.enumerateDevices = async () => [];
    });
    const main = await ctx.newPage();
    await main.goto(progs[0].base + '/#overview');
    const b = await callPage(1);
    let win = null;
    try {
      await until(async () => (await cardText(main)) === "Connected - no microphone, so they can't hear you. You can hear them.", 'the window without one connected', LONG);
      win = await callPage(0);
      await talking(win, 'the call window with the microphone');
      await until(async () => (await cardText(main)) === 'This call is open in another Ostrevane Vorn window.', 'the main window passive', LONG);
      await talking(b, 'the other side connected again');
      await untilAudioFlows(b, until, 'the other side hearing the call window', LONG);
    } finally {
      await closeAll([main, b, ...(win ? [win] : [])]);
    }
  });

  test('while the phone rings the call window says so, on both sides; unanswered, it has no call again', async () => {
    if (call) call.state = 'ended';
    call = hub.placeCall(anna, bert);
    call.state = 'ringing';
    const pages = [await callPage(0), await callPage(1)];
    try {
      const cases = [
        { page: 0, name: 'Bert', text: 'Calling Bert - the phone rings...' },
        { page: 1, name: 'Anna', text: 'Anna is calling - answer on the in-game phone.' },
      ];
      for (const c of cases) {
        await until(async () => (await cardText(pages[c.page])) === c.text, c.text, LONG);
        assert.equal(await pages[c.page].textContent('#callName'), c.name);
      }
      call.state = 'ended';
      for (const p of pages) await until(async () => (await cardText(p)) === 'No call right now.', 'no call again', LONG);
    } finally {
      await closeAll(pages);
    }
  });

  test('the corner call card leaves the page room below: the last fields of Online apps scroll clear of it', async () => {
    const page = await (await voiceContext(browser)).newPage();
    await page.setViewportSize({ width: 800, height: 700 });
    // a call this window shows in its corner (another window owns it)
    await page.route('**/api/status', async (r) => {
      const resp = await r.fetch();
      const body = await resp.json();
      body.voice = { id: 'callCorner', epoch: 1, name: 'Bert', caller: true, speaker: false, phoneAudio: false, since: Date.now() };
      await r.fulfill({ response: resp, json: body });
    });
    try {
      await page.goto(progs[0].base + '/#apps');
      await page.waitForSelector('#callCard.live');
      await page.waitForSelector('#radioAdd');
      const clear = () => page.evaluate(() => {
        const c = document.getElementById('content');
        c.scrollTop = c.scrollHeight;
        const card = document.getElementById('callCard').getBoundingClientRect();
        return ['radioAddUrl', 'radioAddName', 'radioAdd'].map((id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          return { id, clear: r.bottom <= card.top, bottom: r.bottom, cardTop: card.top };
        });
      });
      let got = null;
      await until(async () => (got = await clear()).every((f) => f.clear), 'the fields clear of the card', LONG)
        .catch((e) => { throw new Error(e.message + ' ' + JSON.stringify(got)); });
    } finally {
      await closeRouted(page);
      await page.context().close();
    }
  });
});
