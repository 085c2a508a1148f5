// The page "Tunes & wheel packs" over answers the test gives: the two tabs, the empty
// texts, moving a pack aside and the list of packs set aside.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, suiteProgram, until, closeRouted } from './harness.mjs';

const json = (v) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(v) });

describe('Tunes & wheel packs page', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('menu entry, heading and the empty Mine list', async () => {
    const page = await s.browser.newPage();
    const asked = [];
    await page.route('**/api/tw/tunes*', (r) => { asked.push(new URL(r.request().url()).search); r.fulfill(json({ ok: true, result: [] })); });
    await page.goto(s.prog.base + '/#tunes');
    await until(async () => (await page.textContent('#pageTitle')) === 'Tunes & wheels', 'the heading, as in the menu');
    assert.equal(await page.textContent('#menu a[data-page="tunes"]').then((t) => t.includes('Tunes & wheels')), true);
    assert.deepEqual(await page.$$eval('#twTabs button', (b) => b.map((x) => x.textContent)), ['Tunes', 'Wheel packs']);
    await until(async () => (await page.textContent('#twEmpty')) === 'No tunes found.', 'the empty text');
    await page.click('#twSorts button[data-sort="mine"]');
    await until(async () => (await page.textContent('#twEmpty')) === "You haven't shared a tune yet. Share one from the Tune Studio in the game.", 'the Mine text');
    assert.ok(asked.includes('?sort=mine'));
    await closeRouted(page);
  });

  test('Remove moves a pack aside and lists it with Put back', async () => {
    const page = await s.browser.newPage();
    let aside = false;
    const posts = [];
    await page.route('**/api/tw/packs', (r) => {
      const req = r.request();
      if (req.method() === 'POST') { posts.push(JSON.parse(req.postData())); aside = true; return r.fulfill(json({ ok: true, result: null })); }
      const packs = aside ? [] : [{ id: '0123456789ab', name: 'Rims', version: '12', author: 'Anna', tires: 4, size: 2048, downloads: 3, status: 'approved', mine: false, installed: true, update: false }];
      const removed = aside ? [{ ID: '0123456789ab', Name: 'Rims', Version: '12', SHA256: 'ab', Tires: 4 }] : [];
      return r.fulfill(json({ ok: true, result: { packs, removed, running: false } }));
    });
    page.on('dialog', (d) => d.accept());
    await page.goto(s.prog.base + '/#tunes');
    await page.route('**/api/tw/tunes*', (r) => r.fulfill(json({ ok: true, result: [] })));
    await page.click('#twTabs button[data-twtab="packs"]');
    await until(async () => (await page.$$('#twList .twcard')).length === 1, 'the pack card');
    await page.click('#twList .twcard button:has-text("Remove")');
    await until(async () => (await page.textContent('#twNote')) === 'Moved aside', 'the note');
    assert.deepEqual(posts, [{ act: 'remove', id: '0123456789ab' }]);
    await until(async () => (await page.textContent('#twAside')).includes('Moved aside (1)'), 'the aside list');
    assert.equal(await page.textContent('#twAside .twaside button'), 'Put back');
    assert.equal(await page.textContent('#twEmpty'), 'No wheel packs yet.');
    await closeRouted(page);
  });
});
