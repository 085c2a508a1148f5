// The Live TV pages (guide, player, set-up) and the desktop page's Live TV card, against
// the real program; scripted API replies where a test needs channels the program has not got.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { skipReason, until, suiteProgram, recordRequests, makeHome, startProgram, launchBrowser } from './harness.mjs';
import { startFakeStreams } from '../tools/fake_streams.mjs';

const json = (v, status = 200) => ({ status, contentType: 'application/json', body: JSON.stringify(v) });
const info = (o) => ({ status: 'ready', err: '', free: 3, updated: 0, cats: [{ id: 'news', name: 'News', count: 2 }], favs: 0, recent: 0,
  mine: 0, sources: 0, notice: true, country: 'us', countryName: 'United States', protected: true, ...o });
const row = (key, name, o) => ({ key, name, sub: 'United States · News', grp: 'United States', health: '', fav: false, ...o });

async function pageRoot(base) {
  const j = await (await fetch(base + '/api/livetv/info')).json();
  return base + j.base;
}

// Scripts the page root's API: `ops` maps an operation to a reply object or a function of
// (url, body) giving one; every call is recorded in `calls`.
async function scriptAPI(page, ops) {
  const calls = [];
  await page.route(/\/livetv\/[0-9a-f]{32}\/api\//, (r) => {
    const req = r.request(), u = new URL(req.url());
    const op = u.pathname.replace(/^.*\/api\//, '');
    const body = req.postData() ? JSON.parse(req.postData()) : null;
    calls.push({ op, method: req.method(), url: u, body });
    const o = ops[op];
    if (o === undefined) return r.fulfill(json({ error: 'unknown' }, 404));
    const v = typeof o === 'function' ? o(u, body) : o;
    return r.fulfill(v && v.status && v.body !== undefined ? v : json(v));
  });
  return calls;
}

