// The Savegames page, against the real program (no game folder, then a game folder with a
// save that can't be read and names in other scripts) and against scripted replies of its
// routes; the names are looked at on My stats and in the World launcher too.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, until, suiteProgram, closeRouted, makeGameFolder, worldPage } from './harness.mjs';

const json = (v) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(v) });
// A 1 × 1 PNG for the card pictures.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

describe('savegames page', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('without a game folder the page says how to find it', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#saves');
    await until(async () => /hasn't found your game folder yet/.test(await page.textContent('#saveMsg')), 'the hint');
    await page.close();
  });

  test('cards with pictures; rename, copy, remove, put back and the import check', async () => {
    const page = await s.browser.newPage();
    const list = {
      ok: true, free: 3, running: false, signedIn: true, hub: 'http://hub.test',
      saves: [
        { slot: 2, name: 'Big farm', map: 'Riverbend', farm: 'Home', money: 1234.5, playTime: '2 h 5 min', saved: '2025-03-14', savedAt: 5, mods: 2, size: 2097152, pic: true },
        { slot: 1, name: 'Savegame 1', map: '', farm: '', money: 0, playTime: '—', saved: '', savedAt: 4, mods: 0, size: 10, pic: false },
      ],
      removed: [{ id: 'savegame4_20250101-120000', slot: 4, name: 'Old', map: 'Hills', removedAt: 1735732800 }],
    };
    const posts = [];
    let pics = 0;
    await page.route('**/api/saves', (r) => r.fulfill(json(list)));
    await page.route('**/api/saves/shared', (r) => r.fulfill(json({ ok: true, shares: [], limits: { perPlayer: 3 } })));
    await page.route('**/api/saves/pic?*', (r) => { pics++; return r.fulfill({ status: 200, contentType: 'image/png', body: PNG }); });
    await page.route('**/api/saves/mods?*', (r) => r.fulfill(json({ ok: true, mods: [{ name: 'FS25_X', title: 'X', version: '1', have: false }] })));
    await page.route('**/api/saves/*', async (r) => {
      const req = r.request(), p = new URL(req.url()).pathname;
      if (req.method() !== 'POST') return r.fallback();
      const body = JSON.parse(req.postData() || '{}');
      posts.push({ p, body });
      if (p === '/api/saves/copy') return r.fulfill(json({ ok: true, slot: 3 }));
      if (p === '/api/saves/remove') return r.fulfill(json({ ok: true, id: 'savegame2_20250314-093015' }));
      if (p === '/api/saves/restore') return r.fulfill(json({ ok: true, slot: 4 }));
      if (p === '/api/saves/rename') return r.fulfill(json({ ok: false, error: 'Close Farming Simulator 25 first' }));
      if (p === '/api/saves/import' && !body.go)
        return r.fulfill(json({ ok: true, share: { id: '0123456789ab', name: 'Shared farm', map: 'Hills', ownerName: 'Kim' },
          mods: [{ name: 'FS25_Missing', have: false }, { name: 'pdlc_x', have: false, dlc: true }], free: 3, running: false }));
      if (p === '/api/saves/import') return r.fulfill(json({ ok: true, slot: 3 }));
      return r.fulfill(json({ ok: true }));
    });
    page.on('dialog', (d) => d.type() === 'prompt' ? d.accept('New name') : d.accept());
    await page.goto(s.prog.base + '/#saves');
    await until(async () => (await page.locator('.saveCard').count()) === 2, 'two cards');
    assert.equal(await page.textContent('#saveMsg'), '2 saves · slot 3 is free');
    assert.equal(await page.locator('.saveCard[data-slot="2"] img.savePic').count(), 1);
    assert.equal(await page.locator('.saveCard[data-slot="1"] img.savePic').count(), 0);
    await until(async () => pics >= 1, 'the picture request');
    assert.match(await page.textContent('#saveRemoved'), /Old · Hills · from slot 4/);

    await page.click('.saveCard[data-slot="2"] [data-act=rename]');
    await until(async () => (await page.textContent('#saveMsg')) === 'Close Farming Simulator 25 first', 'the refusal');
    assert.deepEqual(posts.at(-1), { p: '/api/saves/rename', body: { slot: 2, name: 'New name' } });
    await page.click('.saveCard[data-slot="2"] [data-act=copy]');
    await until(async () => (await page.textContent('#saveMsg')) === 'Copied into slot 3.', 'the copy');
    await page.click('.saveCard[data-slot="2"] [data-act=remove]');
    await until(async () => (await page.textContent('#saveMsg')) === 'Moved to Removed saves.', 'the removal');
    assert.deepEqual(posts.at(-1), { p: '/api/saves/remove', body: { slot: 2 } });
    await page.click('.removedSave button');
    await until(async () => (await page.textContent('#saveMsg')) === 'Back in slot 4.', 'the restore');
    assert.deepEqual(posts.at(-1).body, { id: 'savegame4_20250101-120000' });
    await page.click('.saveCard[data-slot="2"] [data-act=mods]');
    await until(async () => /X 1 \(missing\)/.test(await page.textContent('.saveCard[data-slot="2"]')), 'the mod rows');

    await page.fill('#importLink', 'http://hub.test/saves/0123456789ab');
    await page.click('#importCheck');
    await until(async () => (await page.textContent('#importShare')) === 'Shared farm · Hills · shared by Kim', 'the check');
    assert.match(await page.textContent('#importOut'), /2 mods, 1 missing/);
    assert.deepEqual(posts.at(-1).body, { link: 'http://hub.test/saves/0123456789ab', go: false });
    await page.click('#importGo');
    await until(async () => (await page.textContent('#importOut')) === 'Imported into slot 3.', 'the import');
    assert.deepEqual(posts.at(-1).body, { link: 'http://hub.test/saves/0123456789ab', go: true });
    await page.close();
  });

  test('a save whose picture is missing is asked once; a name over 30 characters is shown cut before it is saved', async () => {
    const page = await s.browser.newPage();
    const list = { ok: true, free: 3, running: false, signedIn: false, hub: '',
      saves: [{ slot: 2, name: 'Big farm', map: 'Riverbend', farm: '', money: 0, playTime: '1 h', saved: '', savedAt: 5, mods: 0, size: 10, pic: true }],
      removed: [] };
    let pics = 0;
    const posts = [];
    await page.route('**/api/saves', (r) => r.fulfill(json(list)));
    await page.route('**/api/saves/shared', (r) => r.fulfill(json({ ok: true, shares: [], limits: { perPlayer: 3 } })));
    await page.route('**/api/saves/pic?*', (r) => { pics++; return r.fulfill({ status: 404, contentType: 'text/plain', body: '404 page not found' }); });
    await page.route('**/api/saves/rename', (r) => { posts.push(JSON.parse(r.request().postData())); return r.fulfill(json({ ok: true })); });
    const long = 'A very long name for my farm by the river';  // 41 characters
    const asked = [];
    let agree = false;
    page.on('dialog', (d) => {
      asked.push([d.type(), d.message()]);
      if (d.type() === 'prompt') return d.accept(long);
      return agree ? d.accept() : d.dismiss();
    });
    await page.goto(s.prog.base + '/#saves');
    await until(async () => pics === 1 && (await page.locator('.saveCard img.savePic').count()) === 0, 'the missing picture dropped');
    // redraws (each visit of the page lists the saves again) don't ask for it again
    for (let i = 0; i < 3; i++) {
      await page.evaluate(() => { location.hash = '#overview'; });
      await page.evaluate(() => { location.hash = '#saves'; });
      await until(async () => (await page.locator('.saveCard').count()) === 1, 'the card');
    }
    await page.waitForTimeout(300);
    assert.equal(pics, 1);

    await page.click('.saveCard [data-act=rename]');
    await until(() => asked.length === 2, 'the question about the cut');
    assert.match(asked[0][1], /at most 30 characters/);
    assert.equal(asked[1][0], 'confirm');
    assert.match(asked[1][1], /will be saved as \u201cA very long name for my farm \u2026\u201d/);
    assert.equal(posts.length, 0, 'nothing is saved when the user says no');
    agree = true;
    await page.click('.saveCard [data-act=rename]');
    await until(() => posts.length === 1, 'the rename');
    assert.deepEqual(posts[0], { slot: 2, name: long });
    await closeRouted(page);
  });

  test('a card leaves out a date and a size the save doesn\'t give, and marks a save that needs a missing mod', async () => {
    const page = await s.browser.newPage();
    const list = { ok: true, free: 4, running: false, signedIn: false, hub: '', removed: [],
      saves: [
        { slot: 1, name: 'Dated', map: 'Hills', farm: '', money: 10, playTime: '1 h', saved: '2025-03-14', savedAt: 5, mods: 3, size: 2097152, pic: false, missing: 2 },
        { slot: 2, name: 'Undated', map: 'Hills', farm: '', money: 10, playTime: '1 h', saved: '', savedAt: 4, mods: 1, size: 0, pic: false, missing: 0 },
        { slot: 3, name: 'One gone', map: 'Hills', farm: '', money: 10, playTime: '1 h', saved: '', savedAt: 3, mods: 1, size: 10, pic: false, missing: 1 }] };
    await page.route('**/api/saves', (r) => r.fulfill(json(list)));
    await page.route('**/api/saves/shared', (r) => r.fulfill(json({ ok: true, shares: [], limits: { perPlayer: 3 } })));
    await page.goto(s.prog.base + '/#saves');
    await until(async () => (await page.locator('.saveCard').count()) === 3, 'three cards');
    const line = (slot) => page.textContent(`.saveCard[data-slot="${slot}"] p.small.muted`);
    assert.equal(await line(1), 'Money 10 · 1 h · saved 2025-03-14 · 2.0 MB');
    assert.equal(await line(2), 'Money 10 · 1 h');
    const mark = (slot) => page.$eval(`.saveCard[data-slot="${slot}"]`, (c) => { const m = c.querySelector('.saveMissing'); return m ? m.textContent : ''; });
    assert.equal(await mark(1), "2 mods missing This save needs mods your mods folder doesn't have: Mods lists them.");
    assert.equal(await mark(2), '');
    assert.equal(await mark(3), "1 mod missing This save needs a mod your mods folder doesn't have: Mods lists it.");
    await closeRouted(page);
  });
});

