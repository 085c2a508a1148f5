// The World launcher against a Hub that answers 404: the Home line says so and Join waits, the Mods page
// names each row's file and sets aside the copy picked, lists the zips the game doesn't
// load with why and says when nothing is set aside, and the hosting panel says what is
// wrong with a server program path, on Save and on Start (and keeps its Save in a narrow window).
import { describe, test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { skipReason, until, suiteProgram, makeGameFolder, makeZip, writeConfig, worldPage } from './harness.mjs';

// A Hub that answers every request with 404.
function hub404() {
  const server = http.createServer((req, res) => {
    res.writeHead(404, { 'Content-Type': 'application/json' });
    res.end('{"error":"not found"}');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}` })));
}
const desc = '<modDesc descVersion="92"><author>Anna</author><version>1.0.0.0</version><title><en>Big Tractor</en></title></modDesc>';
const rows = (page, box) => page.$$eval(`#${box} .mod`, (rs) => rs.map((r) => r.textContent));

describe('World launcher: mods, home and hosting', { skip: skipReason }, () => {
  let game, hub;
  const s = suiteProgram(async (home) => {
    hub = await hub404();
    game = makeGameFolder(home);
    const mods = path.join(game, 'mods');
    fs.mkdirSync(path.join(mods, 'FS25_BigTractor'), { recursive: true });
    fs.writeFileSync(path.join(mods, 'FS25_BigTractor', 'modDesc.xml'), desc);
    makeZip(path.join(mods, 'FS25_BigTractor.zip'), { 'modDesc.xml': desc });
    fs.writeFileSync(path.join(mods, 'FS25_Broken.zip'), 'PK\x03\x04 not really a zip');
    makeZip(path.join(mods, 'FS25_NoDesc.zip'), { 'readme.txt': 'hello' });
    writeConfig(home, { hubURL: hub.url });
  });
  after(() => hub?.server.close());

  test('each row names its file, the copy picked is set aside, and what the game doesn\'t load says why', async () => {
    const page = await s.browser.newPage();
    await worldPage(page, s.prog.base, 'mods');
    await until(async () => (await page.$$('#modsList .mod')).length === 2, 'the two copies');
    const copies = await rows(page, 'modsList');
    assert.ok(copies.some((t) => t.startsWith('Big TractorFS25_BigTractor (folder) · 1.0.0.0 · Anna')), copies.join('\n'));
    assert.ok(copies.some((t) => t.startsWith('Big TractorFS25_BigTractor.zip · 1.0.0.0 · Anna')), copies.join('\n'));
    const notLoaded = await rows(page, 'modsNotLoaded');
    assert.equal(notLoaded.length, 2, notLoaded.join('\n'));
    assert.match(notLoaded[0], /^FS25_Broken\.zipThe game doesn't load this: Broken zip: This zip can't be opened\./);
    assert.match(notLoaded[1], /^FS25_NoDesc\.zipThe game doesn't load this: Not a mod: This zip has no modDesc\.xml/);
    assert.match(await page.textContent('#modsRemoved'), /^Nothing set aside\./);
    assert.equal(await page.isVisible('#modsNeedBox'), false, 'no empty "Needed by servers"');

    // the folder's row sets the folder aside; the zip stays
    await page.click('#modsList .mod[data-file="FS25_BigTractor"] button');
    await until(async () => (await page.$$('#modsRemoved .mod')).length === 1, 'the folder set aside');
    assert.ok(fs.statSync(path.join(game, 'mods_removed', 'FS25_BigTractor')).isDirectory());
    assert.ok(fs.existsSync(path.join(game, 'mods', 'FS25_BigTractor.zip')));
    assert.match((await rows(page, 'modsRemoved'))[0], /FS25_BigTractor \(folder\)/);
    // a zip the game doesn't load goes aside and back too
    await page.click('#modsNotLoaded .mod[data-file="FS25_Broken.zip"] button');
    await until(async () => (await page.$$('#modsRemoved .mod')).length === 2, 'the broken zip set aside');
    assert.ok(fs.existsSync(path.join(game, 'mods_removed', 'FS25_Broken.zip')));
    await page.click('#modsRemoved .mod[data-file="FS25_Broken.zip"] button');
    await until(async () => (await page.$$('#modsNotLoaded .mod')).length === 2, 'the broken zip back');
    assert.ok(fs.existsSync(path.join(game, 'mods', 'FS25_Broken.zip')));
    await page.close();
  });

  test('the Home line says the Hub answered 404', async () => {
    const page = await s.browser.newPage();
    await worldPage(page, s.prog.base, 'home');
    await until(async () => /404/.test(await page.textContent('#onlineStatus')), 'the online line');
    assert.equal(await page.textContent('#onlineStatus'),
      `The Hub at ${hub.url} doesn't run Online World yet: it answered 404 (not found) when asked for it.`);
    // nothing to join on such a Hub: Join waits for one that runs it
    assert.equal(await page.isDisabled('#joinWorld'), true);
    assert.equal(await page.textContent('#joinWhy'), 'Join waits for a Hub that runs Online World.');
    await page.close();
  });

  test('a server program path that isn\'t one says what is wrong with it', async () => {
    const page = await s.browser.newPage();
    await worldPage(page, s.prog.base, 'servers');
    const save = async (exe, want) => {
      await page.fill('#hostExe', exe);
      await page.click('#hostSave');
      await until(async () => (await page.textContent('#hostMsg')) === want, want);
    };
    await save(game, "That's a folder: pick the dedicatedServer.exe file itself (it's in the game's install folder).");
    await save(path.join(game, 'FarmingSimulator2025.exe'),
      "That path names FarmingSimulator2025.exe, not dedicatedServer.exe: pick the dedicatedServer.exe in the game's install folder.");
    const missing = path.join(s.home, 'nowhere', 'dedicatedServer.exe');
    await save(missing, 'Saved.');
    await until(async () => (await page.textContent('#hostState')).includes(`There is no file at ${missing}`), 'the missing program said');
    // Start names the path that is set and what is wrong with it, pointing at this card's own field
    await page.click('#hostStart');
    const wrong = `The server program's path set in the Server program box above, ${missing}, names no file: `
      + 'correct it there, or empty it to use the dedicatedServer.exe next to the game.';
    await until(async () => (await page.textContent('#hostMsg')) === wrong, wrong);
    await page.close();
  });

  test('in a narrow window the program path keeps Save inside the hosting panel', async () => {
    const page = await s.browser.browser.newPage({ viewport: { width: 700, height: 800 } });
    await worldPage(page, s.prog.base, 'servers');
    await page.fill('#hostExe', path.join(s.home, 'a folder with a long name', 'and another one', 'dedicatedServer.exe'));
    const panel = await page.locator('#hostPanel').boundingBox(), save = await page.locator('#hostSave').boundingBox();
    assert.ok(save.x + save.width <= panel.x + panel.width, JSON.stringify({ save, panel }));
    assert.equal(await page.$eval('#pages', (p) => p.scrollWidth > p.clientWidth), false, 'the pages scroll sideways');
    await page.close();
  });
});
