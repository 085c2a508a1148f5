// The Raz Udurid's two tabs read one log: each form of log line is the mod it names (or
// none, never the mod the game loaded before it) on Scan and on Read my log alike, a
// warning counts on both, and reading again on either tab renews both.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, until, suiteProgram, makeGameFolder, doctorScanned, makeZip } from './harness.mjs';

const desc = (title) => `<modDesc descVersion="92"><author>Anna</author><version>1.0</version><title><en>${title}</en></title></modDesc>`;
const S = '2025-03-14 10:00:01 ';

// [form, log line, the mod it names or null, a piece of the line both tabs show]
const FORMS = [
  ['quoted path', "Error: Can't open 'C:/Users/x/Documents/My Games/FarmingSimulator2025/mods/FS25_Plow.zip'", 'FS25_Plow', "Can't open 'mods/FS25_Plow.zip'"],
  ['quoted name', "Error: Failed to load mod 'FS25_HtmlTitle': modDesc.xml is not valid", 'FS25_HtmlTitle', 'modDesc.xml is not valid'],
  ['bare zip', "Error: FS25_Broken.zip: can't open archive", 'FS25_Broken', "can't open archive"],
  ['bare name', 'Error: FS25_Seeder: script failed', 'FS25_Seeder', 'script failed'],
  ['none', 'Error: Out of memory in the shader pool', null, 'Out of memory in the shader pool'],
];

// The Scan tab's finding about `mod` (null: the errors no mod is named for), as text.
async function scanFinding(page, mod) {
  return page.$$eval('#mdIssues .mdIssue', (ds, m) => {
    const d = ds.find((x) => {
      const h = x.querySelector('h4').textContent;
      return m ? h.endsWith(' in the log · ' + m) : h.includes("the game doesn't name a mod for");
    });
    return d ? d.textContent : '';
  }, mod);
}
// The Read my log tab's group of `mod` (null: the one tied to no mod), as text.
async function logGroup(page, mod) {
  return page.$$eval('#logGroups .logGroup', (gs, m) => {
    const g = gs.find((x) => x.querySelector('h4').textContent.split(' ')[0] === (m || 'Not'));
    return g ? g.textContent : '';
  }, mod);
}
const logTab = async (page, re) => {
  await page.click('#doctorTabs button[data-tab="log"]');
  await until(async () => re.test(await page.textContent('#logSummary')), 'the log tab: ' + re);
};

describe('the doctor\'s two tabs read one log', { skip: skipReason }, () => {
  let game;
  const s = suiteProgram((home) => {
    game = makeGameFolder(home);
    const mods = path.join(game, 'mods');
    fs.mkdirSync(path.join(mods, 'FS25_HtmlTitle'), { recursive: true });
    for (const [name, title] of [['FS25_BigTractor', 'Big Tractor'], ['FS25_Plow', 'Plow'], ['FS25_Seeder', 'Seeder']])
      makeZip(path.join(mods, name + '.zip'), { 'modDesc.xml': desc(title) });
    fs.writeFileSync(path.join(mods, 'FS25_Broken.zip'), 'PK\x03\x04 not really a zip');
    fs.writeFileSync(path.join(mods, 'FS25_HtmlTitle', 'modDesc.xml'), '<modDesc descVersion="92"><title><en>Bold <b>Title</b> < 3</en></title></modDesc>');
    // every line follows the loading of a good mod
    fs.writeFileSync(path.join(game, 'log.txt'), [S + 'Load mod: FS25_BigTractor', ...FORMS.map((f) => S + f[1]),
      S + 'Warning: FS25_Plow: a wheel has no radius', ''].join('\n'));
  });

  test('each form of line is the mod it names, or none, on both tabs', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#doctor');
    await doctorScanned(page, /^5 mods in/, 'the scan of the five entries');
    const heads = await page.$$eval('#mdIssues h4', (hs) => hs.map((h) => h.textContent));
    assert.ok(!heads.some((h) => h.includes('FS25_BigTractor')), 'the mod loaded before is not blamed: ' + heads.join('\n'));
    for (const [form, , mod, shown] of FORMS) {
      const finding = await scanFinding(page, mod);
      assert.ok(finding.includes(shown), `Scan, ${form}: ${mod || 'no mod'} shows "${shown}": ` + heads.join('\n'));
    }
    assert.match(await scanFinding(page, null), /^info 1 error the game doesn't name a mod for/);
    const rows = await page.$$eval('#mdMods tbody tr', (rs) => rs.map((r) => [r.cells[0].textContent, r.cells[4].textContent, r.cells[5].textContent]));
    assert.deepEqual(rows.find((r) => r[0] === 'FS25_BigTractor.zip'), ['FS25_BigTractor.zip', '', 'ok']);
    assert.deepEqual(rows.find((r) => r[0] === 'FS25_Plow.zip'), ['FS25_Plow.zip', '1 E 1 W', 'bad']);

    await logTab(page, /lines read/);
    const summary = await page.textContent('#logSummary');
    assert.match(summary, /^7 lines read .*: 6 things worth a look\. 4 bad, 2 warnings;/);
    const groups = await page.$$eval('#logGroups h4', (hs) => hs.map((h) => h.textContent.split(' ')[0]));
    assert.deepEqual(groups.sort(), ['FS25_Broken', 'FS25_HtmlTitle', 'FS25_Plow', 'FS25_Seeder', 'Not']);
    for (const [form, , mod, shown] of FORMS)
      assert.ok((await logGroup(page, mod)).includes(shown), `Read my log, ${form}: ${mod || 'no mod'} shows "${shown}"`);
    assert.match(await logGroup(page, 'FS25_Plow'), /^FS25_Plow 1 bad 1 warning/);
    assert.match(await logGroup(page, 'FS25_Plow'), /FS25_Plow wrote a warning into the log: FS25_Plow: a wheel has no radius/);
    await page.close();
  });

  test('Scan again and Read my log again read the log anew for both tabs', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#doctor');
    await doctorScanned(page, /^5 mods in/, 'the scan');
    await logTab(page, /^7 lines read/);
    const M = 'C:/Users/x/Documents/My Games/FarmingSimulator2025/mods/';
    fs.appendFileSync(path.join(game, 'log.txt'), S + "Error: Can't read '" + M + "FS25_Plow.zip/a.dds' a second time\n");
    await page.click('#doctorTabs button[data-tab="scan"]');
    await page.click('#mdRescan');
    await until(async () => (await scanFinding(page, 'FS25_Plow')).includes('2 errors in the log'), 'the new scan');
    await logTab(page, /^8 lines read/);
    assert.match(await logGroup(page, 'FS25_Plow'), /a second time/);

    fs.appendFileSync(path.join(game, 'log.txt'), S + "Error: Can't read '" + M + "FS25_Plow.zip/b.dds' a third time\n");
    await page.click('#logRead');
    await until(async () => /^9 lines read/.test(await page.textContent('#logSummary')), 'the log read again');
    assert.match(await logGroup(page, 'FS25_Plow'), /a third time/);
    await page.click('#doctorTabs button[data-tab="scan"]');
    await until(async () => (await scanFinding(page, 'FS25_Plow')).includes('3 errors in the log'), 'the Scan tab from the same reading');
    await page.close();
  });
});
