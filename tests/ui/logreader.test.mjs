// The mod doctor's "Read my log" tab: it reads the game's real log.txt through the
// program and lists what it found per mod; "Read my log again" reads it anew.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, until, makeHome, startProgram, launchBrowser, recordRequests } from './harness.mjs';

const S = '2025-03-04 10:11:12 ';
const M = 'C:/Users/x/Documents/My Games/FarmingSimulator2025/mods/';

describe('Read my log', { skip: skipReason }, () => {
  let home, prog, browser, game;
  before(async () => {
    home = makeHome();
    game = path.join(home, 'Documents', 'My Games', 'FarmingSimulator2025');
    const v = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod', 'vorn');
    fs.mkdirSync(v, { recursive: true });
    fs.writeFileSync(path.join(v, 'game.xml'), '<game time="12:00" seq="1" profile="T" modVersion="1.0.0.0" gameVersion="1.4.0.0"/>');
    fs.writeFileSync(path.join(game, 'log.txt'), [
      S + 'Error: ' + M + 'FS25_Plow/scripts/Plow.lua:42: attempt to index nil <img src=x>',
      S + "Error: Missing dds file '" + M + "FS25_Plow/textures/a.dds'",
      S + "Error: Invalid mod name 'FS25_Cart (2)'",
      '',
    ].join('\n'));
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('the tab lists the groups of the real log, newest first, as text', async () => {
    const page = await browser.newPage();
    const reads = recordRequests(page, '/api/logreader/read');
    await page.goto(prog.base + '/#doctor');
    await page.click('#doctorTabs button[data-tab="log"]');
    await until(async () => /lines read/.test(await page.textContent('#logSummary')) ||
      /doesn't know/.test(await page.textContent('#logSummary')), 'the report');
    if (/doesn't know/.test(await page.textContent('#logSummary'))) {
      // the program found the game folder (from the beacon) after the first read: read again
      await until(async () => { await page.click('#logRead'); return /lines read/.test(await page.textContent('#logSummary')); },
        'the report after the game folder is known', 20000);
    }
    assert.match(await page.textContent('#logSummary'), /3 lines read.*: 3 things worth a look\./);
    const heads = await page.$$eval('#logGroups h4', (hs) => hs.map((h) => h.textContent));
    assert.equal(heads.length, 2);
    assert.match(heads[0], /^FS25_Cart \(2\) 1 warning$/);
    assert.match(heads[1], /^FS25_Plow 2 bad$/);
    const items = await page.$$eval('#logGroups .logGroup:nth-child(2) li', (ls) => ls.map((l) => l.textContent));
    assert.deepEqual(items, [
      'missing FS25_Plow is missing a texture: textures/a.dds at 10:11:12',
      'script FS25_Plow has a script error in scripts/Plow.lua line 42: attempt to index nil <img src=x> at 10:11:12',
    ]);
    assert.equal(await page.$$eval('#logGroups img', (x) => x.length), 0, 'log text never becomes markup');

    // A new line in the log shows after "Read my log again".
    fs.appendFileSync(path.join(game, 'log.txt'), S + "Warning: Tension belt type 'strap' already exists\n");
    const before = reads.length;
    await page.click('#logRead');
    await until(async () => /4 lines read/.test(await page.textContent('#logSummary')), 'the new report');
    assert.equal(reads.length, before + 1);
    assert.equal(reads.at(-1).method, 'POST');
    assert.match(await page.textContent('#logGroups'), /Two mods add the same tension belt type "strap"/);
    await page.close();
  });
});
