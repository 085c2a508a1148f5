// The page in a narrow window: the side menu is folded away behind a menu button in the
// top bar, and every page can still be reached from it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, until, suiteProgram } from './harness.mjs';

describe('narrow window', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('at 700 px the menu button reaches every page of the menu', async () => {
    const page = await s.browser.browser.newPage({ viewport: { width: 700, height: 800 } });
    await page.goto(s.prog.base + '/');
    assert.ok(!(await page.isVisible('#side')), 'the side menu is folded away');
    assert.ok(await page.isVisible('#btnMenu'), 'the menu button shows');
    // the feature scripts add their pages to the menu; wait for the last of them
    await until(async () => (await page.$$('#menu a[data-page="ats"]')).length === 1, 'the menu to be complete');
    const ids = await page.$$eval('#menu a, #menuBottom a', (as) => as.map((a) => a.dataset.page));
    assert.ok(ids.length >= 24, 'menu has ' + ids.length + ' entries');
    for (const id of ids) {
      await page.click('#btnMenu');
      assert.equal(await page.getAttribute('#btnMenu', 'aria-expanded'), 'true');
      const link = page.locator(`#side a[data-page="${id}"]`);
      await link.scrollIntoViewIfNeeded();
      assert.ok(await link.isVisible(), id + ' is visible in the opened menu');
      await link.click();
      await until(() => page.isVisible('#page-' + id), 'the page ' + id);
      await until(async () => !(await page.isVisible('#side')), 'the menu to fold away after ' + id);
      assert.equal(await page.getAttribute('#btnMenu', 'aria-expanded'), 'false');
      // the focus goes to the page's heading, not to the page body
      assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'pageTitle', id);
    }
    // Escape folds it away as well, and a wide window shows the side menu without the button
    await page.click('#btnMenu');
    await page.keyboard.press('Escape');
    await until(async () => !(await page.isVisible('#side')), 'Escape to fold the menu');
    await page.setViewportSize({ width: 1100, height: 800 });
    assert.ok(await page.isVisible('#side'));
    assert.ok(!(await page.isVisible('#btnMenu')));
    await page.close();
  });
});
