// Shared pieces of the browser tests: start the real program on a free port with a
// throw-away home, and drive Debian's chromium through playwright-core.
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { before, after } from 'node:test';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const BIN = process.env.OV_BIN || '';
export const skipReason = BIN ? false : 'OV_BIN is not set: point it at a built daderururariz to run the browser tests';

// Ports below the system's range for outgoing connections and port-0 binds (whatever the
// kernel picks for port 0 may be taken as the source port of another test's connection
// before the program binds it, and the program would not come up), claimed for this test
// file's process by a file holding its pid, so test files side by side never pick the
// same one. The C++ tests keep the lower half of the range (tests/tools/free_port.h).
const PORT_FIRST = 26000, PORT_COUNT = 6000;
const portClaims = [];
let nextPort = (process.pid * 7919 + Date.now()) % PORT_COUNT;

function outgoingLow() {
  try { return Number(fs.readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || 0; } catch { return 0; }
}

function alive(pid) {
  try { process.kill(pid, 0); return true; } catch (e) { return e.code === 'EPERM'; }
}

// Takes the claim file of a port: made new, or one whose process has ended.
function claimPort(dir, port) {
  const file = path.join(dir, String(port));
  for (let i = 0; i < 2; i++) {
    try {
      fs.writeFileSync(file, String(process.pid), { flag: 'wx', mode: 0o600 });
      portClaims.push(file);
      return true;
    } catch (e) {
      if (e.code !== 'EEXIST') return false;
      const holder = Number(fs.readFileSync(file, 'utf8')) || 0;
      if (holder === process.pid || (holder > 0 && alive(holder))) return false;
      try { fs.unlinkSync(file); } catch { return false; }
    }
  }
  return false;
}

process.on('exit', () => { for (const f of portClaims) { try { fs.unlinkSync(f); } catch {} } });

function bindable(port) {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.once('error', () => resolve(false));
    s.listen({ port, host: '127.0.0.1', exclusive: true }, () => s.close(() => resolve(true)));
  });
}

function kernelPick() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

export async function freePort() {
  if (outgoingLow() < PORT_FIRST + PORT_COUNT) return kernelPick();
  const dir = path.join(os.tmpdir(), `ov-test-ports-ui-${process.getuid()}`);
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  for (let tries = 0; tries < PORT_COUNT; tries++) {
    const port = PORT_FIRST + (nextPort++ % PORT_COUNT);
    if (!claimPort(dir, port)) continue;
    if (await bindable(port)) return port;
  }
  throw new Error(`no free port in ${PORT_FIRST}-${PORT_FIRST + PORT_COUNT - 1}`);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until fn() gives a truthy value; fails with `what` after `ms`.
export async function until(fn, what, ms = 20000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try { last = await fn(); if (last) return last; } catch (e) { last = e; }
    if (Date.now() > end) throw new Error('timed out waiting for ' + what + (last instanceof Error ? ': ' + last.message : ''));
    await sleep(50);
  }
}

export function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'ov-ui-home-'));
  fs.mkdirSync(path.join(home, '.config'), { recursive: true });
  return home;
}

// Every config.json below the temp home (the program keeps its settings there).
export function findConfig(home) {
  const out = [];
  const walk = (d) => {
    let list = [];
    try { list = fs.readdirSync(d, { withFileTypes: true }); } catch { return; }
    for (const e of list) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name === 'config.json') out.push(p);
    }
  };
  walk(home);
  return out;
}

// An empty folder laid out like /proc, one for this test file's programs.
let emptyProcs = '';
function noProcesses() {
  if (!emptyProcs) {
    emptyProcs = fs.mkdtempSync(path.join(os.tmpdir(), 'ov-ui-procs-'));
    process.once('exit', () => fs.rmSync(emptyProcs, { recursive: true, force: true }));
  }
  return emptyProcs;
}

