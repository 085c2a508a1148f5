// The desktop Friends page in Chromium against the stand-in Hub: rows in status and
// name order with the counts and the friend requests they count, the online list
// failing, appear offline, and Message.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { skipReason, startProgram, launchBrowser, makeHome, until, toastText } from './harness.mjs';
import { startVoiceHub, voiceHome } from './voicehub.mjs';

process.env.BROWSER = 'true';  // the chat opens in the PC's browser: nothing here
const LONG = 30000;

describe('friends page', { skip: skipReason }, () => {
  let hub, home, prog, browser, onlineFails = false;
  before(async () => {
    hub = await startVoiceHub();
    const me = hub.account('Anna');
    hub.answer('GET', '/api/friends', () => ({
      friends: [{ id: 'f1', name: 'zed' }, { id: 'f2', name: 'Bert', farm: 'Hill Farm' }, { id: 'f3', name: 'carl' }, { id: 'f4', name: 'Dora' }],
      incoming: [{ id: 'r1', name: 'Kim' }],
    }));
    hub.answer('GET', '/api/friends/online', () => (onlineFails ? [500, { error: 'down' }] : {
      friends: [{ id: 'f3', game: 'fs25', gameName: 'Farming', level: 'Riverbend', server: 'Srv' }, { id: 'f1', game: '' }],
    }));
    hub.answer('GET', '/api/me', () => ({ hideOnline: false }));
    hub.answer('POST', '/api/me/online', (who, body) => ({ hide: !!(body && body.hide) }));
    home = makeHome();
    voiceHome(home, hub, me);
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    await hub?.close();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('rows, counts, status error, appear offline and Message', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#friends');
    await until(async () => (await page.$$('.frRow')).length === 4, 'four rows', LONG);
    assert.deepEqual(await page.$$eval('.frRow', (rs) => rs.map((r) => r.dataset.id)), ['f3', 'f1', 'f2', 'f4']);
    assert.equal(await page.textContent('#frCounts'), '1 playing · 2 of 4 online · 1 friend request');
    // the request the count names is listed, by name, with where to answer it
    assert.deepEqual(await page.$$eval('.frRequest', (rs) => rs.map((r) => [r.dataset.id, r.querySelector('b').textContent])), [['r1', 'Kim']]);
    assert.match(await page.textContent('#frRequests'), /^Friend request.*Answer friend requests from the phone in the game, or on the Hub's website\.$/);
    assert.equal(await page.textContent('.frRow[data-id="f3"] .frStatus'), 'Playing Farming · Riverbend · Srv');
    assert.ok(await page.isVisible('#frHideRow'));

    await page.check('#frHide');
    await until(() => hub.seen('POST', '/api/me/online').length === 1, 'the appear-offline switch', LONG);
    assert.deepEqual(hub.seen('POST', '/api/me/online')[0].body, { hide: true });

    await page.click('.frRow[data-id="f2"] button');
    await until(async () => (await toastText(page)) === 'Opening the chat in your browser', 'the chat to open', LONG);
    const chat = await page.evaluate(async () => (await fetch('/api/b3friends/chat', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"id":"f2"}' })).json());
    assert.equal(chat.url, hub.url + '/app#/messages/f2');

    onlineFails = true;
    await page.evaluate(() => { location.hash = '#overview'; });
    await page.evaluate(() => { location.hash = '#friends'; });
    await until(async () => (await page.textContent('#frStatusErr')) === "Couldn't get who's online right now; everyone shows as offline.", 'the status error', LONG);
    assert.equal(await page.textContent('#frCounts'), '0 playing · 0 of 4 online · 1 friend request');
  });
});
