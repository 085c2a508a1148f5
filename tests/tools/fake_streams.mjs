// A fake stream host for the browser tests: HLS playlists (a master, a media playlist of
// fMP4 parts, an AES-128 one with its key, live playlists that go wrong), redirects, an
// HTML page and byte ranges (206), over https with a certificate made here for the test's
// names, and over plain http. The media is made at start with ffmpeg: six seconds of H.264
// in fMP4 parts of two seconds, which the test Chromium plays through hls.js.
//
// A live playlist, /live/<how>/<any name>/index.m3u8, serves the three parts and then
// goes wrong its way, from its first request on:
//   hang   a new part every 2 s, and the new parts never answer
//   gone   a new part every 2 s, and the new parts answer 404
//   still  the playlist stops growing (no more parts, no end)
//   ends   the stream ends after the three parts (the end tag from the second request on)
//
//   const s = await startFakeStreams({ names: ['live.fake.test'] });
//   s.httpsPort, s.httpPort, s.spki (for --ignore-certificate-errors-spki-list),
//   s.requests (every request: { method, path, range }), await s.close()
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';

const types = { '.m3u8': 'application/vnd.apple.mpegurl', '.mp4': 'video/mp4', '.m4s': 'video/iso.segment', '.bin': 'application/octet-stream' };

// A self-signed certificate for the names, and the base64 SHA-256 of its public key.
function makeCertificate(dir, names) {
  const key = path.join(dir, 'key.pem'), cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
    '-subj', '/CN=' + names[0], '-addext', 'subjectAltName=' + names.map((n) => 'DNS:' + n).join(','),
    '-keyout', key, '-out', cert], { stdio: 'ignore' });
  const der = new crypto.X509Certificate(fs.readFileSync(cert)).publicKey.export({ type: 'spki', format: 'der' });
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert), spki: crypto.createHash('sha256').update(der).digest('base64') };
}

// Six seconds of 320x240 H.264 as fMP4 HLS, and the same parts encrypted with AES-128.
function makeMedia(dir) {
  const hls = path.join(dir, 'hls');
  fs.mkdirSync(hls);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25', '-t', '6',
    '-c:v', 'libx264', '-preset', 'veryfast', '-profile:v', 'baseline', '-pix_fmt', 'yuv420p', '-g', '50', '-keyint_min', '50',
    '-sc_threshold', '0', '-f', 'hls', '-hls_time', '2', '-hls_list_size', '0', '-hls_playlist_type', 'vod',
    '-hls_segment_type', 'fmp4', '-hls_fmp4_init_filename', 'init.mp4', '-hls_segment_filename', path.join(hls, 'part%d.m4s'),
    path.join(hls, 'index.m3u8')]);
  const files = new Map();
  for (const f of fs.readdirSync(hls)) files.set('/hls/' + f, fs.readFileSync(path.join(hls, f)));
  // the same stream behind a key: every part (the init part stays clear)
  const key = crypto.randomBytes(16), iv = Buffer.alloc(16);
  files.set('/enc/key.bin', key);
  let list = '';
  for (const line of files.get('/hls/index.m3u8').toString().split('\n')) {
    if (line.startsWith('#EXTINF') && !list.includes('#EXT-X-KEY')) list += '#EXT-X-KEY:METHOD=AES-128,URI="key.bin",IV=0x' + iv.toString('hex') + '\n';
    if (line.startsWith('#EXT-X-MAP')) { list += line.replace('init.mp4', '../hls/init.mp4') + '\n'; continue; }
    if (/^part\d+\.m4s$/.test(line)) {
      const c = crypto.createCipheriv('aes-128-cbc', key, iv);
      files.set('/enc/' + line, Buffer.concat([c.update(files.get('/hls/' + line)), c.final()]));
    }
    list += line + '\n';
  }
  files.set('/enc/index.m3u8', Buffer.from(list.replace(/\n+$/, '\n')));
  files.set('/master.m3u8', Buffer.from('#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x240\nhls/index.m3u8\n'));
  return files;
}

const LIVE_PARTS = 3;
function livePlaylist(state, how) {
  const grown = how === 'hang' || how === 'gone' ? Math.floor((Date.now() - state.since) / 2000) : 0;
  let list = '#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-MAP:URI="init.mp4"\n';
  for (let i = 0; i < LIVE_PARTS + grown; i++) list += `#EXTINF:2.000000,\npart${i}.m4s\n`;
  if (how === 'ends' && state.asked > 1) list += '#EXT-X-ENDLIST\n';
  return list;
}

