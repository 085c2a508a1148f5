// What a new user meets first, without a game folder: saving after another script drew
// rows that carry data-key, typed values that can't be saved, the Mods page and the Hub
// card without a game, the scripts the page asks for, the menu by keyboard, and the World
// launcher's Continue when the game isn't found.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, until, toastText, findConfig, recordRequests, suiteProgram, closeRouted } from './harness.mjs';

async function openFilled(page, base, hash) {
  await page.goto(base + '/#' + hash);
  await until(() => page.evaluate(() => !!(window.OV && window.OV.settings)), 'the settings record');
}

function savedConfig(home) {
  const files = findConfig(home);
  return files.length ? JSON.parse(fs.readFileSync(files[0], 'utf8')) : {};
}

// Every folder below dir whose name is `name`.
function foldersNamed(dir, name) {
  const out = [];
  const walk = (d) => {
    let list = [];
    try { list = fs.readdirSync(d, { withFileTypes: true }); } catch { return; }
    for (const e of list) {
      if (!e.isDirectory()) continue;
      const p = path.join(d, e.name);
      if (e.name === name) out.push(p);
      walk(p);
    }
  };
  walk(dir);
  return out;
}

describe('first use without a game folder', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('Save still works once another script drew rows with data-key', async () => {
    const page = await s.browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const reqs = recordRequests(page, '/api/config');
    await openFilled(page, s.prog.base, 'weather');
    // rows like the Notifications page draws: data-key on elements that are no fields
    await page.evaluate(() => {
      const row = document.createElement('div');
      row.className = 'row nfRow';
      row.dataset.key = 'n:n1';
      document.getElementById('page-weather').append(row);
    });
    await page.fill('#fPlace', 'Rowtown');
    await page.click('#page-weather button.save');
    await until(async () => (await toastText(page)) === 'Saved', 'the Saved toast');
    const posted = reqs.filter((r) => r.method === 'POST').map((r) => JSON.parse(r.body));
    assert.equal(posted.length, 1);
    assert.equal(posted[0].place, 'Rowtown');
    assert.ok(!('n:n1' in posted[0]), 'a row was read as a field');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('values that cannot be saved are refused beside their field and the saved ones stay', async () => {
    const page = await s.browser.newPage();
    const reqs = recordRequests(page, '/api/config');
    await openFilled(page, s.prog.base, 'weather');
    const saved = await page.evaluate(() => ({ ...window.OV.settings }));
    const cases = [
      { hash: 'weather', field: '#fLat', value: 'abc', key: 'lat', msg: 'Type a number, for example 41.5868' },
      // each field's message gives an example of its own kind
      { hash: 'weather', field: '#fLon', value: '', key: 'lon', msg: 'Type a number, for example -93.625' },
      { hash: 'weather', field: '#fLon', value: '1e400', key: 'lon', msg: 'Type a number, for example -93.625' },
      { hash: 'beamng', field: '#fBeamPort', value: '99999', key: 'beamPort', msg: 'Type a port from 1 to 65535, or leave it empty' },
      { hash: 'beamng', field: '#fBeamPort', value: '12ab', key: 'beamPort', msg: 'Type a port from 1 to 65535, or leave it empty' },
      { hash: 'hub', field: '#fHubURL', value: 'not a url', key: 'hubURL', msg: "Type the server's whole address, beginning with https://" },
      { hash: 'hub', field: '#fHubURL', value: 'ftp://hub.example', key: 'hubURL', msg: "Type the server's whole address, beginning with https://" },
    ];
    for (const c of cases) {
      await page.evaluate((h) => { location.hash = '#' + h; }, c.hash);
      const before = await page.inputValue(c.field);
      await page.fill(c.field, c.value);
      await page.click(`#page-${c.hash} button.save`);
      await until(async () => (await toastText(page)) === c.msg, 'the refusal toast for ' + c.value);
      assert.equal(await page.textContent(c.field + 'Err'), c.msg, c.value);
      assert.equal(await page.getAttribute(c.field, 'aria-invalid'), 'true');
      assert.equal(reqs.length, 0, 'sent for ' + c.value);
      assert.equal(await page.evaluate((k) => window.OV.settings[k], c.key), saved[c.key]);
      await page.fill(c.field, before);
    }
    // a bad field on another page blocks this page's Save too, and says where it is
    await page.evaluate(() => { location.hash = '#weather'; });
    await page.fill('#fLat', 'north');
    await page.evaluate(() => { location.hash = '#settings'; });
    await page.click('#page-settings button.save');
    await until(async () => (await toastText(page)) === 'Type a number, for example 41.5868 (Weather and news)', 'the refusal naming the page');
    assert.equal(reqs.length, 0);
    // a longitude left too large for a number names a longitude's example
    await page.evaluate(() => { location.hash = '#weather'; });
    await page.fill('#fLat', '41.5868');
    await page.fill('#fLon', '1e400');
    await page.evaluate(() => { location.hash = '#settings'; });
    await page.click('#page-settings button.save');
    await until(async () => (await toastText(page)) === 'Type a number, for example -93.625 (Weather and news)', 'the longitude refusal naming the page');
    assert.equal(reqs.length, 0);
    await page.evaluate(() => { location.hash = '#weather'; });
    await page.fill('#fLon', String(saved.lon));
    await page.fill('#fLat', 'north');
    // put right, the message goes and the save goes through
    await page.evaluate(() => { location.hash = '#weather'; });
    await page.fill('#fLat', '41,5868');
    await page.click('#page-weather button.save');
    await until(async () => (await toastText(page)).startsWith('Saved'), 'the Saved toast');
    assert.equal(await page.$('#fLatErr'), null);
    assert.equal(JSON.parse(reqs[0].body).lat, 41.5868);
    const cfg = savedConfig(s.home);
    assert.equal(cfg.lat, 41.5868);
    assert.equal(cfg.hubURL, saved.hubURL);
    assert.ok(!cfg.beamPort, 'port ' + cfg.beamPort);
    // an empty port is the default one
    await page.evaluate(() => { location.hash = '#beamng'; });
    await page.fill('#fBeamPort', '');
    await page.click('#page-beamng button.save');
    await until(async () => reqs.length === 2, 'the second save');
    assert.equal(JSON.parse(reqs[1].body).beamPort, 0);

    // a game folder that isn't there is kept (it is the user's to fix) and said beside the field
    await page.evaluate(() => { location.hash = '#settings'; });
    await page.fill('#fGameFolder', '/no/such/folder');
    await page.click('#page-settings button.save');
    await until(async () => ((await page.$('#fGameFolderErr')) ? await page.textContent('#fGameFolderErr') : '').startsWith('There\'s no folder at /no/such/folder'),
      'the note beside the game folder', 15000);
    await page.fill('#fGameFolder', '');
    await page.click('#page-settings button.save');
    await until(async () => (await page.$('#fGameFolderErr')) === null, 'the note gone', 15000);
    await page.close();
  });

  test('looking at the pages (Mods first) makes no game folder, and the Hub card says it waits for one', async () => {
    const page = await s.browser.newPage();
    const addons = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/addons');
    await page.goto(s.prog.base + '/#mods');
    assert.equal((await addons).status(), 200);
    assert.deepEqual((await (await fetch(s.prog.base + '/api/addons')).json()).addons, {});
    // every page of the menu, looked at in turn, leaves the user's folders as they were
    const ids = await page.$$eval('#menu a, #menuBottom a', (as) => as.map((a) => a.dataset.page));
    assert.ok(ids.length > 20, ids.join());
    for (const id of ids) {
      await page.evaluate((h) => { location.hash = '#' + h; }, id);
      await new Promise((r) => setTimeout(r, 150));
    }
    await new Promise((r) => setTimeout(r, 1500));
    assert.deepEqual(foldersNamed(s.home, 'modSettings'), []);
    assert.deepEqual(foldersNamed(s.home, 'FarmingSimulator2025'), []);
    assert.deepEqual(fs.readdirSync(s.home).filter((n) => !n.startsWith('.')), []);
    const st = await (await fetch(s.prog.base + '/api/status')).json();
    assert.equal(st.gameOK, false);
    assert.ok(st.config.hubURL, 'the default Hub address');
    await page.evaluate(() => { location.hash = '#overview'; });
    const wait = 'Waiting for the game folder: the Hub connects as soon as Ostrevane Vorn finds it. You can set it on the Settings page.';
    await until(async () => (await page.textContent('#ovHubErr')) === wait, 'the reason on the Overview');
    // waiting is no fault, and the Hub isn't being reached yet
    assert.equal(await page.textContent('#ovHubState'), 'waiting');
    assert.equal(await page.getAttribute('#ovHubErr', 'class'), 'small muted');
    assert.equal(await page.textContent('#statusText'), "Ostrevane Vorn hasn't found your game folder yet");
    await page.evaluate(() => { location.hash = '#hub'; });
    assert.equal(await page.textContent('#srvErr'), wait);
    assert.equal(await page.getAttribute('#srvErr', 'class'), 'small muted');
    assert.equal(await page.textContent('#hubState'), 'waiting');
    await page.close();
  });

  test('Save and connect without a game folder says, where it was pressed, that the Hub waits for one', async () => {
    const page = await s.browser.newPage();
    await openFilled(page, s.prog.base, 'hub');
    const wait = 'Waiting for the game folder: the Hub connects as soon as Ostrevane Vorn finds it. You can set it on the Settings page.';
    await until(async () => (await page.isVisible('#hubWaitNote')) && (await page.textContent('#hubWaitNote')) === wait, 'the reason beside the address');
    await page.click('#page-hub button.save');
    await until(async () => (await toastText(page)) === 'Saved. The Hub connects once Ostrevane Vorn finds your game folder', 'the Saved toast')
      .catch(async (e) => { throw new Error(e.message + ' got ' + JSON.stringify(await toastText(page))); });
    assert.equal(await page.textContent('#hubWaitNote'), wait);
    // a Save on another page says nothing of the Hub
    await page.evaluate(() => { location.hash = '#weather'; });
    await page.click('#page-weather button.save');
    await until(async () => (await toastText(page)) === 'Saved', 'the plain Saved');
    await page.close();
  });

  test('a fresh home\'s Overview, Mods and apps and truck page say what to do, and where', async () => {
    const page = await s.browser.newPage();
    await openFilled(page, s.prog.base, 'overview');
    await until(async () => (await page.textContent('#ovGameState')) === 'not found', 'the Game card');
    assert.equal(await page.textContent('#ovGameHelp'), 'Ostrevane Vorn hasn\'t found your game folder yet: start Farming Simulator 25 once and load a savegame, '
      + 'so the game makes its folder and Ostrevane Vorn finds it by itself. Or set the folder in Settings.');
    assert.equal(await page.getAttribute('#ovGameHelp a', 'href'), '#settings');
    await page.evaluate(() => { location.hash = '#mods'; });
    await until(async () => (await page.isVisible('#addonsNone')), 'the empty add-on list');
    assert.equal(await page.textContent('#addonsNone'), "Ostrevane Vorn doesn't know your mods folder yet: it finds it with your game folder (Settings). "
      + "The family's add-ons show up here then.");
    await page.evaluate(() => { location.hash = '#ats'; });
    await until(async () => (await page.textContent('#atsSoonHint')).includes('Sign in on the Hub page to get notified.'), 'the sign-in pointer');
    assert.ok(!(await page.textContent('#page-ats')).includes('(Settings)'), 'the truck page points at Settings');
    await page.close();
  });

  test('the missing game folder is said one way on every page that needs it', async () => {
    const page = await s.browser.newPage();
    const one = "Ostrevane Vorn hasn't found your game folder yet";
    const help = one + '. Start the game once with Ostrevane, or set it under Settings.';
    await openFilled(page, s.prog.base, 'stats');
    const said = async (where, sel, want) => {
      await page.evaluate((h) => { location.hash = '#' + h; }, where);
      await until(async () => (await page.textContent(sel)).startsWith(one), where + ': ' + sel);
      assert.equal(await page.textContent(sel), want, where);
    };
    await said('stats', '#statsGame p', help);
    await said('shots', '#shotsMsg', help);
    await said('saves', '#saveMsg', help);
    await said('profiles', '#mpMsg', help);
    await said('profiles', '#scInfo', one + '.');
    await said('backup', '#pbNow', one + '.');
    await said('overview', '#ovGameHelp', one + ': start Farming Simulator 25 once and load a savegame, so the game makes its folder '
      + 'and Ostrevane Vorn finds it by itself. Or set the folder in Settings.');
    const join = await (await fetch(s.prog.base + '/api/world/online/save')).json();
    assert.deepEqual(join, { ok: false, error: help });
    await page.close();
  });

  test('a weather run that failed says so in one short line on the card and the page', async () => {
    const page = await s.browser.newPage();
    let errors = ['weather: Get "http://127.0.0.1:9/points/41.5868,-93.625": failed to connect', 'alerts: HTTP 503'];
    await page.route('**/api/status', async (route) => {
      const resp = await route.fetch();
      const body = await resp.json();
      body.gameOK = true;
      body.live = { place: 'Des Moines, IA', updated: '2026-12-17 07:00', now: null, forecast: [], news: [], radar: null,
        errors };
      await route.fulfill({ response: resp, json: body });
    });
    await page.goto(s.prog.base + '/#overview');
    const reason = "The weather service isn't answering right now. Ostrevane Vorn tries again at the next update.";
    await until(async () => (await page.textContent('#ovWxText')) === reason, 'the reason on the card');
    assert.equal(await page.textContent('#ovPlace'), 'Des Moines, IA');
    assert.equal(await page.textContent('#ovTemp'), '—');
    await page.evaluate(() => { location.hash = '#weather'; });
    assert.equal(await page.textContent('#noForecast'), 'No forecast yet. ' + reason);
    assert.ok(!(await page.textContent('#page-weather')).includes('127.0.0.1'));
    // an answer it could not use, then no internet on a first start: no such host is no answer
    await page.evaluate(() => { location.hash = '#overview'; });
    errors = ['weather: the answer had no forecast'];
    await page.evaluate(() => window.OV.poll());
    await until(async () => (await page.textContent('#ovWxText')) === "The weather service's answer couldn't be used. Ostrevane Vorn tries again at the next update.", 'an answer not used');
    errors = ['weather: Get "https://api.weather.gov/points/35.2148,-99.8665": lookup api.weather.gov: no such host'];
    await page.evaluate(() => window.OV.poll());
    await until(async () => (await page.textContent('#ovWxText')) === reason, 'no such host on the card')
      .catch(async (e) => { throw new Error(e.message + ' got ' + JSON.stringify(await page.textContent('#ovWxText'))); });
    await closeRouted(page);
  });

  test('replies say what happened: a share without a link, a website sign-in that stopped', async () => {
    const page = await s.browser.newPage();
    const json = (v) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(v) });
    await page.route('**/api/saves', (r) => r.fulfill(json({ ok: true, free: 2, running: false, signedIn: true, hub: 'http://hub.test',
      saves: [{ slot: 1, name: 'Farm', map: 'Hills', farm: '', money: 0, playTime: '1 h', saved: '', savedAt: 1, mods: 0, size: 10, pic: false }], removed: [] })));
    await page.route('**/api/saves/shared', (r) => r.fulfill(json({ ok: true, shares: [], limits: { perPlayer: 3 } })));
    await page.route('**/api/saves/share', (r) => r.fulfill(json({ ok: true, size: 10 })));
    await page.goto(s.prog.base + '/#saves');
    await until(async () => (await page.locator('.saveCard').count()) === 1, 'the card');
    await page.click('.saveCard [data-act="share"]');
    await until(async () => /Shared, but the Hub sent no link/.test(await page.locator('.saveCard').textContent()), 'the share answer');
    assert.equal(await page.locator('.saveCard a[href="#"]').count(), 0);

    await page.route('**/api/hub/webvorn', (r) => {
      const body = JSON.parse(r.request().postData());
      return r.fulfill(json(body.step === 'start' ? { state: 'waiting', code: 'AB12' } : { state: 'failed', error: 'start again' }));
    });
    await page.evaluate(() => { location.hash = '#hub'; });
    await page.click('#btnWebSignin');
    await until(async () => (await page.textContent('#signinMsg')).startsWith('The sign-in on the website is no longer waiting here'), 'the reason', 8000);
    assert.ok((await page.textContent('#signinMsg')).endsWith('Press Sign in on the website to start again.'));
    await closeRouted(page);
  });

  test('the page asks only for scripts that are there', async () => {
    const page = await s.browser.newPage();
    const answers = [];
    const console = [];
    page.on('response', (r) => { const u = new URL(r.url()); if (u.pathname.endsWith('.js')) answers.push([u.pathname, r.status()]); });
    page.on('console', (m) => { if (m.type() === 'error') console.push(m.text()); });
    await page.goto(s.prog.base + '/');
    await until(() => answers.some(([p]) => p === '/livetv_ui.js'), 'the last feature script');
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(answers.filter(([, st]) => st !== 200), []);
    for (const p of ['/b2ui.js', '/b3ui.js', '/padui.js', '/musicui.js', '/ats-ui.js', '/giftui.js', '/partyui.js',
                     '/voxui.js', '/livetv_ui.js'])
      assert.ok(answers.some(([q]) => q === p), p);
    assert.deepEqual(console.filter((t) => t.includes('MIME')), []);
    await page.close();
  });

  test('the menu by keyboard keeps the focus on the chosen entry, and a skip link leads to the content', async () => {
    const page = await s.browser.newPage();
    await openFilled(page, s.prog.base, 'overview');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'skipLink');
    assert.ok(await page.isVisible('#skipLink'));
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'content');
    assert.equal(await page.evaluate(() => location.hash), '#overview');

    await page.focus('#menu a[data-page="weather"]');
    await page.keyboard.press('Enter');
    await until(async () => (await page.evaluate(() => location.hash)) === '#weather', 'the weather page');
    await until(async () => (await page.textContent('#pageTitle')) === 'Weather and news', 'the title');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.page), 'weather');
    assert.equal(await page.getAttribute('#menu a[data-page="weather"]', 'aria-current'), 'page');
    await page.keyboard.press('Tab');
    const next = await page.evaluate(() => document.activeElement.dataset.page);
    assert.equal(next, await page.evaluate(() => {
      const all = [...document.querySelectorAll('#menu a')];
      return all[all.findIndex((a) => a.dataset.page === 'weather') + 1].dataset.page;
    }));
    await page.close();
  });

  test('the Game folder card says what to do, names no missing folder "In use", and Find automatically looks', async () => {
    const page = await s.browser.newPage();
    await openFilled(page, s.prog.base, 'settings');
    await until(async () => (await page.textContent('#gfState')) === 'not found', 'not found');
    assert.equal(await page.textContent('#gfHelp'), 'Ostrevane Vorn hasn\'t found your game folder yet: start Farming Simulator 25 once and load a savegame, '
      + 'so the game makes its folder and Ostrevane Vorn finds it by itself. Or type the folder below and press Save.');
    const game = path.join(s.home, 'Documents', 'My Games', 'FarmingSimulator2025');
    assert.equal(await page.textContent('#gfDirLabel'), 'Looked for');
    assert.equal(await page.textContent('#gfDir'), game);
    // the side status is no green light
    assert.equal(await page.textContent('#statusText'), "Ostrevane Vorn hasn't found your game folder yet");
    const green = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--ok').trim());
    const dot = await page.$eval('#statusDot', (d) => getComputedStyle(d).backgroundColor);
    const okRGB = await page.evaluate((c) => { const e = document.createElement('i'); e.style.color = c; document.body.append(e);
      const v = getComputedStyle(e).color; e.remove(); return v; }, green);
    assert.notEqual(dot, okRGB, 'the dot is not green');

    // The game made its folder: Find automatically says "looking…" until the answer, never "not found".
    fs.mkdirSync(game, { recursive: true });
    await page.evaluate(() => {
      const p = document.getElementById('gfState');
      window.gfSeen = [];
      new MutationObserver(() => window.gfSeen.push(p.textContent)).observe(p, { childList: true, characterData: true, subtree: true });
    });
    await page.click('#gfAuto');
    await until(async () => (await page.textContent('#gfState')) === 'found', 'the folder found', 8000);
    assert.deepEqual([...new Set(await page.evaluate(() => window.gfSeen))], ['looking…', 'found']);
    assert.equal(await page.textContent('#gfDirLabel'), 'In use');
    assert.equal(await page.textContent('#gfDir'), game);
    assert.equal(await page.textContent('#gfHelp'), '');
    await until(async () => (await page.textContent('#statusText')) !== "Ostrevane Vorn hasn't found your game folder yet", 'the side status', 8000);
    assert.notEqual(await page.$eval('#statusDot', (d) => getComputedStyle(d).backgroundColor), dot, 'the dot turns green');
    await page.close();
  });

  test('World launcher: Continue says why the game could not start, where the user looks', async () => {
    // a career, but no way to start the game
    const game = path.join(s.home, 'Documents', 'My Games', 'FarmingSimulator2025');
    fs.mkdirSync(path.join(game, 'savegame1'), { recursive: true });
    fs.writeFileSync(path.join(game, 'savegame1', 'careerSavegame.xml'), '<?xml version="1.0" encoding="utf-8"?><careerSavegame><settings>'
      + '<savegameName>Farm</savegameName><mapTitle>Riverbend</mapTitle></settings><statistics><money>1</money><playTime>5</playTime></statistics></careerSavegame>');
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/world/');
    await until(() => page.isVisible('#signin'), 'the sign-in screen');
    await page.click('#signinSkip');
    await until(async () => {
      const st = await (await fetch(s.prog.base + '/api/world/saves')).json();
      return st.saves.length === 1;
    }, 'the career', 15000);
    // the page reads the careers every 15 s; ask it now
    await page.reload();
    await until(() => page.isVisible('#signin'), 'the sign-in screen again');
    await page.click('#signinSkip');
    await until(() => page.isVisible('#continueBtn'), 'the title');
    await page.click('#continueBtn');
    await until(async () => (await page.textContent('#continueNote')).length > 0, 'a note under Continue');
    const note = await page.textContent('#continueNote');
    assert.ok(note.includes('Farming Simulator 25'), note);
    assert.ok(await page.isVisible('#continueNote'));
    await page.close();
  });
});
