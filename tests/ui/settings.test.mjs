// Saving the settings from the page: what the page sends, what the program keeps,
// and that it is still there after a restart.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, startProgram, recordRequests, until, toastText, findConfig, suiteProgram, readOnlyFolder } from './harness.mjs';

const savedBodies = (reqs) => reqs.filter((r) => r.method === 'POST').map((r) => JSON.parse(r.body));

async function saveOn(page, pageId) {
  const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/config');
  await page.click(`#page-${pageId} button.save`);
  return answer;
}

// Opens the page and waits until the first status filled the form.
async function openFilled(page, base, hash) {
  await page.goto(base + '/#' + hash);
  await until(() => page.evaluate(() => !!(window.OV && window.OV.settings)), 'the settings record');
}

function savedConfig(home) {
  const files = findConfig(home);
  assert.ok(files.length >= 1, 'no config.json under the test home');
  return JSON.parse(fs.readFileSync(files[0], 'utf8'));
}

describe('settings form', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('Save sends the whole record with typed values and inverted switches, and it survives a restart', async () => {
    let page = await s.browser.newPage();
    const reqs = recordRequests(page, '/api/config');
    await openFilled(page, s.prog.base, 'weather');
    const before = await page.evaluate(() => ({ ...window.OV.settings }));
    await page.selectOption('#fPreset', { label: 'Lincoln, NE' });
    assert.equal(await page.inputValue('#fPlace'), 'Lincoln, NE');
    await page.fill('#fPlace', '  Testville, NE  ');
    await page.selectOption('#fMinutes', '30');
    await page.fill('#fFeeds', 'https://feeds.example/a.xml\n\n  https://feeds.example/b.xml  \n');
    await page.uncheck('#page-weather input[data-key="radarLoop"]');
    let resp = await saveOn(page, 'weather');
    assert.equal(resp.status(), 204);
    await until(async () => (await toastText(page)) === 'Saved', 'the Saved toast');
    let body = savedBodies(reqs)[0];
    assert.equal(body.place, 'Testville, NE');
    assert.equal(body.lat, 40.8136);
    assert.equal(body.lon, -96.7026);
    assert.equal(body.minutes, 30);
    assert.deepEqual(body.feeds, ['https://feeds.example/a.xml', 'https://feeds.example/b.xml']);
    assert.equal(body.radarLoop, false);
    assert.equal(typeof body.videoMaxMB, 'number');
    // fields of other pages and of the record travel along unchanged
    assert.equal(body.hubURL, before.hubURL);
    assert.equal(body.aiProvider, before.aiProvider);

    // the switches that the record keeps the other way round
    await page.evaluate(() => { location.hash = '#settings'; });
    await page.uncheck('#page-settings input[data-key="noIdleClose"]');
    await page.uncheck('#page-settings input[data-key="noCrashOffer"]');
    await page.check('#page-settings input[data-key="closeWithGame"]');
    const exe = path.join(s.home, 'fs25.exe');  // a game program that is there
    fs.writeFileSync(exe, 'MZ');
    await page.fill('#fGameExe', ` ${exe} `);
    resp = await saveOn(page, 'settings');
    assert.equal(resp.status(), 204);
    body = savedBodies(reqs)[1];
    assert.equal(body.noIdleClose, true);
    assert.equal(body.noCrashOffer, true);
    assert.equal(body.closeWithGame, true);
    assert.equal(body.gameExe, exe);
    assert.equal(body.noSelfUpdate, false);
    for (const k of ['idleClose', 'crashOffer', 'selfUpdate']) assert.ok(!(k in body), 'switch name sent: ' + k);
    // the second save started from the first one's record
    assert.equal(body.place, 'Testville, NE');
    await page.close();

    await s.prog.stop();
    s.prog = await startProgram(s.home);
    page = await s.browser.newPage();
    await openFilled(page, s.prog.base, 'weather');
    assert.equal(await page.inputValue('#fPlace'), 'Testville, NE');
    assert.equal(await page.inputValue('#fMinutes'), '30');
    assert.equal(await page.inputValue('#fFeeds'), 'https://feeds.example/a.xml\nhttps://feeds.example/b.xml');
    assert.equal(await page.isChecked('#page-weather input[data-key="radarLoop"]'), false);
    await page.evaluate(() => { location.hash = '#settings'; });
    assert.equal(await page.isChecked('#page-settings input[data-key="noIdleClose"]'), false);
    assert.equal(await page.isChecked('#page-settings input[data-key="closeWithGame"]'), true);
    assert.equal(await page.inputValue('#fGameExe'), exe);
    await page.close();
  });

  test('the BeamNG switches go out inverted and the port as a number', async () => {
    const page = await s.browser.newPage();
    const reqs = recordRequests(page, '/api/config');
    await openFilled(page, s.prog.base, 'beamng');
    assert.equal(await page.isChecked('#page-beamng input[data-key="webOff"]'), true, 'the browser is on by default');
    await page.uncheck('#page-beamng input[data-key="webOff"]');
    await page.fill('#fBeamPort', '');
    assert.equal((await saveOn(page, 'beamng')).status(), 204);
    let body = savedBodies(reqs)[0];
    assert.equal(body.webOff, true);
    assert.equal(body.beamOff, false);
    assert.equal(body.beamPort, 0);
    await page.check('#page-beamng input[data-key="webOff"]');
    await page.fill('#fBeamPort', ' 47901 ');
    assert.equal((await saveOn(page, 'beamng')).status(), 204);
    body = savedBodies(reqs)[1];
    assert.equal(body.webOff, false);
    assert.equal(body.beamPort, 47901);
    const onDisk = savedConfig(s.home);
    assert.equal(onDisk.beamPort, 47901);
    assert.ok(!onDisk.webOff);
    await page.close();
  });

  test('an untouched AI key field sends the mask back and the saved key stays', async () => {
    const key = 'sk-test-0123456789-wxyz';
    let page = await s.browser.newPage();
    await openFilled(page, s.prog.base, 'apps');
    await page.check('#page-apps input[data-key="aiOn"]');
    await page.fill('#fAIKey', key);
    assert.equal((await saveOn(page, 'apps')).status(), 204);
    const first = savedConfig(s.home).aiKey;
    assert.ok(first === key || (first && !first.includes('•')), 'the key was saved: ' + first);
    await page.close();

    page = await s.browser.newPage();
    const reqs = recordRequests(page, '/api/config');
    await openFilled(page, s.prog.base, 'apps');
    const shown = await page.inputValue('#fAIKey');
    assert.equal(shown, '••••wxyz');
    assert.equal(await page.getAttribute('#fAIKey', 'type'), 'password');
    await page.fill('#fAIModel', 'some-model');
    assert.equal((await saveOn(page, 'apps')).status(), 204);
    const body = savedBodies(reqs)[0];
    assert.equal(body.aiKey, '••••wxyz');
    assert.equal(body.aiModel, 'some-model');
    const onDisk = savedConfig(s.home);
    if (first === key) assert.equal(onDisk.aiKey, key);
    else {
      // kept sealed on disk: a fresh seal of the same key has the same size, a seal of
      // the 16-byte mask would be shorter than one of this 23-byte key
      assert.ok(!onDisk.aiKey.includes('•'));
      assert.equal(onDisk.aiKey.length, first.length);
    }
    assert.equal(onDisk.aiModel, 'some-model');
    await page.close();
  });

  test('a refused save shows the answer, and later status replies leave the form alone', async () => {
    const page = await s.browser.newPage();
    await openFilled(page, s.prog.base, 'weather');
    // a value only the program judges: the page sends it and shows the refusal
    await page.fill('#fRadarSite', '<b>');
    const resp = await saveOn(page, 'weather');
    assert.equal(resp.status(), 400);
    await until(async () => (await toastText(page)).startsWith('A radar station is a code of 3 to 5 letters and numbers'), 'the refusal toast');
    // the page keeps what the user typed while the polls go on
    await page.waitForRequest((r) => new URL(r.url()).pathname === '/api/status', { timeout: 8000 });
    await page.waitForTimeout(300);
    assert.equal(await page.inputValue('#fRadarSite'), '<b>');
    assert.notEqual(await page.evaluate(() => window.OV.settings.radarSite), '<b>');
    // Find automatically clears the game folder and saves at once
    await page.fill('#fRadarSite', '');
    await page.evaluate(() => { location.hash = '#settings'; });
    await page.fill('#fGameFolder', '/nowhere/game');
    assert.equal((await saveOn(page, 'settings')).status(), 204);
    assert.equal(savedConfig(s.home).gameFolder, '/nowhere/game');
    const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/config');
    await page.click('#gfAuto');
    assert.equal((await answer).status(), 204);
    assert.equal(await page.inputValue('#fGameFolder'), '');
    assert.equal(savedConfig(s.home).gameFolder, '');
    await page.close();
  });
});

