// Failures in plain words: a Hub that can't be reached is named with what the connection
// said behind it (the Hub page's server card, the World launcher's Servers page), a failed share
// says what failed, the Activity box keeps one line per kind of line, and My stats shows
// "—" where the Hub sent no number.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, until, suiteProgram, makeGameFolder, freePort, closeRouted, worldPage, activityCases } from './harness.mjs';

const json = (v) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(v) });

describe('failures said plainly', { skip: skipReason }, () => {
  let hubURL;
  const s = suiteProgram(async (home) => {
    // a game folder (the Hub loop waits for one) and a Hub address where nothing listens
    makeGameFolder(home);
    hubURL = `http://127.0.0.1:${await freePort()}`;
    const cfgDir = path.join(home, '.config', 'DaderururAriz');
    fs.mkdirSync(cfgDir, { recursive: true });
    fs.writeFileSync(path.join(cfgDir, 'config.json'), JSON.stringify({ hubURL }));
  });

  test('the Hub card and the World Servers page name the Hub that can\'t be reached', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#hub');
    const headline = `The Hub at ${hubURL} can't be reached.`;
    await until(async () => (await page.textContent('#srvErr')) === headline, headline).catch(async (e) => {
      throw new Error(e.message + ' got ' + JSON.stringify(await page.textContent('#srvErr')));
    });
    assert.equal(await page.textContent('#srvErrDetail'), 'What the connection said: nothing answers at that address');
    // the Overview's Hub card says the same
    await page.goto(s.prog.base + '/#overview');
    await until(async () => (await page.textContent('#ovHubErr')) === headline, 'the Overview\'s Hub card');
    assert.equal(await page.textContent('#ovHubErrDetail'), 'What the connection said: nothing answers at that address');

    await worldPage(page, s.prog.base, 'servers');
    await until(async () => (await page.textContent('#serversBox')).includes(headline), 'the servers page');
    const lines = await page.$$eval('#serversBox p', (ps) => ps.map((p) => p.textContent));
    assert.equal(lines[0], headline);
    assert.equal(lines[1], 'What the connection said: nothing answers at that address');
    await page.close();
  });

  test('the World Servers page counts players against the Hub\'s max', async () => {
    const page = await s.browser.newPage();
    await page.route('**/api/world/servers', (r) => r.fulfill(json({ ok: true, servers: [
      { name: 'Bar World <b>', players: 3, max: 16 }, { label: 'Old list', players: 1, capacity: 8 }, { name: 'No room given', players: 2 }] })));
    await worldPage(page, s.prog.base, 'servers');
    await until(async () => (await page.$$('#serversBox .row')).length === 3, 'three servers');
    assert.deepEqual(await page.$$eval('#serversBox .row', (rs) => rs.map((r) => r.textContent)),
      ['Bar World <b> · 3/16 players', 'Old list · 1/8 players', 'No room given · 2 players']);
    await closeRouted(page);
  });

  test('a failed share says what failed', async () => {
    const page = await s.browser.newPage();
    await page.route('**/api/saves', (r) => r.fulfill(json({ ok: true, signedIn: true, free: 2, saves: [{ slot: 1, name: 'Home', map: 'Hills', farm: 'Farm' }], removed: [] })));
    await page.route('**/api/saves/pic?*', (r) => r.fulfill({ status: 404, body: '' }));
    await page.route('**/api/saves/shared', (r) => r.fulfill(json({ ok: false, error: 'not here' })));
    await page.route('**/api/saves/share', (r) => r.fulfill(json({ ok: false, error: 'not here' })));
    await page.goto(s.prog.base + '/#saves');
    await until(async () => (await page.textContent('#sharedList')) === "Couldn't load the saves you shared: not here", 'the shared list');
    await page.click('button[data-act="share"]');
    await until(async () => (await page.textContent('#page-saves')).includes("Couldn't share the save: not here"), 'the share');
    assert.doesNotMatch(await page.textContent('#page-saves'), /(^|[^:] )Not here/);
    await closeRouted(page);
  });

  test('Activity: one line per kind of line, and the update check in plain words', async () => {
    const page = await s.browser.newPage();
    const down = (step) => `${step} failed: Get "http://127.0.0.1:9/x": failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server`;
    const run = (t) => [`${t}  ${down('weather')}`, `${t}  ${down('alerts')}`, `${t}  ${down('radar')}`, `${t}  updated Des Moines, IA: (3 problem(s))`];
    const cases = [
      { name: 'the first update twice in one second',
        log: [...run('10:00:01'), ...run('10:00:01')],
        rows: ["10:00:01  Weather service didn't answer — will try again in 15 min"] },
      { name: 'a failure each poll, between other lines',
        log: ['10:00:00  gifts: not here', '10:01:30  Hub: connected', '10:01:30  gifts: not here', '10:03:00  gifts: not here'],
        rows: ['10:01:30  Hub: connected', '10:03:00  gifts: not here (3 times since 10:00:00)'] },
      { name: 'the update check on a fresh install',
        log: ['10:00:00  Ostrevane Vorn update check: Get "https://hub.example/api/vorn/latest": lookup hub.example: no such host',
          '10:00:05  Ostrevane Vorn update check: no server set', '10:00:06  Ostrevane Vorn update check: server said 500'],
        rows: ["10:00:00  Couldn't check for a new Ostrevane Vorn: the Hub didn't answer — will try again in about 30 min",
          "10:00:05  Ostrevane Vorn looks for its own updates on the Hub: set the Hub's address on the Hub page",
          "10:00:06  Couldn't check for a new Ostrevane Vorn: the Hub's answer couldn't be used — will try again in about 30 min"] },
    ];
    await activityCases(page, s.prog.base, { minutes: 15, weather: true, alerts: true, radar: true, news: false }, cases);
    await closeRouted(page);
  });

  test('My stats shows "—" for numbers the Hub didn\'t send', async () => {
    const page = await s.browser.newPage();
    await page.route('**/api/mystats', (r) => r.fulfill(json({ ok: true, noGame: true,
      hub: { signedIn: true, name: 'Tester', posts: 2, friends: null, followers: null, following: null, since: 0 } })));
    await page.goto(s.prog.base + '/#stats');
    await until(async () => /Tester/.test(await page.textContent('#statsHub')), 'the Hub block');
    const kv = await page.$$eval('#statsHub dt', (dts) => dts.map((d) => [d.textContent, d.nextElementSibling.textContent]));
    assert.deepEqual(kv.filter(([k]) => ['Posts', 'Friends', 'Followers', 'Following'].includes(k)),
      [['Posts', '2'], ['Friends', '—'], ['Followers', '—'], ['Following', '—']]);
    assert.match(await page.textContent('#statsHub'), /—: the Hub didn't send friends, followers, following\./);
    await closeRouted(page);
  });
});