// Starts the program with `home` as its HOME and waits for /api/status. extraEnv adds
// variables of the program's environment (the BeamNG API's address).
export async function startProgram(home, extraEnv = {}) {
  const port = await freePort();
  const addr = `127.0.0.1:${port}`;
  // Test files run side by side (run.sh): each program keeps its sockets in its own home
  // (no XDG_RUNTIME_DIR), its BeamNG API on a free port, and reads an empty process list
  // (OV_TEST_PROCESSES), so no program meets another's. A test whose program looks for a
  // process it starts itself gives OV_TEST_PROCESSES '' (the machine's list).
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'), XDG_CACHE_HOME: path.join(home, '.cache'),
    DADERURURARIZ_ADDR: addr, DADERURURARIZ_BEAM_ADDR: '127.0.0.1:0', OV_TEST_PROCESSES: noProcesses() };
  delete env.APPDATA;
  delete env.DISPLAY;  // nothing may pop up on the desk of whoever runs the tests
  delete env.XDG_RUNTIME_DIR;
  delete env.LOCALAPPDATA;
  Object.assign(env, extraEnv);
  const proc = spawn(BIN, ['--background'], { env, cwd: home, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  proc.stdout.on('data', (d) => { output += d; });
  proc.stderr.on('data', (d) => { output += d; });
  let exited = null;
  const exit = new Promise((r) => proc.once('exit', (code, sig) => { exited = { code, sig }; r(exited); }));
  const base = `http://${addr}`;
  try {
    await until(async () => {
      if (exited) throw new Error(`the program exited (${JSON.stringify(exited)}): ${output.slice(-2000)}`);
      const r = await fetch(base + '/api/status');
      return r.ok;
    }, 'the program to answer /api/status', 20000);
  } catch (e) {
    proc.kill('SIGKILL');
    throw e;
  }
  return {
    base, home, proc, exit,
    get exited() { return exited; },
    get output() { return output; },
    async stop() {
      if (exited) return;
      proc.kill('SIGTERM');
      const t = setTimeout(() => proc.kill('SIGKILL'), 5000);
      await exit;
      clearTimeout(t);
    },
  };
}

// One browser per test file; playwright gives it a fresh temporary profile
// (--user-data-dir) and removes it on close. Each page gets a context of its own,
// so a test's fake clock or storage never leaks into the next test. extraArgs are
// further Chromium switches (the voice tests' fake microphone).
export async function launchBrowser(extraArgs = []) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...extraArgs],
  });
  return {
    browser,
    newPage: () => browser.newPage(),
    close: () => browser.close(),
  };
}

// Collects the page's requests to one path, with their headers and bodies.
export function recordRequests(page, pathname) {
  const list = [];
  page.on('request', (req) => {
    const u = new URL(req.url());
    if (u.pathname === pathname) list.push({ url: u, method: req.method(), headers: req.headers(), body: req.postData() });
  });
  return list;
}

export async function toastText(page) {
  return page.evaluate(() => {
    const t = document.getElementById('toast');
    return t.classList.contains('show') ? t.textContent : '';
  });
}

// Closes a page whose routes fetch from the program. A poll still on its way when the
// page goes has its response disposed under the handler, which means nothing then.
export async function closeRouted(page) {
  await page.unrouteAll({ behavior: 'ignoreErrors' });
  await page.close();
}

// Pauses the page's installed clock a moment ahead of its current time. The margin
// covers the time between reading the clock and pausing it; pausing at a time already
// past is refused, so on a machine too busy for it the clock is read again and the
// margin doubled.
export async function pauseSoon(page) {
  for (let margin = 200; ; margin *= 2) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + margin);
      return;
    } catch (e) {
      if (margin >= 6400 || !String(e.message).includes('to the past')) throw e;
    }
  }
}

// One program in a fresh home and one browser for the suite that calls this inside
// its describe; both are stopped and the home removed after the suite. A test may
// replace s.prog (a restart); the one in place at the end is stopped.
// prepare(home, s), when given, lays out the home before the program starts.
export function suiteProgram(prepare) {
  const s = {};
  before(async () => {
    s.home = makeHome();
    if (prepare) await prepare(s.home, s);
    s.prog = await startProgram(s.home);
    s.browser = await launchBrowser();
  });
  after(async () => {
    await s.browser?.close();
    await s.prog?.stop();
    if (s.home) fs.rmSync(s.home, { recursive: true, force: true });
  });
  return s;
}

// The game's user folder in a test home, with the mod's exchange folder and the game.xml the
// mod writes while the game runs; returns the game folder.
export function makeGameFolder(home) {
  const game = path.join(home, 'Documents', 'My Games', 'FarmingSimulator2025');
  const v = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod', 'vorn');
  fs.mkdirSync(v, { recursive: true });
  fs.writeFileSync(path.join(v, 'game.xml'), '<game time="12:00" seq="1" profile="T" modVersion="1.0.0.0" gameVersion="1.4.0.0"/>');
  return game;
}

