// The launcher's Play online card: the World's status from the Hub, the save Join will use,
// a first Join that walks the player through making the World save, and a Join that the
// mod answers "in".
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until } from './harness.mjs';

function fakeHub() {
  const server = http.createServer((req, res) => {
    if (req.url === '/api/world/live') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      return res.end(JSON.stringify({ version: 3, open: true, online: 7, cap: 64, servers: [] }));
    }
    res.writeHead(404, { 'Content-Type': 'application/json' });
    res.end('{"error":"not found"}');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}` })));
}

describe('Play online card', { skip: skipReason }, () => {
  let prog, browser, home, game, vorn, hub;
  before(async () => {
    hub = await fakeHub();
    home = makeHome();
    game = path.join(home, 'Documents', 'My Games', 'FarmingSimulator2025');
    fs.mkdirSync(path.join(game, 'mods', 'QM25_Ostrevane_WorldMap'), { recursive: true });
    fs.writeFileSync(path.join(game, 'mods', 'QM25_Ostrevane_WorldMap', 'modDesc.xml'), '<modDesc><maps><map id="OstrevaneWorld"/></maps></modDesc>');
    vorn = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod', 'vorn');
    fs.mkdirSync(vorn, { recursive: true });
    const exe = path.join(home, 'fakegame.sh');
    fs.writeFileSync(exe, '#!/bin/sh\nexit 0\n', { mode: 0o755 });
    const cfgDir = path.join(home, '.config', 'DaderururAriz');
    fs.mkdirSync(cfgDir, { recursive: true });
    fs.writeFileSync(path.join(cfgDir, 'config.json'), JSON.stringify({ gameExe: exe, hubURL: hub.url }));
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    hub?.server.close();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('status, save summary, first-time steps, then In World', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/world/');
    await until(async () => (await page.textContent('#onlineStatus')).includes('7/64 online'), 'the live status');
    assert.ok((await page.textContent('#onlineStatus')).includes('Ostrevane World is open'));
    // a Hub that runs Online World: Join is there to press, with no reason to wait
    assert.equal(await page.isDisabled('#joinWorld'), false);
    assert.equal(await page.textContent('#joinWhy'), '');
    await until(async () => (await page.textContent('#onlineSave')).includes('20 free save slots'), 'the save summary');
    await page.evaluate(() => document.getElementById('joinWorld').click());
    await until(async () => (await page.$$('#joinSteps li')).length === 4, 'the first-time steps');
    assert.equal(await page.textContent('#joinSteps li:first-child'), 'In Farming Simulator 25 choose New Game.');
    assert.match(fs.readFileSync(path.join(vorn, 'world_enter.xml'), 'utf8'), /save="0"/);
    // the player makes the World career in a free slot: the next poll adopts it
    const slot = path.join(game, 'savegame1');
    fs.mkdirSync(slot);
    fs.writeFileSync(path.join(slot, 'careerSavegame.xml'),
      '<careerSavegame><settings><mapId>QM25_Ostrevane_WorldMap.OstrevaneWorld</mapId></settings></careerSavegame>');
    await until(async () => (await page.textContent('#joinLabel')).includes('World save made (savegame 1)'), 'the adoption', 20000);
    assert.ok(fs.existsSync(path.join(slot, 'ostrevaneWorld.txt')));
    await until(async () => (await page.textContent('#onlineSave')).includes('savegame 1'), 'the summary of the new save', 20000);
    // Join again: straight into the World save; the mod answers "in"
    fs.rmSync(path.join(vorn, 'world_enter.xml'), { force: true });
    await page.evaluate(() => document.getElementById('joinWorld').click());
    let id = '';
    await until(() => {
      const f = path.join(vorn, 'world_enter.xml');
      if (!fs.existsSync(f)) return false;
      const m = fs.readFileSync(f, 'utf8').match(/id="([0-9a-z]+)"[^>]*save="1"/);
      if (m) id = m[1];
      return !!m;
    }, 'the request into the World save', 20000);
    fs.writeFileSync(path.join(vorn, 'world_state.xml'), `<worldState ack="${id}" state="in" online="8" cap="64"/>`);
    await until(async () => (await page.textContent('#joinLabel')) === 'In World', 'In World', 20000);
    await until(() => !fs.existsSync(path.join(vorn, 'world_enter.xml')), 'the request taken', 20000);
  });
});
