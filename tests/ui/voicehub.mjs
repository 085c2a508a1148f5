// A stand-in Hub for the voice tests: accounts by token, calls between them, one
// signal queue per call, one party with its signal queue, and ICE servers that keep everything on this PC. Every
// request is recorded; a test may make a route fail. Anything else the program asks for gets an empty answer.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { freePort } from './harness.mjs';

// Chromium switches of the voice tests: a fake microphone, no permission prompt, and
// peers that connect over 127.0.0.1.
export const VOICE_ARGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns',
  '--autoplay-policy=no-user-gesture-required'];

// A browser context whose pages keep every peer connection they make, so a test can
// read what arrives on them (the pages keep theirs to themselves).
export async function voiceContext(browser) {
  const ctx = await browser.browser.newContext();
  await ctx.addInitScript(() => {
    const Real = window.RTCPeerConnection;
    window.__ovPeers = [];
    window.RTCPeerConnection = function (...args) {
      const pc = new Real(...args);
      window.__ovPeers.push(pc);
      return pc;
    };
    window.RTCPeerConnection.prototype = Real.prototype;
  });
  return ctx;
}

// Audio received by a page so far, per open peer connection: bytes and the energy of
// what was decoded (the fake microphone beeps, so real sound has energy above zero).
export function receivedAudio(page) {
  return page.evaluate(async () => {
    const out = [];
    for (const pc of window.__ovPeers || []) {
      if (pc.connectionState === 'closed') continue;
      let bytes = 0, energy = 0;
      (await pc.getStats()).forEach((r) => {
        if (r.type === 'inbound-rtp' && r.kind === 'audio') { bytes += r.bytesReceived || 0; energy += r.totalAudioEnergy || 0; }
      });
      out.push({ state: pc.connectionState, bytes, energy });
    }
    return out;
  });
}

// Waits until every connected peer connection of the page has received sound, and
// its byte count has grown since (so it keeps coming).
export async function untilAudioFlows(page, until, what, limit) {
  let first = null;
  await until(async () => {
    const got = (await receivedAudio(page)).filter((c) => c.state === 'connected');
    if (!got.length || !got.every((c) => c.bytes > 0 && c.energy > 0)) return false;
    if (!first) { first = got.map((c) => c.bytes); return false; }
    return got.length === first.length && got.every((c, i) => c.bytes > first[i]);
  }, what, limit);
}

