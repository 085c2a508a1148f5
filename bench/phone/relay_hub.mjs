// The voice test Hub for the relay benchmark: Anna calls Bert, and HOME (argv[2]) is set
// up as Anna's signed-in program. Prints {"url","token","id"} as one line, then serves
// until it is stopped.
import { startVoiceHub, voiceHome } from '../../tests/ui/voicehub.mjs';

const hub = await startVoiceHub();
const anna = hub.account('Anna'), bert = hub.account('Bert');
const call = hub.placeCall(anna, bert);
voiceHome(process.argv[2], hub, anna);
hub.requests.push = () => 0;  // a long run must not keep every request
console.log(JSON.stringify({ url: hub.url, token: anna.token, id: call.id }));
process.on('SIGTERM', async () => { await hub.close(); process.exit(0); });
