// The desktop Notifications page in Chromium against the stand-in Hub: the entries of
// the three sources with their counts, the tabs, the actions and the tray switch.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until, toastText } from './harness.mjs';
import { startVoiceHub, voiceHome } from './voicehub.mjs';

process.env.BROWSER = 'true';  // "Open" goes to the PC's browser: nothing here
const LONG = 30000;

describe('notifications page', { skip: skipReason }, () => {
  let hub, home, prog, browser;
  const now = Date.now();
  before(async () => {
    hub = await startVoiceHub();
    const me = hub.account('Anna');
    hub.answer('GET', '/api/notifications', () => ({ notifications: [
      { id: 'n1', kind: 'like', name: '', from: 'u1', time: now - 60000 },
      { id: 'n2', kind: 'follow', name: 'Bert', from: 'u2', time: now - 7200000, read: true },
    ] }));
    hub.answer('GET', '/api/me/chatunread', () => [404, {}]);
    hub.answer('GET', '/api/mail', () => ({ rev: 3, more: false, mails: [
      { id: 'm1', box: 'in', fromName: 'Quinn', subject: 'Seeds', body: 'in the barn', time: now - 30000 },
    ] }));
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

  test('entries, counts, tabs, actions and the tray switch', async () => {
    const page = await browser.newPage();
    page.on('dialog', (d) => d.accept());
    await page.goto(prog.base + '/#notifs');
    await until(async () => (await page.$$('.nfRow')).length === 3, 'three entries', LONG);
    assert.deepEqual(await page.$$eval('.nfRow', (rs) => rs.map((r) => r.dataset.key)), ['m:m1', 'n:n1', 'n:n2']);
    assert.equal(await page.textContent('#nfCounts'), '2 unread · – chats · 1 mail');
    assert.equal(await page.textContent('.nfRow[data-key="n:n1"] .nfTitle'), 'Someone liked your post');
    assert.equal(await page.textContent('.nfRow[data-key="m:m1"] .nfTitle'), 'Quinn: Seeds');
    assert.equal(await page.textContent('#nfErrors'), '');

    await page.click('#nfTabs button[data-tab="mail"]');
    await until(async () => (await page.$$('.nfRow')).length === 1, 'the mail tab', LONG);
    await page.click('.nfRow[data-key="m:m1"] .nfRead');
    await until(() => hub.seen('POST', '/api/mail/act').length === 1, 'the mail to be marked read', LONG);
    assert.deepEqual(hub.seen('POST', '/api/mail/act')[0].body, { ids: ['m1'], action: 'read' });

    await page.click('#nfTabs button[data-tab="all"]');
    await page.click('.nfRow[data-key="n:n2"] .nfClear');
    await until(() => hub.seen('POST', '/api/notifications').length === 1, 'the clear', LONG);
    assert.deepEqual(hub.seen('POST', '/api/notifications')[0].body, { action: 'delete', id: 'n2' });

    await page.click('.nfRow[data-key="n:n1"] .nfOpen');
    await until(async () => (await toastText(page)) === 'Opening it in your browser', 'the profile to open', LONG);

    await page.click('#nfClearAll');
    await until(() => hub.seen('POST', '/api/notifications').length === 2, 'clear all', LONG);
    assert.deepEqual(hub.seen('POST', '/api/notifications')[1].body, { action: 'clear' });

    const bad = await page.evaluate(async () => (await fetch('/api/b3notifs/act', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"act":"read","key":"x:1"}' })).json());
    assert.deepEqual(bad, { ok: false, error: 'Which one?' });

    await page.check('#nfToast');
    const prefs = path.join(home, '.config', 'DaderururAriz', 'notifications.json');
    await until(() => fs.existsSync(prefs) && JSON.parse(fs.readFileSync(prefs, 'utf8')).toast === true, 'the tray switch saved', LONG);
  });
});
