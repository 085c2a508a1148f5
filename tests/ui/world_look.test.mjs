// How the World launcher page looks: the sky picture behind it, the app buttons clear of
// the first card, and the host form's fields in the page's style.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipReason, suiteProgram, until } from './harness.mjs';

// The colours of a few points of what the page shows, read back from a screenshot.
async function pixels(page, points) {
  const shot = (await page.screenshot()).toString('base64');
  return page.evaluate(async ({ shot, points }) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + shot;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return points.map(([x, y]) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3)));
  }, { shot, points });
}

const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

describe('World launcher looks', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('the sky picture shows behind the boot screen', async () => {
    const page = await s.browser.browser.newPage({ viewport: { width: 1000, height: 700 } });
    await page.goto(s.prog.base + '/world/');
    await page.evaluate(async () => { const i = new Image(); i.src = '/world/bg_main.jpg'; await i.decode(); });
    await page.waitForTimeout(300);  // the sky's own background paints once the picture is in
    // corners and edges, away from the boot panel in the middle
    const pts = [[20, 20], [980, 20], [20, 680], [980, 680], [500, 30], [500, 670], [30, 350], [970, 350]];
    const got = await pixels(page, pts);
    const bg = [0x0b, 0x12, 0x20];
    const plain = got.filter((p) => p.every((v, i) => Math.abs(v - bg[i]) <= 2)).length;
    assert.ok(plain < pts.length, 'every point is the plain page colour: ' + JSON.stringify(got));
    const distinct = new Set(got.map((p) => p.join(','))).size;
    assert.ok(distinct > 2, 'the points look alike: ' + JSON.stringify(got));
    await page.close();
  });

  test('the app buttons leave the Play online card free, and the host fields are styled', async () => {
    const page = await s.browser.browser.newPage({ viewport: { width: 1000, height: 700 } });
    await page.goto(s.prog.base + '/world/');
    await until(() => page.isVisible('#openApp'), 'the app buttons');
    // the home page as it shows after the title screen
    await page.evaluate(() => {
      for (const x of document.querySelectorAll('.screen')) x.classList.remove('on');
      document.getElementById('app').classList.add('on');
    });
    const card = await page.locator('#onlineCard').boundingBox();
    for (const id of ['#openApp', '#makeShortcut']) {
      const b = await page.locator(id).boundingBox();
      assert.ok(!overlap(b, card), id + ' covers the Play online card: ' + JSON.stringify({ b, card }));
    }
    await page.click('#nav [data-page="servers"]');
    for (const id of ['#hostKey', '#hostStats', '#hostExe']) {
      const st = await page.$eval(id, (e) => { const c = getComputedStyle(e); return { bg: c.backgroundColor, radius: parseFloat(c.borderTopLeftRadius), color: c.color }; });
      assert.notEqual(st.bg, 'rgb(255, 255, 255)', id + ' is a white box');
      assert.ok(st.radius > 0, id + ' has square corners');
      assert.notEqual(st.color, 'rgb(0, 0, 0)', id + ' has black text');
    }
    await page.close();
  });
});
