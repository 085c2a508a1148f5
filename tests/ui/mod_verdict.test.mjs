// One mods folder and one log seen by the Raz Udurid's two tabs, Mod cleanup and the World
// launcher's Mods page: a line that names a mod is that mod's, both tabs give the same
// verdict, and all three pages take one rule for which mods load.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, until, suiteProgram, makeGameFolder, doctorScanned, worldPage, makeZip } from './harness.mjs';

const desc = (title) => `<modDesc descVersion="92"><author>Anna</author><version>1.0</version><title><en>${title}</en></title></modDesc>`;

describe('one verdict for one mods folder and log', { skip: skipReason }, () => {
  const s = suiteProgram((home) => {
    const game = makeGameFolder(home);
    const mods = path.join(game, 'mods');
    fs.mkdirSync(path.join(mods, 'FS25_HtmlTitle'), { recursive: true });
    makeZip(path.join(mods, 'FS25_BigTractor.zip'), { 'modDesc.xml': desc('Big Tractor') });
    makeZip(path.join(mods, 'FS25_Plow.zip'), { 'modDesc.xml': desc('Plow') });
    fs.writeFileSync(path.join(mods, 'FS25_Broken.zip'), 'PK\x03\x04 not really a zip');
    // a title with markup the XML reader can't take
    fs.writeFileSync(path.join(mods, 'FS25_HtmlTitle', 'modDesc.xml'), '<modDesc descVersion="92"><title><en>Bold <b>Title</b> < 3</en></title></modDesc>');
    // the two error lines follow the loading of a good mod, and name the two mods that can't load
    fs.writeFileSync(path.join(game, 'log.txt'), ['2025-03-14 10:00:00 Load mod: FS25_BigTractor',
      "2025-03-14 10:00:01 Error: Can't open 'C:/Users/x/Documents/My Games/FarmingSimulator2025/mods/FS25_Broken.zip'",
      "2025-03-14 10:00:01 Error: Failed to load mod 'FS25_HtmlTitle': modDesc.xml is not valid", ''].join('\n'));
  });

  test('the errors are the named mods\' on both tabs', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#doctor');
    await doctorScanned(page, /^4 mods in/, 'the scan of the four entries');
    const heads = await page.$$eval('#mdIssues h4', (hs) => hs.map((h) => h.textContent));
    assert.ok(heads.includes('bad 1 error in the log · FS25_Broken'), heads.join('\n'));
    assert.ok(heads.includes('bad 1 error in the log · FS25_HtmlTitle'), heads.join('\n'));
    assert.ok(!heads.some((h) => h.includes('FS25_BigTractor')), 'a good mod is not blamed: ' + heads.join('\n'));
    const rows = await page.$$eval('#mdMods tbody tr', (rs) => rs.map((r) => [r.cells[0].textContent, r.cells[5].textContent]));
    assert.deepEqual(rows.find((r) => r[0] === 'FS25_BigTractor.zip'), ['FS25_BigTractor.zip', 'ok']);

    await page.click('#doctorTabs button[data-tab="log"]');
    await until(async () => /lines read/.test(await page.textContent('#logSummary')), 'the log tab');
    const summary = await page.textContent('#logSummary');
    assert.doesNotMatch(summary, /nothing to worry about/);
    assert.match(summary, /: 2 things worth a look\./);
    const groups = await page.$$eval('#logGroups h4', (hs) => hs.map((h) => h.textContent));
    assert.deepEqual(groups.map((g) => g.split(' ')[0]).sort(), ['FS25_Broken', 'FS25_HtmlTitle']);
    assert.match(await page.textContent('#logGroups'), /FS25_Broken wrote an error into the log: Can't open 'mods\/FS25_Broken\.zip'/);
    await page.close();
  });

  test('Mod cleanup and the World Mods page take the doctor\'s rule of what loads', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#cleanup');
    await until(async () => /^\d+ mods/.test(await page.textContent('#clnSummary')), 'the clean-up scan');
    const cln = await page.textContent('#clnSummary');
    assert.match(cln, /^2 mods that load, .*2 zips or folders aren't counted \(FS25_Broken\.zip, FS25_HtmlTitle\)/);
    // nothing to pick: no move buttons, and the set-aside list says why it is empty
    assert.equal(await page.isVisible('#clnMove'), false);
    assert.equal(await page.isVisible('#clnBack'), false);
    assert.match(await page.textContent('#clnRemoved'), /^Nothing is set aside\./);

    await worldPage(page, s.prog.base, 'mods');
    await until(async () => (await page.$$('#modsList .mod')).length === 3, 'three mods listed');
    const html = page.locator('#modsList .mod[data-name="FS25_HtmlTitle"]');
    assert.match(await html.textContent(), /The game doesn't load this mod: its modDesc\.xml can't be read/);
    assert.doesNotMatch(await page.locator('#modsList .mod[data-name="FS25_Plow"]').textContent(), /doesn't load/);
    await page.close();
  });
});
