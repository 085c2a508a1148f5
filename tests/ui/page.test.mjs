// The page itself: look attribute, menu and addresses, the status poll and how it
// draws what the program reports.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, recordRequests, until, sleep, toastText, pauseSoon, suiteProgram, closeRouted } from './harness.mjs';

// Pauses the page's clock right after the first poll went out, so the tests step time themselves.
async function openPaused(page, base, hash = '') {
  await page.clock.install();
  const first = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/status');
  await page.goto(base + '/' + hash);
  await first;
  await pauseSoon(page);
}

describe('UI page', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('"/" carries the look and draws the menu, the side status and the overview', async () => {
    const raw = await (await fetch(s.prog.base + '/')).text();
    assert.match(raw, /<html lang="en" data-look="ovblue">/);
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/');
    assert.equal(await page.getAttribute('html', 'data-look'), 'ovblue');
    const ids = await page.$$eval('#menu a, #menuBottom a', (as) => as.map((a) => a.dataset.page));
    for (const id of ['overview', 'hub', 'friends', 'notifs', 'apps', 'weather', 'mods', 'profiles', 'doctor', 'cleanup',
      'tunes', 'saves', 'stats', 'shots', 'clips', 'perf', 'pads', 'badges', 'studio', 'backup', 'checker', 'beamng', 'ats', 'settings']) {
      assert.ok(ids.includes(id), 'menu lacks ' + id);
    }
    assert.equal(ids.indexOf('overview'), 0);
    assert.equal(ids.at(-1), 'settings');
    await until(() => page.$eval('#statusDot', (d) => d.classList.contains('on')), 'the status dot to light');
    const side = await page.textContent('#statusText');
    assert.match(side, /^(Ostrevane Vorn hasn't found your game folder yet|Updating\.\.\.|Live · .+|Waiting\.\.\.)$/);
    assert.ok(await page.isVisible('#page-overview'));
    assert.equal(await page.textContent('#pageTitle'), 'Overview');
    await page.close();
  });

  test('the address fragment picks the page; logread and logreader open the log tab as "#doctor"', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#weather');
    assert.ok(await page.isVisible('#page-weather'));
    assert.ok(!(await page.isVisible('#page-overview')));
    assert.equal(await page.getAttribute('#menu a[data-page="weather"]', 'class'), 'cur');
    await page.click('#menu a[data-page="hub"]');
    await until(() => page.isVisible('#page-hub'), 'the Hub page');
    assert.equal(await page.textContent('#pageTitle'), 'Hub');
    // a page a feature script draws: the script's content, not the placeholder
    await page.evaluate(() => { location.hash = '#tunes'; });
    await until(() => page.isVisible('#page-tunes'), 'the tunes page');
    await until(async () => /Wheel packs/.test(await page.textContent('#page-tunes')), 'the tunes page drawn by its script');
    assert.doesNotMatch(await page.textContent('#page-tunes'), /coming in a later version/);
    await page.evaluate(() => { location.hash = '#nosuchpage'; });
    await until(() => page.isVisible('#page-overview'), 'an unknown id to fall back to the overview');
    // a page that a feature script adds without a menu place lands in the last section
    await page.evaluate(() => {
      const s = window.OV.addPage('gifts', 'Gifts', 'Presents from friends');
      s.append(Object.assign(document.createElement('p'), { id: 'giftBody', textContent: 'from a script' }));
    });
    const order = await page.$$eval('#menu > *', (xs) => xs.map((x) => x.dataset.page || 'section:' + x.textContent));
    assert.ok(order.indexOf('gifts') > order.indexOf('ats'), 'the added page follows the last section: ' + order.join(','));
    await page.click('#menu a[data-page="gifts"]');
    await until(() => page.isVisible('#giftBody'), 'the added page');
    assert.equal(await page.textContent('#pageTitle'), 'Gifts');
    for (const old of ['logreader', 'logread']) {
      await page.goto(s.prog.base + '/#' + old);
      await until(() => page.isVisible('#page-doctor'), 'the doctor page');
      assert.equal(await page.evaluate(() => location.hash), '#doctor');
      assert.ok(await page.isVisible('#doctorLog'), 'the log tab is open');
      assert.ok(!(await page.isVisible('#doctorScan')));
    }
    await page.close();
  });

  test('polls every 3 s, with X-OV-Seen only while the page is visible', async () => {
    const page = await s.browser.newPage();
    const polls = recordRequests(page, '/api/status');
    await openPaused(page, s.prog.base);
    assert.equal(polls[0].headers['x-ov-seen'], '1');
    const start = polls.length;
    const grewAt = [];
    for (let second = 1; second <= 9; second++) {
      const before = polls.length;
      await page.clock.runFor(1000);
      await sleep(150);
      if (polls.length > before) grewAt.push(second);
      assert.ok(polls.length - before <= 1, 'at most one poll per second');
    }
    assert.equal(polls.length - start, 3, 'three polls in nine seconds');
    assert.deepEqual([grewAt[1] - grewAt[0], grewAt[2] - grewAt[1]], [3, 3]);
    for (const p of polls) assert.equal(p.headers['x-ov-seen'], '1');

    // hidden: the polls go on, without the header
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const hiddenFrom = polls.length;
    await page.clock.runFor(6000);
    await until(() => polls.length >= hiddenFrom + 2, 'two polls while hidden');
    for (const p of polls.slice(hiddenFrom)) assert.equal(p.headers['x-ov-seen'], undefined);
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const visibleFrom = polls.length;
    await page.clock.runFor(3000);
    await until(() => polls.length > visibleFrom, 'a poll after showing the page again');
    assert.equal(polls[visibleFrom].headers['x-ov-seen'], '1');
    await page.close();
  });

  test('a hidden second page polls without X-OV-Seen', async () => {
    const page = await s.browser.newPage();
    const polls = recordRequests(page, '/api/status');
    await page.addInitScript(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    });
    await page.goto(s.prog.base + '/');
    await until(() => polls.length >= 1, 'the first poll');
    assert.equal(polls[0].headers['x-ov-seen'], undefined);
    await page.close();
  });

  test('a reply that arrives after a newer one is dropped', async () => {
    const page = await s.browser.newPage();
    let n = 0, held = null;
    const releasedOld = [];
    await page.route('**/api/status', async (route) => {
      n++;
      const resp = await route.fetch();
      const body = await resp.json();
      if (n === 1) { held = { route, resp, body }; return; }
      body.log = ['newer reply ' + n];
      await route.fulfill({ response: resp, json: body });
    });
    await page.clock.install();
    await page.goto(s.prog.base + '/');
    await until(() => held, 'the first poll to be held');
    await pauseSoon(page);
    await page.evaluate(() => {
      window.__draws = [];
      document.addEventListener('ov:status', (e) => window.__draws.push((e.detail.log || []).join('|')));
    });
    await page.clock.runFor(3000);
    await until(async () => /newer reply/.test(await page.textContent('#activity')), 'the newer reply to be drawn');
    const finished = page.waitForEvent('requestfinished', (r) => new URL(r.url()).pathname === '/api/status');
    held.body.log = ['older reply'];
    await held.route.fulfill({ response: held.resp, json: held.body });
    releasedOld.push(await finished);
    await sleep(300);
    assert.match(await page.textContent('#activity'), /newer reply/);
    const draws = await page.evaluate(() => window.__draws);
    assert.ok(draws.length >= 1);
    assert.ok(!draws.some((d) => d.includes('older reply')), 'the older reply was drawn: ' + JSON.stringify(draws));
    await closeRouted(page);
  });

  test('a failed poll says the program stopped; reported texts never become markup', async () => {
    const page = await s.browser.newPage();
    let mode = 'evil';
    await page.route('**/api/status', async (route) => {
      if (mode === 'down') return route.abort('connectionrefused');
      const resp = await route.fetch();
      const body = await resp.json();
      const evil = '<img src=x id=evil>';
      body.log = ['line ' + evil];
      body.hub = { ...(body.hub || {}), error: 'hub ' + evil, info: { name: 'Hub ' + evil, motd: evil, features: { ai: true } },
        players: [{ name: 'guest ' + evil, code: '42', active: false, lastUse: 0 }] };
      body.gameOK = true; body.running = false;
      body.live = { place: 'Here ' + evil, now: { tempC: 20, text: 'Sunny ' + evil, windKmh: 10, windDir: 'N' },
        forecast: [{ name: 'Tonight ' + evil, tempC: 10, text: evil, pop: 0, wind: '' }], alerts: [{ event: 'Storm ' + evil, headline: evil }],
        news: [{ title: 'News ' + evil, source: evil, date: '', text: evil }], radar: null };
      body.lastRun = Math.floor(Date.now() / 1000) - 120;
      await route.fulfill({ response: resp, json: body });
    });
    await page.goto(s.prog.base + '/');
    await until(async () => /line <img/.test(await page.textContent('#activity')), 'the log line');
    assert.equal(await page.textContent('#statusText'), 'Live · 2 min ago');
    assert.equal(await page.$$eval('#evil', (x) => x.length), 0);
    assert.match(await page.textContent('#ovPlayers'), /guest <img src=x id=evil>/);
    assert.match(await page.textContent('#ovHubName'), /Hub <img/);
    assert.equal(await page.textContent('#ovTemp'), '68°F');
    assert.equal(await page.textContent('#ovWind'), 'Wind N 6 mph');
    await page.evaluate(() => { location.hash = '#weather'; });
    await until(async () => /Tonight <img/.test(await page.textContent('#forecast')), 'the forecast');
    await page.evaluate(() => { location.hash = '#hub'; });
    await until(() => page.isVisible('#page-hub'), 'the Hub page');
    assert.equal(await page.$$eval('#evil', (x) => x.length), 0);
    // the unit switch keeps to Celsius in the browser's storage
    await page.evaluate(() => { location.hash = '#overview'; });
    await page.click('#ovUnit');
    assert.equal(await page.textContent('#ovTemp'), '20°C');
    assert.equal(await page.textContent('#ovWind'), 'Wind N 10 km/h');
    assert.equal(await page.evaluate(() => localStorage.getItem('qz_unit')), 'C');
    await page.click('#ovUnit');
    assert.equal(await page.evaluate(() => localStorage.getItem('qz_unit')), 'F');

    mode = 'down';
    await until(async () => (await page.textContent('#statusText')) === 'Ostrevane Vorn stopped', 'the stopped text', 8000);
    assert.equal(await page.$eval('#statusDot', (d) => d.classList.contains('on')), false);
    await closeRouted(page);
  });

  test('the crash card offers to send the log, then shows the code', async () => {
    const page = await s.browser.newPage();
    let offer = { gen: 1, pending: true, at: 0, reason: 'The game closed <b>suddenly</b>', sending: false };
    const sent = [], dismissed = [];
    await page.route('**/api/status', async (route) => {
      const resp = await route.fetch();
      const body = await resp.json();
      body.crashOffer = offer;
      await route.fulfill({ response: resp, json: body });
    });
    await page.route('**/api/crashlog/send', async (route) => {
      sent.push(JSON.parse(route.request().postData()));
      offer = { ...offer, pending: false, code: 'QX7-22' };
      await route.fulfill({ json: { ok: true, code: 'QX7-22' } });
    });
    await page.route('**/api/crashlog/dismiss', async (route) => {
      dismissed.push(route.request().method());
      offer = null;
      await route.fulfill({ status: 204, body: '' });
    });
    await page.goto(s.prog.base + '/');
    await until(() => page.isVisible('#crashCard'), 'the crash card');
    assert.equal(await page.textContent('#crashReason'), 'The game closed <b>suddenly</b>');
    assert.equal(await page.getAttribute('#crashNote', 'maxlength'), '280');
    await page.fill('#crashNote', 'x'.repeat(300));
    assert.equal((await page.inputValue('#crashNote')).length, 280);
    await page.fill('#crashNote', 'it froze while loading');
    await page.click('#crashSend');
    await until(() => page.isVisible('#crashDone'), 'the code');
    assert.deepEqual(sent, [{ note: 'it froze while loading' }]);
    assert.equal(await page.textContent('#crashCode'), 'QX7-22');
    assert.ok(!(await page.isVisible('#crashSend')));
    await page.click('#crashDismiss');
    await until(async () => !(await page.isVisible('#crashCard')), 'the card to go');
    assert.deepEqual(dismissed, ['POST']);
    await closeRouted(page);
  });

  test('the overview shows the map exporter while it builds and its last outcome', async () => {
    const own = await (await fetch(s.prog.base + '/api/status')).json();
    assert.deepEqual(own.mapExport, { busy: false, last: '', version: '0.3.0.0' });
    const page = await s.browser.newPage();
    let mapExport = own.mapExport;
    await page.route('**/api/status', async (route) => {
      const resp = await route.fetch();
      const body = await resp.json();
      body.mapExport = mapExport;
      await route.fulfill({ response: resp, json: body });
    });
    await openPaused(page, s.prog.base);
    const line = () => page.evaluate(() => {
      const e = document.getElementById('ovMapExport');
      return { shown: !e.classList.contains('hidden'), text: e.textContent, marker: e.querySelector('.pill')?.textContent ?? null };
    });
    await until(() => page.$eval('#statusDot', (d) => d.classList.contains('on')), 'the first draw');
    assert.deepEqual(await line(), { shown: false, text: 'Map Exporter: ', marker: null });
    const evil = '<img src=x id=evil>';
    const cases = [
      [{ busy: true, last: '' }, { shown: true, text: 'Map Exporter: building a map', marker: 'building a map' }],
      [{ busy: true, last: 'made FS25_old.zip' }, { shown: true, text: 'Map Exporter: building a map made FS25_old.zip', marker: 'building a map' }],
      [{ busy: false, last: 'made ' + evil }, { shown: true, text: 'Map Exporter: made ' + evil, marker: null }],
      [{ busy: false, last: 'failed: Savegame not found.' }, { shown: true, text: 'Map Exporter: failed: Savegame not found.', marker: null }],
      [{ busy: false, last: '' }, { shown: false, text: 'Map Exporter: ', marker: null }],
      [null, { shown: false, text: 'Map Exporter: ', marker: null }],
    ];
    for (const [m, want] of cases) {
      mapExport = m && { ...m, version: '0.3.0.0' };
      await page.clock.runFor(3000);
      await until(async () => JSON.stringify(await line()) === JSON.stringify(want), 'the line for ' + JSON.stringify(m), 8000)
        .catch(async (e) => { assert.deepEqual(await line(), want); throw e; });
    }
    assert.equal(await page.$$eval('#evil', (x) => x.length), 0);
    await closeRouted(page);
  });

  test('picking a look changes the page at once and posts it', async () => {
    const page = await s.browser.newPage();
    const looks = recordRequests(page, '/api/look');
    await page.goto(s.prog.base + '/#settings');
    const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/look');
    await page.click('.look[data-look="golden"]');
    assert.equal(await page.getAttribute('html', 'data-look'), 'golden');
    assert.equal(await page.getAttribute('#favicon', 'href'), '/vornicon.png?look=golden');
    const resp = await answer;
    assert.deepEqual(JSON.parse(looks[0].body), { look: 'golden' });
    if (resp.ok()) {
      await page.reload();
      assert.equal(await page.getAttribute('html', 'data-look'), 'golden');
    } else {
      await until(async () => (await toastText(page)) === "Couldn't save the look", 'the look toast');
    }
    await page.click('.look[data-look="classic"]');
    assert.equal(await page.getAttribute('#favicon', 'href'), '/logo.png');
    await page.click('.look[data-look="ovblue"]');
    await page.close();
  });

  test('Update now asks for a refresh and says so; toasts go after a while', async () => {
    const page = await s.browser.newPage();
    await page.clock.install();
    await page.goto(s.prog.base + '/');
    // The clock stands still from here, so the toast's time is counted only by the test
    // (on a busy machine the waits below take real time).
    await pauseSoon(page);
    const refresh = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/refresh');
    await page.click('#btnRefresh');
    assert.equal((await refresh).status(), 204);
    await until(async () => (await toastText(page)) === 'Updating...', 'the toast', 20000);
    await page.clock.runFor(2000);
    assert.equal(await toastText(page), 'Updating...');
    await page.clock.runFor(400);
    assert.equal(await toastText(page), '');
    await page.close();
  });
});
