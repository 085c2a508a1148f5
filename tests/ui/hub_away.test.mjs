// The Hub away, said the one way on every page that asks it: "The Hub at … can't be
// reached." (or what the Hub did instead, such as a certificate this PC doesn't trust),
// with what the connection said in plain words on a line below ("nothing answers at that
// address", never the HTTP client's own sentence); no counts or "Nothing new." when
// nothing was read. And the Hub page and the Activity box in words a user understands.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { skipReason, until, suiteProgram, makeGameFolder, freePort, closeRouted, toastText, activityCases, makeHome, startProgram, launchBrowser } from './harness.mjs';

const json = (v) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(v) });

// A home signed in to the Hub at hubURL, with a game folder (the Hub loop waits for one).
function signedInHome(home, hubURL) {
  makeGameFolder(home);
  const cfgDir = path.join(home, '.config', 'DaderururAriz');
  fs.mkdirSync(cfgDir, { recursive: true });
  fs.writeFileSync(path.join(cfgDir, 'config.json'),
    JSON.stringify({ hubURL, hubToken: 'tok-1', hubFor: hubURL, hubID: 'p1', hubCode: '555-0101', hubName: 'Tester' }));
}

// The message element's headline and the detail line under it.
async function failure(page, sel) {
  return page.$eval(sel, (e) => {
    const d = e.querySelector('.failDetail');
    return { text: [...e.childNodes].filter((n) => n !== d).map((n) => n.textContent).join(''), detail: d ? d.textContent : '', err: e.classList.contains('err') };
  });
}

describe('the Hub away on every page', { skip: skipReason }, () => {
  let hubURL;
  const s = suiteProgram(async (home) => {
    hubURL = `http://127.0.0.1:${await freePort()}`;  // nothing listens there
    signedInHome(home, hubURL);
  });
  const headline = () => `The Hub at ${hubURL} can't be reached.`;

  test('each page says the Hub can\'t be reached, what the connection said second, in plain words', async () => {
    const cases = [
      { page: 'friends', sel: '#frMsg' },
      { page: 'notifs', sel: '#nfMsg' },
      { page: 'stats', sel: '#statsHub p' },
      { page: 'saves', sel: '#sharedList p' },
      { page: 'badges', sel: '#badgeMsg' },
      { page: 'tunes', sel: '#twEmpty' },
      { page: 'ats', sel: '#atsSoonHint' },
      { page: 'mods', sel: '#modsOffline' },
      { page: 'overview', sel: '#ovHubErr', detailSel: '#ovHubErrDetail' },
      { page: 'hub', sel: '#srvErr', detailSel: '#srvErrDetail' },
    ];
    const page = await s.browser.newPage();
    for (const c of cases) {
      await page.goto(s.prog.base + '/#' + c.page);
      await until(async () => (await page.$(c.sel)) && (await failure(page, c.sel)).text === headline(), c.page).catch(async (e) => {
        throw new Error(e.message + ' got ' + JSON.stringify(await page.$(c.sel) && await failure(page, c.sel)));
      });
      const f = await failure(page, c.sel);
      const detail = c.detailSel ? await page.textContent(c.detailSel) : f.detail;
      assert.equal(detail, 'What the connection said: nothing answers at that address', c.page);
      const text = await page.textContent('#page-' + c.page);
      assert.doesNotMatch(text, /Couldn't get|Couldn't reach|can't be reached right now/, c.page);
      // (the Overview's Activity box shows the log, whose lines keep the client's words)
      if (c.page !== 'overview') assert.doesNotMatch(text, /Get "|connection refused|Couldn't connect to server|failed to connect/i, c.page + ': the client\'s own words');
    }
    await page.close();
  });

  test('Notifications read nothing: no counts, no "Nothing new.", and Mark all read says why it failed', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#notifs');
    await until(async () => (await failure(page, '#nfMsg')).text === headline(), 'the Hub away');
    assert.equal(await page.textContent('#nfCounts'), '');
    assert.equal(await page.textContent('#nfErrors'), '');
    assert.doesNotMatch(await page.textContent('#page-notifs'), /Nothing new|unread/);
    await page.click('#nfReadAll');
    await until(async () => (await toastText(page)).startsWith("Couldn't mark them read. " + headline()), 'the Mark all read toast').catch(async (e) => {
      throw new Error(e.message + ' got ' + JSON.stringify(await toastText(page)));
    });
    // the list just asked found the Hub away: said from it, with no mark sent to fail again
    assert.equal(await page.textContent('#toast .failDetail'), 'What the connection said: nothing answers at that address');
    await page.close();
  });

  test('a password sign-in says what didn\'t work: the Hub\'s refusal, or the Hub away', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#hub');
    await until(() => page.evaluate(() => !!(window.OV && window.OV.settings)), 'the settings record');
    await page.click('#btnOtherAccount');
    await page.fill('#fLogin', 'farmer');
    await page.fill('#fPassword', 'secret');
    await page.click('#btnSignin');
    await until(async () => (await failure(page, '#signinMsg')).text === "Couldn't sign in. " + headline(), 'the Hub away');
    assert.equal((await failure(page, '#signinMsg')).detail, 'What the connection said: nothing answers at that address');

    await page.route('**/api/hub/signin', (r) => r.fulfill(json({ ok: false, error: 'not here' })));
    await page.fill('#fLogin', 'farmer');
    await page.fill('#fPassword', 'secret');
    await page.click('#btnSignin');
    await until(async () => (await page.textContent('#signinMsg')) === "Couldn't sign in: not here.", 'the refusal');
    await closeRouted(page);
  });
});

