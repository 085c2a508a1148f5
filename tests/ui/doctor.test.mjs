// The mod doctor's "Scan" tab: the program scans the real mods folder, lists the findings
// with their fixes and the table of mods, all as text.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, until, makeHome, startProgram, launchBrowser, doctorScanned } from './harness.mjs';

// A home whose game folder the program finds through the mod's beacon.
function gameHome() {
  const home = makeHome();
  const game = path.join(home, 'Documents', 'My Games', 'FarmingSimulator2025');
  const v = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod', 'vorn');
  fs.mkdirSync(v, { recursive: true });
  fs.writeFileSync(path.join(v, 'game.xml'), '<game time="12:00" seq="1" profile="T" modVersion="1.0.0.0" gameVersion="1.4.0.0"/>');
  return { home, game };
}

describe('Mod doctor scan', { skip: skipReason }, () => {
  let home, prog, browser, game;
  before(async () => {
    ({ home, game } = gameHome());
    const mod = (name, title) => {
      fs.mkdirSync(path.join(game, 'mods', name), { recursive: true });
      fs.writeFileSync(path.join(game, 'mods', name, 'modDesc.xml'),
        `<modDesc descVersion="92"><author>Anna</author><version>1.0</version><title><en>${title}</en></title></modDesc>`);
    };
    mod('FS25_Plow', 'Big Plow');
    mod('FS25_Plow (2)', '&lt;img src=x&gt; Plow');
    fs.writeFileSync(path.join(game, 'mods', 'pack.rar'), 'r');
    fs.mkdirSync(path.join(game, 'shader_cache', 'sub'), { recursive: true });
    for (const n of ['a', 'b', 'c']) fs.writeFileSync(path.join(game, 'shader_cache', n + '.SHARC'), 'x'.repeat(2000));
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('findings with their fixes and the mods table', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#doctor');
    await doctorScanned(page, /mods in/, 'a scan of the mods folder');
    assert.match(await page.textContent('#mdSummary'), /^2 mods in .*: 2 problems, 0 warnings\./);
    const heads = await page.$$eval('#mdIssues h4', (hs) => hs.map((h) => h.textContent));
    assert.deepEqual(heads, ['bad The game won\'t load this name · FS25_Plow (2)', 'bad The game can\'t open .rar files · pack.rar']);
    assert.match(await page.textContent('#mdIssues'), /Fix: This looks like a second copy \("FS25_Plow"\)\./);
    const rows = await page.$$eval('#mdMods tbody tr', (rs) => rs.map((r) => [...r.cells].map((c) => c.textContent)));
    assert.equal(rows.length, 2);
    assert.deepEqual([rows[0][0], rows[0][1], rows[0][5]], ['FS25_Plow (2)', '<img src=x> Plow', 'bad']);
    assert.deepEqual([rows[1][0], rows[1][5]], ['FS25_Plow', 'ok']);
    assert.equal(await page.$$eval('#mdMods img', (x) => x.length), 0, 'titles never become markup');
    await page.close();
  });

  test('the shader cache card clears into the Trash', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#profiles');
    await until(async () => {
      if (/3 cache files/.test(await page.textContent('#scInfo'))) return true;
      await page.evaluate(() => { location.hash = '#overview'; location.hash = '#profiles'; });
      return false;
    }, 'the cache listed', 20000);
    await page.click('#scClear');
    await until(async () => /Moved the shader cache \(6 KB\) to the Recycle Bin/.test(await page.textContent('#scMsg')), 'the clear');
    assert.deepEqual(fs.readdirSync(path.join(game, 'shader_cache')), ['sub']);
    const trash = path.join(home, '.local', 'share', 'Trash');
    assert.deepEqual(fs.readdirSync(path.join(trash, 'files')).sort(), ['a.SHARC', 'b.SHARC', 'c.SHARC']);
    assert.equal(fs.readdirSync(path.join(trash, 'info')).length, 3);
    await until(async () => /no shader cache|0 cache files/.test(await page.textContent('#scInfo')), 'the card measured again');
    await page.close();
  });
});

describe('Mod cleanup', { skip: skipReason }, () => {
  let home, prog, browser, game;
  before(async () => {
    ({ home, game } = gameHome());
    for (const [name, version] of [['FS25_Cart_v1_2', '1.2'], ['FS25_Cart_v1_3', '1.3']]) {
      fs.mkdirSync(path.join(game, 'mods', name), { recursive: true });
      fs.writeFileSync(path.join(game, 'mods', name, 'modDesc.xml'),
        `<modDesc><version>${version}</version><title><en>&lt;b&gt;Cart</en></title></modDesc>`);
    }
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('an older copy moves out and back', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/#cleanup');
    await until(async () => {
      if (/frees/.test(await page.textContent('#clnSummary'))) return true;
      await page.click('#clnRescan');
      return false;
    }, 'the copies found', 20000);
    assert.equal(await page.textContent('#clnGroups h4'), 'versions · keep FS25_Cart_v1_3');
    assert.match(await page.textContent('#clnGroups'), /FS25_Cart_v1_2 · 1\.2 · .* · older version/);
    await page.click('#clnMove');
    await until(async () => /Moved FS25_Cart_v1_2\./.test(await page.textContent('#clnMsg')), 'the move');
    assert.ok(fs.existsSync(path.join(game, 'mods_removed', 'FS25_Cart_v1_2', 'modDesc.xml')));
    await until(async () => /<b>Cart/.test(await page.textContent('#clnRemoved')), 'the set-aside list');
    await page.check('#clnRemoved input');
    await page.click('#clnBack');
    await until(async () => fs.existsSync(path.join(game, 'mods', 'FS25_Cart_v1_2')), 'the move back');
    assert.equal(await page.$$eval('#page-cleanup b', (x) => x.length), 0, 'titles never become markup');
    await page.close();
  });
});
