// The desktop pages the batch scripts draw: controller tester, badges and My stats.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, until, suiteProgram } from './harness.mjs';

const DOWN = "Ostrevane Vorn isn't answering. Is it still running?";
const json = (v) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(v) });

describe('desktop pages', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('the scripts are served with their headers', async () => {
    for (const p of ['/b2ui.js', '/b3ui.js']) {
      const r = await fetch(s.prog.base + p);
      assert.equal(r.status, 200);
      assert.equal(r.headers.get('content-type'), 'application/javascript; charset=utf-8');
      assert.equal(r.headers.get('cache-control'), 'no-cache');
    }
  });

  test('the controller tester polls while shown and lists no controller', async () => {
    const page = await s.browser.newPage();
    let asked = 0;
    page.on('request', (r) => { if (new URL(r.url()).pathname === '/api/ctrltest') asked++; });
    await page.goto(s.prog.base + '/#pads');
    await until(async () => (await page.textContent('#ctMsg')) === 'No controller is plugged in.', 'the empty list');
    const before = asked;
    await page.waitForTimeout(500);
    assert.ok(asked - before >= 3, `only ${asked - before} polls in 500 ms`);
    await page.goto(s.prog.base + '/#overview');
    await page.waitForTimeout(200);
    const after = asked;
    await page.waitForTimeout(400);
    assert.equal(asked, after, 'polls went on while another page was shown');
    await page.close();
  });

  test('badges: signed out, a list, and a program that does not answer', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#badges');
    await until(async () => (await page.textContent('#badgeMsg')).startsWith('Sign in to the Ostrevane Hub'), 'the sign-in sentence');

    await page.route('**/api/badges', (r) => r.fulfill(json({ ok: true, name: 'Ana', badges: [
      { key: 'a', label: 'First field', about: 'Sowed a field', have: true },
      { key: 'b', label: 'Harvester', about: 'Harvest 100 fields', how: 'Keep at it', have: false }] })));
    await page.goto(s.prog.base + '/#overview');
    await page.goto(s.prog.base + '/#badges');
    await until(async () => (await page.textContent('#badgeMsg')) === 'You have 1 of 2 badges.', 'the badge count');
    assert.equal(await page.textContent('#badgeTitle'), 'Badges of Ana');
    assert.equal(await page.locator('#badgeList .card').count(), 2);
    assert.match(await page.textContent('#badgeList'), /Keep at it/);

    await page.route('**/api/badges', (r) => r.abort());
    await page.goto(s.prog.base + '/#overview');
    await page.goto(s.prog.base + '/#badges');
    await until(async () => (await page.textContent('#badgeMsg')) === DOWN, 'the failure text');
    await page.close();
  });

  test('my stats: no game, then a game with an odometer and a Hub profile, then no answer', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#stats');
    await until(async () => /hasn't found your game folder/.test(await page.textContent('#statsGame')) ||
      /Savegames/.test(await page.textContent('#statsGame')), 'the game block');
    assert.match(await page.textContent('#statsHub'), /Sign in to the Ostrevane Hub/);

    await page.route('**/api/mystats', (r) => r.fulfill(json({ ok: true,
      saves: { count: 2, minutes: 125, list: [{ slot: 1, name: 'Farm', money: 1000, minutes: 60, playTime: '1:00' }] },
      odometer: { meters: 12345, vehicles: 3 },
      hub: { signedIn: true, name: 'Ana', posts: 4, friends: 2, followers: 1, following: 0, badges: 5, badgesAll: 12 } })));
    await page.goto(s.prog.base + '/#overview');
    await page.goto(s.prog.base + '/#stats');
    await until(async () => /12[.,]3 km/.test(await page.textContent('#statsOdo')), 'the distance');
    assert.match(await page.textContent('#statsGame'), /Savegames2/);
    assert.match(await page.textContent('#statsHub'), /NameAna/);
    assert.match(await page.textContent('#statsHub'), /5 of 12/);

    await page.route('**/api/mystats', (r) => r.abort());
    await page.goto(s.prog.base + '/#overview');
    await page.goto(s.prog.base + '/#stats');
    await until(async () => (await page.textContent('#statsMsg')) === DOWN, 'the failure text');
    await page.close();
  });
});
