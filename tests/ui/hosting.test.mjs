// The launcher's hosting panel: a server key saved, the fake dedicated server started
// from the panel, its players shown from the stats feed, then stopped.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { BIN, skipReason, startProgram, launchBrowser, makeHome, freePort, until } from './harness.mjs';

// The fake server is built beside the program.
const FAKE_SERVER = BIN ? path.join(path.dirname(BIN), 'fake_dedicated_server') : '';

function fakeHub() {
  const reports = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      res.setHeader('Content-Type', 'application/json');
      if (req.url === '/api/world/server/report') {
        reports.push({ auth: req.headers.authorization, body: JSON.parse(body) });
        return res.end(JSON.stringify({ label: 'Riverbend public' }));
      }
      if (req.url === '/api/world/servers') return res.end(JSON.stringify({ servers: [{ id: 's1', name: 'Tom & Jerry', players: 3, capacity: 16 }] }));
      res.statusCode = 404;
      res.end('{"error":"not found"}');
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, reports, url: `http://127.0.0.1:${server.address().port}` })));
}

// The processes running the installed copy (the server and its game child).
function pidsOf(exe) {
  const out = [];
  for (const n of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(n)) continue;
    try { if (fs.readlinkSync(`/proc/${n}/exe`) === exe) out.push(Number(n)); } catch { /* gone or not ours */ }
  }
  return out;
}

describe('Hosting panel', { skip: skipReason || (!fs.existsSync(FAKE_SERVER) && 'the fake dedicated server is not built') }, () => {
  let prog, browser, home, hub, exe;
  before(async () => {
    hub = await fakeHub();
    home = makeHome();
    const dir = path.join(home, 'Dedicated Server');
    fs.mkdirSync(dir, { recursive: true });
    exe = path.join(dir, 'dedicatedServer.exe');
    fs.copyFileSync(FAKE_SERVER, exe);
    fs.chmodSync(exe, 0o755);
    fs.writeFileSync(path.join(dir, 'dedicatedServer.xml'), `<server><webserver port="${await freePort()}"/></server>`);
    fs.writeFileSync(path.join(dir, 'stats_code.txt'), 'feedcode');
    const cfgDir = path.join(home, '.config', 'DaderururAriz');
    fs.mkdirSync(cfgDir, { recursive: true });
    fs.writeFileSync(path.join(cfgDir, 'config.json'), JSON.stringify({ hubURL: hub.url }));
    prog = await startProgram(home, { OV_TEST_PROCESSES: '' });  // it looks for the server it starts
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await prog?.stop();
    if (exe) for (const pid of pidsOf(exe)) { try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ } }
    hub?.server.close();
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('saves a key, starts the server, shows its players, stops it', async () => {
    const page = await browser.newPage();
    await page.goto(prog.base + '/world/');
    await page.evaluate(() => document.querySelector('#nav button[data-page="servers"]').click());
    await until(async () => (await page.textContent('#serversBox')).includes('Tom & Jerry · 3/16'), 'the Hub server list');
    await until(async () => (await page.textContent('#hostState')).includes('No server key yet'), 'the hosting state');

    // a key without the prefix is refused and nothing is saved
    const save = (key, stats) => page.evaluate(([k, s, x]) => {
      document.getElementById('hostKey').value = k;
      document.getElementById('hostStats').value = s;
      document.getElementById('hostExe').value = x;
      document.getElementById('hostSave').click();
    }, [key, stats, exe]);
    await save('abcd-1234', 'feedcode');
    await until(async () => (await page.textContent('#hostMsg')) === "That isn't a server key (they start with ovsk).", 'the refusal');
    await save('ovsk-ui-key', 'feedcode');
    await until(async () => (await page.textContent('#hostMsg')) === 'Saved.', 'the saved key');
    await until(async () => (await page.textContent('#hostState')).includes('Server key set'), 'the key shown as set');
    assert.equal(await page.inputValue('#hostKey'), '');
    await until(() => hub.reports.length > 0, 'a report to the Hub');
    assert.equal(hub.reports[0].auth, 'Server ovsk-ui-key');

    await page.evaluate(() => document.getElementById('hostStart').click());
    await until(async () => (await page.textContent('#hostMsg')).startsWith('The server program is open'), 'the start message');
    await until(() => pidsOf(exe).length === 2, 'the server and its game process');
    // the panel asks again every 5 s; reports come with each save and every 15 s
    await until(async () => (await page.$$eval('#hostPlayers li', (l) => l.map((e) => e.textContent))).join('|') === 'Anna <b>|Bo',
      "the feed's players, as text", 40000);
    assert.equal(await page.$$eval('#hostPlayers b', (l) => l.length), 0);
    assert.ok((await page.textContent('#hostState')).includes('Test farm on Riverbend · 2/16 players · 1 mods'));
    assert.ok((await page.textContent('#hostState')).includes('listed as Riverbend public'));
    // the names the host gave its server and map stand apart from the words around them
    assert.deepEqual(await page.$$eval('#hostState bdi', (l) => l.map((e) => [e.dir, e.textContent])),
      [['auto', 'Riverbend public'], ['auto', 'Test farm'], ['auto', 'Riverbend']]);

    await page.evaluate(() => document.getElementById('hostStop').click());
    await until(() => pidsOf(exe).length === 0, 'both server processes ended');
    await until(async () => (await page.textContent('#hostState')).includes('server program closed'), 'the panel shows it closed', 20000);
  });
});
