// The World tiles where the World is opened: what keeps them from loading in the game (no
// shapes key table of the game's) with what to do about it, and how the last tile the game
// asked for went, in words, on the Overview's World card, in the Activity box and on the
// World launcher's boot checks.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, makeGameFolder, writeConfig, until } from './harness.mjs';

// The mod's side: one request file in the exchange folder's outbox.
function ask(game, id, kind, fields) {
  const vorn = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod', 'vorn');
  const outbox = path.join(vorn, 'outbox');
  fs.mkdirSync(outbox, { recursive: true });
  const tmp = path.join(vorn, `.${id}.part`);
  const f = fields.map(([k, v]) => `<f name="${k}">${v}</f>`).join('');
  fs.writeFileSync(tmp, `<?xml version="1.0" encoding="utf-8"?>\n<req id="${id}" kind="${kind}">${f}</req>\n`);
  fs.renameSync(tmp, path.join(outbox, `${id}.xml`));
}

describe('World tiles on the World pages', { skip: skipReason }, () => {
  let hub, hubURL, browser;
  const progs = [], homes = [];
  before(async () => {
    // A Hub that has no such tile.
    hub = http.createServer((req, res) => {
      res.writeHead(404, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ error: req.url.startsWith('/api/world/tile') ? 'no such tile here' : 'not here' }));
    });
    await new Promise((r) => hub.listen(0, '127.0.0.1', r));
    hubURL = `http://127.0.0.1:${hub.address().port}`;
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    for (const p of progs) await p.stop();
    for (const h of homes) fs.rmSync(h, { recursive: true, force: true });
    await new Promise((r) => (hub ? hub.close(r) : r()));
  });
  async function program(keyBytes) {
    const home = makeHome();
    homes.push(home);
    const game = makeGameFolder(home);
    writeConfig(home, { hubURL });
    const cfgDir = path.join(home, '.config', 'DaderururAriz');
    if (keyBytes) fs.writeFileSync(path.join(cfgDir, 'shapes.key'), Buffer.alloc(keyBytes, 0x11));
    const prog = await startProgram(home);
    progs.push(prog);
    return { prog, game, key: path.join(cfgDir, 'shapes.key') };
  }

  test('no key table: the World card and the launcher say what to do; a refused tile is said in words', async () => {
    const { prog, game, key } = await program(0);
    const problem = `World tiles made now won't load in the game: the game's shapes key table isn't at ${key} (the file is missing or isn't 16384 bytes).`;
    const fix = 'The table is part of the game\'s own shapes reader and doesn\'t come with Ostrevane Vorn: put the game\'s 16384-byte table there as shapes.key, then start Ostrevane Vorn again.';
    const refused = `A World tile couldn't be built: the Hub at ${hubURL} refused it (no such tile here).`;
    const page = await browser.newPage();
    await page.goto(prog.base + '/#overview');
    await until(() => page.isVisible('#worldKey'), 'the key table line');
    assert.equal(await page.textContent('#worldKey'), problem);
    assert.equal(await page.textContent('#worldKeyFix'), fix);
    assert.equal(await page.isVisible('#worldTile'), false, 'no tile asked for yet');

    ask(game, 't1', 'worldTileNeed', [['z', '15'], ['x', '17006'], ['y', '11000'], ['mpu', '1']]);
    await until(async () => (await page.isVisible('#worldTile')) && (await page.textContent('#worldTile')) === refused, 'the tile\'s outcome', 30000)
      .catch(async (e) => { throw new Error(e.message + ' got ' + JSON.stringify(await page.textContent('#worldTile'))); });
    assert.ok(await page.$eval('#worldTile', (e) => e.classList.contains('err')));
    const rows = await page.$$eval('#activity .act', (r) => r.map((x) => x.textContent));
    assert.ok(rows.some((r) => r.endsWith(refused)), JSON.stringify(rows));
    assert.ok(!rows.some((r) => /worldTileNeed failed/.test(r)), JSON.stringify(rows));

    await page.goto(prog.base + '/world/');
    await until(() => page.$('#bootChecks li[data-check="shapesKey"]'), 'the launcher\'s key table check');
    assert.equal(await page.textContent('#bootChecks li[data-check="shapesKey"]'), '✗ ' + problem + fix);
    assert.ok(await page.$eval('#bootChecks li[data-check="shapesKey"]', (e) => e.classList.contains('bad')));
    assert.equal(await page.textContent('#bootChecks li[data-check="tile"]'), '✗ ' + refused);
    // and it stays said where the World is picked: the title screen and the home page
    await page.waitForSelector('#signin.on', { timeout: 20000 });
    await page.click('#signinSkip');
    assert.deepEqual(await page.$$eval('#title .tileWarn p', (p) => p.map((x) => x.textContent)), [problem, fix, refused]);
    await page.click('#singleBtn');
    assert.deepEqual(await page.$$eval('#page-home .tileWarn p', (p) => p.map((x) => x.textContent)), [problem, fix, refused]);
    assert.ok(await page.isVisible('#page-home .tileWarn'));
    await page.close();
  });

  test('the game\'s key table in place: neither page says anything of it', async () => {
    const { prog } = await program(16384);
    const page = await browser.newPage();
    await page.goto(prog.base + '/world/');
    await until(async () => (await page.$$('#bootChecks li')).length >= 3, 'the launcher\'s checks');
    assert.equal(await page.$('#bootChecks li[data-check="shapesKey"]'), null);
    assert.equal(await page.$$eval('.tileWarn', (b) => b.filter((x) => !x.hidden).length), 0);
    await page.goto(prog.base + '/#overview');
    await until(() => page.evaluate(() => !!(window.OV && window.OV.settings)), 'the status');
    await until(async () => (await page.textContent('#ovHubName')) !== null, 'the Overview drawn');
    assert.equal(await page.isVisible('#worldKey'), false);
    await page.close();
  });
});