// A first start on a PC without a way to the Hub: its name does not resolve. The Hub page
// says so in plain words, with no sentence of the HTTP client in sight.
describe('a first start where the Hub\'s name leads nowhere', { skip: skipReason }, () => {
  const hubURL = 'https://hub.ostrevane.invalid';  // a name that never resolves
  const s = suiteProgram(async (home) => {
    const cfgDir = path.join(home, '.config', 'DaderururAriz');
    fs.mkdirSync(cfgDir, { recursive: true });
    fs.writeFileSync(path.join(cfgDir, 'config.json'), JSON.stringify({ hubURL }));
  });

  test('the Hub page: the update check names the Hub, and "no server by that name" below', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#hub');
    // the program's first update check waits 20 s after the start
    await until(async () => (await page.textContent('#selfState')) === "can't check now", 'the update check', 60000);
    const f = await failure(page, '#selfNote');
    assert.deepEqual([f.text, f.detail], [`Couldn't check for a new Ostrevane Vorn. The Hub at ${hubURL} can't be reached.`,
      'What the connection said: no server by that name']);
    assert.doesNotMatch(await page.textContent('#page-hub'), /lookup|no such host|Get "|Could not resolve/i);
    await page.close();
  });
});

describe('a Hub with a certificate this PC doesn\'t trust', { skip: skipReason }, () => {
  let server, hubURL, dir;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ov-ui-cert-'));
    const key = path.join(dir, 'key.pem'), cert = path.join(dir, 'cert.pem');
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=127.0.0.1',
      '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert], { stdio: 'ignore' });
    server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ name: 'Self-signed Hub', features: {} }));
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    hubURL = `https://127.0.0.1:${server.address().port}`;
  });
  after(async () => {
    await new Promise((r) => (server ? server.close(r) : r()));
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });
  const s = suiteProgram(async (home) => { signedInHome(home, hubURL); });

  test('the Hub card and Friends say what happened, not "can\'t be reached"', async () => {
    const want = `The Hub at ${hubURL} answered with a certificate this PC doesn't trust.`;
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#hub');
    await until(async () => (await page.textContent('#srvErr')) === want, want).catch(async (e) => {
      throw new Error(e.message + ' got ' + JSON.stringify(await page.textContent('#srvErr')));
    });
    assert.equal(await page.textContent('#srvErrDetail'), 'What the connection said: the server\'s certificate isn\'t signed by anyone this PC trusts');
    await page.goto(s.prog.base + '/#friends');
    await until(async () => (await failure(page, '#frMsg')).text === want, 'the Friends page');
    await page.close();
  });
});