// A Save the settings folder can't take (read-only): nothing is changed, and every page
// with a Save says so beside it in words, until a Save works; the system's words go to
// the log.
describe('a Save that cannot be written', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('the line beside Save on every page, the file and the form as they were, gone after a Save that works', async (t) => {
    const page = await s.browser.newPage();
    await openFilled(page, s.prog.base, 'weather');
    const cfgDir = path.join(s.home, '.config', 'DaderururAriz');
    fs.mkdirSync(cfgDir, { recursive: true });
    const fileBefore = findConfig(s.home).length ? fs.readFileSync(findConfig(s.home)[0], 'utf8') : null;
    const undo = readOnlyFolder(cfgDir);
    if (!undo) return t.skip('no folder can be made read-only here');
    const want = `Not saved: Ostrevane Vorn can't write its settings file (the folder ${cfgDir} is read-only for Ostrevane Vorn). Your settings are as they were.`;
    try {
      await page.fill('#fPlace', 'Lockville2');
      const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/config');
      await page.press('#fPlace', 'Enter');
      assert.equal((await answer).status(), 500);
      await until(async () => (await page.textContent('#page-weather .notSaved')) === want, 'the line beside Save');
      assert.ok(await page.isVisible('#page-weather .notSaved'));
      const st = await (await fetch(s.prog.base + '/api/status')).json();
      assert.notEqual(st.config.place, 'Lockville2', 'the settings in force are as they were');
      for (const id of ['settings', 'apps', 'beamng']) {
        await page.goto(s.prog.base + '/#' + id);
        await until(() => page.isVisible(`#page-${id} .notSaved`), id + ': the line');
        assert.equal(await page.textContent(`#page-${id} .notSaved`), want, id);
      }
      const log = await (await fetch(s.prog.base + '/api/status')).json();
      assert.ok((log.log || []).some((l) => /settings not saved: write .*config\.json/.test(l)), 'the system\'s words in the log');
    } finally {
      undo();
    }
    assert.equal(findConfig(s.home).length ? fs.readFileSync(findConfig(s.home)[0], 'utf8') : null, fileBefore, 'the file as it was');
    await page.goto(s.prog.base + '/#weather');
    assert.equal(await page.inputValue('#fPlace'), 'Lockville2', 'what was typed is still there to save');
    const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/config');
    await page.click('#page-weather button.save');
    assert.ok((await answer).ok());
    await until(async () => !(await page.isVisible('#page-weather .notSaved')), 'the line gone');
    assert.equal(savedConfig(s.home).place, 'Lockville2');
    await page.close();
  });
});
