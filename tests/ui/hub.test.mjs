// The Hub page: sign-in buttons, the website flow and the user-name check.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { skipReason, startProgram, launchBrowser, makeHome, recordRequests, until, toastText, freePort, pauseSoon, closeRouted } from './harness.mjs';

async function openHub(page, base, { pauseClock = false } = {}) {
  if (pauseClock) await page.clock.install();
  await page.goto(base + '/#hub');
  await until(() => page.evaluate(() => !!(window.OV && window.OV.settings)), 'the settings record');
  // from here on the test moves the page's time itself
  if (pauseClock) await pauseSoon(page);
}

async function visibleError(page) {
  return until(async () => {
    const m = await page.$eval('#signinMsg', (e) => ({ text: e.textContent.trim(), err: e.classList.contains('err') }));
    return m.err && m.text && (await page.isVisible('#signinMsg')) ? m.text : '';
  }, 'a visible sign-in error', 15000);
}

describe('Hub page', { skip: skipReason }, () => {
  let prog, browser, home, deadHub;
  before(async () => {
    home = makeHome();
    prog = await startProgram(home);
    browser = await launchBrowser();
    deadHub = `http://127.0.0.1:${await freePort()}`;  // nothing listens there
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('sign-in without an address refuses before asking anything', async () => {
    const page = await browser.newPage();
    const asked = recordRequests(page, '/api/hub/webvorn');
    await openHub(page, prog.base);
    await page.fill('#fHubURL', '   ');
    await page.click('#btnWebSignin');
    await until(async () => (await toastText(page)) === 'Type the server address first', 'the address toast');
    assert.equal(asked.length, 0);
    await page.close();
  });

  test('the sign-in buttons fail visibly when the Hub cannot be reached', async () => {
    const page = await browser.newPage();
    const saves = recordRequests(page, '/api/config');
    const web = recordRequests(page, '/api/hub/webvorn');
    const pw = recordRequests(page, '/api/hub/signin');
    await openHub(page, prog.base);
    await page.fill('#fHubURL', deadHub);
    await page.click('#btnWebSignin');
    const err1 = await visibleError(page);
    assert.ok(err1.length > 0);
    // a changed address is saved before the sign-in starts
    assert.equal(saves.length, 1);
    assert.equal(JSON.parse(saves[0].body).hubURL, deadHub);
    assert.deepEqual(JSON.parse(web[0].body), { step: 'start' });
    assert.ok((await toastText(page)).length > 0, 'a toast tells about the failure');
    assert.ok(!(await page.isVisible('#webBox')));

    await page.evaluate(() => { document.getElementById('signinMsg').textContent = ''; });
    await page.fill('#fLogin', 'farmer');
    await page.fill('#fPassword', 'secret pass');
    await page.click('#btnSignin');
    await visibleError(page);
    assert.deepEqual(JSON.parse(pw[0].body), { login: 'farmer', password: 'secret pass' });
    assert.equal(await page.inputValue('#fPassword'), '', 'the password field is cleared');
    assert.equal(saves.length, 1, 'the unchanged address is not saved again');
    await page.close();
  });

  test('the Discord button shows only for a Hub that offers it, and fails visibly', async () => {
    const page = await browser.newPage();
    let offer = false;
    await page.route('**/api/status', async (route) => {
      const resp = await route.fetch();
      const body = await resp.json();
      body.hub = { ...(body.hub || {}), info: { name: 'Test Hub', features: { discord: offer, calls: true, ai: true } } };
      await route.fulfill({ response: resp, json: body });
    });
    const asked = recordRequests(page, '/api/hub/discord');
    await openHub(page, prog.base);
    await until(async () => (await page.textContent('#srvName')) === 'Test Hub', 'the server card');
    assert.ok(!(await page.isVisible('#btnDiscord')));
    assert.deepEqual(await page.$$eval('#srvFeatures .pill', (p) => p.map((x) => x.dataset.feature)), ['calls', 'ai']);
    offer = true;
    await until(() => page.isVisible('#btnDiscord'), 'the Discord button', 8000);
    await page.click('#btnDiscord');
    await visibleError(page);
    assert.equal(JSON.parse(asked[0].body).step, 'start');
    assert.equal(typeof JSON.parse(asked[0].body).connect, 'boolean');
    await closeRouted(page);
  });

  test('the website flow shows the code, polls every 2 s and reloads once done', async () => {
    const page = await browser.newPage();
    const steps = [];
    let polls = 0;
    await page.route('**/api/hub/webvorn', async (route) => {
      const body = JSON.parse(route.request().postData());
      steps.push(body.step);
      if (body.step === 'start') return route.fulfill({ json: { state: 'waiting', url: 'http://127.0.0.1:9/app#/vorn/AB12', code: 'AB12' } });
      polls++;
      return route.fulfill({ json: polls < 2 ? { state: 'waiting' } : { state: 'done', name: 'Farmer <b>Joe</b>' } });
    });
    await openHub(page, prog.base, { pauseClock: true });
    await page.fill('#fHubURL', await page.evaluate(() => window.OV.settings.hubURL || 'http://127.0.0.1:9'));
    await page.click('#btnWebSignin');
    await until(async () => (await page.textContent('#webCode')) === 'AB12', 'the code');
    assert.equal(await page.getAttribute('#webLink', 'href'), 'http://127.0.0.1:9/app#/vorn/AB12');
    assert.deepEqual(steps.filter((s) => s === 'start').length, 1);
    await page.clock.runFor(1900);
    assert.equal(polls, 0, 'no poll before 2 s');
    await page.clock.runFor(200);
    await until(() => polls === 1, 'the first poll');
    // the next poll is set 2 s after the page has read the first answer, which takes a
    // while on a busy machine: the clock goes on in small steps until it comes
    let waited = 0;
    await until(async () => {
      if (polls === 2) return true;
      await page.clock.runFor(100);
      waited += 100;
      return false;
    }, 'the second poll');
    assert.ok(waited >= 2000, 'the second poll 2 s after the first, not ' + waited + ' ms');
    await until(async () => (await page.textContent('#signinMsg')) === 'Signed in as Farmer <b>Joe</b>', 'the signed-in text');
    const reload = page.waitForEvent('load');
    await page.clock.runFor(1300);
    await reload;
    assert.equal(polls, 2);
    await page.close();
  });

  test('the user name is checked 450 ms after the last keystroke', async () => {
    const page = await browser.newPage();
    const checks = [];
    let answer = { ok: true };
    await page.route('**/api/hub/namecheck*', async (route) => {
      checks.push(new URL(route.request().url()).searchParams.get('name'));
      await route.fulfill({ json: answer });
    });
    await openHub(page, prog.base, { pauseClock: true });
    await page.fill('#fPlayerName', 'Farm.er_1');
    await page.clock.runFor(400);
    await page.fill('#fPlayerName', 'Farm&er_1');
    await page.clock.runFor(400);
    assert.equal(checks.length, 0, 'typing again restarts the wait');
    await page.clock.runFor(60);
    await until(async () => (await page.textContent('#nameCheck')) === '✓ Farm&er_1 is free', 'the free mark');
    assert.deepEqual(checks, ['Farm&er_1']);
    answer = { ok: false, error: 'that name is taken' };
    await page.fill('#fPlayerName', 'Taken');
    await page.clock.runFor(460);
    await until(async () => (await page.textContent('#nameCheck')) === 'that name is taken', 'the taken text');
    await page.fill('#fPlayerName', '');
    await page.clock.runFor(1000);
    assert.equal(checks.length, 2, 'an empty name is not checked');
    await page.close();
  });

  test('the real name check answers something the page can show', async () => {
    const page = await browser.newPage();
    await openHub(page, prog.base);
    const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/hub/namecheck', { timeout: 60000 });
    await page.fill('#fPlayerName', 'someone_new');
    await answer;
    await until(async () => (await page.textContent('#nameCheck')).trim().length > 0, 'the check result', 5000);
    await page.close();
  });
  test('a plain-http address of another machine is saved, and the page says signing in is off', async () => {
    const note = 'this Hub address is not encrypted, so signing in is off';
    const page = await browser.newPage();
    await openHub(page, prog.base);
    const before = await page.inputValue('#fHubURL');
    await page.fill('#fHubURL', 'http://hub.example');
    await page.click('#page-hub button.save');
    await until(async () => (await toastText(page)).includes(note), 'the note in the save toast');
    await until(async () => (await page.textContent('#srvErr')).includes(note), 'the note as the Hub error');
    // put the address back for whatever runs after
    await page.fill('#fHubURL', before || 'http://127.0.0.1:9');
    await page.click('#page-hub button.save');
    // saved without the note (and, with no game folder here, with the Hub waiting for one)
    const gameOK = (await (await fetch(prog.base + '/api/status')).json()).gameOK;
    const saved = gameOK ? 'Saved' : 'Saved. The Hub connects once Ostrevane Vorn finds your game folder';
    await until(async () => (await toastText(page)) === saved, 'the plain Saved toast');
    await page.close();
  });
});
