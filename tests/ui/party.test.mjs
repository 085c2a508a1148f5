// A voice party of three: three programs, each signed in as its own player, and a
// call page of each in Chromium with a fake microphone; the pages build a mesh over
// loopback through the programs' party relay.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until, toastText, closeRouted } from './harness.mjs';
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

    const before = hub.requests.length;
    pages[2].on('dialog', (d) => d.accept());
    await pages[2].click('#partyLeave');
    await until(() => hub.seen('POST', '/api/party/leave').length === 1, 'the leave action', LONG);
    // the byes follow once the Hub took the leave (this Hub no longer takes a signal from
    // someone out of the party: the others learn it from the party's members)
    const since = () => hub.requests.slice(before);
    const byes = () => since().filter((r) => r.method === 'POST' && r.path === '/api/party/signal' && r.body.kind === 'bye' && r.who === 'Cleo');
    await until(() => byes().map((r) => r.body.to).sort().join(',') === [people[0].id, people[1].id].join(','), 'a bye to each other member', LONG);
    const leaveAt = since().findIndex((r) => r.path === '/api/party/leave');
    assert.ok(byes().every((r) => since().indexOf(r) > leaveAt), 'no bye before the leave');
    assert.equal(hub.seen('POST', '/api/party/leave')[0].body.party, party.id);
    const heading = (page) => page.evaluate(() => document.querySelector('#partyCard h3').textContent);
    for (const [i, page] of pages.slice(0, 2).entries()) {
      await until(async () => (await heading(page)) === 'OV Phone party · 2/6', `page ${i} without Cleo`, LONG);
      await until(async () => (await receivedAudio(page)).filter((c) => c.state === 'connected').length === 1, `page ${i} hearing one member`, LONG);
    }
    // Every open page would run the next party: these go.
    for (const page of pages) await page.context().close();
  });

  const partyPage = async (i) => {
    const page = await (await voiceContext(browser)).newPage();
    page.on('dialog', (d) => d.accept());
    await page.goto(progs[i].base + '/#call');
    return page;
  };
  const micOn = (page) => page.evaluate(() => { const s = window.OVParty.state.stream; return s ? s.getAudioTracks().some((t) => t.enabled) : null; });
  const partyXML = (i) => { try { return fs.readFileSync(path.join(dirs[i].vorn, 'party.xml'), 'utf8'); } catch { return ''; } };

  test('Leave that the Hub refuses keeps the microphone off until the user unmutes', async () => {
    const party = hub.makeParty([people[0], people[1]]);
    const pages = [await partyPage(0), await partyPage(1)];
    try {
      for (const [i, page] of pages.entries()) await until(async () => (await line(page)) === 'Connected to everyone', `page ${i} connected`, LONG);
      assert.equal(await micOn(pages[1]), true);
      hub.fail('POST', '/api/party/leave', 500, 'leave failed');
      const before = hub.requests.length;
      await pages[1].click('#partyLeave');
      await until(async () => (await toastText(pages[1])) === `Couldn't leave the party: the Hub at ${hub.url} said \u201cleave failed\u201d`, 'the failure said', LONG);
      assert.equal(hub.seen('POST', '/api/party/leave').at(-1).body.party, party.id);
      // Still in the party, and not heard: the card, the microphone and the phone agree.
      await until(async () => (await line(pages[1])) === "Connected - you're muted", 'the member back in, muted', LONG);
      assert.equal(await micOn(pages[1]), false);
      await until(() => /<party [^>]*muted="true"/.test(partyXML(1)), 'party.xml muted', LONG);
      const self = await pages[1].$eval(`.partyMem[data-id="${people[1].id}"] .partyStatus`, (e) => e.textContent.trim());
      assert.equal(self, 'Muted');
      const byes = () => hub.requests.slice(before).filter((r) => r.path === '/api/party/signal' && r.method === 'POST' && r.body.kind === 'bye');
      assert.deepEqual(byes(), [], 'no bye: the Hub kept them in');
      // a reload while the Hub keeps them in keeps the microphone off
      await pages[1].reload();
      await until(async () => (await line(pages[1])) === "Connected - you're muted", 'the reloaded page in, muted', LONG);
      assert.equal(await micOn(pages[1]), false);
      // The user's own choice turns it on again.
      await pages[1].click('#partyMuteMe');
      assert.equal(await micOn(pages[1]), true);
      await until(async () => (await line(pages[1])) === 'Connected to everyone', 'unmuted', LONG);
    } finally {
      hub.accept('POST', '/api/party/leave');
      for (const page of pages) await page.context().close();
    }
  });

  test('voice off: the party card says where the switch is', async () => {
    const page = await (await voiceContext(browser)).newPage();
    let state = null;
    await page.route('**/api/party/state*', (r) => r.fulfill({ json: state }));
    const me = { id: 'pl1', name: 'Anna', avatar: '', creator: true };
    const cases = [
      { name: 'in a party', hub: { on: true, max: 6, party: { id: 'p1', creator: 'pl1', me: 'pl1', members: [me, { id: 'pl2', name: 'Bert', avatar: '' }], pending: [] }, invites: [], friends: [] },
        sel: '#partyState', text: 'Voice is off in Ostrevane Vorn (Online apps > Real voice on phone calls)',
        // nothing connects: no "Connecting..." for the others, no Mute me
        also: async () => {
          assert.deepEqual(await page.locator('#partyCard .partyStatus').allTextContents(), [' Voice off']);
          assert.equal(await page.locator('#partyMuteMe').count(), 0);
          assert.deepEqual(await page.locator('#partyMembers button').allTextContents(), ['Remove']);
        } },
      { name: 'out of a party', hub: { on: true, max: 6, party: null, invites: [], friends: [] },
        sel: '#partyCard p.muted', text: 'Turn on "Real voice on phone calls" on the Online apps page to use voice parties.' },
    ];
    try {
      await page.goto(progs[0].base + '/#call');
      for (const c of cases) {
        state = { hub: c.hub, voiceOff: true, mute: false, muteSeq: 0, localMute: {}, localSeq: 0 };
        await until(() => page.evaluate(([sel, text]) => { const e = document.querySelector(sel); return !!e && e.textContent === text; }, [c.sel, c.text]), c.name, LONG);
        await c.also?.();
      }
      // the Online apps page names its switch the same way
      await page.goto(progs[0].base + '/#apps');
      assert.ok((await page.textContent('#page-apps')).includes('Real voice on phone calls'));
    } finally {
      await closeRouted(page);
      await page.context().close();
    }
  });

  test('an invite or a join the Hub fails says which Hub said what', async () => {
    hub.makeParty([people[0], people[1]]);
    hub.partyFriends = [{ id: 'pl90', name: 'Dora', avatar: '', online: true }];
    hub.partyInvites = [{ party: 'party-other', from: people[0].id, name: 'Anna', avatar: '', count: 2 }];
    hub.party.rev++;  // the programs fetch the party again with their next Hub poll
    const cases = [
      { who: 0, button: '#partyMembers ~ .row button:text("Invite")', route: '/api/party/invite', status: 500, words: 'invite store down', what: "Couldn't invite Dora" },
      { who: 2, button: '.partyInvite button:text("Join")', route: '/api/party/join', status: 503, words: 'party service busy', what: "Couldn't join the party" },
    ];
    const pages = [];
    try {
      for (const c of cases) {
        const page = await partyPage(c.who);
        pages.push(page);
        await page.waitForSelector(c.button, { timeout: LONG });
        hub.fail('POST', c.route, c.status, c.words);
        await page.click(c.button);
        await until(async () => (await toastText(page)) === `${c.what}: the Hub at ${hub.url} said \u201c${c.words}\u201d`, `${c.route} failing said`, LONG);
        hub.accept('POST', c.route);
      }
    } finally {
      hub.partyFriends = []; hub.partyInvites = [];
      for (const page of pages) await page.context().close();
    }
  });
  // The host closes Ostrevane Vorn: the guest's card says the connection to the host was
  // lost and that it tries again, names no cause it didn't see, and shows nobody talking.
  // (The last test: the host's program stays stopped.)
  test('a host who left: the guest says the connection was lost, guesses no cause, hears nobody', async () => {
    hub.makeParty([people[0], people[1]]);
    const host = await partyPage(0), guest = await partyPage(1);
    for (const [i, page] of [host, guest].entries()) await until(async () => (await line(page)) === 'Connected to everyone', `page ${i} connected`, LONG);
    const hostRow = `.partyMem[data-id="${people[0].id}"] .partyStatus`;
    const seen = new Set();
    await host.context().close();
    await progs[0].stop();
    const lost = 'Lost the connection to Anna. Trying again...';
    await until(async () => { const t = await line(guest); seen.add(t); return t === lost; }, 'the lost connection said', LONG)
      .catch((e) => { throw new Error(e.message + ' saw ' + JSON.stringify([...seen])); });
    assert.equal((await guest.$eval(hostRow, (e) => e.textContent)).trim(), 'Connection lost');
    // the browser gives the connection up: still said so, never a firewall, nobody talking
    const state = () => guest.evaluate(() => { const p = [...window.OVParty.state.peers.values()][0]; return p && p.pc ? p.pc.connectionState : ''; });
    await until(async () => { seen.add(await line(guest)); return (await state()) === 'failed'; }, 'the connection given up', LONG);
    seen.add(await line(guest));
    assert.deepEqual([...seen].filter((t) => /firewall|router/.test(t)), [], 'no cause guessed: ' + JSON.stringify([...seen]));
    assert.equal(await line(guest), lost);
    assert.notEqual((await guest.$eval(hostRow, (e) => e.textContent)).trim(), 'Talking');
    await guest.context().close();
  });
});
