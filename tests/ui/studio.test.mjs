// The Phone studio's wallpaper and ringtone tabs and the Performance page, against scripted replies
// of their routes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, until, suiteProgram } from './harness.mjs';

const json = (v) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(v) });
// A 2 × 1 PNG (red, blue): wide, so the frame keeps the full height.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8AAQv8BD/kD/YURmXYAAAAASUVORK5CYII=', 'base64');

describe('phone studio and performance', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('a screenshot framed, saved at 780 × 1600, taken out and put back', async () => {
    const page = await s.browser.newPage();
    let mine = [], removed = [];
    const posts = [];
    await page.route('**/api/wall/shots', (r) => r.fulfill(json({ ok: true, hasFolder: true, shots: [{ name: 'fsScreen_1.png', size: 10, at: 5 }] })));
    await page.route('**/api/wall/shot?*', (r) => r.fulfill({ status: 200, contentType: 'image/png', body: PNG }));
    await page.route('**/api/wall/img?*', (r) => r.fulfill({ status: 200, contentType: 'image/png', body: PNG }));
    await page.route('**/api/wall/mine', (r) => r.fulfill(json({ ok: true, mine, removed, w: 780, h: 1600 })));
    await page.route('**/api/wall/save', (r) => {
      const body = JSON.parse(r.request().postData());
      posts.push({ p: 'save', body });
      mine = [{ file: 'my_Sunset.png', name: 'Sunset', size: 1, at: 1 }];
      return r.fulfill(json({ ok: true, file: 'my_Sunset.png' }));
    });
    await page.route('**/api/wall/remove', (r) => { posts.push({ p: 'remove', body: JSON.parse(r.request().postData()) }); removed = mine; mine = []; return r.fulfill(json({ ok: true })); });
    await page.route('**/api/wall/back', (r) => { posts.push({ p: 'back', body: JSON.parse(r.request().postData()) }); mine = removed; removed = []; return r.fulfill(json({ ok: true })); });
    await page.goto(s.prog.base + '/#studio');
    await until(async () => (await page.locator('img.wallShot').count()) === 1, 'the screenshot thumbnail');
    assert.match(await page.getAttribute('img.wallShot', 'src'), /w=220$/);
    await page.click('img.wallShot');
    await until(async () => /Drag on the picture/.test(await page.textContent('#wallMsg')), 'the framed picture');
    await page.fill('#wallName', 'Sunset');
    await page.click('#wallSave');
    await until(async () => (await page.textContent('#wallMsg')) === 'Saved as my_Sunset.png.', 'the save');
    const sent = posts[0].body;
    assert.equal(sent.name, 'Sunset');
    assert.equal(sent.overwrite, false);
    assert.match(sent.png, /^data:image\/png;base64,/);
    const size = await page.evaluate(async (url) => { const i = new Image(); i.src = url; await i.decode(); return [i.naturalWidth, i.naturalHeight]; }, sent.png);
    assert.deepEqual(size, [780, 1600]);
    await until(async () => (await page.locator('#wallMine .wallTile').count()) === 1, 'the new wallpaper');
    await page.click('#wallMine .wallTile button');
    await until(async () => (await page.locator('#wallRemoved .wallTile').count()) === 1, 'taken out');
    assert.deepEqual(posts.at(-1), { p: 'remove', body: { f: 'my_Sunset.png' } });
    assert.match(await page.getAttribute('#wallRemoved .wallTile img', 'src'), /removed=1/);
    await page.click('#wallRemoved .wallTile button');
    await until(async () => (await page.locator('#wallMine .wallTile').count()) === 1, 'put back');
    assert.deepEqual(posts.at(-1), { p: 'back', body: { f: 'my_Sunset.png' } });
    await page.close();
  });

  test('a song loaded, its wave drawn, a part played and saved, taken out and put back', async () => {
    const page = await s.browser.newPage();
    let mine = [], removed = [];
    const calls = [];
    const peaks = Array.from({ length: 1200 }, (_, i) => (i % 10) / 10);
    const WAV = Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(40), Buffer.alloc(8000)]);
    await page.route('**/api/ring/load', (r) => {
      calls.push({ p: 'load', name: r.request().headers()['x-file-name'], size: r.request().postDataBuffer().length, method: r.request().method() });
      return r.fulfill(json({ ok: true, id: 'k3x', duration: 95.5, rate: 44100, peaks, cut: false }));
    });
    await page.route('**/api/ring/clip?*', (r) => { calls.push({ p: 'clip', q: Object.fromEntries(new URL(r.request().url()).searchParams) }); return r.fulfill({ status: 200, contentType: 'audio/wav', body: WAV }); });
    await page.route('**/api/ring/mine', (r) => r.fulfill(json({ ok: true, mine, removed })));
    await page.route('**/api/ring/save', (r) => {
      calls.push({ p: 'save', body: JSON.parse(r.request().postData()) });
      mine = [{ file: 'My_Song.wav', name: 'My Song', size: 88244, at: 1, secs: 1 }];
      return r.fulfill(json({ ok: true, file: 'My_Song.wav', name: 'My Song' }));
    });
    await page.route('**/api/ring/remove', (r) => { calls.push({ p: 'remove', body: JSON.parse(r.request().postData()) }); removed = mine; mine = []; return r.fulfill(json({ ok: true })); });
    await page.route('**/api/ring/back', (r) => { calls.push({ p: 'back', body: JSON.parse(r.request().postData()) }); mine = removed; removed = []; return r.fulfill(json({ ok: true })); });
    await page.goto(s.prog.base + '/#studio');
    await page.click('#tabRing');
    assert.equal(await page.isVisible('#wallSave'), false);
    await until(async () => /No ringtones yet/.test(await page.textContent('#ringMine')), 'the empty list');
    await page.setInputFiles('#ringFile', { name: 'My Song.mp3', mimeType: 'audio/mpeg', buffer: Buffer.alloc(5000, 1) });
    await until(async () => /^Loaded 95\.5 s\./.test(await page.textContent('#ringMsg')), 'the loaded song');
    assert.deepEqual(calls[0], { p: 'load', name: 'My Song.mp3', size: 5000, method: 'POST' });
    assert.equal(await page.inputValue('#ringEnd'), '30.0');
    const drawn = await page.evaluate(() => { const c = document.getElementById('ringWave'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let n = 0; for (let i = 3; i < d.length; i += 4) if (d[i]) n++; return n; });
    assert.ok(drawn > 1000, 'the wave is drawn');
    await page.fill('#ringStart', '10');
    await page.fill('#ringEnd', '25');
    await page.click('#ringPlay');
    await until(async () => (await page.textContent('#ringMsg')) === 'Playing the part you picked.', 'the preview');
    const clip = calls.find((c) => c.p === 'clip').q;
    assert.deepEqual([clip.id, clip.start, clip.end, clip.fin, clip.fout], ['k3x', '10', '25', '0.5', '1']);
    assert.match(await page.getAttribute('#ringAudio', 'src'), /^blob:/);
    await page.click('#ringSave');
    await until(async () => /^Saved as My_Song\.wav\./.test(await page.textContent('#ringMsg')), 'the save');
    assert.deepEqual(calls.find((c) => c.p === 'save').body, { id: 'k3x', start: 10, end: 25, fin: 0.5, fout: 1, name: 'My Song', overwrite: false });
    await until(async () => (await page.locator('#ringMine .ringRow').count()) === 1, 'the new ringtone');
    assert.match(await page.textContent('#ringMine .ringRow'), /My Song · 1\.0 s/);
    await page.click('#ringMine .ringRow button:has-text("Take out")');
    await until(async () => (await page.locator('#ringRemoved .ringRow').count()) === 1, 'taken out');
    assert.deepEqual(calls.at(-1), { p: 'remove', body: { f: 'My_Song.wav' } });
    await page.click('#ringRemoved .ringRow button:has-text("Put back")');
    await until(async () => (await page.locator('#ringMine .ringRow').count()) === 1, 'put back');
    assert.deepEqual(calls.at(-1), { p: 'back', body: { f: 'My_Song.wav' } });
    await page.close();
  });

  test('the performance page lists the parts and says when the figures are old', async () => {
    const page = await s.browser.newPage();
    let reply = { ok: true, running: true, summary: { fps: 60, frameMs: 16.5, worstMs: 40, ovMs: 1.65, ovShare: 10, frames: 120, sampled: 60, mp: false,
      age: 1, fresh: true, at: 1, parts: [{ name: 'OVPhone', label: 'Phone', upd: 0.4, drw: 0.26, peak: 2, total: 0.66, share: 4 }] } };
    let calls = 0;
    await page.route('**/api/perf', (r) => { calls++; assert.equal(r.request().method(), 'POST'); return r.fulfill(json(reply)); });
    await page.goto(s.prog.base + '/#perf');
    await until(async () => (await page.locator('#perfRows tr').count()) === 1, 'the part row');
    assert.deepEqual(await page.locator('#perfRows tr td').allTextContents(), ['Phone', '0.40', '0.26', '2.00', '4.0 %']);
    assert.equal(await page.textContent('#perfMsg'), 'Live figures from the game.');
    reply = { ok: true, running: false, summary: { ...reply.summary, fresh: false, age: 90 } };
    await until(async () => /isn't running: these are the last figures/.test(await page.textContent('#perfMsg')), 'the closed game', 20000);
    assert.ok(calls >= 2);
    await page.close();
  });
});
