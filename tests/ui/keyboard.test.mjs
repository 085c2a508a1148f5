// The page with the keyboard alone: Enter in a card's text field does what the card's
// Save or sign-in button does, and a box drawn again on a timer keeps the focus on the
// control that had it, so Tab goes on past it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, until, toastText, recordRequests, freePort, suiteProgram, closeRouted, sleep, configOnDisk, openSettled } from './harness.mjs';

// The focused control: its tag, id, data-mode and text, and the row it is in.
const focused = (page) => page.evaluate(() => {
  const e = document.activeElement;
  if (!e || e === document.body) return { tag: 'BODY' };
  const row = e.closest('[data-id]');
  return { tag: e.tagName, id: e.id, mode: e.dataset.mode || '', text: e.textContent.trim(), row: row ? row.dataset.id : '' };
});

describe('the page with the keyboard', { skip: skipReason }, () => {
  let deadHub = '';
  const s = suiteProgram(async (home) => {
    deadHub = `http://127.0.0.1:${await freePort()}`;  // nothing listens there
    const dir = path.join(home, '.config', 'DaderururAriz');
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({ hubURL: deadHub, place: 'Erick, OK' }), { mode: 0o600 });
  });

  test('Enter in a text field presses its card\'s Save or sign-in button', async () => {
    const page = await s.browser.newPage();
    const saves = recordRequests(page, '/api/config');
    const signins = recordRequests(page, '/api/hub/signin');
    await openSettled(page, s.prog.base, 'weather');
    await page.fill('#fPlace', 'Enter Town');
    await page.press('#fPlace', 'Enter');
    await until(async () => (await toastText(page)) === 'Saved', 'the Saved toast after Enter in Place');
    assert.equal(configOnDisk(s.home).place, 'Enter Town');
    // a field deeper in the card (Latitude sits in a row of its own) too
    await page.fill('#fLat', '41.5');
    await page.press('#fLat', 'Enter');
    await until(() => configOnDisk(s.home).lat === 41.5, 'the latitude saved by Enter');

    // Settings: the game program, and a program that isn't there is refused beside it
    await page.evaluate(() => { location.hash = '#settings'; });
    const exe = path.join(s.home, 'fs25.exe');
    fs.writeFileSync(exe, 'MZ');
    await page.fill('#fGameExe', exe);
    const n = saves.length;
    await page.press('#fGameExe', 'Enter');
    await until(() => configOnDisk(s.home).gameExe === exe, 'the game program saved by Enter');
    assert.equal(saves.length, n + 1, 'one save for one Enter');
    await page.fill('#fGameExe', '/no/such/game.exe');
    await page.press('#fGameExe', 'Enter');
    await until(async () => ((await page.$('#fGameExeErr')) ? await page.textContent('#fGameExeErr') : '').startsWith("There's no program at /no/such/game.exe"),
      'the refusal beside the field');

    // Hub: Enter in the password field signs in with both fields
    await page.evaluate(() => { location.hash = '#hub'; });
    await page.fill('#fLogin', 'tester');
    await page.fill('#fPassword', 'secret');
    await page.press('#fPassword', 'Enter');
    await until(() => signins.length === 1, 'the sign-in request');
    assert.deepEqual(JSON.parse(signins[0].body), { login: 'tester', password: 'secret' });
    // with the password missing, Enter in the login says so as the button does
    await page.fill('#fLogin', 'tester');
    await page.press('#fLogin', 'Enter');
    await until(async () => (await page.textContent('#signinMsg')) === 'Type your password first', 'the missing password');
    assert.equal((await focused(page)).id, 'fPassword');
    assert.equal(signins.length, 1);
    // Enter on a switch or in the feed list does not save
    const m = saves.length;
    await page.evaluate(() => { location.hash = '#weather'; });
    await page.focus('#fFeeds');
    await page.keyboard.press('Enter');
    await sleep(300);
    assert.equal(saves.length, m, 'Enter in the feed list is a new line');
    await page.close();
  });

  test('the Nearby voice box keeps the focus while it is drawn again each second', async () => {
    const page = await s.browser.newPage();
    await openSettled(page, s.prog.base, 'overview');
    await page.waitForSelector('#voxBox button[data-mode="muted"]');
    await page.focus('#voxBox button[data-mode="muted"]');
    // several of the box's drawing cycles
    await sleep(2600);
    assert.deepEqual(await focused(page), { tag: 'BUTTON', id: '', mode: 'muted', text: 'Muted', row: '' });
    await page.keyboard.press('Tab');
    assert.equal((await focused(page)).mode, 'ptt', 'Tab goes on to Push-to-talk');
    // Enter switches the mode; the box draws the new mode and the focus stays on its button
    await page.keyboard.press('Enter');
    await until(() => page.$eval('#voxBox button[data-mode="ptt"]', (b) => b.classList.contains('pri')), 'push-to-talk on');
    await page.waitForSelector('#voxHold');
    await sleep(1200);
    assert.equal((await focused(page)).mode, 'ptt', 'the focus after Enter on Push-to-talk');
    // Tab, with the box drawn in between, reaches the Activity box below it
    const seen = [];
    for (let i = 0; i < 14 && seen[seen.length - 1] !== 'activityRaw'; i++) {
      await page.keyboard.press('Tab');
      await sleep(250);
      const f = await focused(page);
      seen.push(f.id || f.tag + ':' + (f.mode || f.text));
    }
    assert.equal(seen[seen.length - 1], 'activityRaw', 'Tab went ' + seen.join(' > '));
    assert.ok(!seen.includes('BODY:'), 'the focus fell to the page: ' + seen.join(' > '));
    await fetch(s.prog.base + '/api/vox/set', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"mode":"muted"}' });
    await page.close();
  });

  test('a station list drawn again keeps the focus on the same station\'s button', async () => {
    const page = await s.browser.newPage();
    // every answer differs (the song title), so each poll draws the list again
    let polls = 0;
    await page.route('**/api/netradio', async (route) => {
      if (route.request().method() !== 'GET') return route.fulfill({ status: 200, contentType: 'application/json', body: '{"ok":true}' });
      polls++;
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({
        state: 'playing', title: 'Song ' + polls, vol: 50, cur: { id: 'b', name: 'Bee FM' }, supported: true,
        saved: [{ id: 'a', name: 'Ay FM', url: 'https://a.example/s' }, { id: 'b', name: 'Bee FM', url: 'https://b.example/s' }] }) });
    });
    await openSettled(page, s.prog.base, 'apps');
    await page.waitForSelector('#radioSaved li[data-id="b"] button.remove');
    await page.focus('#radioSaved li[data-id="b"] button.remove');
    await page.evaluate(() => { window.__old = document.activeElement; });
    const at = polls;
    await until(() => polls >= at + 2 && page.evaluate(() => !window.__old.isConnected), 'the list drawn again');
    assert.deepEqual(await focused(page), { tag: 'BUTTON', id: '', mode: '', text: 'Remove', row: 'b' });
    await page.keyboard.press('Tab');
    assert.equal((await focused(page)).id, 'radioAddUrl', 'Tab goes on below the list');
    await closeRouted(page);
  });
});
