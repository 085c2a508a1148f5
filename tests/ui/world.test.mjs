// The World launcher page: the boot screen, sign-in polling, the careers, the missing-mods
// prompt, a start into a career with the loading cover's title change and restore, a
// control captured, and a mod set aside and put back.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until, recordRequests, makeZip } from './harness.mjs';

const career = (name, mods) => `<?xml version="1.0" encoding="utf-8"?><careerSavegame><settings><savegameName>${name}</savegameName>
<mapTitle>Riverbend</mapTitle><saveDateFormatted>2026-03-01</saveDateFormatted></settings><statistics><money>100</money>
<playTime>125</playTime></statistics><mods>${mods}</mods></careerSavegame>`;

describe('World launcher page', { skip: skipReason }, () => {
  let prog, browser, home, game, argsFile;
  before(async () => {
    home = makeHome();
    game = path.join(home, 'Documents', 'My Games', 'FarmingSimulator2025');
    const mods = path.join(game, 'mods');
    fs.mkdirSync(mods, { recursive: true });
    const vorn = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod', 'vorn');
    fs.mkdirSync(vorn, { recursive: true });
    fs.writeFileSync(path.join(vorn, 'game.xml'), '<game time="12:00" seq="1" profile="Tester" modVersion="0.1.9.8.5" gameVersion="1.4.0.0"/>');
    makeZip(path.join(mods, 'QM25_Ostrevane_Mod.zip'), { 'modDesc.xml': '<modDesc><version>0.1.9.8.5</version><title><en>Ostrevane</en></title></modDesc>' });
    makeZip(path.join(mods, 'FS25_Plow.zip'), { 'modDesc.xml': '<modDesc><version>1.0</version><title><en>Big &amp; Plow</en></title><author>Anna</author></modDesc>' });
    fs.mkdirSync(path.join(game, 'savegame1'));
    fs.writeFileSync(path.join(game, 'savegame1', 'careerSavegame.xml'), career('Home &amp; farm', '<mod modName="FS25_Gone" title="Gone &lt;mod&gt;"/><mod modName="FS25_Plow"/>'));
    fs.writeFileSync(path.join(game, 'inputBinding.xml'),
      '<?xml version="1.0"?>\n<inputBinding>\n  <actionBinding action="HONK">\n    <binding device="KB_MOUSE_DEFAULT" input="KEY_h" axisComponent="+" neutralInput="0" index="1"/>\n  </actionBinding>\n</inputBinding>\n');
    // the "game": records its arguments and stays a while
    argsFile = path.join(home, 'game-args.txt');
    const exe = path.join(home, 'fakegame.sh');
    fs.writeFileSync(exe, `#!/bin/sh\necho "$@" > '${argsFile}'\nsleep 20\n`, { mode: 0o755 });
    const cfgDir = path.join(home, '.config', 'DaderururAriz');
    fs.mkdirSync(cfgDir, { recursive: true });
    fs.writeFileSync(path.join(cfgDir, 'config.json'), JSON.stringify({ gameExe: exe }));
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('boot, sign-in polling, careers, missing mods, the cover, a control and a mod set aside', async () => {
    const page = await browser.newPage();
    const statusCalls = recordRequests(page, '/api/world/status');
    await page.goto(prog.base + '/world/');
    // the boot screen says what was checked
    await until(async () => (await page.textContent('#bootChecks')).includes('Ostrevane 0.1.9.8.5'), 'the boot checks');
    const boot = await page.textContent('#bootChecks');
    assert.ok(boot.includes('found through your game path'), boot);
    assert.ok(boot.includes('Not signed in'), boot);
    assert.ok(await page.isVisible('#openApp'), 'outside app=1 the page offers the app window');
    // not signed in: the sign-in screen polls the status every 2 s
    await until(() => page.isVisible('#signin'), 'the sign-in screen');
    const before = statusCalls.length;
    await page.click('#signinBtn');
    await until(() => statusCalls.length >= before + 2, 'two status polls', 7000);
    assert.equal(statusCalls[statusCalls.length - 1].headers['x-ov-seen'], '1');
    await page.click('#signinSkip');
    await page.click('#singleBtn');
    // careers, with the name as text
    await until(async () => (await page.$$('#careers .career')).length === 1, 'one career');
    assert.equal(await page.textContent('#careers .career b'), 'Home & farm');
    assert.ok((await page.textContent('#careers .career .dim')).includes('2 h 5 min'));
    // the missing-mods prompt, then loading anyway starts the game into the career
    await page.click('#careers .career button');
    await until(() => page.isVisible('#loadAnyway'), 'the missing-mods prompt');
    assert.ok((await page.textContent('#prompt')).includes('Gone <mod>'));
    await page.click('#loadAnyway');
    await until(async () => (await page.title()) === 'Ostrevane World Loading', 'the cover title');
    assert.ok(await page.isVisible('#cover'));
    await until(() => fs.existsSync(argsFile) && fs.readFileSync(argsFile, 'utf8').trim() === '-skipStartVideos -autoStartSavegameId 1', 'the game started into career 1');
    const snap = await (await fetch(prog.base + '/api/world/cover')).json();
    assert.equal(snap.active, true);
    await page.click('#coverStop');
    await until(async () => (await page.title()) === 'Ostrevane World Launcher', 'the title restored', 5000);
    assert.equal((await (await fetch(prog.base + '/api/world/cover')).json()).phase, 'stopped');

    // a control captured from the keyboard
    await page.click('[data-page="settings"]');
    await until(async () => (await page.$$('#controlsRows .control')).length === 1, 'the horn row');
    assert.equal(await page.textContent('#controlsRows .control .key'), 'H');
    await page.click('#controlsRows .control .key');
    await page.keyboard.down('Shift');
    await page.keyboard.press('KeyJ');
    await page.keyboard.up('Shift');
    await until(async () => (await page.textContent('#controlsRows .control .key')) === 'Left Shift + J', 'the new binding');
    const bindings = fs.readFileSync(path.join(game, 'inputBinding.xml'), 'utf8');
    assert.ok(bindings.includes('input="KEY_lshift KEY_j"'), bindings);
    assert.ok(fs.existsSync(path.join(game, 'inputBinding.ostrevane-backup.xml')));
    await until(() => page.isVisible('#controlsRestore'), 'the restore button');

    // a mod set aside and put back
    await page.click('[data-page="mods"]');
    await until(async () => (await page.$$('#modsList .mod')).length === 2, 'two mods');
    await page.click('#modsList .mod[data-name="FS25_Plow"] button');
    await until(async () => (await page.$$('#modsRemoved .mod')).length === 1, 'the mod set aside');
    assert.ok(fs.existsSync(path.join(game, 'mods_removed', 'FS25_Plow.zip')));
    assert.equal(await page.textContent('#modsRemoved .mod b'), 'Big & Plow');
    await page.click('#modsRemoved .mod button');
    await until(async () => (await page.$$('#modsList .mod')).length === 2, 'the mod back');
    assert.ok(fs.existsSync(path.join(game, 'mods', 'FS25_Plow.zip')));
    await page.close();
  });
});
