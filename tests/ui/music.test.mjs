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
    // a music folder that isn't there is refused beside the field, and the message stays
    // through the card's later polls until the field changes
    const said = "There's no folder at /no/such/music. Check the path, or leave it empty to stop copying from a folder.";
    await page.fill('#musicFolder', '/no/such/music');
    await page.press('#musicFolder', 'Enter');
    await until(async () => (await toast(page)) === said, 'the folder refusal');
    assert.equal(await page.textContent('#musicFolderErr'), said);
    await page.evaluate(() => document.activeElement.blur());
    await page.waitForRequest((r) => new URL(r.url()).pathname === '/api/music', { timeout: 8000 });
    await page.waitForTimeout(300);
    assert.equal(await page.textContent('#musicFolderErr'), said, 'a poll took the message away');
    assert.equal(await page.inputValue('#musicFolder'), '/no/such/music', 'a poll took the refused folder away');
    await page.fill('#musicFolder', '');
    assert.equal(await page.$('#musicFolderErr'), null);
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

describe('internet radio card', { skip: skipReason }, () => {
  const s = suiteProgram();
  const toast = (page) => page.textContent('#toast');
  const rows = (page) => page.locator('#radioSaved li').allTextContents();

  test('own stations against the real program: a refusal, add, then remove', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#apps');
    await until(async () => (await page.textContent('#radioSaved')) === 'No saved stations yet.', 'the empty list');
    assert.equal(await page.textContent('#radioState'), 'stopped');
    assert.ok(await page.isDisabled('#radioStop'), 'nothing to stop');

    await page.fill('#radioAddUrl', 'ftp://example.com/live');
    await page.click('#radioAdd');
    // refused beside the field, in a sentence
    const refusal = "That isn't a stream address: type one that begins with http:// or https://.";
    await until(async () => (await toast(page)) === refusal, 'the refusal');
    assert.equal(await page.textContent('#radioAddUrlErr'), refusal);
    assert.equal(await page.getAttribute('#radioAddUrl', 'aria-invalid'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'radioAddUrl');
    assert.equal(await page.inputValue('#radioAddUrl'), 'ftp://example.com/live', 'a refused address stays for mending');

    await page.fill('#radioAddUrl', ' http://192.168.1.5:8000/live ');
    await page.click('#radioAdd');
    await until(async () => (await toast(page)) === 'Station saved', 'the saved toast');
    assert.equal(await page.$('#radioAddUrlErr'), null, 'the refusal went with the mended address');
    await until(async () => (await page.locator('#radioSaved li.station').count()) === 1, 'the new station');
    assert.match((await rows(page))[0], /^192\.168\.1\.5:8000your stream/);
    assert.equal(await page.inputValue('#radioAddUrl'), '');
    const api = await (await fetch(s.prog.base + '/api/netradio')).json();
    assert.equal(api.saved[0].url, 'http://192.168.1.5:8000/live');

    await page.click('#radioSaved li .remove');
    await until(async () => (await page.textContent('#radioSaved')) === 'No saved stations yet.', 'the list emptied');
    await page.close();
  });

  test('play, stop, volume and the states drawn from scripted replies', async () => {
    const page = await s.browser.newPage();
    const a = { id: 'st-a', name: 'Alpha FM', url: 'http://a.example/live', tags: 'jazz', country: 'DE', bitrate: 128 };
    const b = { id: 'u_0123456789ab', name: 'Mine', url: 'http://10.0.0.2/x', own: true };
    let state = { supported: true, state: 'playing', title: 'Band - Song', err: '', vol: 60, byGame: true, saved: [a, b], cur: a };
    const posts = [];
    await page.route('**/api/netradio', async (r) => {
      const req = r.request();
      if (req.method() === 'GET') return r.fulfill(json(state));
      const body = JSON.parse(req.postData());
      posts.push(body);
      if (body.op === 'play' && body.id === b.id) return r.fulfill(json({ ok: false, error: "can't reach the station" }));
      return r.fulfill(json({ ok: true, error: '' }));
    });
    await page.goto(s.prog.base + '/#apps');
    await until(async () => (await page.locator('#radioSaved li.station').count()) === 2, 'two stations');
    assert.equal(await page.textContent('#radioState'), 'playing');
    assert.equal(await page.textContent('#radioNow'), 'Now: Alpha FM · Band - Song (for the game)');
    assert.deepEqual(await rows(page), ['Alpha FMjazz · DE · 128 kbit/sPlayRemove', 'Mineyour streamPlayRemove']);
    assert.equal(await page.getAttribute('#radioSaved li.cur', 'data-id'), 'st-a');
    assert.equal(await page.inputValue('#radioVol'), '60');
    assert.ok(await page.isHidden('#radioUnsupported'));

    await page.click('#radioSaved li[data-id="u_0123456789ab"] .play');
    await until(async () => (await toast(page)) === "can't reach the station", 'the play refusal');
    assert.deepEqual(posts.at(-1), { op: 'play', id: 'u_0123456789ab' });

    await page.click('#radioStop');
    await until(async () => posts.some((p) => p.op === 'stop'), 'the stop');
    await page.$eval('#radioVol', (e) => { e.value = '30'; e.dispatchEvent(new Event('input')); e.dispatchEvent(new Event('change')); });
    await until(async () => posts.some((p) => p.op === 'vol'), 'the volume');
    assert.deepEqual(posts.find((p) => p.op === 'vol'), { op: 'vol', vol: 30 });

    // the 2-s poll redraws what the engine reports next
    state = { ...state, state: 'error', err: 'the station stopped sending', title: '', supported: false };
    await until(async () => (await page.textContent('#radioError')) === 'the station stopped sending', 'the error');
    assert.equal(await page.textContent('#radioNow'), '');
    assert.ok(await page.isDisabled('#radioStop'));
    assert.ok(await page.isVisible('#radioUnsupported'));
    assert.equal(await page.locator('#radioSaved li.cur').count(), 0);
    await page.close();
  });
});
