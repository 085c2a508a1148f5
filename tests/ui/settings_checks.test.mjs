// What the settings form does with values that cannot work, with a change of Hub address
// while signed in, with the sign-in card while signed in, and with the BeamNG switch that
// only takes effect at the next start.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, recordRequests, until, toastText, findConfig, freePort } from './harness.mjs';

// A home whose settings hold a signed-in account. No game folder, so the Hub loop never
// calls the (dead, loopback) Hub address.
function homeWith(cfg) {
  const home = makeHome();
  const dir = path.join(home, '.config', 'DaderururAriz');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify(cfg, null, 2), { mode: 0o600 });
  return home;
}

function onDisk(home) {
  const files = findConfig(home);
  assert.ok(files.length >= 1, 'no config.json under the test home');
  return JSON.parse(fs.readFileSync(files[0], 'utf8'));
}

async function status(prog) {
  const r = await fetch(prog.base + '/api/status');
  assert.ok(r.ok);
  return r.json();
}

async function openPage(browser, base, hash) {
  const page = await browser.newPage();
  await page.goto(base + '/#' + hash);
  await until(() => page.evaluate(() => !!(window.OV && window.OV.settings)), 'the settings record');
  return page;
}

// The message the page put beside a field (id + "Err"), "" when none.
async function fieldMessage(page, id) {
  return page.evaluate((i) => { const m = document.getElementById(i + 'Err'); return m ? m.textContent : ''; }, id);
}

