// The mod tools on one mods folder: the Raz Udurid's scan and log tabs and Mod cleanup
// count in their own ways, and each says what its numbers cover.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, until, makeHome, startProgram, launchBrowser, doctorScanned, makeZip } from './harness.mjs';

const desc = (title, version, author) =>
  `<modDesc descVersion="92"><author>${author}</author><version>${version}</version><title><en>${title}</en></title></modDesc>`;

describe('mod tool counts', { skip: skipReason }, () => {
  let home, prog, browser;
  before(async () => {
    home = makeHome();
    const game = path.join(home, 'Documents', 'My Games', 'FarmingSimulator2025');
    const mods = path.join(game, 'mods');
    const v = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod', 'vorn');
    fs.mkdirSync(v, { recursive: true });
    fs.mkdirSync(mods, { recursive: true });
    fs.writeFileSync(path.join(v, 'game.xml'), '<game time="12:00" seq="1" profile="T" modVersion="1.0.0.0" gameVersion="1.4.0.0"/>');
    // six entries: two copies of one mod under other names, one with errors in the log,
    // one plain, one damaged zip and one zip without a modDesc.xml
    makeZip(path.join(mods, 'FS25_BigTractor.zip'), { 'modDesc.xml': desc('Big Tractor', '1.0.0.0', 'Anna') });
    makeZip(path.join(mods, 'FS25_BigTractor_old.zip'), { 'modDesc.xml': desc('Big Tractor', '0.9.0.0', 'Anna') });
    makeZip(path.join(mods, 'FS25_Broken.zip'), { 'modDesc.xml': desc('Broken thing', '1.0', 'Bob') });
    makeZip(path.join(mods, 'FS25_Plow.zip'), { 'modDesc.xml': desc('Plow', '1.0', 'Cem') });
    fs.writeFileSync(path.join(mods, 'FS25_Damaged.zip'), 'PK\x03\x04 not really a zip');
    makeZip(path.join(mods, 'FS25_Empty.zip'), { 'readme.txt': 'hello' });
    fs.writeFileSync(path.join(game, 'log.txt'), ['2025-03-14 10:00:00 Load mod: FS25_Broken',
      "2025-03-14 10:00:01 Error: Running LUA method 'update'.",
      '2025-03-14 10:00:01 C:/Users/x/Documents/My Games/FarmingSimulator2025/mods/FS25_Broken/scripts/a.lua(12) : attempt to index nil', ''].join('\n'));
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('each count says what it covers', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#doctor');
    await doctorScanned(page, /^6 mods in/, 'the scan of the six entries');
    const doc = await page.textContent('#mdSummary');
    assert.match(doc, /The count takes every zip and folder; 2 of them can't load \(FS25_Damaged\.zip, FS25_Empty\.zip\)\./);
    assert.match(await page.textContent('#mdIssues'), /Same mod, different file names · FS25_BigTractor/);

    await page.click('#doctorTabs button[data-tab="log"]');
    await until(async () => /worth a look/.test(await page.textContent('#logSummary')), 'the log tab');
    assert.match(await page.textContent('#logSummary'),
      /: 1 thing worth a look\. 1 bad, 0 warnings; each kind of message counts once per mod, however often it repeats \(Scan counts every error message\)\./);

    await page.evaluate(() => { location.hash = '#cleanup'; });
    await until(async () => /^4 mods/.test(await page.textContent('#clnSummary')), 'the clean-up scan');
    const cln = await page.textContent('#clnSummary');
    assert.match(cln, /^4 mods that load, 1 KB\. 2 zips or folders aren't counted \(FS25_Damaged\.zip, FS25_Empty\.zip\)/);
    assert.match(cln, /No copies found by name, version number or identical file\./);
    assert.match(cln, /FS25_BigTractor\.zip and FS25_BigTractor_old\.zip have the same title and author but other names, so they aren't grouped here; the Raz Udurid lists them as the same mod\./);
    await page.close();
  });
});
