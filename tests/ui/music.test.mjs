// The music card of the Online apps page, against the real program and against
// scripted replies of its routes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, until, suiteProgram } from './harness.mjs';

const json = (v) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(v) });
const song = (o) => ({ file: '', title: '', artist: '', album: '', cover: '', mix: '', secs: 0, from: 'vorn', src: 'drop',
  added: '', gain: 0, lufs: 0, ...o });

describe('music card', { skip: skipReason }, () => {
  const s = suiteProgram();
  const toast = (page) => page.textContent('#toast');

  test('without a game folder: the hint, no songs, and uploads refused', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#apps');
    await until(async () => (await page.textContent('#musicSongs')) === 'No songs yet.', 'the empty list');
    assert.equal(await page.textContent('#musicCount'), '0 songs');
    assert.ok(await page.isVisible('#musicNoGame'));
    assert.ok(await page.isDisabled('#musicSync'), 'sync without a folder');
    await page.setInputFiles('#musicPick', [{ name: 'a.ogg', mimeType: 'audio/ogg', buffer: Buffer.from('OggS') }]);
    await until(async () => (await toast(page)) === "Couldn't add them: Farming Simulator 25 folder not found", 'the refusal');
    await page.close();
  });

  test('the list, remove, sync and an upload of several files in one request', async () => {
    const page = await s.browser.newPage();
    let status = { folder: '/home/me/Music', gameOK: true, busy: false, error: '', lastSync: 1, dir: '/x',
      skipped: [{ name: 'a.mp3', why: 'MP3: convert it' }, { name: 'b.flac', why: 'FLAC: convert it' }],
      songs: [song({ file: 'Band - Tune.ogg', title: 'Tune', artist: 'Band', cover: 'covers/0123456789ab.png', secs: 125.4 }),
        song({ file: 'mix.ogg', title: '', artist: 'Razaz Uvure', mix: 'mixes/0123456789.xml', secs: 3600, from: 'vorn' }),
        song({ file: 'theirs.ogg', title: 'Theirs', from: '' })] };
    const posts = [];
    await page.route('**/api/music', (r) => r.fulfill(json(status)));
    await page.route('**/api/music/*', async (r) => {
      const req = r.request(), p = new URL(req.url()).pathname;
      if (p === '/api/music/cover') return r.fulfill({ status: 404, body: '' });
      posts.push({ p, body: req.postDataBuffer()?.toString('latin1') || '', type: req.headers()['content-type'] || '' });
      if (p === '/api/music/remove') return r.fulfill(json({ ok: true, error: '' }));
      if (p === '/api/music/sync') return r.fulfill(json({ ok: true, added: 2, error: '' }));
      if (p === '/api/music/upload') return r.fulfill(json({ ok: true, added: ['x.ogg'], skipped: [{ name: 'y.mp3', why: 'MP3: convert it' }] }));
      return r.fulfill(json({ ok: true }));
    });
    await page.goto(s.prog.base + '/#apps');
    await until(async () => (await page.locator('#musicSongs li').count()) === 3, 'three songs');
    assert.equal(await page.textContent('#musicCount'), '2 songs');
    const rows = await page.locator('#musicSongs li').allTextContents();
    assert.match(rows[0], /Tune.*Band · 2:05.*Remove/);
    assert.match(rows[1], /mix\.ogg.*station with song list · 60:00/);
    assert.match(rows[2], /Theirs.*added by hand/);
    assert.equal(await page.getAttribute('#musicSongs li img', 'src'), '/api/music/cover?f=covers%2F0123456789ab.png');
    assert.match(await page.textContent('#musicSkipped summary'), /^2 files not added$/);
    assert.equal(await page.inputValue('#musicFolder'), '/home/me/Music');

    await page.click('#musicSongs li:first-child button');
    await until(async () => (await toast(page)) === 'Removed from the game', 'the removal toast');
    assert.deepEqual(JSON.parse(posts.at(-1).body), { file: 'Band - Tune.ogg' });

    await page.click('#musicSync');
    await until(async () => (await toast(page)) === '2 song(s) added', 'the sync toast');

    await page.setInputFiles('#musicPick', [
      { name: 'x.ogg', mimeType: 'audio/ogg', buffer: Buffer.from('OggS one') },
      { name: 'y.mp3', mimeType: 'audio/mpeg', buffer: Buffer.from('ID3 two') }]);
    await until(async () => (await toast(page)) === '1 added, 1 not added: MP3: convert it', 'the upload toast');
    const up = posts.filter((x) => x.p === '/api/music/upload');
    assert.equal(up.length, 1, 'one request for both files');
    assert.match(up[0].type, /^multipart\/form-data; boundary=/);
    assert.match(up[0].body, /name="f"; filename="x\.ogg"[\s\S]*OggS one[\s\S]*name="f"; filename="y\.mp3"[\s\S]*ID3 two/);

    status = { ...status, busy: true };
    await until(async () => (await page.textContent('#musicSync')) === 'Syncing...', 'the busy label', 20000);
    assert.ok(await page.isDisabled('#musicSync'));
    await page.close();
  });
});
