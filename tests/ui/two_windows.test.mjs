// Two windows on one program (two tabs, or a tab beside a window of its own): each Save
// takes only what its user changed, so a window still showing older settings never puts
// them back over another window's save; a change to a setting that another window saved
// meanwhile is refused, the page says what was saved there and offers the saved settings.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, until, toastText, suiteProgram, configOnDisk, openSettled } from './harness.mjs';

// Presses the page's Save and gives the answer.
async function saveOn(page, pageId) {
  const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/config');
  await page.click(`#page-${pageId} button.save`);
  return answer;
}

const bar = (page) => page.evaluate(() => {
  const b = document.getElementById('staleBar');
  return b.classList.contains('hidden') ? '' : b.textContent.replace(/\s+/g, ' ').trim();
});

describe('settings saved in two windows', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('a Save in an older window keeps the other window\'s place and says so', async () => {
    const one = await s.browser.newPage();
    // the second window: its own browser context, a narrow window as the app's would be
    const appCtx = await s.browser.browser.newContext({ viewport: { width: 700, height: 900 } });
    const two = await appCtx.newPage();
    await openSettled(one, s.prog.base, 'weather');
    await openSettled(two, s.prog.base, 'weather');
    const oldPlace = await two.inputValue('#fPlace');

    await one.fill('#fPlace', 'Tab One Town');
    assert.equal((await saveOn(one, 'weather')).status(), 204);
    await until(async () => (await toastText(one)) === 'Saved', 'the first Saved');
    assert.equal(configOnDisk(s.home).place, 'Tab One Town');

    // The second window still shows the old place; its user sets the radar only.
    assert.equal(await two.inputValue('#fPlace'), oldPlace);
    await two.fill('#fRadarSite', 'KTLX');
    assert.equal((await saveOn(two, 'weather')).status(), 200);
    await until(async () => (await toastText(two)) === 'Saved', 'the second Saved');
    let disk = configOnDisk(s.home);
    assert.equal(disk.place, 'Tab One Town', 'the first window\'s place was put back');
    assert.equal(disk.radarSite, 'KTLX');
    // it shows the place saved there now, and says so
    assert.equal(await two.inputValue('#fPlace'), 'Tab One Town');
    const said = await bar(two);
    assert.ok(said.startsWith('Saved. Another window had saved settings too'), said);
    assert.ok(said.includes('\u201cPlace name\u201d (Weather and news) is \u201cTab One Town\u201d'), said);
    assert.equal(await two.evaluate(() => window.OV.settings.place), 'Tab One Town');

    // The first window, unaware of the radar, changes it too: refused, nothing written.
    const before = configOnDisk(s.home);
    await one.fill('#fRadarSite', 'KFDR');
    await one.fill('#fPlace', 'Tab One Again');
    const refused = await saveOn(one, 'weather');
    assert.equal(refused.status(), 409);
    await until(async () => (await toastText(one)).startsWith('Nothing saved'), 'the refusal toast');
    assert.deepEqual(configOnDisk(s.home), before, 'a refused save wrote the file');
    const told = await bar(one);
    assert.ok(told.startsWith('Nothing saved: another window changed these settings after this page got them.'), told);
    assert.ok(told.includes('\u201cRadar station\u201d (Weather and news) is \u201cKTLX\u201d'), told);
    assert.ok(!told.includes('Place name'), 'the place was this page\'s own: ' + told);
    assert.equal(await one.textContent('#fRadarSiteErr'),
      'Another window saved \u201cKTLX\u201d here after this page got the settings; this one wasn\'t saved.');
    // The saved settings, on request; then the user's change goes in.
    await one.click('#staleReload');
    assert.equal(await one.inputValue('#fRadarSite'), 'KTLX');
    assert.equal(await one.inputValue('#fPlace'), 'Tab One Town');
    assert.equal(await bar(one), '');
    assert.equal(await one.$('#fRadarSiteErr'), null);
    await one.fill('#fRadarSite', 'KFDR');
    assert.equal((await saveOn(one, 'weather')).status(), 204);
    disk = configOnDisk(s.home);
    assert.equal(disk.radarSite, 'KFDR');
    assert.equal(disk.place, 'Tab One Town');

    // A switch of another page, turned in the second window, stays through the first's Save.
    await two.evaluate(() => { location.hash = '#settings'; });
    await two.uncheck('#page-settings input[data-key="noIdleClose"]');
    assert.equal((await saveOn(two, 'settings')).status(), 200);
    await one.fill('#fPlace', 'Third Town');
    assert.equal((await saveOn(one, 'weather')).status(), 200);
    disk = configOnDisk(s.home);
    assert.equal(disk.noIdleClose, true, 'the second window\'s switch was put back');
    assert.equal(disk.place, 'Third Town');
    await one.evaluate(() => { location.hash = '#settings'; });
    assert.equal(await one.isChecked('#page-settings input[data-key="noIdleClose"]'), false, 'the first window shows the switch as saved');
    await one.close();
    await appCtx.close();
  });
});
