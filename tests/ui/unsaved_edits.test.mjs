// Every Save posts the whole settings record, so an edit left on one page goes with a
// Save pressed on another: the menu marks the pages holding such edits, the Save's toast
// names them, and a changed Hub address (which signs the account out) is only carried
// with a yes.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until, toastText, findConfig, freePort } from './harness.mjs';

function onDisk(home) {
  const files = findConfig(home);
  assert.ok(files.length >= 1, 'no config.json under the test home');
  return JSON.parse(fs.readFileSync(files[0], 'utf8'));
}

// The menu entries marked as holding unsaved edits, by page id.
const marked = (page) => page.$$eval('#menu a.edited, #menuBottom a.edited', (as) => as.map((a) => a.dataset.page).sort());

describe('unsaved edits on other pages', { skip: skipReason }, () => {
  let prog, browser, home, hub;
  before(async () => {
    hub = `http://127.0.0.1:${await freePort()}`;  // nothing listens there
    home = makeHome();
    const dir = path.join(home, '.config', 'DaderururAriz');
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({ hubURL: hub, hubToken: 'tok-tester', hubID: 'id1',
      hubCode: 'T100', hubFor: hub, hubName: 'Tester', playerName: 'Tester', place: 'Erick, OK' }), { mode: 0o600 });
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('the menu marks them, a Save names them, and a changed Hub address is asked about first', async () => {
    const page = await browser.newPage();
    const dialogs = [];
    let answer = false;
    page.on('dialog', (d) => { dialogs.push(d.message()); answer ? d.accept() : d.dismiss(); });
    await page.goto(prog.base + '/#weather');
    await until(() => page.evaluate(() => !!(window.OV && window.OV.settings)), 'the settings record');
    assert.deepEqual(await marked(page), [], 'nothing edited yet');

    // An edit marks its page; putting the saved value back clears the mark.
    await page.fill('#fPlace', 'Unsaved Town');
    assert.deepEqual(await marked(page), ['weather']);
    assert.equal(await page.getAttribute('#menu a[data-page="weather"]', 'aria-label'), 'Weather and news (unsaved changes)');
    await page.fill('#fPlace', 'Erick, OK ');
    assert.deepEqual(await marked(page), [], 'the saved value typed again is no edit');

    // "Unsaved Town" on Weather goes with the AI card's Save, and the toast says so.
    await page.fill('#fPlace', 'Unsaved Town');
    await page.evaluate(() => { location.hash = '#apps'; });
    await page.click('#page-apps .card:has(#fAIModel) button.save');
    await until(async () => (await toastText(page)) === 'Saved, with your changes on \u201cWeather and news\u201d too',
      'the toast naming the other page');
    assert.equal(onDisk(home).place, 'Unsaved Town');
    assert.deepEqual(await marked(page), [], 'saved, nothing is marked');
    assert.equal(dialogs.length, 0, 'no question without a changed Hub address');

    // A Hub address typed on the Hub page: a Save on Weather asks, and a no saves nothing.
    await page.evaluate(() => { location.hash = '#hub'; });
    const other = `http://127.0.0.1:${await freePort()}`;
    await page.fill('#fHubURL', other);
    await page.evaluate(() => { location.hash = '#weather'; });
    await page.fill('#fPlace', 'Second Town');
    assert.deepEqual(await marked(page), ['hub', 'weather']);
    const before = onDisk(home);
    await page.click('#page-weather button.save');
    await until(async () => (await toastText(page)) === 'Nothing saved: the Hub address on the Hub page is still unsaved', 'the no');
    assert.equal(dialogs.length, 1);
    assert.ok(dialogs[0].includes(other), dialogs[0]);
    assert.ok(dialogs[0].includes(`sign you out of Tester on ${hub}`), dialogs[0]);
    assert.deepEqual(onDisk(home), before, 'nothing saved after the no');
    assert.deepEqual(await marked(page), ['hub', 'weather'], 'the edits stay');

    // With a yes both go, and the toast names the Hub page and what the address did.
    answer = true;
    await page.click('#page-weather button.save');
    await until(async () => (await toastText(page)).startsWith('Saved, with your changes on \u201cHub\u201d too - signed out of Tester'),
      'the toast after the yes');
    assert.equal(dialogs.length, 2);
    const cfg = onDisk(home);
    assert.equal(cfg.hubURL, other);
    assert.equal(cfg.place, 'Second Town');
    assert.deepEqual(await marked(page), []);

    // The Hub page's own Save asks nothing.
    await page.evaluate(() => { location.hash = '#hub'; });
    await page.fill('#fHubURL', hub);
    await page.click('#page-hub button.save');
    await until(async () => (await toastText(page)).startsWith('Saved - signed in again as Tester'), 'back on the first Hub');
    assert.equal(dialogs.length, 2);
    await page.close();
  });
});
