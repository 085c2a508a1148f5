// The Screenshots and Clips pages without a game: what they say, and what they offer.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, suiteProgram, until } from './harness.mjs';

describe('capture pages', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('Screenshots says the game folder is missing and offers no sharing', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#shots');
    await until(async () => (await page.textContent('#shotsMsg')).startsWith("The game's folder wasn't found"), 'the folder note');
    assert.ok(await page.isDisabled('#shotsShare'));
    assert.match(await page.textContent('#shotsSignIn'), /Sign in to the Ostrevane Hub first/);
    await page.close();
  });

  test('Clips shows the capture state and keeps the record button off without the game', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#clips');
    await until(async () => (await page.textContent('#clipsState')).startsWith('Ostrevane Vorn couldn'), 'the capture state');
    assert.ok(await page.isDisabled('#clipsRecord'));
    assert.match(await page.textContent('#clipsList'), /No clips yet/);
    await page.close();
  });
});
