// The voice test Hub for the relay benchmark: Anna calls Bert, and HOME (argv[2]) is set
// up as Anna's signed-in program. HUB_PROCS (default 2) Hub processes share one port, so
// that the Hub is not what limits either proxy in front of it; each holds the same
// accounts and call. Prints {"url","token","id"} as one line once every one listens,
// then serves until it is stopped.
import cluster from 'node:cluster';
import { startVoiceHub, voiceHome } from '../../tests/ui/voicehub.mjs';
import { freePort } from '../../tests/ui/harness.mjs';

// A Hub keeps only the newest signals of a call: the benchmark posts some hundred
// thousand, and a poll that filtered all of them would measure the queue, not the relay.
const KEEP = 64;

if (cluster.isPrimary) {
  const port = await freePort();
  const n = Math.max(1, Number(process.env.HUB_PROCS || 2));
  const workers = [];
  const ready = [];
  for (let i = 0; i < n; i++) {
    const w = cluster.fork({ RELAY_HUB_PORT: String(port) });
    workers.push(w);
    ready.push(new Promise((resolve, reject) => {
      w.once('message', resolve);
      w.once('exit', () => reject(new Error('a Hub process ended before it listened')));
    }));
  }
  const stop = () => { for (const w of workers) w.process.kill('SIGTERM'); process.exit(0); };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  const [first] = await Promise.all(ready);
  voiceHome(process.argv[2], { url: first.url }, { token: first.token, code: first.code });
  console.log(JSON.stringify({ url: first.url, token: first.token, id: first.id }));
} else {
  const hub = await startVoiceHub(Number(process.env.RELAY_HUB_PORT));
  const anna = hub.account('Anna'), bert = hub.account('Bert');
  const call = hub.placeCall(anna, bert);
  call.signals.push = function (s) {
    if (this.length >= KEEP) this.shift();
    return Array.prototype.push.call(this, s);
  };
  // The farm-control long poll is held as long as asked, as a Hub does: answered at
  // once, the program would ask again at once and keep both sides busy all through the run.
  hub.answer('GET', '/api/appctl/next', (me, body, q) =>
    new Promise((resolve) => setTimeout(() => resolve({ cmds: [], watch: false }), Math.min(60, Number(q.get('wait')) || 0) * 1000)));
  hub.requests.push = () => 0;  // a long run must not keep every request
  process.on('SIGTERM', () => process.exit(0));
  process.send({ url: hub.url, token: anna.token, code: anna.code, id: call.id });
}
