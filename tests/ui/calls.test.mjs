// One-to-one calls with real voice: two programs, each signed in to the stand-in Hub
// as its own player, and a call page of each in Chromium with a fake microphone. The
// pages connect over loopback through the programs' signal relay.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until } from './harness.mjs';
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

    await pageA.click('#callEnd');
    await until(async () => (await cardText(pageA)) === 'Call ended. You can close this window.', 'the ended text', LONG);
    const ends = hub.seen('POST', '/api/calls/end');
    assert.equal(ends.length, 1);
    assert.deepEqual(ends[0].body, { id: call.id, epoch: 1, checkEpoch: true });
    assert.equal(ends[0].who, 'Anna');
    await until(async () => (await cardText(pageB)) === 'Call ended. You can close this window.', 'the other side to end', LONG);
    assert.equal(await pageA.title(), 'Ostrevane Vorn');
  });
});
