// Signing in to a Hub from the page, end to end: the page drives the real program,
// which talks to a small stand-in Hub on a local port.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { skipReason, startProgram, launchBrowser, makeHome, until, freePort } from './harness.mjs';

// The program opens the Hub's pages in the PC's browser; here that must do nothing.
process.env.BROWSER = 'true';

// A stand-in Hub: accounts by token, the password login, the website code flow and
// the Discord flow. Anything else the program asks for gets an empty answer.
async function startFakeHub() {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const hub = {
    url,
    calls: [],             // { method, path, query, auth, body }
    accounts: new Map(),   // token -> { id, code, name }
    vornPolls: 0,
    discordPolls: 0,
    next: 0,
  };
  hub.account = (name) => {
    hub.next++;
    const a = { token: `tok-${hub.next}-${name.replace(/\W/g, '')}`, id: `id${hub.next}`, code: `C${1000 + hub.next}`, name };
    hub.accounts.set(a.token, a);
    return a;
  };
  hub.pass = hub.account('Pass Farmer');
  hub.web = hub.account('Web Farmer');

  const server = http.createServer((req, res) => {
    let raw = '';
    req.on('data', (d) => { raw += d; });
    req.on('end', () => {
      const u = new URL(req.url, url);
      let body = null;
      try { body = raw ? JSON.parse(raw) : null; } catch { body = raw; }
      const auth = (req.headers.authorization || '').replace(/^Bearer /, '');
      hub.calls.push({ method: req.method, path: u.pathname, query: u.searchParams, auth, body });
      const send = (code, v) => {
        const text = JSON.stringify(v);
        res.writeHead(code, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
        res.end(text);
      };
      const me = hub.accounts.get(auth);
      const key = `${req.method} ${u.pathname}`;
      switch (key) {
        case 'GET /api/info':
          return send(200, { name: 'Stand-in Hub', motd: 'hello', features: { discord: true, messages: true } });
        case 'POST /api/register': {
          const a = hub.account((body && body.name) || 'Farmer');
          return send(200, { token: a.token, id: a.id, code: a.code, name: a.name });
        }
        case 'POST /api/me':
          return send(200, me ? { me: { name: me.name, code: me.code } } : {});
        case 'GET /api/poll':
          return send(200, { rev: 1 });
        case 'POST /api/login':
          if (body && body.login === 'pass_farmer' && body.password === 'right horse battery')
            return send(200, { token: hub.pass.token, id: hub.pass.id, code: hub.pass.code, name: hub.pass.name });
          return send(401, { error: 'wrong user name or password' });
        case 'POST /api/vorn/start':
          return send(200, { url: `${url}/app#/vorn/WX42`, code: 'WX42', poll: 'vorn-poll-1' });
        case 'GET /api/vorn/poll':
          if (u.searchParams.get('id') !== 'vorn-poll-1') return send(404, { error: 'no such sign-in' });
          hub.vornPolls++;
          if (hub.vornPolls < 2) return send(200, { state: 'waiting' });
          return send(200, { state: 'ready', token: hub.web.token, id: hub.web.id, code: hub.web.code, name: hub.web.name });
        case 'POST /api/discord/start':
          return send(200, { url: `${url}/discord/go?s=dp-7`, code: 'DQ77', poll: 'discord-poll-7' });
        case 'GET /api/discord/poll':
          if (u.searchParams.get('id') !== 'discord-poll-7') return send(404, { error: 'no such sign-in' });
          hub.discordPolls++;
          if (hub.discordPolls < 2) return send(200, { state: 'waiting' });
          return send(200, { state: 'ready', discord: 'tractorfan', suggest: 'Tractor Fan' });
        case 'POST /api/discord/finish': {
          if (!body || body.id !== 'discord-poll-7') return send(400, { error: 'no such sign-in' });
          const a = hub.account(body.name || 'Tractor Fan');
          hub.discordAccount = a;
          return send(200, { token: a.token, id: a.id, code: a.code, name: a.name });
        }
        default:
          return send(200, {});
      }
    });
  });
  await new Promise((r) => server.listen(port, '127.0.0.1', r));
  hub.close = () => new Promise((r) => { server.closeAllConnections?.(); server.close(() => r()); });
  return hub;
}

// A home in which the program finds a game folder, so its Hub loop runs.
function homeWithGame() {
  const home = makeHome();
  fs.mkdirSync(path.join(home, 'Documents', 'My Games', 'FarmingSimulator2025', 'modSettings'), { recursive: true });
  return home;
}

async function status(prog) {
  const r = await fetch(prog.base + '/api/status');
  assert.ok(r.ok);
  return r.json();
}

async function openHub(page, base) {
  await page.goto(base + '/#hub');
  await until(() => page.evaluate(() => !!(window.OV && window.OV.settings)), 'the settings record');
}

async function signinMsg(page) {
  return page.$eval('#signinMsg', (e) => ({ text: e.textContent.trim(), err: e.classList.contains('err') }));
}

// After the page reloads itself, the server card names the account.
async function shownUser(page, want) {
  return until(async () => (await page.textContent('#srvUser')).trim() === want, `"${want}" on the server card`, 15000);
}

describe('Hub sign-in flows', { skip: skipReason }, () => {
  let hub, browser;
  const homes = [];
  const progs = [];
  before(async () => {
    hub = await startFakeHub();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    for (const p of progs) await p.stop();
    await hub?.close();
    for (const h of homes) fs.rmSync(h, { recursive: true, force: true });
  });
  async function program() {
    const home = homeWithGame();
    homes.push(home);
    const prog = await startProgram(home);
    progs.push(prog);
    return prog;
  }

  test('password sign-in ends signed in to that account', async () => {
    const prog = await program();
    const page = await browser.newPage();
    await openHub(page, prog.base);
    await page.fill('#fHubURL', hub.url);
    await page.fill('#fLogin', 'pass_farmer');
    await page.fill('#fPassword', 'wrong');
    await page.click('#btnSignin');
    await until(async () => { const m = await signinMsg(page); return m.err && m.text; }, 'the refusal', 15000);
    assert.notEqual((await status(prog)).config.hubName, hub.pass.name, 'a wrong password signs nobody in');

    await page.fill('#fLogin', 'pass_farmer');
    await page.fill('#fPassword', 'right horse battery');
    await page.click('#btnSignin');
    await until(async () => (await signinMsg(page)).text === 'Signed in as Pass Farmer', 'the signed-in text', 15000);
    const logins = hub.calls.filter((c) => c.path === '/api/login');
    assert.deepEqual(logins.at(-1).body, { login: 'pass_farmer', password: 'right horse battery' });
    await shownUser(page, 'Pass Farmer');
    const s = await status(prog);
    assert.equal(s.config.hubURL, hub.url);
    assert.equal(s.config.hubName, 'Pass Farmer');
    assert.equal(s.config.hubCode, hub.pass.code);
    assert.equal(await page.textContent('#srvCode'), hub.pass.code);
    await page.close();
  });

  test('the website code flow shows the code, polls until done and ends signed in', async () => {
    const prog = await program();
    const page = await browser.newPage();
    await openHub(page, prog.base);
    await page.fill('#fHubURL', hub.url);
    await page.click('#btnWebSignin');
    await until(async () => (await page.textContent('#webCode')) === 'WX42', 'the code', 15000);
    assert.ok(await page.isVisible('#webBox'));
    assert.equal(await page.getAttribute('#webLink', 'href'), `${hub.url}/app#/vorn/WX42`);
    await until(async () => (await signinMsg(page)).text === 'Signed in as Web Farmer', 'the signed-in text', 20000);
    assert.ok(hub.vornPolls >= 2, 'the program kept asking until the Hub said ready');
    await shownUser(page, 'Web Farmer');
    const s = await status(prog);
    assert.equal(s.config.hubName, 'Web Farmer');
    assert.equal(s.config.hubCode, hub.web.code);
    await page.close();
  });

  test('the Discord flow offers a name to choose and ends signed in', async () => {
    const prog = await program();
    const page = await browser.newPage();
    await openHub(page, prog.base);
    await page.fill('#fHubURL', hub.url);
    await page.click('#page-hub button.save');
    await until(async () => (await status(prog)).config.hubURL === hub.url, 'the saved address');
    // The button only shows once the program has read the Hub's info.
    await until(() => page.isVisible('#btnDiscord'), 'the Discord button', 40000);
    await page.click('#btnDiscord');
    await until(() => page.isVisible('#chooseBox'), 'the name choice', 20000);
    assert.equal(await page.textContent('#chooseDiscord'), 'tractorfan');
    assert.equal(await page.inputValue('#chooseName'), 'Tractor Fan');
    assert.ok(hub.discordPolls >= 2, 'the program kept asking until the Hub said ready');
    await page.fill('#chooseName', 'Disc Farmer');
    await page.click('#chooseOK');
    await until(async () => (await signinMsg(page)).text === 'Signed in as Disc Farmer', 'the signed-in text', 15000);
    const finish = hub.calls.filter((c) => c.path === '/api/discord/finish');
    assert.equal(finish.length, 1);
    assert.equal(finish[0].body.id, 'discord-poll-7');
    assert.equal(finish[0].body.name, 'Disc Farmer');
    await shownUser(page, 'Disc Farmer (Discord tractorfan)');
    const s = await status(prog);
    assert.equal(s.config.hubName, 'Disc Farmer');
    assert.equal(s.config.hubCode, hub.discordAccount.code);
    assert.equal(s.config.hubDiscord, 'tractorfan');
    await page.close();
  });
});
