// The desktop Phone backup page in Chromium: what the phone holds now, a backup made
// from the page (a sound zip in Documents), and putting it back after a safety backup.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { skipReason, startProgram, launchBrowser, makeHome, until, toastText } from './harness.mjs';
import { startVoiceHub, voiceHome } from './voicehub.mjs';

const LONG = 30000;

describe('phone backup page', { skip: skipReason }, () => {
  let hub, home, prog, browser, phone;
  before(async () => {
    hub = await startVoiceHub();
    home = makeHome();
    const { game } = voiceHome(home, hub, hub.account('Anna'));
    phone = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod');
    fs.writeFileSync(path.join(phone, 'Settings.xml'), '<settings v="1"/>');
    fs.writeFileSync(path.join(phone, 'moderation_log.xml'), '<log/>');
    fs.mkdirSync(path.join(phone, 'wallpapers'));
    fs.writeFileSync(path.join(phone, 'wallpapers', 'bg.png'), 'bg');
    fs.writeFileSync(path.join(phone, 'wallpapers', 'my_field.png'), 'field');
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    await hub?.close();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('make a backup and put it back', async () => {
    const page = await browser.newPage();
    page.on('dialog', (d) => d.accept());
    await page.goto(prog.base + '/#backup');
    await until(async () => (await page.textContent('#pbNow')).startsWith('On the phone now: 2 files'), 'the count of now', LONG);
    assert.equal(await page.textContent('#pbMsg'), 'No backups yet.');

    await page.click('#pbMake');
    await until(async () => (await toastText(page)) === 'Backed up 2 files', 'the backup', LONG);
    await until(async () => (await page.$$('.pbRow')).length === 1, 'the backup row', LONG);
    const dir = path.join(home, 'Documents', 'DaderururAriz', 'backups');
    const files = fs.readdirSync(dir);
    assert.equal(files.length, 1);
    assert.match(files[0], /^OV_phone_backup_\d{4}-\d{2}-\d{2}_\d{6}\.zip$/);
    const zip = path.join(dir, files[0]);
    execFileSync('unzip', ['-tq', zip]);
    assert.deepEqual(execFileSync('zipinfo', ['-1', zip], { encoding: 'utf8' }).trim().split('\n'),
      ['Settings.xml', 'wallpapers/my_field.png', 'ovbackup.json']);

    fs.writeFileSync(path.join(phone, 'Settings.xml'), '<settings v="2"/>');
    await page.click('.pbRow .pbRestore');
    await until(async () => (await toastText(page)) === 'Put back 2 files', 'the restore', LONG);
    assert.equal(fs.readFileSync(path.join(phone, 'Settings.xml'), 'utf8'), '<settings v="1"/>');
    const before = fs.readdirSync(dir).filter((f) => f.endsWith('_before_restore.zip'));
    assert.equal(before.length, 1, 'the safety backup');
    await until(async () => (await page.$$('.pbRow')).length === 2, 'both backups listed', LONG);

    const bad = await page.evaluate(async () => (await fetch('/api/pbackup/restore', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"file":"../x.zip"}' })).json());
    assert.deepEqual(bad, { ok: false, error: "That isn't one of your backups" });
  });
});
