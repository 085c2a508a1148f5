// The Overview's Activity box and weather card: the log's lines told in a few words, with
// the log's own line kept, and why there is no weather yet.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { skipReason, until, suiteProgram, closeRouted, activityCases } from './harness.mjs';

const FEEDS_ON = { minutes: 15, weather: true, alerts: true, radar: true, news: true };
const ALL_OFF = { minutes: 15, weather: false, alerts: false, radar: false, news: false };
const down = (step) => `${step} failed: Get "http://127.0.0.1:9/points/41.5868,-93.625": failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server`;

const SET_FOR_YOU = ' (the place set for you: pick yours on the Weather and news page)';
const noHost = (what, url) => `${what} failed: Get "${url}": lookup ${new URL(url).hostname}: no such host`;
const firstRun = (t) => [
  `${t}  ${noHost('weather', 'https://api.weather.gov/points/35.2148,-99.8665')}`,
  `${t}  ${noHost('alerts', 'https://api.weather.gov/alerts/active?point=35.2148,-99.8665')}`,
  `${t}  ${noHost('radar', 'https://api.weather.gov/points/35.2148,-99.8665')}`,
  `${t}  ${noHost('news feed', 'https://www.usda.gov/rss/latest-releases.xml')}`,
  `${t}  updated Erick, OK: (4 problem(s))`];

// log lines and settings → the rows the box shows
const CASES = [
  { name: 'a run whose three steps found no service',
    cfg: FEEDS_ON,
    log: ['10:00:01  ' + down('weather'), '10:00:01  ' + down('alerts'), '10:00:01  ' + down('radar'), '10:00:01  updated Des Moines, IA: (3 problem(s))'],
    rows: ["10:00:01  Weather service didn't answer — will try again in 15 min"] },
  { name: 'one step down, the rest updated',
    cfg: { ...FEEDS_ON, minutes: 30 },
    log: ['10:00:01  ' + down('radar'), '10:00:02  updated Erick, OK: 68°F Sunny, 1 alert(s) (1 problem(s))'],
    rows: ["10:00:01  Updated Erick, OK" + SET_FOR_YOU + ": 68°F Sunny, 1 alert. Weather service didn't answer (radar) — will try again in 30 min"] },
  { name: 'a run where nothing answered, its closing line alone',
    cfg: FEEDS_ON,
    log: ['10:00:01  updated Des Moines, IA: (3 problem(s))'],
    rows: ['10:00:01  No weather or news came: 3 steps failed — will try again in 15 min'] },
  { name: 'every feed off',
    cfg: ALL_OFF,
    log: ['10:00:01  updated Oklahoma City, OK:'],
    rows: ['10:00:01  Weather, alerts, radar and news are all off (Weather and news page): nothing to fetch'] },
  { name: 'a good run, a news feed down and another line',
    cfg: FEEDS_ON,
    log: ['10:00:01  updated Erick, OK: 68°F Sunny, 2 alert(s), 8 headlines', '10:05:00  news feed failed: Get "http://127.0.0.1:9/rss": connection refused', '10:06:00  Hub: connected'],
    rows: ['10:00:01  Updated Erick, OK' + SET_FOR_YOU + ': 68°F Sunny, 2 alerts, 8 headlines', "10:05:00  A news feed didn't answer — will try again in 15 min", '10:06:00  Hub: connected'] },
  // A first start without internet: the place set for the user, and two runs at once whose
  // every step found no connection, said once.
  { name: 'a first start without internet',
    cfg: { ...FEEDS_ON, minutes: 10 },
    log: [...firstRun('05:40:22'), ...firstRun('05:40:22')],
    rows: ["05:40:22  Neither the weather service nor the news feed answered — will try again in 10 min"] },
  { name: 'a run with a news feed down and the weather in',
    cfg: FEEDS_ON,
    log: ['10:00:01  news feed failed: Get "https://www.usda.gov/rss/latest-releases.xml": lookup www.usda.gov: no such host', '10:00:01  updated Des Moines, IA: 70°F Cloudy, 0 alert(s) (1 problem(s))'],
    rows: ["10:00:01  Updated Des Moines, IA: 70°F Cloudy, 0 alerts. A news feed didn't answer — will try again in 15 min"] },
  { name: 'only the news on, nothing came',
    cfg: { ...ALL_OFF, news: true },
    log: ['10:00:01  updated Des Moines, IA: (1 problem(s))'],
    rows: ['10:00:01  No news came: 1 step failed — will try again in 15 min'] },
  { name: 'no game folder',
    cfg: FEEDS_ON,
    log: ['10:00:01  Farming Simulator 25 folder not found - set it in Settings'],
    rows: ['10:00:01  Weather waits for the game folder: Ostrevane Vorn writes it there for the phone. Set the folder in Settings.'] },
];