// On a free port unless one is given (Hub processes of a benchmark share one port).
export async function startVoiceHub(port) {
  port = port || await freePort();
  const url = `http://127.0.0.1:${port}`;
  const hub = { url, requests: [], accounts: new Map(), calls: new Map(), party: null, partySeq: 0, partySignals: [], next: 0,
    partyFriends: [], partyInvites: [] };

  hub.account = (name) => {
    hub.next++;
    const a = { token: `vt-${hub.next}-${name.replace(/\W/g, '')}`, id: `pl${hub.next}`, code: `V${1000 + hub.next}`, name };
    hub.accounts.set(a.token, a);
    return a;
  };
  // A call from one account to another, already answered.
  hub.placeCall = (from, to) => {
    hub.next++;
    const c = { id: `call${hub.next}`, epoch: 1, from, to, state: 'active', start: Date.now(), answer: Date.now(), seq: 0, signals: [] };
    hub.calls.set(c.id, c);
    return c;
  };
  // A party of these accounts, the first its creator.
  hub.makeParty = (list) => {
    hub.next++;
    hub.party = { id: `party${hub.next}`, creator: list[0], members: [...list], rev: 1 };
    return hub.party;
  };
  const partyFor = (me) => {
    const p = hub.party;
    if (!p || !p.members.includes(me)) return null;
    const mem = (a) => ({ id: a.id, name: a.name, avatar: '', creator: a === p.creator });
    return { id: p.id, creator: p.creator.id, me: me.id, rev: p.rev, members: p.members.map(mem), pending: [], created: 1 };
  };
  // A fixed answer for any other route: (me, body, query) => [status, value] or a value,
  // or a promise of either.
  hub.extra = new Map();
  hub.answer = (method, pathname, fn) => hub.extra.set(`${method} ${pathname}`, fn);
  hub.seen = (method, pathname) => hub.requests.filter((r) => r.method === method && r.path === pathname);
  // Until accept(), a route answers status with {error} (a Hub failing part way).
  hub.failing = new Map();
  hub.fail = (method, pathname, status, error) => hub.failing.set(`${method} ${pathname}`, { status, error });
  hub.accept = (method, pathname) => hub.failing.delete(`${method} ${pathname}`);

  const callFor = (c, me) => {
    const other = c.from === me ? c.to : c.from;
    return { id: c.id, epoch: c.epoch, with: other.id, name: other.name, state: c.state, incoming: c.to === me, start: c.start, answer: c.answer };
  };

  hub.server = http.createServer((req, res) => {
    let raw = '';
    req.on('data', (d) => { raw += d; });
    req.on('end', () => {
      const u = new URL(req.url, url);
      let body = null;
      try { body = raw ? JSON.parse(raw) : null; } catch { body = raw; }
      const me = hub.accounts.get((req.headers.authorization || '').replace(/^Bearer /, ''));
      hub.requests.push({ method: req.method, path: u.pathname, query: u.searchParams, who: me ? me.name : '', body });
      const send = (code, v) => {
        const text = JSON.stringify(v);
        res.writeHead(code, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
        res.end(text);
      };
      const mine = (id) => {
        const c = hub.calls.get(id || '');
        return c && (c.from === me || c.to === me) ? c : null;
      };
      const failing = hub.failing.get(`${req.method} ${u.pathname}`);
      if (failing) return send(failing.status, { error: failing.error });
      switch (`${req.method} ${u.pathname}`) {
        case 'GET /api/poll': {
          const calls = [...hub.calls.values()].filter((c) => me && (c.from === me || c.to === me)).map((c) => callFor(c, me));
          const inv = hub.partyInvites.length;
          const party = hub.party && me && hub.party.members.includes(me) ? { id: hub.party.id, rev: hub.party.rev, inv }
            : inv ? { id: '', rev: hub.party ? hub.party.rev : 0, inv } : null;
          return send(200, party ? { rev: 1, calls, party } : { rev: 1, calls });
        }
        case 'GET /api/info':
          return send(200, { name: 'Voice Hub', features: { calls: true, messages: true } });
        case 'POST /api/me':
          return send(200, me ? { me: { name: me.name, code: me.code } } : {});
        case 'POST /api/calls/signal': {
          const c = mine(body && body.id);
          if (!c || c.state !== 'active') return send(404, { error: 'no such call' });
          c.seq++;
          c.signals.push({ seq: c.seq, to: c.from === me ? c.to : c.from, kind: body.kind, data: body.data });
          return send(200, {});
        }
        case 'GET /api/calls/signal': {
          const c = mine(u.searchParams.get('id'));
          if (!c) return send(404, { error: 'no such call' });
          const after = Number(u.searchParams.get('after') || 0);
          const signals = c.signals.filter((s) => s.to === me && s.seq > after).map(({ seq, kind, data }) => ({ seq, kind, data }));
          return send(200, { signals, state: c.state });
        }
        case 'POST /api/calls/end': {
          const c = mine(body && body.id);
          if (!c) return send(404, { error: 'no such call' });
          c.state = 'ended';
          return send(200, {});
        }
        case 'GET /api/party/state':
          return send(200, { on: true, max: 6, party: me ? partyFor(me) : null, invites: hub.partyInvites, friends: hub.partyFriends });
        case 'POST /api/party/signal': {
          const p = hub.party;
          if (!p || !p.members.includes(me) || !body || body.party !== p.id) return send(403, { error: 'not in that party' });
          hub.partySeq++;
          hub.partySignals.push({ seq: hub.partySeq, from: me.id, to: body.to, kind: body.kind, data: body.data });
          return send(200, {});
        }
        case 'GET /api/party/signal': {
          const after = Number(u.searchParams.get('after') || 0);
          const signals = hub.partySignals.filter((s) => me && s.to === me.id && s.seq > after).map(({ seq, from, kind, data }) => ({ seq, from, kind, data }));
          return send(200, { signals });
        }
        case 'POST /api/party/leave': {
          const p = hub.party;
          if (p && me) { p.members = p.members.filter((m) => m !== me); p.rev++; }
          return send(200, {});
        }
        case 'GET /api/voice/ice':
          return send(200, { iceServers: [] });  // host candidates only: nothing leaves this PC
        default: {
          const fn = hub.extra.get(`${req.method} ${u.pathname}`);
          if (!fn) return send(200, {});
          // a promise is answered once it settles (a long poll held by the Hub)
          return Promise.resolve(fn(me, body, u.searchParams)).then((v) => (Array.isArray(v) ? send(v[0], v[1]) : send(200, v)));
        }
      }
    });
  });
  await new Promise((r) => hub.server.listen(port, '127.0.0.1', r));
  hub.close = () => new Promise((r) => hub.server.close(r));
  return hub;
}

// A home whose program is signed in to the hub as this account, with a game folder.
export function voiceHome(home, hub, account) {
  const game = path.join(home, 'Documents', 'My Games', 'FarmingSimulator2025');
  const vorn = path.join(game, 'modSettings', 'QM25_Ostrevane_Mod', 'vorn');
  fs.mkdirSync(path.join(game, 'mods'), { recursive: true });
  fs.mkdirSync(vorn, { recursive: true });
  const cfgDir = path.join(home, '.config', 'DaderururAriz');
  fs.mkdirSync(cfgDir, { recursive: true });
  fs.writeFileSync(path.join(cfgDir, 'config.json'),
    JSON.stringify({ hubURL: hub.url, hubToken: account.token, hubFor: hub.url, hubCode: account.code, voiceCalls: true }));
  return { game, vorn };
}