export async function startFakeStreams({ names = ['live.fake.test'] } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ov-fake-streams-'));
  try {
    const tls = makeCertificate(dir, names);
    const files = makeMedia(dir);
    const requests = [];
    const lives = new Map();  // live playlist -> { since, asked }
    const handler = (req, res) => {
      const u = new URL(req.url, 'http://x');
      requests.push({ method: req.method, path: u.pathname, range: req.headers.range || '', host: req.headers.host || '' });
      res.setHeader('Access-Control-Allow-Origin', '*');
      if (u.pathname.startsWith('/redirect/')) {  // /redirect/N/<path>: N more hops, then the path
        const rest = u.pathname.slice('/redirect/'.length), slash = rest.indexOf('/');
        const n = Number(rest.slice(0, slash)), to = rest.slice(slash);
        res.writeHead(302, { Location: n > 1 ? `/redirect/${n - 1}${to}` : to });
        return res.end();
      }
      if (u.pathname === '/page.html') {
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        return res.end('<!doctype html><title>Not a stream</title><p>This is a web page.</p><script>window.ran = 1</script>');
      }
      const live = /^\/live\/(hang|gone|still|ends)\/([^/]+)\/(index\.m3u8|init\.mp4|part(\d+)\.m4s)$/.exec(u.pathname);
      if (live) {
        const [, how, name, file, part] = live, key = how + '/' + name;
        if (!lives.has(key)) lives.set(key, { since: Date.now(), asked: 0 });
        const state = lives.get(key);
        if (file === 'index.m3u8') {
          state.asked++;
          res.writeHead(200, { 'Content-Type': types['.m3u8'], 'Cache-Control': 'no-store' });
          return res.end(livePlaylist(state, how));
        }
        if (part !== undefined && Number(part) >= LIVE_PARTS) {
          if (how === 'hang') return;  // asked, never answered
          res.writeHead(404, { 'Content-Type': 'text/plain' });
          return res.end('not found');
        }
        const media = files.get('/hls/' + file);
        res.writeHead(200, { 'Content-Type': types[path.extname(file)], 'Content-Length': media.length });
        return res.end(media);
      }
      const body = files.get(u.pathname);
      if (!body) { res.writeHead(404, { 'Content-Type': 'text/plain' }); return res.end('not found'); }
      const type = types[path.extname(u.pathname)] || 'application/octet-stream';
      const m = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range || '');
      if (m && (m[1] !== '' || m[2] !== '')) {
        let from = m[1] === '' ? body.length - Number(m[2]) : Number(m[1]);
        let to = m[1] === '' || m[2] === '' ? body.length - 1 : Math.min(Number(m[2]), body.length - 1);
        from = Math.max(0, from);
        if (from > to || from >= body.length) {
          res.writeHead(416, { 'Content-Range': `bytes */${body.length}` });
          return res.end();
        }
        res.writeHead(206, { 'Content-Type': type, 'Content-Range': `bytes ${from}-${to}/${body.length}`, 'Accept-Ranges': 'bytes', 'Content-Length': to - from + 1 });
        return res.end(req.method === 'HEAD' ? undefined : body.subarray(from, to + 1));
      }
      res.writeHead(200, { 'Content-Type': type, 'Accept-Ranges': 'bytes', 'Content-Length': body.length });
      res.end(req.method === 'HEAD' ? undefined : body);
    };
    const secure = https.createServer({ key: tls.key, cert: tls.cert }, handler);
    const plain = http.createServer(handler);
    await Promise.all([secure, plain].map((s) => new Promise((ok) => s.listen(0, '127.0.0.1', ok))));
    return {
      httpsPort: secure.address().port,
      httpPort: plain.address().port,
      spki: tls.spki,
      names,
      requests,
      files,
      close: async () => {
        for (const s of [secure, plain]) { s.closeAllConnections?.(); await new Promise((ok) => s.close(ok)); }
        fs.rmSync(dir, { recursive: true, force: true });
      },
    };
  } catch (e) {
    fs.rmSync(dir, { recursive: true, force: true });
    throw e;
  }
}
