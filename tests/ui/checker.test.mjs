// The Mod checker page: the picker lists the game's mods, a check shows the report with
// its four level names, the report copies as text, and a bad path says why it failed.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { skipReason, until, makeHome, startProgram, launchBrowser } from './harness.mjs';

describe('Mod checker', { skip: skipReason }, () => {
  let home, prog, browser, game;
  before(async () => {
    home = makeHome();
    game = path.join(home, 'Documents', 'My Games', 'FarmingSimulator2025');
    const v = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod', 'vorn');
    fs.mkdirSync(v, { recursive: true });
    fs.writeFileSync(path.join(v, 'game.xml'), '<game time="12:00" seq="1" profile="T" modVersion="1.0.0.0" gameVersion="1.4.0.0"/>');
    const mod = path.join(game, 'mods', 'FS25_Check');
    fs.mkdirSync(mod, { recursive: true });
    // a bad (icon missing), a warn (no description), an info (no multiplayer) and oks (the name)
    fs.writeFileSync(path.join(mod, 'modDesc.xml'),
      '<modDesc descVersion="95"><author>Anna</author><version>1.0.0.0</version><title><en>Check</en></title>' +
      '<iconFilename>icon.dds</iconFilename></modDesc>');
    fs.writeFileSync(path.join(mod, '<img src=x onerror=alert(1)>.exe'), 'MZ');
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('checks a picked mod, copies the report and explains a bad path', async () => {
    const context = await browser.browser.newContext();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: prog.base });
    const page = await context.newPage();
    await page.goto(prog.base + '/#checker');
    // the program may find the game folder a moment after start: look again until it has
    await until(async () => {
      if ((await page.$$eval('#ccMods option', (o) => o.map((x) => x.value))).includes('FS25_Check')) return true;
      await page.evaluate(() => { location.hash = '#overview'; location.hash = '#checker'; });
      return false;
    }, 'the mods listed', 20000);
    await page.selectOption('#ccMods', 'FS25_Check');
    await page.click('#ccCheckMod');
    await until(async () => (await page.textContent('#ccHead')) === 'FS25_Check · Check', 'the report', 20000);
    const levels = await page.$$eval('#ccFindings h4 .pill', (x) => [...new Set(x.map((p) => p.textContent))]);
    assert.deepEqual(levels, ['To fix', 'To check', 'Note', 'Good']);
    assert.match(await page.textContent('#ccFindings'), /The icon "icon\.dds" isn't in the mod\./);
    assert.match(await page.textContent('#ccFindings'), /<img src=x onerror=alert\(1\)>\.exe \(program\)/);
    assert.equal(await page.$$eval('#page-checker img', (x) => x.length), 0, 'names never become markup');

    await page.click('#ccCopy');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.match(copied, /^FS25_Check \(folder\)\nTitle: Check\n/);
    assert.match(copied, /\[To fix\] Icon: The icon "icon\.dds" isn't in the mod\./);
    assert.match(copied, /\[Good\] Name: The name "FS25_Check" is one the game can load\./);

    await page.fill('#ccPath', 'mods/FS25_Check');
    await page.click('#ccCheckPath');
    await until(async () => (await page.textContent('#ccHead')) === "Couldn't check it", 'the error');
    assert.equal(await page.textContent('#ccSummary'), "Type the full path of the mod's zip or folder.");
    assert.equal(await page.isVisible('#ccCopy'), false);

    // an upload goes to the program as it arrives and is checked under its own name
    const zip = path.join(home, 'up.zip');
    execFileSync('python3', ['-c', 'import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], "w") as z: z.writestr("modDesc.xml", "<modDesc/>")', zip]);
    await page.setInputFiles('#ccFile', { name: 'My Mod (1).zip', mimeType: 'application/zip', buffer: fs.readFileSync(zip) });
    await page.click('#ccUpload');
    await until(async () => (await page.textContent('#ccHead')) === 'My Mod (1).zip', 'the uploaded report', 20000);
    assert.match(await page.textContent('#ccFindings'), /"My Mod \(1\)" won't load/);
    await context.close();
  });
});