// The program's settings file in a test home, written before the program starts.
export function writeConfig(home, cfg) {
  const dir = path.join(home, '.config', 'DaderururAriz');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify(cfg));
}

// Writes a zip at `file` holding entries (name → text).
export function makeZip(file, entries) {
  const py = `
import sys, json, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, text in json.loads(sys.argv[2]).items():
        z.writestr(name, text)
`;
  const r = spawnSync('python3', ['-c', py, file, JSON.stringify(entries)]);
  if (r.status !== 0) throw new Error('zip: ' + r.stderr);
}

// Scans again on the mod doctor's page until its summary matches re (the program may find
// the game folder only after the first scan).
export async function doctorScanned(page, re, what, ms = 20000) {
  await until(async () => {
    if (re.test(await page.textContent('#mdSummary'))) return true;
    await page.click('#mdRescan');
    return false;
  }, what, ms);
}

// Opens a page of the World launcher the way a player gets there without signing in: the
// sign-in screen comes up shortly after the start, "skip" leads to the title, and its
// single-player button to the pages.
export async function worldPage(page, base, name) {
  await page.goto(base + '/world/');
  await page.waitForSelector('#signin.on', { timeout: 20000 });
  await page.click('#signinSkip');
  await page.click('#singleBtn');
  await page.click(`#nav button[data-page="${name}"]`);
}

// The settings file the program keeps in a test home, read as it is now.
export function configOnDisk(home) {
  const files = findConfig(home);
  if (!files.length) throw new Error('no config.json under the test home');
  return JSON.parse(fs.readFileSync(files[0], 'utf8'));
}

// Opens the UI page at #hash and waits until the first status filled the settings form.
export async function openSettled(page, base, hash) {
  await page.goto(base + '/#' + hash);
  await until(() => page.evaluate(() => !!(window.OV && window.OV.settings)), 'the settings record');
}

// Drives the Overview's Activity box through a routed status: the status carries each
// case's log lines (and the feed settings given), and the box must show the case's rows,
// every log line kept in a row's tooltip.
export async function activityCases(page, base, config, cases) {
  let log = [];
  await page.route('**/api/status', async (route) => {
    const resp = await route.fetch();
    const body = await resp.json();
    body.log = log;
    body.config = { ...body.config, ...config };
    await route.fulfill({ response: resp, json: body });
  });
  const rows = () => page.$$eval('#activity .act', (r) => r.map((x) => x.textContent));
  await page.goto(base + '/#overview');
  for (const c of cases) {
    log = c.log;
    await page.evaluate(() => window.OV.poll());
    await until(async () => JSON.stringify(await rows()) === JSON.stringify(c.rows), c.name, 5000).catch(async (e) => {
      throw new Error(e.message + ' got ' + JSON.stringify(await rows()));
    });
    const titles = (await page.$$eval('#activity .act', (r) => r.map((x) => x.title))).join('\n').split('\n').sort();
    if (JSON.stringify(titles) !== JSON.stringify([...c.log].sort())) throw new Error(c.name + ': every log line is kept in a tooltip, got ' + JSON.stringify(titles));
  }
}

// Makes a folder that nothing can be written into, whoever runs the test (root is not
// stopped by permissions, only by the immutable flag); the function that undoes it, or
// null where neither holds.
export function readOnlyFolder(dir) {
  const mode = fs.statSync(dir).mode & 0o7777;
  const writable = () => {
    const probe = path.join(dir, '.write-probe');
    try { fs.writeFileSync(probe, ''); fs.rmSync(probe); return true; } catch { return false; }
  };
  fs.chmodSync(dir, 0o500);
  let locked = false;
  if (writable()) {
    try { execFileSync('chattr', ['+i', dir], { stdio: 'ignore' }); locked = true; } catch { /* not here */ }
  }
  const undo = () => {
    if (locked) execFileSync('chattr', ['-i', dir], { stdio: 'ignore' });
    fs.chmodSync(dir, mode);
  };
  if (!writable()) return undo;
  undo();
  return null;
}