// A careerSavegame.xml as the game writes it.
const career = (name, playTime = '650') => '<?xml version="1.0" encoding="utf-8" standalone="no"?>\n<careerSavegame revision="2">\n'
  + `  <settings>\n    <savegameName>${name}</savegameName>\n    <mapId>MapUS</mapId>\n    <mapTitle>Riverbend Springs</mapTitle>\n`
  + '    <saveDateFormatted>2025-03-14</saveDateFormatted>\n  </settings>\n'
  + `  <statistics>\n    <money>625003</money>\n    <playTime>${playTime}</playTime>\n  </statistics>\n</careerSavegame>\n`;
const ARABIC = 'مزرعة الشمس';
const LONG = 'A'.repeat(60);

describe('savegames of a real game folder', { skip: skipReason }, () => {
  let game;
  const s = suiteProgram((home) => {
    game = makeGameFolder(home);
    for (let n = 1; n <= 19; n++) {
      const dir = path.join(game, 'savegame' + n);
      fs.mkdirSync(dir, { recursive: true });
      fs.writeFileSync(path.join(dir, 'careerSavegame.xml'), career(n === 5 ? ARABIC : n === 6 ? LONG : 'Farm ' + n));
    }
    // slot 7's career file cut short, as a crash while saving leaves it
    const seven = path.join(game, 'savegame7', 'careerSavegame.xml');
    const bytes = fs.readFileSync(seven);
    fs.writeFileSync(seven, bytes.subarray(0, bytes.length >> 1));
  });
  const readable = (page) => page.locator('.saveCard:not(.saveUnreadable)').count();

  test('a save that can\'t be read has a card, counts as used in every message, and can be removed', async () => {
    const page = await s.browser.newPage();
    const opened = [];
    // the folder opener of the desktop is not started from a test
    await page.route('**/api/saves/open', (r) => { opened.push(JSON.parse(r.request().postData())); return r.fulfill(json({ ok: true })); });
    page.on('dialog', (d) => d.accept());
    await page.goto(s.prog.base + '/#saves');
    await until(async () => (await readable(page)) === 18 && (await page.locator('.saveUnreadable').count()) === 1, 'the cards');
    assert.equal(await page.textContent('#saveMsg'), "19 saves, 1 of them can't be read · slot 20 is free");
    const card = page.locator('.saveUnreadable');
    assert.equal(await card.getAttribute('data-slot'), '7');
    assert.equal(await card.locator('h3').textContent(), "Slot 7: this save can't be read");
    assert.deepEqual(await card.locator('button').allTextContents(), ['Remove', 'Open folder']);

    await card.locator('[data-act=open]').click();
    await until(async () => (await page.textContent('#saveMsg')) === 'Opened the folder of slot 7.', 'the folder opened');
    assert.deepEqual(opened, [{ slot: 7 }]);

    // the one free slot takes one copy; the next is refused, and the count says why
    await page.click('.saveCard[data-slot="1"] [data-act=copy]');
    await until(async () => (await page.textContent('#saveMsg')) === 'Copied into slot 20.', 'the copy');
    await page.click('.saveCard[data-slot="1"] [data-act=copy]');
    await until(async () => (await page.textContent('#saveMsg')) === 'All 20 save slots are used - remove a save first', 'the refusal');
    await page.reload();
    await until(async () => (await readable(page)) === 19, 'the copy listed');
    assert.equal(await page.textContent('#saveMsg'), "20 saves, 1 of them can't be read · all 20 slots are used");
    // My stats counts them the same way
    await page.evaluate(() => { location.hash = '#stats'; });
    await until(async () => /Savegames/.test(await page.textContent('#statsGame')), 'My stats');
    assert.match(await page.textContent('#statsGame'), /Savegames20, 1 of them can't be readPlay time/);
    await page.evaluate(() => { location.hash = '#saves'; });

    await page.click('.saveUnreadable [data-act=remove]');
    await until(async () => (await page.textContent('#saveMsg')) === 'Moved to Removed saves.', 'the removal');
    await until(async () => (await page.locator('.saveUnreadable').count()) === 0, 'the card gone');
    assert.match(await page.textContent('#saveRemoved'), /Savegame 7 · from slot 7/);
    assert.ok(!fs.existsSync(path.join(game, 'savegame7')));
    assert.equal(fs.readdirSync(path.join(game, 'savegames_removed')).filter((n) => n.startsWith('savegame7_')).length, 1);
    await page.reload();
    await until(async () => (await readable(page)) === 19, 'the list again');
    assert.equal(await page.textContent('#saveMsg'), '19 saves · slot 7 is free');
    await closeRouted(page);
  });

  // Where a name stands in a line and whether a box keeps its contents inside.
  const nameBeforeMoney = (line) => line.evaluate((p) => {
    const bdi = p.querySelector('bdi');
    const text = [...p.childNodes].find((n) => n.nodeType === 3 && n.textContent.includes('625,003'));
    if (!bdi || !text) return 'no name or no money in ' + p.textContent;
    const r = document.createRange();
    const at = text.textContent.indexOf('625,003');
    r.setStart(text, at);
    r.setEnd(text, at + 7);
    const name = bdi.getBoundingClientRect(), money = r.getBoundingClientRect();
    return name.right <= money.left + 0.5 && name.top < money.bottom ? '' : 'the name isn\'t before the money: ' + JSON.stringify({ name, money });
  });
  const spills = (box) => box.evaluate((b) => {
    const outer = b.getBoundingClientRect();
    const out = [...b.querySelectorAll('*')].filter((e) => e.getClientRects().length && e.getBoundingClientRect().right > outer.right + 0.5);
    return out.map((e) => e.tagName + ' ' + e.textContent.slice(0, 30));
  });

  for (const width of [1280, 800]) {
    test(`at ${width} px names users gave keep their line in order and stay inside their cards`, async () => {
      const page = await s.browser.browser.newPage({ viewport: { width, height: 900 } });
      await page.goto(s.prog.base + '/#stats');
      const row = (slot) => page.locator('#statsGame p.statsSave', { hasText: '#' + slot + ' ' });
      await until(async () => (await row(5).count()) === 1, 'the save rows on My stats');
      assert.equal(await row(5).textContent(), `#5 ${ARABIC} · 625,003 · 10 h 50 min`);
      assert.equal(await nameBeforeMoney(row(5)), '');
      assert.deepEqual(await spills(page.locator('#statsGame')), []);
      assert.equal(await row(6).locator('bdi').textContent(), LONG);

      await page.evaluate(() => { location.hash = '#saves'; });
      await until(async () => (await page.locator('.saveCard[data-slot="6"]').count()) === 1, 'the save cards');
      for (const slot of [5, 6]) assert.deepEqual(await spills(page.locator(`.saveCard[data-slot="${slot}"]`)), [], 'card ' + slot);
      assert.equal(await page.locator('.saveCard[data-slot="5"] h3 bdi').textContent(), ARABIC);
      assert.equal(await page.$eval('#content', (c) => c.scrollWidth > c.clientWidth), false, 'the page scrolls sideways');

      // the World launcher: a long name is cut, and Play stays in the window
      await worldPage(page, s.prog.base, 'home');
      const career6 = page.locator('.career', { has: page.locator(`b[title="${LONG}"]`) });
      await until(async () => (await career6.count()) === 1, 'the careers');
      const play = await career6.locator('button').boundingBox();
      assert.ok(play && play.x >= 0 && play.x + play.width <= width, JSON.stringify(play));
      const name = await career6.locator('b').evaluate((b) => ({ cut: b.scrollWidth > b.clientWidth, ellipsis: getComputedStyle(b).textOverflow === 'ellipsis' }));
      assert.ok(name.ellipsis && (width > 1000 || name.cut), JSON.stringify(name));
      assert.equal(await page.locator('.career', { hasText: ARABIC }).locator('b').getAttribute('dir'), 'auto');
      // and every career's name starts at the same edge, the one in Arabic too
      const lefts = await page.$$eval('.career b', (bs) => bs.map((b) => { const r = document.createRange(); r.selectNodeContents(b); return Math.round(r.getBoundingClientRect().left); }));
      assert.equal(new Set(lefts).size, 1, JSON.stringify(lefts));
      await page.close();
    });
  }

  test('the World launcher keeps the signed-in name and the servers\' names apart from the words around them', async () => {
    const page = await s.browser.newPage();
    await page.route('**/api/world/status', async (r) => {
      const resp = await r.fetch();
      await r.fulfill({ response: resp, json: { ...(await resp.json()), signedIn: true, name: ARABIC } });
    });
    await page.route('**/api/world/servers', (r) => r.fulfill(json({ ok: true, servers: [{ name: ARABIC, players: 3, max: 16 }] })));
    await page.goto(s.prog.base + '/world/');
    await until(async () => (await page.locator('#bootChecks bdi').count()) === 1, 'the signed-in line');
    const isolated = (sel) => page.$$eval(sel, (bs) => bs.map((b) => [b.dir, b.textContent]));
    assert.deepEqual(await isolated('#bootChecks bdi'), [['auto', ARABIC]]);
    assert.equal(await page.textContent('#bootChecks li:last-child'), '✓ Signed in as ' + ARABIC);
    await until(() => page.isVisible('#title'), 'the title screen');
    assert.deepEqual(await isolated('#titleWho bdi'), [['auto', ARABIC]]);
    await page.evaluate(() => { document.getElementById('singleBtn').click(); document.querySelector('#nav button[data-page="servers"]').click(); });
    await until(async () => (await page.locator('#serversBox .row').count()) === 1, 'the server row');
    assert.deepEqual(await isolated('#serversBox .row bdi'), [['auto', ARABIC]]);
    assert.equal(await page.textContent('#serversBox .row'), ARABIC + ' · 3/16 players');
    await closeRouted(page);
  });
});