describe('Live TV guide', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('the notice, the menu from info, rows with groups, search and the star', async () => {
    const root = await pageRoot(s.prog.base);
    const page = await s.browser.newPage();
    const calls = await scriptAPI(page, {
      info: info({ notice: false, favs: 1, recent: 0, mine: 2, free: 3 }),
      seen: { ok: true },
      list: (u) => ({ status: 'ready', off: 0, total: u.searchParams.get('q') ? 0 : 3, rows: u.searchParams.get('q') ? [] : [
        row('aaaaaaaaaaa', 'Alpha News', { now: 'Morning show', next: 'Noon show', health: 'live' }),
        row('bbbbbbbbbbb', 'Beta TV', { grp: 'United States' }),
        row('ccccccccccc', 'Mine One', { mine: true, grp: 'My channels', sub: 'List' })] }),
      fav: (u, b) => ({ fav: b.on }),
    });
    await page.goto(root + 'guide?s=phone');
    await page.waitForSelector('#notice');
    await page.keyboard.press('Enter');
    await until(() => calls.some((c) => c.op === 'seen' && c.method === 'POST'), 'the seen post');
    await until(async () => (await page.locator('#grid .row').count()) === 3, 'three rows');
    // tabs: the first entries, Setup, then categories; My channels only when there are some
    assert.deepEqual(await page.locator('#tabs .tab').allTextContents(),
      ['Favorites', 'Recently watched', 'My channels', 'All channels', 'Setup', 'News']);
    assert.equal(await page.textContent('#heading'), 'All channels');
    assert.deepEqual(await page.locator('#grid .grp').allTextContents(), ['United States', 'My channels']);
    const nows = await page.locator('#grid .now').allTextContents();
    assert.deepEqual(nows, ['Morning show', 'Guide coming later', ''], 'an own channel shows no guide hint');
    assert.equal(await page.textContent('#grid .row >> nth=0 >> .tile'), 'AN');
    assert.equal(await page.locator('.focus').count(), 1);
    const first = calls.find((c) => c.op === 'list');
    assert.equal(first.url.searchParams.get('n'), '60');
    assert.equal(first.url.searchParams.get('off'), '0');

    // Right from a row to its star, OK toggles it
    // from the search box: down to the tabs, the first row, the second row, then its star
    for (const k of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowRight']) await page.keyboard.press(k);
    assert.ok(await page.evaluate(() => document.querySelector('.focus').classList.contains('star')));
    await page.keyboard.press('Enter');
    await until(async () => (await page.textContent('#toast')) === 'Added to favorites', 'the favourite toast');
    assert.deepEqual(calls.filter((c) => c.op === 'fav').map((c) => c.body), [{ ch: 'bbbbbbbbbbb', on: true }]);
    assert.ok(await page.locator('#grid .row >> nth=1 >> .star.on').count());

    // a search from the News category turns to all channels and a quoted heading
    await page.click('#tabs .tab:has-text("News")');
    await until(() => calls.filter((c) => c.op === 'list').at(-1).url.searchParams.get('cat') === 'news', 'the News list');
    await page.fill('#search', '  cooking  ');
    await page.press('#search', 'Enter');
    await until(async () => (await page.textContent('#empty')) === 'No channel matches that.', 'the empty search');
    assert.equal(await page.textContent('#heading'), '\u201ccooking\u201d');
    const last = calls.filter((c) => c.op === 'list').at(-1).url.searchParams;
    assert.deepEqual([last.get('q'), last.get('cat'), last.get('view')], ['cooking', null, null]);
    await page.close();
  });

  test('empty list texts per view and while the list is loading', async () => {
    const root = await pageRoot(s.prog.base);
    const cases = [
      ['fav', 'ready', 'No favorites yet. Pick a channel and press Right, then OK, to add it.'],
      ['recent', 'ready', 'Nothing watched yet.'],
      ['mine', 'ready', 'Add your own list in My channels setup.'],
      ['', 'ready', 'Nothing here yet.'],
      ['', 'loading', 'Getting the channel list... (the first time takes a moment)'],
      ['', 'error', "The channel list couldn't be loaded right now. no network"],
    ];
    for (const [view, status, want] of cases) {
      const page = await s.browser.newPage();
      await scriptAPI(page, { info: info({ status, err: 'no network' }), list: { status, rows: [], total: 0, off: 0 } });
      await page.goto(root + 'guide' + (view ? '?view=' + view : ''));
      await until(async () => (await page.textContent('#empty').catch(() => ''))?.startsWith(want), `"${want}" for ${view || 'all'}/${status}`);
      await page.close();
    }
  });

  test('Back: a TV page asks the TV for its home page from the side bar, the phone goes back in its history', async () => {
    const root = await pageRoot(s.prog.base);
    const page = await s.browser.newPage();
    const calls = await scriptAPI(page, { info: info(), list: { status: 'ready', total: 1, off: 0, rows: [row('aaaaaaaaaaa', 'Alpha')] }, tvhome: { ok: true } });
    await page.goto(root + 'guide?tv=tv%7Cden');
    await until(async () => (await page.locator('#grid .row').count()) === 1, 'the row');
    assert.ok(await page.evaluate(() => document.body.classList.contains('tv')));
    await page.keyboard.press('ArrowRight');  // side bar → grid
    assert.ok(await page.evaluate(() => document.querySelector('.focus').classList.contains('row')));
    await page.keyboard.press('Backspace');   // grid → side bar, nothing sent
    assert.ok(await page.evaluate(() => document.querySelector('#side').contains(document.querySelector('.focus'))));
    assert.equal(calls.filter((c) => c.op === 'tvhome').length, 0);
    await page.keyboard.press('Backspace');
    await until(() => calls.some((c) => c.op === 'tvhome'), 'the tvhome post');
    assert.deepEqual(calls.find((c) => c.op === 'tvhome').body, { tv: 'tv|den' });
    // Enter on a row opens the player with the list and the TV key kept
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await page.waitForURL(/\/play\?/);
    const u = new URL(page.url());
    assert.deepEqual([u.searchParams.get('tv'), u.searchParams.get('ch')], ['tv|den', 'aaaaaaaaaaa']);
    await page.close();

    const phone = await s.browser.newPage();
    const pcalls = await scriptAPI(phone, { info: info(), list: { status: 'ready', total: 0, off: 0, rows: [] } });
    await phone.goto(s.prog.base + '/api/status');
    await phone.goto(root + 'guide?s=phone');
    await phone.waitForSelector('#empty');
    await phone.keyboard.press('Escape');
    await phone.waitForURL(/\/api\/status$/);
    assert.equal(pcalls.filter((c) => c.op === 'tvhome').length, 0);
    await phone.close();
  });
});

