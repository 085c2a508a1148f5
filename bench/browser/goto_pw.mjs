// playwright-core's side of the "go" benchmark: page.goto (to the load event) of the
// same loopback pages on the same Chromium over its own pipe. Prints "p50 p90" in ms.
import { createRequire } from 'node:module';
const require = createRequire(process.env.PW_DIR + '/');
const { chromium } = require('playwright-core');
const n = Number(process.argv[2] || 40);
const base = process.argv[3];
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage({ viewport: { width: 800, height: 450 } });
await page.goto('about:blank');
const times = [];
for (let i = 0; i < n; i++) {
  const t0 = process.hrtime.bigint();
  await page.goto(base + '/p' + i, { waitUntil: 'load' });
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
times.sort((a, b) => a - b);
const q = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))];
console.log(q(0.5).toFixed(3) + ' ' + q(0.9).toFixed(3));
await browser.close();
