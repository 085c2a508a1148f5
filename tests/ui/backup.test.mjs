// The desktop Phone backup page in Chromium: what the phone holds now, a backup made
// from the page (a sound zip in Documents), putting it back after a safety backup, and
// damaged zips beside the backups.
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
  test('damaged zips named like backups: marked as such, dated by their names, not counted', async () => {
    const dir = path.join(home, 'Documents', 'DaderururAriz', 'backups');
    fs.mkdirSync(dir, { recursive: true });
    const good = fs.readdirSync(dir).length;
    assert.ok(good >= 1, 'the backups of the test before');
    const damaged = ['OV_phone_backup_2025-01-01_120000.zip', 'OV_phone_backup_2025-01-02_120000.zip', 'OV_phone_backup_2025-01-03_120000.zip'];
    const late = new Date(2026, 11, 30, 12, 0, 0);  // a copy's file time, later than any name
    damaged.forEach((n, i) => {
      fs.writeFileSync(path.join(dir, n), i === 0 ? '' : 'PK\x03\x04 not really a zip');
      fs.utimesSync(path.join(dir, n), late, late);
    });
    const page = await browser.newPage();
    await page.goto(prog.base + '/#backup');
    await until(async () => (await page.$$('.pbRow')).length === good + 3, 'every row', LONG);
    const msg = await page.textContent('#pbMsg');
    assert.match(msg, new RegExp('^' + good + (good === 1 ? ' backup' : ' backups') + ', the newest from '));
    assert.ok(msg.endsWith(' 3 files named like backups can\'t be read.'), msg);
    const lateText = await page.evaluate((t) => new Date(t).toLocaleString(), late.getTime());
    assert.ok(!(await page.textContent('#page-backup')).includes(lateText), 'a file time shown: ' + lateText);
    for (const [i, n] of damaged.entries()) {
      const row = page.locator(`.pbRow[data-file="${n}"]`);
      assert.equal(await row.locator('.pill.bad').textContent(), "can't be read");
      assert.equal(await row.locator('.pbRestore').count(), 0, 'no Put back for ' + n);
      const named = await page.evaluate((d) => new Date(2025, 0, d, 12, 0, 0).toLocaleString(), i + 1);
      assert.equal(await row.locator('b').textContent(), named);
      assert.doesNotMatch(await row.textContent(), /0 files/);
    }
    await page.close();
  });
});

describe('phone backup wording', { skip: skipReason }, () => {
  let hub, home, prog, browser, phone;
  before(async () => {
    hub = await startVoiceHub();
    home = makeHome();
    const { game } = voiceHome(home, hub, hub.account('Anna'));
    phone = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod');
    fs.writeFileSync(path.join(phone, 'Settings.xml'), '<settings v="1"/>');
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    await hub?.close();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  // One file is "1 file", a few bytes "under 0.1 MB", and "with photos" only for a backup
  // that holds some: the safety backup before a restore asks for the photos of a phone
  // that has none.
  test('one file, a few bytes, and photos only where there are some', async () => {
    const page = await browser.newPage();
    page.on('dialog', (d) => d.accept());
    await page.goto(prog.base + '/#backup');
    await until(async () => (await page.textContent('#pbNow')) === 'On the phone now: 1 file (under 0.1 MB) and no photos', 'the phone now', LONG)
      .catch(async (e) => { throw new Error(e.message + ' got ' + JSON.stringify(await page.textContent('#pbNow'))); });
    await page.click('#pbMake');
    await until(async () => (await toastText(page)) === 'Backed up 1 file', 'the backup', LONG);
    await until(async () => (await page.$$('.pbRow')).length === 1, 'the backup row', LONG);
    await page.click('.pbRow .pbRestore');
    await until(async () => (await toastText(page)) === 'Put back 1 file', 'the restore', LONG);
    await until(async () => (await page.$$('.pbRow')).length === 2, 'the safety backup listed', LONG);
    const line = (sel) => page.$eval(sel + ' span.small:not(.muted)', (e) => e.textContent);
    const safety = '.pbRow[data-file$="_before_restore.zip"]';
    assert.equal(await page.textContent(safety + ' .pill'), 'before a restore');
    assert.equal(await line(safety), '1 file · under 0.1 MB');

    fs.mkdirSync(path.join(phone, 'photos'), { recursive: true });
    fs.writeFileSync(path.join(phone, 'photos', 'field 1.jpg'), 'jpg');
    fs.writeFileSync(path.join(phone, 'photos', 'field 1.xml'), '<photo/>');
    await page.reload();
    await until(async () => (await page.textContent('#pbNow')) === 'On the phone now: 1 file (under 0.1 MB) and 1 photo (under 0.1 MB)', 'the photo counted', LONG)
      .catch(async (e) => { throw new Error(e.message + ' got ' + JSON.stringify(await page.textContent('#pbNow'))); });
    const before = new Set(await page.$$eval('.pbRow', (rs) => rs.map((r) => r.dataset.file)));
    await page.check('#pbPhotos');
    await page.click('#pbMake');
    await until(async () => (await toastText(page)) === 'Backed up 3 files', 'the backup with the photo', LONG);
    const made = await until(async () => (await page.$$eval('.pbRow', (rs) => rs.map((r) => r.dataset.file))).find((f) => !before.has(f)), 'its row', LONG);
    assert.equal(await line(`.pbRow[data-file="${made}"]`), '3 files · under 0.1 MB · with photos');
    await page.close();
  });
});
