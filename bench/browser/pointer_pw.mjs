// playwright-core's side of the pointer benchmark: the same mouse events over its own
// pipe to the same Chromium, timed from send to acknowledgement. Prints "p50 p99" in ms.
import { createRequire } from 'node:module';
const require = createRequire(process.env.PW_DIR + '/');
const { chromium } = require('playwright-core');
const n = Number(process.argv[2] || 300);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
await page.goto('about:blank');
const s = await page.context().newCDPSession(page);
const times = [];
for (let i = 0; i < n; i++) {
  const x = (i % 100) * 8 + 0.5;
  const t0 = process.hrtime.bigint();
  await s.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y: 150, button: 'none', buttons: 0 });
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
times.sort((a, b) => a - b);
const q = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))];
console.log(q(0.5).toFixed(3) + ' ' + q(0.99).toFixed(3));
await browser.close();