describe('settings checks', { skip: skipReason }, () => {
  let prog, browser, home, hub, realDir;
  before(async () => {
    hub = `http://127.0.0.1:${await freePort()}`;  // nothing listens there
    home = homeWith({ hubURL: hub, hubToken: 'tok-tester', hubID: 'id1', hubCode: 'T100', hubFor: hub, hubName: 'Tester',
      playerName: 'Tester', beamOff: true });
    realDir = path.join(home, 'my mods');
    fs.mkdirSync(realDir);
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('values that cannot work are refused beside their field; a change of Hub address says where the account went', async () => {
    // page, field, input; then either `refused` (the text beside the field; `local` when the
    // page refuses before sending) or `saved` (the key and value in config.json), with the
    // account expected afterwards ("Tester" signed in, or put away under hubAccounts) and
    // the note the page shows under the address.
    const rows = [
      { page: 'hub', id: 'fPlayerName', input: 'ab', refused: 'A user name has 3 to 20 letters, numbers, _ and .', local: true },
      { page: 'hub', id: 'fPlayerName', input: '<b>x</b>', refused: 'A user name has 3 to 20 letters, numbers, _ and .', local: true },
      { page: 'settings', id: 'fModsFolder', input: '/no/such/mods', refused: "There's no folder at /no/such/mods." },
      { page: 'beamng', id: 'fBeamFolder', input: '/no/such/beam', refused: "There's no folder at /no/such/beam." },
      { page: 'weather', id: 'fFeeds', input: 'javascript:alert(1)', refused: 'A news feed is a web address beginning with https:// or http://' },
      { page: 'weather', id: 'fFeeds', input: 'file:///etc/passwd', refused: "this one can't be read: file:///etc/passwd" },
      { page: 'weather', id: 'fFeeds', input: 'not a url', refused: "this one can't be read: not a url" },
      { page: 'weather', id: 'fPlace', input: 'x'.repeat(20000), refused: 'The place name is too long: at most 100 characters' },
      { page: 'weather', id: 'fPlace', input: '', refused: "Type a place name: the phone's weather app shows it" },
      { page: 'weather', id: 'fRadarSite', input: 'K'.repeat(5000), refused: 'A radar station is a code of 3 to 5 letters and numbers, like KTLX.' },
      { page: 'weather', id: 'fRadarSite', input: '<script>', refused: 'A radar station is a code of 3 to 5 letters and numbers, like KTLX.' },
      { page: 'weather', id: 'fLat', input: '-91', refused: 'Latitude goes from -90 to 90, for example 41.5868', local: true },
      { page: 'weather', id: 'fLon', input: '180.5', refused: 'Longitude goes from -180 to 180, for example -93.625', local: true },
      { page: 'apps', id: 'fAIModel', input: 'm'.repeat(3000), refused: 'The AI model name is too long: at most 100 characters' },
      { page: 'settings', id: 'fGameExe', input: '/no/such/game.exe', refused: "There's no program at /no/such/game.exe." },
      { page: 'hub', id: 'fPlayerName', input: 'Tester_2.0', saved: ['playerName', 'Tester_2.0'] },
      { page: 'settings', id: 'fModsFolder', input: realDir, saved: ['modsFolder', realDir] },
      { page: 'weather', id: 'fFeeds', input: 'http://127.0.0.1:9/news.xml', saved: ['feeds', ['http://127.0.0.1:9/news.xml']] },
      { page: 'weather', id: 'fRadarSite', input: 'kfdr', saved: ['radarSite', 'kfdr'] },
      { page: 'weather', id: 'fLat', input: '-90', saved: ['lat', -90] },
      { page: 'apps', id: 'fAIModel', input: 'claude-3-5-haiku-latest', saved: ['aiModel', 'claude-3-5-haiku-latest'] },
      { page: 'hub', id: 'fHubURL', input: '', saved: ['hubURL', ''], account: 'away',
        note: `Signed out of Tester on ${hub}: the account is kept for that address; type ${hub} again and save to sign back in.` },
      { page: 'hub', id: 'fHubURL', input: hub, saved: ['hubURL', hub], note: `Signed in again as Tester, the account kept for ${hub}.` },
      { page: 'hub', id: 'fHubURL', input: 'http://192.0.2.7:4000', saved: ['hubURL', 'http://192.0.2.7:4000'], account: 'away',
        note: `Signed out of Tester on ${hub}` },
      { page: 'hub', id: 'fHubURL', input: hub, saved: ['hubURL', hub], note: 'Signed in again as Tester' },
    ];
    for (const row of rows) {
      const what = `${row.id} = ${JSON.stringify(row.input.slice(0, 40))}`;
      const page = await openPage(browser, prog.base, row.page);
      const saves = recordRequests(page, '/api/config');
      const before = onDisk(home);
      await page.fill('#' + row.id, row.input);
      const answered = row.local ? null : page.waitForResponse((r) => new URL(r.url()).pathname === '/api/config');
      await page.click(`#page-${row.page} button.save`);
      if (answered) await answered;
      if (row.refused) {
        await until(async () => (await fieldMessage(page, row.id)).startsWith(row.refused) || (await fieldMessage(page, row.id)).includes(row.refused),
          'the message beside ' + what);
        assert.ok((await toastText(page)).includes(row.refused), 'the toast of ' + what);
        assert.equal(await page.getAttribute('#' + row.id, 'aria-invalid'), 'true', what);
        if (row.local) assert.equal(saves.length, 0, 'nothing was sent for ' + what);
        assert.deepEqual(onDisk(home), before, 'nothing saved for ' + what);
        assert.equal(await page.inputValue('#' + row.id), row.input, 'the typed value stays in the field: ' + what);
      } else {
        await until(async () => (await toastText(page)).startsWith('Saved'), 'Saved for ' + what);
        const [key, value] = row.saved;
        assert.deepEqual(onDisk(home)[key] ?? '', value, what);
        assert.equal(await fieldMessage(page, row.id), '', what);
        if (row.note) assert.ok((await page.textContent('#hubNote')).startsWith(row.note), `${what}: ${await page.textContent('#hubNote')}`);
      }
      const cfg = (await status(prog)).config;
      if (row.account === 'away') {
        assert.equal(cfg.hubName, '', what);
        const kept = onDisk(home).hubAccounts || {};
        assert.ok(kept[hub] && kept[hub].token && kept[hub].name === 'Tester', `the account is kept for ${hub}: ${JSON.stringify(kept)}`);
      } else {
        assert.equal(cfg.hubName, 'Tester', 'still signed in after ' + what);
        assert.equal(cfg.hubCode, 'T100', what);
      }
      await page.close();
    }
  });

  test('while signed in the sign-in card steps aside, and an empty login is never sent', async () => {
    const page = await openPage(browser, prog.base, 'hub');
    const sent = recordRequests(page, '/api/hub/signin');
    await until(async () => (await page.textContent('#srvUser')) === 'Tester', 'the signed-in name');
    assert.equal(await page.isVisible('#signinCard'), false, 'the sign-in card is hidden while signed in');
    assert.equal(await page.isVisible('#btnLeave'), true);
    await page.click('#btnOtherAccount');
    assert.equal(await page.isVisible('#fLogin'), true, 'Use another account brings the card back');
    // it stays while the user is at it, poll after poll
    await page.waitForRequest((r) => new URL(r.url()).pathname === '/api/status', { timeout: 8000 });
    assert.equal(await page.isVisible('#fLogin'), true);
    const cases = [
      { login: '', password: '', msg: 'Type your login and your password first' },
      { login: '   ', password: 'secret', msg: 'Type your login first' },
      { login: 'tester', password: '', msg: 'Type your password first' },
    ];
    for (const c of cases) {
      await page.fill('#fLogin', c.login);
      await page.fill('#fPassword', c.password);
      await page.click('#btnSignin');
      await until(async () => (await page.textContent('#signinMsg')) === c.msg, c.msg);
      assert.ok(await page.$eval('#signinMsg', (e) => e.classList.contains('err')));
    }
    assert.equal(sent.length, 0, 'no sign-in request went out');
    await page.close();
  });

  test('smaller things: names of controls, empty pills, one friend request, a folder just found', async () => {
    const page = await browser.newPage();
    // The folder block already found the folder the settings now name, a moment before the
    // program's shared state takes it up; the friends list holds one request.
    await page.route('**/api/status', async (route) => {
      const resp = await route.fetch();
      const body = await resp.json();
      body.gameOK = false;
      body.game = '';
      body.folder = { ...(body.folder || {}), ok: true, dir: '/games/found/FarmingSimulator2025', why: 'auto' };
      await route.fulfill({ response: resp, json: body });
    });
    await page.route('**/api/b3friends', (route) => route.fulfill({ json: { ok: true, friends: [], playing: 0, online: 0, requests: 1 } }));
    await page.goto(prog.base + '/#settings');
    await until(async () => (await page.textContent('#gfDir')) === '/games/found/FarmingSimulator2025', 'the folder in use');
    assert.equal(await page.textContent('#gfState'), 'found');

    const names = await page.evaluate(() => ['mpHow', 'shotsPick', 'shotsAudience', 'radioVol', 'wallFile'].map((id) => {
      const e = document.getElementById(id);
      if (!e) return [id, null];
      const byLabel = e.labels ? [...e.labels].map((l) => l.textContent.trim()).join(' ') : '';
      return [id, (e.getAttribute('aria-label') || byLabel || e.getAttribute('title') || '').trim()];
    }));
    for (const [id, name] of names) assert.ok(name, `#${id} has an accessible name (${name === null ? 'missing' : 'empty'})`);

    // a pill with nothing to say takes no room
    for (const [hash, card, pill] of [['#profiles', '#shaderCard', '#scState'], ['#mods', '.card:has(#addonsInfo)', '#addonsInfo']]) {
      await page.evaluate((h) => { location.hash = h; }, hash);
      await until(() => page.isVisible(card), card);
      await page.evaluate((id) => { document.querySelector(id).textContent = ''; }, pill);
      assert.equal(await page.isVisible(pill), false, 'the empty pill ' + pill);
    }

    await page.evaluate(() => { location.hash = '#friends'; });
    await until(async () => (await page.textContent('#frCounts')).endsWith('· 1 friend request'), 'one friend request');
    await page.unrouteAll({ behavior: 'ignoreErrors' });
    await page.close();
  });

  test('the BeamNG switch turned on says it takes effect at the next start', async () => {
    const page = await openPage(browser, prog.base, 'beamng');
    await until(async () => (await page.textContent('#beamConn')) === 'Off.', 'the connection line');
    await page.check('#page-beamng input[data-key="beamOff"]');
    const answered = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/config');
    await page.click('#page-beamng button.save');
    assert.equal((await answered).status(), 204);
    await until(async () => (await toastText(page)) === 'Saved. The BeamNG connection changes the next time Ostrevane Vorn starts.', 'the Saved toast');
    const line = 'Switched on: the connection starts the next time Ostrevane Vorn starts (it was off when this run began).';
    await until(async () => (await page.textContent('#beamConn')) === line, 'the connection line after Save');
    assert.equal(await page.$eval('#beamConn', (e) => e.classList.contains('err')), false, 'not shown as a fault');
    assert.equal(onDisk(home).beamOff ?? false, false);
    const test = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/beam/test');
    await page.click('#beamTest');
    await test;
    await until(async () => (await page.textContent('#beamTestMsg')).startsWith('Not running yet'), 'the test result');
    assert.equal(await page.textContent('#beamTestMsg'),
      'Not running yet: the connection was off when Ostrevane Vorn started. It starts the next time Ostrevane Vorn starts.');
    await page.close();

    // and after the next start it listens
    await prog.stop();
    prog = await startProgram(home);
    const again = await openPage(browser, prog.base, 'beamng');
    await until(async () => (await again.textContent('#beamConn')).startsWith('Listening on 127.0.0.1:'), 'listening after the restart');
    await again.close();
  });
});