describe('a Hub that fails its answers', { skip: skipReason }, () => {
  let server, hubURL;
  before(async () => {
    server = http.createServer((req, res) => {
      res.writeHead(503, { 'Content-Type': 'text/html' });
      res.end('<html><body>Service Unavailable</body></html>');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    hubURL = `http://127.0.0.1:${server.address().port}`;
  });
  after(async () => { await new Promise((r) => (server ? server.close(r) : r())); });
  const s = suiteProgram(async (home) => { signedInHome(home, hubURL); });

  test('the Overview\'s Hub line says it answered with an error, the connection\'s words below', async () => {
    const want = `The Hub at ${hubURL} answered with an error (503).`;
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#overview');
    await until(async () => (await page.textContent('#ovHubErr')) === want, want).catch(async (e) => {
      throw new Error(e.message + ' got ' + JSON.stringify(await page.textContent('#ovHubErr')));
    });
    assert.equal(await page.textContent('#ovHubErrDetail'), 'What the connection said: server said 503');
    await page.close();
  });
});

describe('the Hub page and the Activity box in plain words', { skip: skipReason }, () => {
  const s = suiteProgram();

  test('the Hub page: the update check, the server\'s features by their names', async () => {
    const page = await s.browser.newPage();
    let self = {}, features = {};
    await page.route('**/api/status', async (route) => {
      const resp = await route.fetch();
      const body = await resp.json();
      body.self = { ...body.self, ...self };
      body.hub = { ...body.hub, info: { name: 'Test Hub', features } };
      await route.fulfill({ response: resp, json: body });
    });
    await page.goto(s.prog.base + '/#hub');
    const cases = [
      { name: 'the Hub away',
        self: { state: 'error', error: 'Get "https://hub.example/api/vorn/latest": lookup hub.example: no such host', away: 'The Hub at https://hub.example can\'t be reached',
          detail: 'no server by that name' },
        pill: "can't check now", kind: 'warn', note: "Couldn't check for a new Ostrevane Vorn. The Hub at https://hub.example can't be reached.",
        detail: 'What the connection said: no server by that name' },
      // An answer that came and could not be read: the decoder's words are not the connection's.
      { name: 'an answer it could not read',
        self: { state: 'error', error: 'decode reply of /api/vorn/latest: syntax error', away: 'The Hub at https://hub.example gave an answer this PC can\'t read' },
        pill: "can't check now", kind: 'warn', note: "Couldn't check for a new Ostrevane Vorn. The Hub at https://hub.example gave an answer this PC can't read.",
        detail: '' },
      { name: 'no Hub set', self: { state: 'error', error: 'no server set', away: undefined }, pill: 'needs a Hub', kind: 'warn',
        note: "Ostrevane Vorn looks for its own updates on the Hub: set the Hub's address above.", detail: '' },
      { name: 'an update that failed', self: { state: 'error', error: 'the new version didn\'t start', away: undefined }, pill: 'problem', kind: 'bad',
        note: "Ostrevane Vorn couldn't update itself: the new version didn't start.", detail: '' },
      { name: 'up to date', self: { state: 'uptodate', error: '', away: undefined, latest: '3.43.4' }, pill: 'up to date', kind: 'ok', note: null, detail: '' },
    ];
    for (const c of cases) {
      self = c.self;
      await page.evaluate(() => window.OV.poll());
      await until(async () => (await page.textContent('#selfState')) === c.pill, c.name);
      assert.ok(await page.$eval('#selfState', (e, k) => e.classList.contains(k), c.kind), c.name);
      assert.equal(await page.getAttribute('#selfState', 'title') || '', c.self.latest ? 'latest ' + c.self.latest : '', c.name + ': no raw words in a tooltip');
      if (c.note === null) { assert.equal(await page.isVisible('#selfNote'), false, c.name); continue; }
      const f = await failure(page, '#selfNote');
      assert.deepEqual([f.text, f.detail], [c.note, c.detail], c.name);
    }

    features = { crof: true, messages: true, discord: true, weather: 'yes' };
    await page.evaluate(() => window.OV.poll());
    await until(async () => (await page.$$('#srvFeatures .pill')).length === 2, 'the features');
    assert.deepEqual(await page.$$eval('#srvFeatures .pill', (p) => p.map((x) => x.textContent)), ['Crofteo photos', 'Messages']);
    assert.equal(await page.textContent('#srvFeatures'), 'On this server:Crofteo photosMessages');
    await closeRouted(page);
  });

  test('Notifications that the Hub answered with errors only: no counts, no "Nothing new."', async () => {
    const page = await s.browser.newPage();
    await page.route('**/api/b3notifs', (r) => r.fulfill(json({ ok: true, toast: false, canToast: true, unread: 0, chatMissing: false, read: false, items: [],
      errors: ['Acrefolio notifications: down', 'Chats: down', 'Quillet: down'] })));
    await page.goto(s.prog.base + '/#notifs');
    await until(async () => (await page.textContent('#nfMsg')) === "Couldn't get your notifications from the Hub.", 'the failure');
    assert.equal(await page.textContent('#nfErrors'), 'Acrefolio notifications: down · Chats: down · Quillet: down');
    assert.equal(await page.textContent('#nfCounts'), '');
    assert.equal(await page.textContent('#nfRows'), '');
    await closeRouted(page);
  });

  test('Activity: the Hub away, gifts, live TV and repeats in words a user understands', async () => {
    const page = await s.browser.newPage();
    const away = 'The Hub at http://127.0.0.1:9 can\'t be reached. What the connection said: Get "http://127.0.0.1:9/api/tv/channel": failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn\'t connect to server (connection refused)';
    const wx = (t) => [`${t}  weather failed: Get "http://127.0.0.1:9/x": Couldn't connect to server`, `${t}  alerts failed: Get "http://127.0.0.1:9/x": Couldn't connect to server`,
      `${t}  radar failed: Get "http://127.0.0.1:9/x": Couldn't connect to server`, `${t}  updated Des Moines, IA: (3 problem(s))`];
    const cases = [
      { name: 'a Hub request in the background', log: [`10:00:00  wardrobe TV: ${away}`],
        rows: ["10:00:00  Wardrobe TV: The Hub at http://127.0.0.1:9 can't be reached."] },
      { name: 'the gifts the Hub has no list of, twice', log: ['10:00:00  gifts: couldn\'t ask the Hub for gifts: it answered "not here"', '10:01:30  gifts: couldn\'t ask the Hub for gifts: it answered "not here"'],
        rows: ['10:01:30  Couldn\'t ask the Hub for gifts: it answered "not here" (2 times since 10:00:00)'] },
      { name: 'the gifts with the Hub away', log: [`10:00:00  gifts: couldn't ask the Hub for gifts: ${away}`],
        rows: ["10:00:00  Couldn't ask the Hub for gifts. The Hub at http://127.0.0.1:9 can't be reached."] },
      { name: 'the update check with the Hub away', log: [`10:00:00  Ostrevane Vorn update check: ${away}`],
        rows: ["10:00:00  Couldn't check for a new Ostrevane Vorn. The Hub at http://127.0.0.1:9 can't be reached — will try again in about 30 min"] },
      { name: 'the live TV list', log: ['10:00:00  live tv: couldn\'t get a fresh channel list (the channel list can\'t be reached right now)',
        '10:05:00  live tv: couldn\'t get a fresh channel list (the channel list answered 500): using the saved one'],
        rows: ["10:00:00  Live TV couldn't download a fresh list of TV channels: the website that keeps it can't be reached right now",
          "10:05:00  Live TV couldn't download a fresh list of TV channels: the website that keeps it answered 500. It uses the list it saved before"] },
      { name: 'a weather failure that repeats', log: [...wx('10:00:00'), ...wx('11:00:00')],
        rows: ["11:00:00  Weather service didn't answer (2 times since 10:00:00) — will try again in 60 min"] },
    ];
    await activityCases(page, s.prog.base, { minutes: 60, weather: true, alerts: true, radar: true, news: false }, cases);
    await closeRouted(page);
  });
});

// A Hub that takes the connection and the request and never answers: each page waits one
// request's time-out (shortened for the test), then says so. A page that asks several
// things of the Hub asks them side by side, or stops at the first that got no answer:
// no request of a page goes out after another of its requests was given up.
describe('a Hub that never answers', { skip: skipReason }, () => {
  let server, hubURL, home, prog, browser;
  const asked = [];  // { method, path, opened, closed }
  before(async () => {
    server = net.createServer((sock) => {
      const r = { method: '', path: '', opened: Date.now(), closed: 0 };
      asked.push(r);
      let head = '';
      sock.on('data', (d) => { if (!r.path) { head += d; const m = /^([A-Z]+) (\S+)/.exec(head); if (m) [r.method, r.path] = [m[1], m[2]]; } });
      sock.on('close', () => { r.closed = Date.now(); });
      sock.on('error', () => {});
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    hubURL = `http://127.0.0.1:${server.address().port}`;
    home = makeHome();
    signedInHome(home, hubURL);
    prog = await startProgram(home, { OV_TEST_HUB_LIMIT_MS: '3000' });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (home) fs.rmSync(home, { recursive: true, force: true });
    server?.close();
  });

  test('Overview, Friends, Notifications and shared saves each say it after one wait', async () => {
    const want = `The Hub at ${hubURL} didn't answer in time.`;
    const cases = [
      { page: 'overview', sel: '#ovHubErr', paths: [] },  // the Hub loop's own request
      { page: 'friends', sel: '#frMsg', paths: ['/api/friends', '/api/friends/online', '/api/me'] },
      { page: 'notifs', sel: '#nfMsg', paths: ['/api/notifications', '/api/me/chatunread', '/api/mail'] },
      { page: 'saves', sel: '#sharedList p', paths: ['/api/saveshare/mine'] },
    ];
    const page = await browser.newPage();
    for (const c of cases) {
      const from = asked.length;
      await page.goto(prog.base + '/#' + c.page);
      const said = async () => (await page.$(c.sel)) && (await failure(page, c.sel)).text;
      await until(async () => [want, want.slice(0, -1)].includes(await said()), c.page, 30000).catch(async (e) => {
        throw new Error(e.message + ' got ' + JSON.stringify(await said()));
      });
      const mine = asked.slice(from).filter((r) => c.paths.some((p) => r.path === p || r.path.startsWith(p + '?')));
      if (c.paths.length) assert.ok(mine.length > 0, c.page + ': asked the Hub');
      for (const r of mine) {
        const late = mine.find((o) => o.closed && o.closed <= r.opened);
        assert.equal(late, undefined, `${c.page}: ${r.path} was asked after ${late?.path} had been given up`);
      }
    }
    await page.close();
  });

  test('Mark all read says it after the one wait of the list, with no mark sent', async () => {
    const want = `Couldn't mark them read. The Hub at ${hubURL} didn't answer in time.`;
    const page = await browser.newPage();
    await page.goto(prog.base + '/#notifs');
    await until(async () => (await page.$('#nfMsg')) && (await failure(page, '#nfMsg')).text.startsWith(`The Hub at ${hubURL} didn't answer in time`), 'the list said', 30000);
    const from = asked.length;
    await page.click('#nfReadAll');
    await until(async () => (await toastText(page)).startsWith(want), 'the Mark all read toast', 30000).catch(async (e) => {
      throw new Error(e.message + ' got ' + JSON.stringify(await toastText(page)));
    });
    const marks = asked.slice(from).filter((r) => r.method === 'POST' && r.path === '/api/notifications');
    assert.equal(marks.length, 0, 'no mark went to the Hub');
    // said from what the list just found: the Hub isn't asked for the list again either
    assert.deepEqual(asked.slice(from).map((r) => r.method + ' ' + r.path), [], 'nothing asked of the Hub');
    await page.close();
  });

  test('Clear all while the list is on its way: "Asking the Hub…", both buttons off, and no second list asked', async () => {
    const want = `Couldn't clear them. The Hub at ${hubURL} didn't answer in time.`;
    const page = await browser.newPage();
    page.on('dialog', (d) => d.accept());
    // the action's answer is held until the page has been looked at while it waits
    let release;
    const held = new Promise((r) => { release = r; });
    await page.route('**/api/b3notifs/act', async (r) => { await held; await r.continue(); });
    const from = asked.length;
    await page.goto(prog.base + '/#notifs');
    await until(() => asked.slice(from).some((r) => r.path === '/api/notifications'), 'the list asked of the Hub');
    const listed = asked.length;
    await page.click('#nfClearAll');
    await until(async () => (await page.textContent('#nfActMsg')) === 'Asking the Hub…', 'the action on its way');
    assert.equal(await page.isDisabled('#nfClearAll'), true);
    assert.equal(await page.isDisabled('#nfReadAll'), true);
    release();
    await until(async () => (await toastText(page)).startsWith(want), 'the Clear all toast', 30000).catch(async (e) => {
      throw new Error(e.message + ' got ' + JSON.stringify(await toastText(page)));
    });
    assert.equal(await page.textContent('#nfActMsg'), '');
    assert.equal(await page.isDisabled('#nfClearAll'), false);
    assert.equal(await page.isDisabled('#nfReadAll'), false);
    // one wait: the action asked the Hub for no list of its own, and sent no clear
    assert.deepEqual(asked.slice(listed).filter((r) => r.path === '/api/notifications').map((r) => r.method), [], 'asked again');
    await closeRouted(page);
  });
});

// The update check names the Hub it asked: once another Hub address is saved, what it said
// of the old one goes from beside the new address, and the new Hub is asked at once.
describe('the update check follows the Hub address', { skip: skipReason }, () => {
  let oldURL, server;
  const asked = [];
  before(async () => {
    server = http.createServer((req, res) => {
      asked.push(req.url);
      res.writeHead(404, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ error: 'none here' }));
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
  });
  after(async () => { await new Promise((r) => (server ? server.close(r) : r())); });
  const s = suiteProgram(async (home) => {
    oldURL = `http://127.0.0.1:${await freePort()}`;  // nothing listens there
    fs.mkdirSync(path.join(home, '.config', 'DaderururAriz'), { recursive: true });
    fs.writeFileSync(path.join(home, '.config', 'DaderururAriz', 'config.json'), JSON.stringify({ hubURL: oldURL }));
  });

  test('Save and connect with another Hub: the old Hub\'s failure goes, the new one is checked', async () => {
    const page = await s.browser.newPage();
    await page.goto(s.prog.base + '/#hub');
    const oldSaid = `Couldn't check for a new Ostrevane Vorn. The Hub at ${oldURL} can't be reached.`;
    // the first check comes 20 s after the start
    await until(async () => (await page.isVisible('#selfNote')) && (await failure(page, '#selfNote')).text === oldSaid, 'the old Hub\'s failure', 60000)
      .catch(async (e) => { throw new Error(e.message + ' got ' + JSON.stringify(await page.textContent('#selfNote'))); });
    const newURL = `http://127.0.0.1:${server.address().port}`;
    await page.fill('#fHubURL', newURL);
    await page.click('#page-hub button.save');
    await until(async () => (await toastText(page)).startsWith('Saved'), 'the save');
    await until(async () => !(await page.textContent('#page-hub')).includes(oldURL), 'the old Hub named no more', 10000)
      .catch(async (e) => { throw new Error(e.message + ' got ' + JSON.stringify(await page.textContent('#selfNote'))); });
    await until(() => asked.includes('/api/vorn/latest'), 'the new Hub asked', 10000);
    await until(async () => (await page.textContent('#selfNote')) === "Ostrevane Vorn couldn't update itself: the server has no mod release yet.", 'the new Hub\'s answer', 10000)
      .catch(async (e) => { throw new Error(e.message + ' got ' + JSON.stringify(await page.textContent('#selfNote'))); });
    await page.close();
  });
});