describe('Live TV player', { skip: skipReason }, () => {
  const s = suiteProgram();
  let webm = null;
  const media = () => {
    if (!webm) {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ov-ltv-media-'));
      const f = path.join(dir, 'clip.webm');
      execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=160x120:rate=25', '-t', '30',
        '-c:v', 'libvpx', '-b:v', '60k', '-f', 'webm', f]);
      webm = fs.readFileSync(f);
      fs.rmSync(dir, { recursive: true, force: true });
    }
    return webm;
  };
  const chan = (key, streams, o) => ({ ...row(key, 'Alpha News'), streams, ...o });

  // Every media address the page asks for, and what it was answered.
  async function streams(page, answer) {
    const seen = [];
    await page.route(/^https:\/\/(cdn|alt)\.example\//, (r) => { seen.push(r.request().url()); return answer(r); });
    await page.route(/\/livetv\/[0-9a-f]{32}\/relay\?/, (r) => { seen.push(r.request().url()); return r.fulfill({ status: 502, body: '' }); });
    return seen;
  }

  test('two free streams that never play: four attempts in order, then the offline message', async () => {
    const root = await pageRoot(s.prog.base);
    const page = await s.browser.newPage();
    const calls = await scriptAPI(page, {
      info: info(), check: { health: 'checking', stream: -1 }, epg: { kind: 'later', now: null, next: null },
      channel: chan('aaaaaaaaaaa', [{ i: 0, relay: false, url: 'https://cdn.example/one.webm' }, { i: 1, relay: false, url: 'https://alt.example/two.mp4' }]),
      step: { error: 'No other channel in this list' },
    });
    const seen = await streams(page, (r) => r.fulfill({ status: 404, body: '' }));
    await page.goto(root + 'play?ch=aaaaaaaaaaa&view=fav');
    await until(async () => (await page.textContent('#msg').catch(() => '')).startsWith('This channel is offline right now.'), 'the offline message');
    const order = [...new Set(seen.map((u) => u.replace(/\/livetv\/[0-9a-f]{32}\//, '/ROOT/')))];
    assert.deepEqual(order, [
      'https://cdn.example/one.webm',
      `${s.prog.base}/ROOT/relay?ch=aaaaaaaaaaa&i=0&u=${encodeURIComponent('https://cdn.example/one.webm')}`,
      'https://alt.example/two.mp4',
      `${s.prog.base}/ROOT/relay?ch=aaaaaaaaaaa&i=1&u=${encodeURIComponent('https://alt.example/two.mp4')}`]);
    assert.deepEqual(await page.locator('#msg button').allTextContents(), ['Try again', 'Next channel']);
    assert.equal(await page.textContent('#state'), 'Offline');
    // nothing plays: Pause doesn't turn into Play, and does nothing
    assert.equal(await page.textContent('#pause'), 'Pause');
    assert.equal(await page.isDisabled('#pause'), true);
    assert.equal(await page.title(), 'Alpha News - Live TV');
    assert.equal(await page.textContent('#epg'), 'Guide coming later for free channels');
    assert.deepEqual(calls.find((c) => c.op === 'check').body, { ch: 'aaaaaaaaaaa' });
    assert.equal(calls.filter((c) => c.op === 'watch').length, 0);
    await page.click('#msg button:has-text("Next channel")');
    await until(async () => (await page.textContent('#toast')) === 'No other channel in this list', 'the step toast');
    const st = calls.find((c) => c.op === 'step').url.searchParams;
    assert.deepEqual([st.get('ch'), st.get('dir'), st.get('view')], ['aaaaaaaaaaa', '1', 'fav']);
    await page.close();
  });

  test('a stream that asks for the relay is tried only through it', async () => {
    const root = await pageRoot(s.prog.base);
    const page = await s.browser.newPage();
    await scriptAPI(page, {
      info: info(), check: { health: 'offline', stream: -1 }, epg: { kind: 'later', now: null, next: null },
      channel: chan('aaaaaaaaaaa', [{ i: 0, relay: true, url: 'https://cdn.example/one.webm' }]),
    });
    const seen = await streams(page, (r) => r.fulfill({ status: 404, body: '' }));
    await page.goto(root + 'play?ch=aaaaaaaaaaa');
    await until(async () => (await page.textContent('#msg').catch(() => '')).startsWith('This channel is offline right now.'), 'the offline message');
    assert.equal(seen.length >= 1, true);
    assert.ok(seen.every((u) => u.includes('/relay?ch=aaaaaaaaaaa&i=0&u=')), seen.join(' '));
    await page.close();
  });

  test('a free channel plays directly: "Live" and one watch', async () => {
    const root = await pageRoot(s.prog.base);
    const page = await s.browser.newPage();
    const calls = await scriptAPI(page, {
      info: info(), check: { health: 'live', stream: 0 }, watch: { ok: true },
      epg: { kind: 'ok', now: { title: 'Morning', start: 1700000000, stop: 1700003600 }, next: { title: 'Noon', start: 1700003600, stop: 1700007200 } },
      channel: chan('aaaaaaaaaaa', [{ i: 0, relay: false, url: 'https://cdn.example/live.webm' }]),
    });
    const clip = media();
    const seen = await streams(page, (r) => r.fulfill({ status: 200, contentType: 'video/webm', body: clip }));
    await page.goto(root + 'play?ch=aaaaaaaaaaa&tv=tv%7Cden');
    await until(async () => (await page.textContent('#state')) === 'Live', 'Live', 30000);
    await until(() => calls.some((c) => c.op === 'watch'), 'the watch post');
    assert.deepEqual(calls.filter((c) => c.op === 'watch').map((c) => c.body), [{ ch: 'aaaaaaaaaaa', tv: 'tv|den' }]);
    assert.ok(seen.every((u) => u === 'https://cdn.example/live.webm'), 'no relay attempt');
    assert.match(await page.textContent('#epg'), /^Now: Morning \d+:\d\d [AP]M - \d+:\d\d [AP]M · Next: Noon \d+:\d\d [AP]M$/);
    assert.ok(await page.isHidden('#msg'));
    // Back on a playing page first hides the controls, then returns to the guide with the list
    await page.keyboard.press('Backspace');
    assert.ok(await page.evaluate(() => document.getElementById('controls').classList.contains('idle')));
    await page.keyboard.press('Backspace');
    await page.waitForURL(/\/guide\?tv=tv%7Cden$/);
    await page.close();
  });

  test('the report overlay sends the reason; own channels have no Report button', async () => {
    const root = await pageRoot(s.prog.base);
    const page = await s.browser.newPage();
    let own = false;
    const calls = await scriptAPI(page, {
      info: info(), check: { health: 'checking', stream: -1 }, epg: { kind: 'later', now: null, next: null }, report: { ok: true },
      channel: () => chan('aaaaaaaaaaa', [{ i: 0, relay: true }], own ? { mine: true } : {}),
    });
    await streams(page, (r) => r.fulfill({ status: 404, body: '' }));
    await page.goto(root + 'play?ch=aaaaaaaaaaa');
    await page.waitForSelector('#report:not(.hidden)');
    await page.click('#report');
    assert.deepEqual(await page.locator('#reportBox button').allTextContents(),
      ['Not working', 'Not allowed (pay TV or copied)', 'Inappropriate', 'Cancel']);
    await page.click('#reportBox button:has-text("Not allowed")');
    await until(async () => (await page.textContent('#toast')) === 'Thanks. Staff will look at it.', 'the thanks toast');
    assert.deepEqual(calls.find((c) => c.op === 'report').body, { ch: 'aaaaaaaaaaa', reason: 'notallowed' });
    own = true;
    await page.reload();
    await until(async () => (await page.textContent('#chName')) === 'Alpha News', 'the own channel');
    assert.ok(await page.isHidden('#report'));
    await page.close();
  });

  test('no channel in the address', async () => {
    const root = await pageRoot(s.prog.base);
    const page = await s.browser.newPage();
    await page.goto(root + 'play');
    await page.waitForSelector('#notice');  // a fresh home: the first-open notice comes first
    await page.click('#noticeOK');
    await until(async () => (await page.textContent('#msg').catch(() => '')).startsWith('No channel picked.'), 'the message');
    await page.close();
  });
});

// Real HLS from the fake stream host: Chromium reaches its made-up name through a
// resolver rule and trusts only its certificate's key; hls.js (served by the program)
// plays the fMP4 parts.
describe('Live TV player on a real HLS stream', { skip: skipReason }, () => {
  const s = {};
  before(async () => {
    s.streams = await startFakeStreams({ names: ['live.fake.test'] });
    s.home = makeHome();
    s.prog = await startProgram(s.home);
    s.browser = await launchBrowser(['--host-resolver-rules=MAP live.fake.test 127.0.0.1',
      '--ignore-certificate-errors-spki-list=' + s.streams.spki, '--autoplay-policy=no-user-gesture-required']);
  });
  after(async () => {
    await s.browser?.close();
    await s.prog?.stop();
    await s.streams?.close();
    if (s.home) fs.rmSync(s.home, { recursive: true, force: true });
  });
  const at = (p) => `https://live.fake.test:${s.streams.httpsPort}${p}`;

  // Plays one address as the channel's only free stream; gives the API calls, the
  // relay attempts and what the fake host was asked for. Unless `briefly`, it plays on
  // past its first part.
  async function play(address, briefly = false) {
    const root = await pageRoot(s.prog.base);
    const page = await s.browser.newPage();
    const calls = await scriptAPI(page, {
      info: info(), check: { health: 'live', stream: 0 }, watch: { ok: true },
      epg: { kind: 'later', now: null, next: null },
      channel: { ...row('aaaaaaaaaaa', 'Alpha News'), streams: [{ i: 0, relay: false, url: address }] },
    });
    const relayed = [];
    page.on('request', (r) => { if (/\/relay\?/.test(r.url())) relayed.push(r.url()); });
    s.streams.requests.length = 0;
    await page.goto(root + 'play?ch=aaaaaaaaaaa');
    await until(async () => (await page.textContent('#state')) === 'Live', 'Live', 30000);
    await until(() => calls.some((c) => c.op === 'watch'), 'the watch post');
    // it keeps playing: the clock moves past the first part
    if (!briefly) await until(async () => (await page.evaluate(() => document.querySelector('video').currentTime)) > 2.5, 'past the first part', 20000);
    return { page, calls, relayed, asked: s.streams.requests.map((r) => r.path) };
  }

  test('a master playlist of fMP4 parts plays directly through hls.js: "Live", one watch', async () => {
    const { page, calls, relayed, asked } = await play(at('/master.m3u8'));
    const watches = calls.filter((c) => c.op === 'watch');
    assert.equal(watches.length, 1);
    assert.equal(watches[0].body.ch, 'aaaaaaaaaaa');
    assert.deepEqual(relayed, [], 'no relay attempt');
    for (const p of ['/master.m3u8', '/hls/index.m3u8', '/hls/init.mp4', '/hls/part0.m4s', '/hls/part1.m4s'])
      assert.ok(asked.includes(p), `${p} was fetched (asked: ${asked.join(' ')})`);
    assert.match(await page.evaluate(() => document.querySelector('video').src), /^blob:/, 'played through media source (hls.js)');
    assert.ok(await page.isHidden('#msg'));
    await page.close();
  });

  test('an AES-128 stream behind two redirects plays: the key is fetched, the parts decrypted', async () => {
    const { page, relayed, asked } = await play(at('/redirect/2/enc/index.m3u8'));
    assert.deepEqual(relayed, []);
    for (const p of ['/redirect/2/enc/index.m3u8', '/redirect/1/enc/index.m3u8', '/enc/index.m3u8', '/enc/key.bin', '/enc/part0.m4s'])
      assert.ok(asked.includes(p), `${p} was fetched (asked: ${asked.join(' ')})`);
    await page.close();
  });

  // A live stream that plays and then goes wrong says what became of it over its last
  // picture, with the controls showing (they had hidden while it played).
  const STOPPED = 'The stream stopped - waiting for it\u2026', OFFLINE = 'This channel is offline right now.';
  const says = async (page) => ({
    state: await page.textContent('#state'),
    msg: await page.isVisible('#msg') ? await page.textContent('#msg p') : '',
    controls: await page.evaluate(() => !document.getElementById('controls').classList.contains('idle')),
  });
  const wrongs = [
    { name: 'its later parts never answer', how: 'hang', want: { state: 'Waiting...', msg: STOPPED, controls: true },
      // and when it doesn't come back, it is offline as a stream that never started
      then: { state: 'Offline', msg: OFFLINE, controls: true } },
    { name: 'its later parts are gone (404)', how: 'gone', briefly: true, want: { state: 'Offline', msg: OFFLINE, controls: true } },
    { name: 'its playlist stops growing', how: 'still', want: { state: 'Waiting...', msg: STOPPED, controls: true } },
    { name: 'it ends', how: 'ends', want: { state: 'Ended', msg: 'The stream ended.', controls: true } },
    { name: 'the user pauses it', how: 'still', act: (page) => page.keyboard.press('k'), want: { state: 'Paused', msg: '', controls: true },
      then: { act: (page) => page.keyboard.press('k'), state: 'Live', msg: '', controls: true } },
  ];
  for (const [n, c] of wrongs.entries()) {
    test(`a live stream that plays, then ${c.name}, says so`, async () => {
      const { page } = await play(at(`/live/${c.how}/w${n}/index.m3u8`), c.briefly);
      try {
        await c.act?.(page);
        let got = null;
        await until(async () => JSON.stringify(got = await says(page)) === JSON.stringify(c.want), `${JSON.stringify(c.want)}`, 30000)
          .catch((e) => { throw new Error(`${e.message}, got ${JSON.stringify(got)}`); });
        if (c.then) {
          await c.then.act?.(page);
          const want = { state: c.then.state, msg: c.then.msg, controls: c.then.controls };
          await until(async () => JSON.stringify(got = await says(page)) === JSON.stringify(want), `then ${JSON.stringify(want)}`, 60000)
            .catch((e) => { throw new Error(`${e.message}, got ${JSON.stringify(got)}`); });
        }
        if (c.want.msg === 'The stream ended.' || c.then?.msg === OFFLINE)
          assert.deepEqual(await page.locator('#msg button').allTextContents(), ['Try again', 'Next channel']);
      } finally {
        await page.close();
      }
    });
  }
});

describe('Live TV own lists through the real program', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('set-up on the PC: a file too big is refused unsent, a file is added, no Back button', async () => {
    const root = await pageRoot(s.prog.base);
    const page = await s.browser.newPage();
    const adds = recordRequests(page, new URL(root).pathname + 'api/mine/add');
    await page.goto(root + 'setup?s=pc');
    await page.waitForSelector('#notice');
    await page.keyboard.press('Space');
    await until(async () => (await page.textContent('#lists')) === 'No lists yet.', 'the empty list');
    assert.equal(await page.locator('#backToTV').count(), 0);
    assert.match(await page.textContent('#lock'), /^(Your lists are stored only on this PC|This system has no Windows lock)/);
    await page.click('#kinds .tab[data-kind="file"]');
    await page.click('#add');
    assert.equal(await page.textContent('#addState'), 'Pick an .m3u file first.');
    await page.setInputFiles('#file', { name: 'big.m3u', mimeType: 'audio/x-mpegurl', buffer: Buffer.alloc(8 * 1024 * 1024 + 1, 0x20) });
    await page.click('#add');
    assert.equal(await page.textContent('#addState'), 'That file is too big (8 MB at most).');
    assert.equal(adds.length, 0, 'nothing sent');
    // a refusal of the program starts as a sentence does
    await page.click('#kinds .tab[data-kind="m3u"]');
    await page.fill('#url', 'not a link');
    const refused = page.waitForResponse((r) => r.url().endsWith('/api/mine/add'));
    await page.click('#add');
    const said = (await (await refused).json()).error;
    assert.ok(said && said.length > 1, 'the refusal: ' + said);
    await until(async () => (await page.textContent('#addState')) !== 'Reading the list...', 'the refusal shown');
    assert.equal(await page.textContent('#addState'), said.charAt(0).toUpperCase() + said.slice(1));
    await page.fill('#url', '');
    await page.click('#kinds .tab[data-kind="file"]');
    // the stream is on this PC, so the relay must refuse it
    const m3u = '#EXTM3U\n#EXTINF:-1 group-title="Local",Loop Channel\nhttp://127.0.0.1:9/live/index.m3u8\n';
    await page.setInputFiles('#file', { name: 'home.m3u8', mimeType: 'audio/x-mpegurl', buffer: Buffer.from(m3u) });
    await page.click('#add');
    await until(async () => (await page.textContent('#addState')) === 'Added: 1 channel', 'Added', 30000);
    assert.equal(adds.length, 2, 'the refused link, then the file');
    assert.deepEqual(JSON.parse(adds[1].body), { kind: 'file', text: m3u, name: 'home' });
    await until(async () => (await page.locator('#lists .list').count()) === 1, 'the list row');
    assert.match(await page.textContent('#lists .list'), /home.*File · 1 channel.*Remove/);
    assert.equal(await page.locator('#lists .list .refresh').count(), 0, 'no Refresh for a file');
    // Backspace outside a text field does nothing on the PC
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Backspace');
    assert.match(page.url(), /\/setup\?s=pc$/);
    await page.close();
  });

  test('set-up on a phone 390 px wide: the three kinds wrap inside the page, a link too long is said so', async () => {
    const root = await pageRoot(s.prog.base);
    const ctx = await s.browser.browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    const page = await ctx.newPage();
    await page.goto(root + 'setup?s=phone');
    // the notice comes once per program: an earlier test may have taken it away
    await until(async () => (await page.isVisible('#notice')) || (await page.locator('#kinds .tab').count()) === 3, 'the page');
    if (await page.isVisible('#notice')) await page.keyboard.press('Space');
    await until(async () => (await page.locator('#kinds .tab').count()) === 3, 'the three kinds');
    const edges = await page.evaluate(() => ({ width: document.documentElement.clientWidth,
      tabs: [...document.querySelectorAll('#kinds .tab')].map((t) => { const r = t.getBoundingClientRect(); return { text: t.textContent, left: r.left, right: r.right }; }) }));
    for (const t of edges.tabs) assert.ok(t.left >= 0 && t.right <= edges.width, `${t.text} inside the page (${t.left}..${t.right} of ${edges.width})`);
    assert.equal(await page.evaluate(() => document.getElementById('kinds').scrollWidth <= document.getElementById('kinds').clientWidth), true, 'nothing scrolled out of sight');
    await page.fill('#url', 'https://lists.example.test/' + 'a'.repeat(3000 - 27));
    await page.click('#add');
    await until(async () => (await page.textContent('#addState')) !== 'Reading the list...', 'the refusal shown');
    assert.equal(await page.textContent('#addState'), 'That link is too long: a playlist link has 2000 characters at most, and this one has 3000');
    const said = await page.$eval('#addState', (e) => { const r = document.createRange(); r.selectNodeContents(e); const b = r.getBoundingClientRect(); return { right: b.right, width: document.documentElement.clientWidth }; });
    assert.ok(said.right <= said.width, `the refusal inside the page (${said.right} of ${said.width})`);
    await ctx.close();
  });

  test('the own channel on 127.0.0.1 is refused by the relay: offline, Try again and Next channel', async () => {
    const root = await pageRoot(s.prog.base);
    const page = await s.browser.newPage();
    const relay = [];
    page.on('response', (r) => { if (r.url().includes('/relay?')) relay.push(r.status()); });
    await page.goto(root + 'guide?s=phone&view=mine');
    await until(async () => (await page.locator('#grid .row').count()) === 1, 'the own channel in the guide');
    assert.match(await page.textContent('#grid .row'), /Loop Channel/);
    await page.click('#grid .row');
    await page.waitForURL(/\/play\?/);
    await until(async () => (await page.textContent('#msg').catch(() => '')).startsWith('This channel is offline right now.'), 'the offline message', 40000);
    assert.deepEqual(await page.locator('#msg button').allTextContents(), ['Try again', 'Next channel']);
    assert.ok(relay.length >= 1 && relay.every((st) => st === 403), 'relay answers: ' + relay.join(','));
    assert.ok(await page.isHidden('#report'), 'own channels have no Report');
    await page.close();
  });
});

describe('desktop Live TV page', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('the menu entry under Online, the status line, the lists line and the set-up window', async () => {
    const page = await s.browser.newPage();
    let reply = info({ free: 12345, updated: 1700000000, sources: 2, mine: 1, countryName: 'Germany' });
    await scriptAPI(page, { info: () => reply });
    await page.goto(s.prog.base + '/#livetv');
    await until(async () => /^12,345 free channels, updated /.test(await page.textContent('#ltvStatus')), 'the status line');
    assert.equal(await page.textContent('#ltvCountry'), 'Your country first: Germany');
    assert.equal(await page.textContent('#ltvMine'), '2 lists, 1 own channel');
    // the entry sits in the Online section, before the next section
    const menu = await page.evaluate(() => [...document.querySelectorAll('#menu > *')].map((e) => e.textContent));
    const at = menu.indexOf('Live TV');
    assert.ok(at > menu.indexOf('Online') && at < menu.indexOf('Mods'), menu.join('|'));
    // its television icon, kept when the menu is drawn again on another page
    const icon = () => page.locator('#menu a[data-page="livetv"] svg.ltvIcon').count();
    assert.equal(await icon(), 1);
    await page.click('#menu a[data-page="overview"]');
    await until(async () => (await page.getAttribute('#menu a[data-page="overview"]', 'class')) === 'cur', 'the overview page');
    assert.equal(await icon(), 1);
    await page.click('#menu a[data-page="livetv"]');
    const root = await pageRoot(s.prog.base);
    assert.equal(await page.getAttribute('#ltvLicenses', 'href'), new URL(root).pathname + 'licenses');
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.click('#ltvSetup')]);
    assert.equal(popup.url(), root + 'setup?s=pc');
    await popup.close();

    for (const [r, want] of [
      [info({ status: 'error', err: 'no network' }), "The channel list couldn't be loaded right now: no network"],
      [info({ status: 'loading', sources: 0 }), 'Getting the channel list...'],
      [{ status: 500, contentType: 'text/plain', body: 'x' }, "Ostrevane Vorn isn't answering."]]) {
      reply = r;
      await page.evaluate(() => { location.hash = '#overview'; });
      await page.evaluate(() => { location.hash = '#livetv'; });
      await until(async () => (await page.textContent('#ltvStatus')) === want, want);
    }
    await page.close();
  });
});