describe('Overview activity', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('log lines become short lines; the log\'s own words stay in the tooltip and behind the switch', async () => {
    const page = await s.browser.newPage();
    let cur = CASES[0];
    await page.route('**/api/status', async (route) => {
      const resp = await route.fetch();
      const body = await resp.json();
      body.log = cur.log;
      body.config = { ...body.config, ...cur.cfg };
      await route.fulfill({ response: resp, json: body });
    });
    await page.goto(s.prog.base + '/#overview');
    for (const c of CASES) {
      cur = c;
      await page.evaluate(() => window.OV.poll());
      await until(async () => JSON.stringify(await page.$$eval('#activity .act', (r) => r.map((x) => x.textContent))) === JSON.stringify(c.rows),
        c.name + ': ' + JSON.stringify(c.rows), 5000).catch(async (e) => {
        throw new Error(e.message + ' got ' + JSON.stringify(await page.$$eval('#activity .act', (r) => r.map((x) => x.textContent))));
      });
      const text = await page.textContent('#activity');
      assert.ok(!/127\.0\.0\.1|Couldn't connect|problem\(s\)/.test(text), c.name + ': ' + text);
      const titles = (await page.$$eval('#activity .act', (r) => r.map((x) => x.title))).join('\n');
      assert.equal(titles, c.log.join('\n'), c.name + ': every log line is kept in a tooltip');
    }
    await page.check('#activityRaw');
    await until(async () => (await page.$$eval('#activity .act', (r) => r.map((x) => x.textContent))).join('\n') === CASES.at(-1).log.join('\n'), 'the raw log');
    await closeRouted(page);
  });

  // The stand-in key table's log line, said as the World card says it, with where the
  // table comes from; no "stand-in" of the log's words.
  test('the shapes key line in the World card\'s words', async () => {
    const key = path.join(s.home, '.config', 'DaderururAriz', 'shapes.key');
    const line = `shapes key table ${key} missing or not 16384 bytes: using a stand-in; World tiles written now will not load in the game`;
    const page = await s.browser.newPage();
    await activityCases(page, s.prog.base, FEEDS_ON, [{ name: 'the key table missing', log: ['10:00:01  ' + line],
      rows: [`10:00:01  World tiles made now won't load in the game: the game's shapes key table isn't at ${key} (the file is missing or isn't 16384 bytes). `
        + "The table is part of the game's own shapes reader and doesn't come with Ostrevane Vorn: put the game's 16384-byte table there as shapes.key, then start Ostrevane Vorn again."] }]);
    await closeRouted(page);
  });

  test('the weather card says why there is no weather yet', async () => {
    const page = await s.browser.newPage();
    let patch = {};
    await page.route('**/api/status', async (route) => {
      const resp = await route.fetch();
      const body = await resp.json();
      body.live = null;
      Object.assign(body, patch, { config: { ...body.config, ...(patch.config || {}) } });
      await route.fulfill({ response: resp, json: body });
    });
    await page.goto(s.prog.base + '/#overview');
    const cases = [
      [{ gameOK: false, config: FEEDS_ON }, /^No weather yet: it starts once Ostrevane Vorn finds your game folder \(Settings\)/],
      [{ gameOK: true, config: ALL_OFF }, /^No weather: weather is off on the Weather and news page\.$/],
      [{ gameOK: true, running: false, nextRun: Math.floor(Date.now() / 1000) + 10 * 60, config: FEEDS_ON }, /^No weather yet: the next try is in (9|10) min\.$/],
    ];
    for (const [p, want] of cases) {
      patch = p;
      await page.evaluate(() => window.OV.poll());
      await until(async () => want.test(await page.textContent('#ovWxText')), String(want), 5000);
    }
    // the Weather page says the same about its forecast
    patch = { gameOK: false, config: FEEDS_ON };
    await page.evaluate(() => { location.hash = '#weather'; window.OV.poll(); });
    await until(async () => /^No forecast yet: it starts once Ostrevane Vorn finds your game folder/.test(await page.textContent('#noForecast')), 'the forecast reason', 5000);
    await closeRouted(page);
  });
});
