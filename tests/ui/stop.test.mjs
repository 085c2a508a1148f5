// Stop in the top bar: asks first, then ends the program.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, recordRequests, until, toastText, suiteProgram } from './harness.mjs';

describe('Stop button', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('asks, and only a yes stops the program', async () => {
    const page = await s.browser.newPage();
    const stops = recordRequests(page, '/api/stop');
    await page.goto(s.prog.base + '/');
    const questions = [];
    let yes = false;
    page.on('dialog', async (d) => { questions.push([d.type(), d.message()]); if (yes) await d.accept(); else await d.dismiss(); });
    await page.click('#btnStop');
    await until(() => questions.length === 1, 'the question');
    assert.deepEqual(questions[0], ['confirm', 'Stop Ostrevane Vorn? The game keeps the last data it got.']);
    await page.waitForTimeout(300);
    assert.equal(stops.length, 0);
    assert.equal(s.prog.exited, null);

    yes = true;
    await page.click('#btnStop');
    await until(async () => (await toastText(page)) === 'Ostrevane Vorn stopped', 'the stopped toast');
    assert.equal(stops.length, 1);
    assert.equal(stops[0].method, 'POST');
    await until(() => s.prog.exited, 'the program to end', 10000);
    await until(async () => (await page.textContent('#statusText')) === 'Ostrevane Vorn stopped', 'the side status', 8000);
    await page.close();
  });
});