// A tile the game waits for is in sight on the World card: the seconds it has waited for
// the Hub, in place of the tile before's outcome, then its own outcome.
describe('a World tile the game waits for', { skip: skipReason }, () => {
  let hub, hubURL, browser, prog, home, game;
  const held = [];  // answers of tile requests kept waiting
  let hold = false;
  before(async () => {
    hub = http.createServer((req, res) => {
      const refuse = (why) => { res.writeHead(404, { 'Content-Type': 'application/json' }); res.end(JSON.stringify({ error: why })); };
      if (req.url.startsWith('/api/world/tile') && hold) return held.push(refuse);
      refuse(req.url.startsWith('/api/world/tile') ? 'tile store down' : 'not here');
    });
    await new Promise((r) => hub.listen(0, '127.0.0.1', r));
    hubURL = `http://127.0.0.1:${hub.address().port}`;
    home = makeHome();
    game = makeGameFolder(home);
    writeConfig(home, { hubURL });
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    for (const answer of held.splice(0)) answer('gone');
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
    await new Promise((r) => (hub ? hub.close(r) : r()));
  });

  test('the card counts the wait for the Hub, then says how the tile went', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#overview');
    const said = () => page.textContent('#worldTile');
    ask(game, 'w1', 'worldTileNeed', [['z', '15'], ['x', '17006'], ['y', '11000'], ['mpu', '1']]);
    const first = `A World tile couldn't be built: the Hub at ${hubURL} refused it (tile store down).`;
    await until(async () => (await page.isVisible('#worldTile')) && (await said()) === first, 'the first tile\'s outcome', 30000);

    hold = true;
    ask(game, 'w2', 'worldTileNeed', [['z', '15'], ['x', '17007'], ['y', '11000'], ['mpu', '1']]);
    await until(() => held.length === 1, 'the second tile asked of the Hub', 30000);
    const waiting = /^Building the World tile the game asked for — waiting for the Hub, (\d+) s…$/;
    const secs = await until(async () => { const m = waiting.exec(await said()); return m ? Number(m[1]) + 1 : 0; }, 'the wait on the card', 10000)
      .catch(async (e) => { throw new Error(e.message + ' got ' + JSON.stringify(await said())); });
    assert.ok(!(await page.$eval('#worldTile', (e) => e.classList.contains('err'))), 'a wait is no failure');
    // the count goes on while it waits
    await until(async () => { const m = waiting.exec(await said()); return m && Number(m[1]) + 1 > secs; }, 'the seconds counted', 10000);
    held.shift()('still down');
    await until(async () => (await said()) === `A World tile couldn't be built: the Hub at ${hubURL} refused it (still down).`, 'the second tile\'s outcome', 30000)
      .catch(async (e) => { throw new Error(e.message + ' got ' + JSON.stringify(await said())); });
    await page.close();
  });
});
