// Gift notices on the program's page in Chromium against the stand-in Hub: two gifts
// the installer refuses become cards, newest first, with their headings; a title with
// markup shows as text; OK removes a card for good.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { skipReason, startProgram, launchBrowser, makeHome, until } from './harness.mjs';
import { startVoiceHub, voiceHome } from './voicehub.mjs';

const LONG = 90000;  // the installer's first pass comes about 20 s after the start

describe('gift notices', { skip: skipReason }, () => {
  let hub, home, prog, browser;
  before(async () => {
    hub = await startVoiceHub();
    const me = hub.account('Anna');
    hub.answer('GET', '/api/gift/vorn', () => ({
      send: [{ id: 'bad', title: '<b>x</b>', file: 'a.zip', size: 5, sha256: 'a'.repeat(64) },
        { id: '00000000aa', title: 'Barn', file: 'a.rar', size: 5, sha256: 'a'.repeat(64) }],
    }));
    hub.answer('POST', '/api/gift/vorn/done', () => ({}));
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

  test('cards newest first, escaped, and OK removes one', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/');
    await until(async () => (await page.$$('#giftCards .giftCard')).length === 2, 'two gift cards', LONG);
    const heads = await page.$$eval('#giftCards .giftHead', (hs) => hs.map((h) => h.textContent));
    assert.deepEqual(heads, ["Your gift couldn't be put in your mods folder", "Your gift couldn't be put in your mods folder"]);
    const texts = await page.$$eval('#giftCards .giftText', (ts) => ts.map((t) => t.textContent));
    assert.equal(texts[0], "Barn: the gift's file name isn't safe to use. You can download it on the website: Settings > Your farm & game > My gifts.");
    assert.equal(texts[1], '<b>x</b>: bad gift id. You can download it on the website: Settings > Your farm & game > My gifts.');
    assert.equal(await page.$$eval('#giftCards b', (bs) => bs.length), 0);

    await page.click('#giftCards button[data-id="00000000aa"]');
    await until(async () => (await page.$$('#giftCards .giftCard')).length === 1, 'one card left', LONG);
    const list = await page.evaluate(async () => (await fetch('/api/gifts')).json());
    assert.deepEqual(list.notices.map((n) => [n.id, n.seen]), [['00000000aa', true], ['bad', false]]);
    await page.reload();
    await until(async () => (await page.$$('#giftCards .giftCard')).length === 1, 'still one card after a reload', LONG);
  });
});
