// The page once the program is gone: it says so, asks for the status less and less often,
// sends none of its other requests, and carries on by itself once the program answers.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, until, sleep, pauseSoon, suiteProgram, closeRouted } from './harness.mjs';

describe('program gone', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('keeps only the status poll, sends nothing else and says it stopped; comes back by itself', async () => {
    const page = await s.browser.newPage();
    let down = false;
    await page.route('**/api/status', (route) => (down ? route.abort('connectionrefused') : route.continue()));
    // every request of the page to the program, and how many status polls are on their way
    const sent = [];
    let open = 0;
    page.on('request', (r) => { const u = new URL(r.url()); if (u.pathname.startsWith('/api/')) sent.push(u.pathname); if (u.pathname === '/api/status') open++; });
    const done = (r) => { if (new URL(r.url()).pathname === '/api/status') open--; };
    page.on('requestfinished', done);
    page.on('requestfailed', done);
    await page.clock.install();
    await page.goto(s.prog.base + '/#apps');
    await until(() => sent.includes('/api/status'), 'the first poll');
    await pauseSoon(page);
    // the feature scripts poll the program on their own timers
    const step = async (ms) => { await page.clock.runFor(ms); await sleep(50); await until(() => open === 0, 'the status poll to settle', 5000); };
    for (let i = 0; i < 3; i++) await step(3000);
    assert.ok(sent.some((p) => p !== '/api/status'), 'the scripts poll while the program runs: ' + sent.join(','));

    down = true;
    // the page learns of it from the first poll that fails: what went out beside that poll
    // went out before anyone could know
    await until(async () => { await step(1000); return (await page.textContent('#statusText')) === 'Ostrevane Vorn stopped'; }, 'the failed poll');
    const from = sent.length;
    for (let i = 0; i < 20; i++) await step(3000);  // one minute
    const during = sent.slice(from);
    const polls = during.filter((p) => p === '/api/status').length;
    assert.ok(polls >= 17 && polls <= 21, polls + ' status polls in a minute (the 3 s rhythm)');
    assert.deepEqual(during.filter((p) => p !== '/api/status'), [], 'nothing else goes out');
    assert.equal(await page.textContent('#statusText'), 'Ostrevane Vorn stopped');
    assert.ok(await page.isVisible('#goneBar'));
    assert.match(await page.textContent('#goneBar'), /Ostrevane Vorn has stopped/);

    down = false;
    for (let i = 0; i < 12 && (await page.isVisible('#goneBar')); i++) await step(3000);
    assert.ok(!(await page.isVisible('#goneBar')), 'the notice goes once the program answers');
    const back = sent.length;
    for (let i = 0; i < 3; i++) await step(3000);
    assert.ok(sent.slice(back).some((p) => p !== '/api/status'), 'the scripts carry on');
    await closeRouted(page);
  });
});
