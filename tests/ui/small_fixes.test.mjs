// Smaller things a new user meets: the Mod profiles page, Windows' steps only on Windows,
// styled controls and tabs that show the chosen one, accessible names, counts and names in
// notifications, Live TV's reason said once, the stopped page's Hub state, and the menu
// button of narrow windows kept reachable.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, until, suiteProgram, closeRouted } from './harness.mjs';

const json = (v) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(v) });

describe('smaller fixes', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('"Mod profiles" is a page of its own with one menu entry lit', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#profiles');
    await until(async () => (await page.textContent('#pageTitle')) === 'Mod profiles', 'the title');
    assert.equal(new URL(page.url()).hash, '#profiles');
    assert.deepEqual(await page.$$eval('#menu a.cur', (as) => as.map((a) => a.textContent)), ['Mod profiles']);
    assert.ok(await page.isVisible('#profilesCard'));
    assert.ok(await page.isVisible('#shaderCard'));
    await page.goto(s.prog.base + '/#mods');
    await until(async () => (await page.textContent('#pageTitle')) === 'Mods and apps', 'the Mods page');
    assert.equal(await page.isVisible('#profilesCard'), false);
    await page.close();
  });

  test('on Linux the pages say what holds there, not Windows\' steps', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#clips');
    await until(async () => (await page.textContent('#clipsHow')).length > 0, 'the clips page');
    const clips = await page.textContent('#page-clips');
    assert.doesNotMatch(clips, /Win \+ Alt \+ G|Windows/, clips);
    assert.match(await page.textContent('#clipsHow'), /Super \+ Alt \+ G/);
    await page.goto(s.prog.base + '/#livetv');
    await until(async () => /sealed for your user account/.test(await page.textContent('#ltvMineNote')), 'the Live TV note');
    await page.goto(s.prog.base + '/#apps');
    await until(async () => /Phone controller/.test(await page.textContent('#padCard')), 'the phone controller card');
    assert.doesNotMatch(await page.textContent('#padCard'), /Windows/);
    await page.close();
  });

  test('controls are styled and tabs show the chosen one', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#studio');
    await until(() => page.isVisible('#tabWall'), 'the studio');
    const bg = (sel) => page.$eval(sel, (e) => getComputedStyle(e).backgroundImage + getComputedStyle(e).backgroundColor);
    assert.notEqual(await bg('#tabWall'), await bg('#tabRing'), 'the chosen studio tab looks chosen');
    assert.equal(await page.getAttribute('#tabWall', 'aria-selected'), 'true');
    const fileButton = await page.$eval('#wallFile', (e) => getComputedStyle(e, '::file-selector-button').borderRadius);
    assert.equal(fileButton, '10px', 'the file picker\'s button looks like the page\'s buttons');
    await page.goto(s.prog.base + '/#clips');
    await until(() => page.isVisible('#clipsRecord'), 'the clips page');
    for (const id of ['#clipsRecord', '#clipsOpen']) assert.match(await page.getAttribute(id, 'class'), /\bbtn\b/, id);
    await page.goto(s.prog.base + '/#tunes');
    await until(() => page.isVisible('#twSearch'), 'the tunes page');
    assert.equal(await page.$eval('#twSearch', (e) => getComputedStyle(e).borderRadius), '9px');
    const gap = await page.$eval('#twSorts', (e) => getComputedStyle(e).columnGap);
    assert.equal(gap, '6px', 'the sort buttons don\'t touch');
    await page.close();
  });

  test('every field has an accessible name', async () => {
    const page = await s.browser.newPage();
    await page.route('**/api/saves', (r) => r.fulfill(json({ ok: true, signedIn: true, free: 2, saves: [{ slot: 1, name: 'Home' }], removed: [] })));
    await page.route('**/api/saves/pic?*', (r) => r.fulfill({ status: 404, body: '' }));
    await page.goto(s.prog.base + '/#saves');
    await until(async () => (await page.$$('#page-saves button[data-act="share"]')).length === 1, 'a save card');
    const unnamed = async (root) => page.$$eval(root + ' input:not([type=hidden]), ' + root + ' select, ' + root + ' textarea', (els) => els
      .filter((e) => !e.getAttribute('aria-label') && !(e.id && document.querySelector('label[for="' + e.id + '"]')) && !e.closest('label'))
      .map((e) => e.outerHTML.slice(0, 80)));
    assert.deepEqual(await unnamed('#page-saves'), []);
    await page.goto(s.prog.base + '/#studio');
    await until(() => page.isVisible('#tabRing'), 'the studio');
    await page.click('#tabRing');
    assert.deepEqual(await unnamed('#page-studio'), []);
    assert.ok(await page.getAttribute('#chooseName', 'aria-label'));
    // the new profile's fields and the radio's station name, named by more than a placeholder
    await page.goto(s.prog.base + '/#profiles');
    await until(() => page.isVisible('#mpName'), 'the profiles page');
    assert.deepEqual(await unnamed('#page-profiles'), []);
    await page.goto(s.prog.base + '/#apps');
    await until(() => page.isVisible('#radioAddName'), 'the radio card');
    assert.deepEqual(await unnamed('#page-apps'), []);
    await closeRouted(page);
  });

  test('the place form: Longitude stays in line, the source hint stands above the place, a failing feed is said', async () => {
    const page = await s.browser.newPage();
    await page.route('**/api/status', async (route) => {
      const body = await (await route.fetch()).json();
      body.wxFrom = { source: 'vorn' };
      body.live = { place: 'Erick, OK', errors: ['news: Get "https://feeds.example/a.xml": connection refused'], news: [] };
      return route.fulfill(json(body));
    });
    await page.goto(s.prog.base + '/#weather');
    await until(async () => (await page.textContent('#wxFrom')) === 'The weather uses the place below.', 'the source hint');
    const top = (sel) => page.$eval(sel, (e) => Math.round(e.getBoundingClientRect().top));
    assert.ok(await top('#wxFrom') < await top('#fPreset'), 'the hint stands under the place it names');
    await until(async () => (await page.textContent('#newsNote')).startsWith('No news: a news feed didn\'t answer at the last update'), 'the feed\'s failure');
    await page.fill('#fLat', 'north');
    await page.click('#page-weather button.save');
    await until(() => page.$('#fLatErr'), 'the latitude message');
    assert.equal(await top('#fLon'), await top('#fLat'), 'Longitude dropped out of line');
    await closeRouted(page);
  });

  test('Settings names its own field where a message says "Ostrevane Vorn > Settings"', async () => {
    const page = await s.browser.newPage();
    const err = 'Farming Simulator 25 wasn\'t found - set the path to FarmingSimulator2025.exe in Ostrevane Vorn > Settings';
    await page.route('**/api/status', async (route) => {
      const body = await (await route.fetch()).json();
      body.gameRun = { ...(body.gameRun || {}), launchError: err };
      return route.fulfill(json(body));
    });
    await page.goto(s.prog.base + '/#settings');
    await until(async () => (await page.textContent('#launchInfo')) !== '', 'the launch line');
    assert.equal(await page.textContent('#launchInfo'),
      'Can\'t start the game: Farming Simulator 25 wasn\'t found - set the path to FarmingSimulator2025.exe in Game program above');
    await closeRouted(page);
  });

  test('notifications: counts, names and titles said once', async () => {
    const page = await s.browser.newPage();
    const now = Date.now();
    await page.route('**/api/b3notifs', (r) => r.fulfill(json({ ok: true, unread: 2, items: [
      { key: 'n:1', group: 'acrefolio', title: 'Bold liked your post', text: 'liked your post', time: now },
      { key: 'n:2', group: 'staff', title: 'Someone', text: 'The server restarts at 8.', time: now },
      { key: 'c:3', group: 'chat', title: 'Ann', text: 'hi', time: now }] })));
    await page.goto(s.prog.base + '/#notifs');
    await until(async () => (await page.$$('#nfRows .nfRow')).length === 3, 'three notes');
    assert.match(await page.textContent('#nfCounts'), /^2 unread · 1 chat · 0 mail$/);
    const rows = await page.$$eval('#nfRows .nfRow', (rs) => rs.map((r) => [r.querySelector('.nfTitle').textContent, r.querySelector('.nfText')?.textContent || '']));
    assert.deepEqual(rows.slice(0, 2), [['Bold liked your post', ''], ["From the Hub's team", 'The server restarts at 8.']]);
    const cur = await page.$$eval('#nfTabs button', (bs) => bs.map((b) => [b.textContent, b.getAttribute('aria-pressed')]));
    assert.deepEqual(cur.filter(([, p]) => p === 'true'), [['All', 'true']]);
    await closeRouted(page);
  });

  test('Live TV says its reason once', async () => {
    const page = await s.browser.newPage();
    await page.route(/\/api\/info$/, (r) => r.fulfill(json({ status: 'error', err: "the channel list can't be reached right now" })));
    await page.goto(s.prog.base + '/#livetv');
    await until(async () => /couldn't be loaded/.test(await page.textContent('#ltvStatus')), 'the status');
    assert.equal(await page.textContent('#ltvStatus'), "The channel list couldn't be loaded: it can't be reached right now.");
    await closeRouted(page);
  });

  test('the stopped page doesn\'t say the Hub is connected', async () => {
    const page = await s.browser.newPage();
    let gone = false;
    await page.route('**/api/status', async (route) => {
      if (gone) return route.abort();
      const resp = await route.fetch();
      const body = await resp.json();
      body.config = { ...body.config, hubURL: 'https://hub.example' };
      body.hub = { ...body.hub, error: '', lastSync: Math.floor(Date.now() / 1000) - 17, info: { name: 'Hub' } };
      await route.fulfill({ response: resp, json: body });
    });
    await page.goto(s.prog.base + '/#overview');
    await until(async () => (await page.textContent('#ovHubState')) === 'connected', 'connected');
    gone = true;
    await page.evaluate(() => window.OV.poll());
    await until(() => page.isVisible('#goneBar'), 'the stopped bar');
    assert.equal(await page.textContent('#ovHubState'), 'not connected');
    assert.doesNotMatch(await page.textContent('#ovHubSync'), /ago/);
    await closeRouted(page);
  });

  test('at 700 px the open menu leaves its button reachable', async () => {
    const page = await s.browser.newPage();
    await page.setViewportSize({ width: 700, height: 700 });
    await page.goto(s.prog.base + '/#overview');
    await page.click('#btnMenu');
    assert.equal(await page.getAttribute('#btnMenu', 'aria-expanded'), 'true');
    const onTop = await page.$eval('#btnMenu', (b) => {
      const r = b.getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === b;
    });
    assert.ok(onTop, 'nothing covers the menu button');
    await page.click('#btnMenu');
    assert.equal(await page.getAttribute('#btnMenu', 'aria-expanded'), 'false');
    await page.close();
  });
});
