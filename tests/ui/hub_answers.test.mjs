// What the pages say when the Hub was reached and said no: what failed, with the Hub's
// words as the detail, and "can't be reached" only when it wasn't reached.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, until, suiteProgram, closeRouted, toastText } from './harness.mjs';

const json = (v) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(v) });
const NO = { ok: false, error: 'Not here' };

describe('Hub answers on the pages', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('Tunes says which list failed to load, in the error style', async () => {
    const page = await s.browser.newPage();
    await page.route('**/api/tw/tunes*', (r) => r.fulfill(json({ ok: false, error: 'not here' })));
    await page.goto(s.prog.base + '/#tunes');
    await until(async () => (await page.textContent('#twEmpty')) === "Couldn't load the shared tunes: not here", 'the tunes error');
    assert.match(await page.getAttribute('#twEmpty', 'class'), /\berr\b/);
    await closeRouted(page);
  });

  test('ATS tells a Hub that said no from one that could not be reached', async () => {
    const cases = [
      [{ error: 'not here', hubStatus: 404 }, "The server didn't give the waiting list: not here"],
      [{ error: 'Could not connect to server' }, "The server can't be reached right now: Could not connect to server"],
    ];
    for (const [extra, want] of cases) {
      const page = await s.browser.newPage();
      await page.route('**/api/ats/access*', (r) => r.fulfill(json({ known: false, canSee: false, public: false, signedIn: true, joined: false, count: 0, ...extra })));
      await page.goto(s.prog.base + '/#ats');
      await until(async () => (await page.textContent('#atsSoonHint')) === want, want);
      await closeRouted(page);
    }
  });

  test('Share, Mark read and Appear offline say what failed, with the Hub\'s words after it', async () => {
    const page = await s.browser.newPage();
    await page.route('**/api/shots', (r) => r.fulfill(json({ ok: true, hasFolder: true, folder: '/g/shots', signedIn: true, shots: [{ name: 'a.png', size: 1, at: 1 }] })));
    await page.route('**/api/wall/shot?*', (r) => r.fulfill({ status: 404, body: '' }));
    await page.route('**/api/shots/share', (r) => r.fulfill(json(NO)));
    await page.route('**/api/b3notifs', (r) => r.fulfill(json({ ok: true, toast: false, canToast: false, unread: 1, errors: [],
      items: [{ key: 'm:1', group: 'mail', title: 'Hello', text: '', time: 0, read: false, count: 1 }] })));
    await page.route('**/api/b3notifs/act', (r) => r.fulfill(json(NO)));
    await page.route('**/api/b3friends', (r) => r.fulfill(json({ ok: true, friends: [], playing: 0, online: 0, requests: 0, hideOnline: false })));
    await page.route('**/api/b3friends/hide', (r) => r.fulfill(json(NO)));

    await page.goto(s.prog.base + '/#shots');
    await until(async () => !(await page.isDisabled('#shotsShare')), 'the share button');
    await page.click('#shotsShare');
    await until(async () => (await toastText(page)) === "Couldn't share the screenshot: Not here", 'the share toast');

    await page.evaluate(() => { location.hash = '#notifs'; });
    await until(() => page.isVisible('.nfRead'), 'the Mark read button');
    await page.click('.nfRead');
    await until(async () => (await toastText(page)) === "Couldn't mark it read: Not here", 'the mark read toast');

    await page.evaluate(() => { location.hash = '#friends'; });
    await until(() => page.isVisible('#frHide'), 'the Appear offline switch');
    // The page puts the switch back as soon as the Hub says no, which can be before
    // a check() would look at it, so this clicks and waits for the toast instead.
    await page.click('#frHide');
    await until(async () => (await toastText(page)) === "Couldn't make you appear offline: Not here", 'the appear offline toast');
    assert.equal(await page.isChecked('#frHide'), false);
    await closeRouted(page);
  });
});
