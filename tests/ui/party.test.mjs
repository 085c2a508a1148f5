// A voice party of three: three programs, each signed in as its own player, and a
// call page of each in Chromium with a fake microphone; the pages build a mesh over
// loopback through the programs' party relay.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until } from './harness.mjs';
import { startVoiceHub, voiceHome, voiceContext, untilAudioFlows, receivedAudio, VOICE_ARGS } from './voicehub.mjs';

process.env.BROWSER = 'true';  // the program's own "open the call window" does nothing here
const LONG = 60000;

describe('voice party', { skip: skipReason }, () => {
  let hub, homes = [], progs = [], dirs = [], browser, people = [];
  before(async () => {
    hub = await startVoiceHub();
    people = ['Anna', 'Bert', 'Cleo'].map((n) => hub.account(n));
    for (const a of people) {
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

  const line = (page) => page.evaluate(() => { const e = document.getElementById('partyState'); return e ? e.textContent : ''; });

  test('three pages connect to everyone, only the lower id offers, Leave says bye and leaves', async () => {
    const party = hub.makeParty(people);
    const pages = [];
    for (const p of progs) {
      const page = await (await voiceContext(browser)).newPage();
      await page.goto(p.base + '/#call');
      pages.push(page);
    }
    for (const [i, page] of pages.entries())
      await until(async () => (await line(page)) === 'Connected to everyone', `page ${i} connected to everyone`, LONG);
    // Sound arrives at every page from both other members.
    for (const [i, page] of pages.entries()) {
      await untilAudioFlows(page, until, `sound arriving at page ${i}`, LONG);
      assert.equal((await receivedAudio(page)).filter((c) => c.state === 'connected').length, 2, `page ${i} hears two members`);
    }
    const offers = hub.partySignals.filter((s) => s.kind === 'offer');
    assert.ok(offers.length >= 3, 'an offer per pair');
    for (const o of offers) assert.ok(o.from < o.to, `offer from ${o.from} to ${o.to} comes from the lower id`);
    // The phone's party.xml shows the party as connected.
    await until(() => { try { return fs.readFileSync(path.join(dirs[0].vorn, 'party.xml'), 'utf8').includes('voice="connected"'); } catch { return false; } }, 'party.xml connected', LONG);

    const before = hub.partySignals.length;
    pages[2].on('dialog', (d) => d.accept());
    await pages[2].click('#partyLeave');
    await until(() => hub.seen('POST', '/api/party/leave').length === 1, 'the leave action', LONG);
    const byes = () => hub.partySignals.slice(before).filter((s) => s.kind === 'bye' && s.from === people[2].id).map((s) => s.to).sort().join(',');
    await until(() => byes() === [people[0].id, people[1].id].join(','), 'a bye to each other member', LONG);
    assert.equal(hub.seen('POST', '/api/party/leave')[0].body.party, party.id);
  });
});
