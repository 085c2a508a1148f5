// Stop in the top bar: asks first, then ends the program.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { skipReason, startProgram, launchBrowser, makeHome, recordRequests, until, toastText } from './harness.mjs';

describe('Stop button', { skip: skipReason }, () => {
  let prog, browser, home;
  before(async () => {
    home = makeHome();
    prog = await startProgram(home);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('asks, and only a yes stops the program', async () => {
    const page = await browser.newPage();
    const stops = recordRequests(page, '/api/stop');
    await page.goto(prog.base + '/');
    const questions = [];
    let yes = false;
    page.on('dialog', async (d) => { questions.push([d.type(), d.message()]); if (yes) await d.accept(); else await d.dismiss(); });
    await page.click('#btnStop');
    await until(() => questions.length === 1, 'the question');
    assert.deepEqual(questions[0], ['confirm', 'Stop Ostrevane Vorn? The game keeps the last data it got.']);
    await page.waitForTimeout(300);
    assert.equal(stops.length, 0);
    assert.equal(prog.exited, null);

    yes = true;
    await page.click('#btnStop');
    await until(async () => (await toastText(page)) === 'Ostrevane Vorn stopped', 'the stopped toast');
    assert.equal(stops.length, 1);
    assert.equal(stops[0].method, 'POST');
    await until(() => prog.exited, 'the program to end', 10000);
    await until(async () => (await page.textContent('#statusText')) === 'Ostrevane Vorn stopped', 'the side status', 8000);
    await page.close();
  });
});
