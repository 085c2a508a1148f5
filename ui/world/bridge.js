// The launcher page's link to Ostrevane Vorn: status, careers, the game start with its
// loading cover, the slideshow, and the garage, mods and controls pages. Every text that
// comes from the Hub, a mod, a career or a vehicle is set as text, never as HTML.
(() => {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const app = new URLSearchParams(location.search).get('app') === '1';
  const stores = { steam: 'Steam', epic: 'Epic Games', giants: 'GIANTS', path: 'your game path' };
  let status = null;
  let saves = [];

  function el(tag, text, cls) {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }

  // A name a user gave (a career, a map), isolated from the text around it so a
  // right-to-left name keeps the line's order.
  function uname(text, tag = 'bdi') {
    const e = el(tag, text);
    e.dir = 'auto';
    return e;
  }

  async function call(path, body) {
    const opt = body === undefined
      ? { headers: document.visibilityState === 'visible' ? { 'X-OV-Seen': '1' } : {} }
      : { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) };
    const r = await fetch(path, opt);
    const text = await r.text();
    if (!r.ok) throw new Error(text.trim() || ('HTTP ' + r.status));
    return JSON.parse(text);
  }

  function show(id) {
    for (const s of ['boot', 'signin', 'title']) $(s).classList.toggle('on', s === id);
    $('app').classList.toggle('on', id === 'app');
  }

  // ---- boot, sign-in and title ----
  // What keeps the World tiles from loading in the game, with what to do, and a last tile
  // that failed: on the title screen and the home page too, not only while the checks show.
  function tileWarn(s) {
    const key = s.tiles && s.tiles.shapesKey, tile = s.tiles && s.tiles.tile;
    for (const box of document.querySelectorAll('.tileWarn')) {
      const kids = [];
      if (key) kids.push(el('p', key.problem, 'err'), el('p', key.fix, 'dim'));
      if (tile && !tile.ok) kids.push(el('p', tile.text, 'err'));
      box.replaceChildren(...kids);
      box.hidden = !kids.length;
    }
  }
  function bootChecks(s) {
    tileWarn(s);
    const list = $('bootChecks');
    list.replaceChildren();
    const add = (ok, ...text) => { const li = el('li', ok ? '✓ ' : '✗ ', ok ? 'good' : 'bad'); li.append(...text); list.append(li); };
    add(s.game.found, s.game.found ? 'Farming Simulator 25 found through ' + (stores[s.game.store] || s.game.store) : s.game.error);
    const main = (s.mods || []).find((m) => m.id === 'ostrevane');
    add(!!(main && main.version), main && main.version ? 'Ostrevane ' + main.version + ' in your mods folder' : 'Ostrevane isn\'t in your mods folder');
    add(true, 'Ostrevane Vorn ' + s.vorn);
    // what keeps the World from loading in the game, and what to do about it; the last tile's outcome
    const key = s.tiles && s.tiles.shapesKey, tile = s.tiles && s.tiles.tile;
    if (key) { add(false, key.problem); list.lastChild.dataset.check = 'shapesKey'; list.lastChild.append(el('div', key.fix, 'dim')); }
    if (tile && !tile.ok) { add(false, tile.text); list.lastChild.dataset.check = 'tile'; }

    if (s.signedIn) add(true, 'Signed in as ', uname(s.name));
    else add(false, 'Not signed in' + (s.code ? ' (code ' + s.code + ')' : ''));
  }

  let signinTimer = null;
  function pollSignin() {
    const end = Date.now() + 10 * 60 * 1000;
    clearInterval(signinTimer);
    signinTimer = setInterval(async () => {
      if (Date.now() > end) { clearInterval(signinTimer); $('signinNote').textContent = 'Still not signed in - try again.'; return; }
      try {
        const s = await call('/api/world/status');
        status = s;
        if (s.signedIn) { clearInterval(signinTimer); toTitle(); }
      } catch (e) { /* the next poll tries again */ }
    }, 2000);
  }

  function toTitle() {
    if (status && status.signedIn) $('titleWho').replaceChildren('Signed in as ', uname(status.name));
    else $('titleWho').textContent = 'Playing without signing in';
    show('title');
  }

  $('signinBtn').onclick = async () => {
    $('signinNote').textContent = 'Waiting for the sign-in in Ostrevane Vorn\'s page…';
    try { await call('/api/world/signin', {}); } catch (e) { $('signinNote').textContent = e.message; }
    pollSignin();
  };
  $('signinSkip').onclick = () => { clearInterval(signinTimer); toTitle(); };
  $('continueBtn').onclick = () => { if (saves[0]) launch(saves[0]); else $('continueNote').textContent = 'No career yet: start one in the game.'; };
  $('singleBtn').onclick = () => openPage('home');
  $('serversBtn').onclick = () => openPage('servers');

  // ---- pages ----
  const loaders = { garage: loadGarage, mods: loadMods, settings: loadControls, servers: loadServers };
  function openPage(name) {
    show('app');
    for (const b of document.querySelectorAll('#nav button')) b.classList.toggle('sel', b.dataset.page === name);
    for (const p of document.querySelectorAll('.page')) p.classList.toggle('on', p.id === 'page-' + name);
    if (loaders[name]) loaders[name]();
  }
  for (const b of document.querySelectorAll('#nav button')) b.onclick = () => openPage(b.dataset.page);

  function renderCareers() {
    const box = $('careers');
    box.replaceChildren();
    if (!saves.length) box.append(el('p', 'No careers yet.', 'dim'));
    for (const s of saves) {
      const row = el('div', null, 'row career');
      row.dataset.slot = s.slot;
      const info = el('div');
      // a long name is cut with an ellipsis (the whole of it on hover); Play keeps its place
      const name = uname(s.name, 'b');
      name.title = s.name;
      const line = el('div', null, 'dim');
      line.append(...[s.map, s.playTime, s.saved].filter(Boolean).flatMap((t, i) => (i ? [' · ', uname(t)] : [uname(t)])));
      info.append(name, line);
      const play = el('button', 'Play');
      play.onclick = () => launch(s);
      row.append(info, play);
      box.append(row);
    }
    const sel = $('garageSave');
    const was = sel.value;
    sel.replaceChildren(...saves.map((s) => { const o = uname(s.name, 'option'); o.value = s.slot; return o; }));
    if (was) sel.value = was;
  }

  async function refresh() {
    try {
      status = await call('/api/world/status');
      bootChecks(status);
    } catch (e) { $('bootChecks').replaceChildren(el('li', e.message, 'bad')); }
    try { saves = (await call('/api/world/saves')).saves || []; renderCareers(); } catch (e) { /* kept as it was */ }
  }

  // ---- game start, launch overlay and loading cover ----
  // Where the start's outcome is written: under Continue while the title shows, else
  // under the careers.
  const launchNote = () => ($('title').classList.contains('on') ? $('continueNote') : $('launchMsg'));
  async function launch(save, anyway = false) {
    const msg = launchNote();
    $('prompt').replaceChildren();
    if (status && status.game && !status.game.found) { msg.textContent = status.game.error; return; }
    $('launchSteps').replaceChildren(el('li', 'Asking Ostrevane Vorn to start the game'));
    $('overlay').classList.add('on');
    let r;
    try {
      r = await call('/api/world/launch', { savegame: save ? save.slot : 0, anyway });
    } catch (e) { $('overlay').classList.remove('on'); msg.textContent = e.message; return; }
    $('overlay').classList.remove('on');
    if (!r.ok && r.missing) { openPage('home'); return missingPrompt(save, r.missing); }
    if (!r.ok) { msg.textContent = r.error; return; }
    if (r.already) { msg.textContent = 'The game is already running.'; return; }
    if (r.direct && save) return startCover(save);
    if (save) msg.replaceChildren('The game is starting: load "', uname(save.name), '" from its Career menu.');
    else msg.textContent = 'The game is starting.';
  }

  function missingPrompt(save, missing) {
    const box = $('prompt');
    box.replaceChildren();
    box.className = 'panel';
    box.append(el('p', 'This career was saved with mods that aren\'t in your mods folder:'));
    const ul = el('ul');
    for (const m of missing.slice(0, 8)) ul.append(el('li', m.title));
    box.append(ul);
    if (missing.length > 8) box.append(el('p', 'and ' + (missing.length - 8) + ' more', 'dim'));
    box.append(el('p', 'Whatever came from them is lost from the career once the game saves.', 'err'));
    const go = el('button', 'Load anyway');
    go.id = 'loadAnyway';
    go.onclick = () => launch(save, true);
    const no = el('button', 'Cancel', 'ghost');
    no.onclick = () => { box.replaceChildren(); box.className = ''; };
    box.append(go, document.createTextNode(' '), no);
  }
  $('menuStart').onclick = () => launch(null);

  const phases = { starting: 'Starting the game…', loading: 'Loading the map…', ready: 'Ready!', waiting: 'The game needs you' };
  let coverTimer = null;
  let savedTitle = null;
  function endCover(phase) {
    clearInterval(coverTimer);
    $('cover').classList.remove('on');
    setTimeout(() => { document.title = savedTitle || 'Ostrevane World'; }, 700);
    const words = { ready: 'The map is ready.', closed: 'The game closed.', waiting: 'The game waits for you.' };
    launchNote().textContent = words[phase] || 'The game is still loading.';
  }
  async function startCover(save) {
    savedTitle = document.title;
    document.title = 'Ostrevane World Loading';
    $('coverName').replaceChildren(uname(save.name));
    $('coverMap').replaceChildren(uname(save.map));
    $('coverPhase').textContent = phases.starting;
    $('cover').classList.add('on');
    let r;
    try { r = await call('/api/world/cover/start', {}); } catch (e) { r = { active: false }; }
    if (!r.active) { clearInterval(coverTimer); $('cover').classList.remove('on'); document.title = savedTitle || 'Ostrevane World'; return; }
    coverTimer = setInterval(async () => {
      let s;
      try { s = await call('/api/world/cover'); } catch (e) { return; }
      $('coverClock').textContent = Math.floor(s.seconds / 60) + ':' + String(s.seconds % 60).padStart(2, '0');
      $('coverPhase').textContent = phases[s.phase] || s.phase;
      if (!s.active) endCover(s.phase);
    }, 1000);
  }
  const stopCover = () => call('/api/world/cover/stop', {}).catch(() => {});
  $('coverStop').onclick = stopCover;
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && $('cover').classList.contains('on')) stopCover(); });

  // ---- slideshow ----
  async function slideshow() {
    let s = null;
    try { s = await call('/api/world/slides'); } catch (e) { /* built-in values below */ }
    if (!s || !s.first) s = { first: '/world/bg_main.jpg', shuffle: true, seconds: 8, slides: [] };
    const secs = Math.min(30, Math.max(4, Number(s.seconds) || 8));
    const urls = (s.slides || []).map((x) => x.url).filter((u) => typeof u === 'string');
    const paint = (u) => { const css = 'url("' + encodeURI(u).replace(/"/g, '%22') + '")'; $('sky').style.backgroundImage = css; $('cover').style.backgroundImage = css; };
    paint(s.first);
    if (!urls.length) return;
    let order = [];
    setInterval(() => {
      if (!order.length) { order = urls.slice(); if (s.shuffle) order.sort(() => Math.random() - 0.5); }
      paint(order.shift());
    }, secs * 1000);
  }

  // ---- play online ----
  let summary = null;
  let joinTimer = null;
  async function loadOnline() {
    let live;
    try { live = await call('/api/world/online'); } catch (e) { live = { ok: false, error: e.message }; }
    const line = $('onlineStatus');
    if (!live.ok) {
      // the Hub away: its headline, and what the connection said on a line of its own
      line.textContent = live.error + (live.hubAway ? '.' : '');
      if (live.detail) line.append(el('br'), el('span', 'What the connection said: ' + live.detail, 'dim'));
    } else line.textContent = (live.open === false ? 'Ostrevane World is closed' : 'Ostrevane World is open') +
      (live.online !== undefined ? ' · ' + live.online + (live.cap ? '/' + live.cap : '') + ' online' : '') +
      (live.full ? ' · full' + (live.queue ? ' (' + live.queue + ' waiting)' : '') : '');
    // a Hub without Online World has nothing to join: Join waits until it has one
    const why = live.needsSite ? 'Join waits for a Hub that runs Online World.' : '';
    $('joinWorld').disabled = !!why;
    $('joinWorld').title = why;
    $('joinWhy').textContent = why;
    const play = live.ok && (live.servers || []).find((s) => s && s.id === 'play');
    $('joinPlay').style.display = play ? '' : 'none';
    if (play) $('joinPlay').textContent = 'Join ' + (play.title || 'the second server');
    try { summary = await call('/api/world/online/save'); } catch (e) { summary = { ok: false, error: e.message }; }
    const save = $('onlineSave');
    if (!summary.ok) save.textContent = summary.error;
    else if (summary.slot) save.textContent = 'Join uses your World save (savegame ' + summary.slot + ').';
    else if (summary.noSlot) save.textContent = summary.noSlot;
    else if (!summary.map) save.textContent = 'The "' + summary.mapTitle + '" map isn\'t in your mods folder: Join uses one of your farms.';
    else save.textContent = 'The first Join makes your World save (' + summary.empty + ' free save slots).';
  }

  function joinSteps(steps) {
    $('joinSteps').replaceChildren(...(steps || []).map((t) => el('li', t)));
  }

  async function join(body) {
    clearInterval(joinTimer);
    const label = $('joinLabel');
    label.className = '';
    joinSteps([]);
    let r;
    try { r = await call('/api/world/online/join', body); } catch (e) { r = { ok: false, error: e.message }; }
    if (!r.ok) { label.textContent = r.error + (r.url ? ' ' : ''); label.className = 'err'; return; }
    label.textContent = r.hint || 'Joining…';
    joinSteps(r.steps);
    joinTimer = setInterval(async () => {
      let p;
      try { p = await call('/api/world/online/progress'); } catch (e) { return; }
      if (p.stage === 'error') { label.textContent = p.error; label.className = 'err'; }
      else if (p.label) { label.textContent = p.label; label.className = ''; }
      if (p.steps) joinSteps(p.steps); else if (p.stage !== 'firstTime') joinSteps([]);
      if (p.stage === 'in' || p.stage === 'error' || p.stage === 'idle') { clearInterval(joinTimer); loadOnline(); }
      else if (p.slot && (!summary || summary.slot !== p.slot)) loadOnline();  // a save was just made
    }, 2000);
  }
  $('joinWorld').onclick = () => {
    const farm = saves.find((s) => !summary || s.slot !== summary.slot);
    join({ world: true, server: 'world', savegame: farm ? farm.slot : 0 });
  };
  $('joinPlay').onclick = () => join({ server: 'play' });

  // ---- servers and hosting ----
  async function loadServers() {
    const box = $('serversBox');
    let r;
    try { r = await call('/api/world/servers'); } catch (e) { r = { ok: false, error: e.message, servers: [] }; }
    // the Hub lists a server's room as max (capacity in older lists); without either, no "/0"
    const room = (s) => Number(s.max) || Number(s.capacity) || 0;
    box.replaceChildren(...(r.servers || []).map((s) => {
      const row = el('div', null, 'row'), line = el('span');
      line.append(uname(s.name || s.label), ' · ' + (Number(s.players) || 0) + (room(s) ? '/' + room(s) : '') + ' players');
      row.append(line);
      return row;
    }));
    if (!r.ok) {
      if (r.detail) box.prepend(el('p', 'What the connection said: ' + r.detail, 'dim'));
      box.prepend(el('p', r.error + (r.detail ? '.' : ''), 'err'));
    }
    else if (!box.children.length) box.textContent = 'No servers listed right now.';
    loadHost();
  }

  // The hosting card's messages as sentences; a pointer to where the server program is set
  // points at this card's own field (a file name that starts a message keeps its case).
  function hostSaid(t) {
    let m = String(t || '').replace(/ in Servers > Host on this PC\b/g, ' in the Server program box above');
    if (/^[a-z]/.test(m) && !/^\S+\.\w+\b/.test(m)) m = m.charAt(0).toUpperCase() + m.slice(1);
    return m && !/[.!?…]$/.test(m) ? m + '.' : m;
  }
  let hostTimer = null;
  async function loadHost() {
    let h;
    try { h = await call('/api/world/host'); } catch (e) { $('hostState').textContent = e.message; return; }
    const bits = [h.keySet ? 'Server key set' : 'No server key yet', h.panel ? 'server program open' : 'server program closed'];
    if (h.game) bits.push('game server running');
    if (h.label) bits.push(['listed as ', uname(h.label)]);
    if (h.reportedAgo !== undefined) bits.push('reported ' + h.reportedAgo + ' s ago');
    if (h.name) bits.push([uname(h.name), ' on ', uname(h.map), ' · ' + h.players + '/' + h.capacity + ' players · ' + h.mods + ' mods']);
    $('hostState').replaceChildren(...bits.flatMap((b, i) => [i ? ' · ' : '', ...[].concat(b)]));
    if (!$('hostExe').value && h.exe) $('hostExe').value = h.exe;
    // a path saved by hand that names no file there
    if (h.exe && !h.exeFound) $('hostState').append(el('div', 'There is no file at ' + h.exe + ': the server program can\'t start from there.', 'err'));
    const err = h.error || h.statsErr;
    if (err) $('hostState').append(el('div', hostSaid(err), 'err'));
    $('hostPlayers').replaceChildren(...(h.playerNames || []).map((n) => el('li', n)));
    clearTimeout(hostTimer);
    if ($('page-servers').classList.contains('on')) hostTimer = setTimeout(loadHost, 5000);
  }
  $('hostSave').onclick = async () => {
    const body = { exe: $('hostExe').value };
    if ($('hostKey').value) body.key = $('hostKey').value;
    if ($('hostStats').value) body.stats = $('hostStats').value;
    const r = await call('/api/world/host/set', body).catch((e) => ({ ok: false, error: e.message }));
    $('hostMsg').textContent = r.ok ? 'Saved.' : hostSaid(r.error);
    $('hostMsg').className = r.ok ? '' : 'err';
    if (r.ok) { $('hostKey').value = ''; $('hostStats').value = ''; }
    loadHost();
  };
  for (const [id, cmd] of [['hostStart', 'start'], ['hostRestart', 'restart'], ['hostStop', 'stop'], ['hostOpenPanel', 'panel']]) {
    $(id).onclick = async () => {
      $('hostMsg').textContent = '…';
      const r = await call('/api/world/host/do', { cmd }).catch((e) => ({ ok: false, error: e.message }));
      $('hostMsg').textContent = hostSaid(r.ok ? (r.msg || 'Done.') : r.error);
      $('hostMsg').className = r.ok ? '' : 'err';
      loadHost();
    };
  }

  // ---- garage ----
  async function loadGarage() {
    const slot = $('garageSave').value || (saves[0] && saves[0].slot);
    const cards = $('garageCards');
    cards.replaceChildren();
    if (!slot) { cards.append(el('p', 'No careers yet.', 'dim')); return; }
    let r;
    try { r = await call('/api/world/garage?save=' + encodeURIComponent(slot)); } catch (e) { cards.append(el('p', e.message, 'err')); return; }
    if (!r.ok) { cards.append(el('p', r.error || 'No vehicles to show.', 'dim')); return; }
    for (const v of r.vehicles) {
      const c = el('div', null, 'card vehicle');
      if (v.img) { const i = el('img'); i.src = v.img; i.alt = ''; c.append(i); } else c.append(el('div', '🚜', 'dim'));
      const h = el('b', v.name);
      if (v.leased) h.append(el('span', 'LEASED', 'tag'));
      c.append(h, el('div', v.brand || (v.mod ? 'Mod' : 'Base game'), 'dim'), el('div', (Number(v.hours) || 0).toFixed(1) + ' h', 'dim'));
      c.onclick = () => { $('garageDetail').textContent = [v.power && v.power + ' hp', 'price ' + v.price, (Number(v.hours) || 0).toFixed(1) + ' h', (v.options || []).length + ' options', v.mod].filter(Boolean).join(' · '); };
      cards.append(c);
    }
    if (!r.vehicles.length) cards.append(el('p', 'This career has no vehicles yet.', 'dim'));
  }
  $('garageSave').onchange = loadGarage;

  // ---- mods ----
  // A row names its file (a mod may be there as a zip and as a folder), and its button moves
  // that very file. A zip or folder the game doesn't load says why.
  function modRow(m, action, label) {
    const row = el('div', null, 'row mod');
    row.dataset.name = m.name;
    row.dataset.file = m.file || m.name;
    const info = el('div');
    const file = (m.file || m.name) + (m.folder ? ' (folder)' : '');
    info.append(el('b', m.why ? file : m.title), el('div', [m.why ? '' : file, m.version, m.author, m.servers && m.servers.length ? 'used by ' + m.servers.join(', ') : ''].filter(Boolean).join(' · '), 'dim'));
    if (m.why) info.append(el('div', "The game doesn't load this: " + m.why, 'err'));
    // the rule of the Raz Udurid and Mod cleanup: a modDesc.xml that doesn't read keeps the mod from loading
    else if (m.noLoad) info.append(el('div', "The game doesn't load this mod: its modDesc.xml can't be read (" + m.noLoad + '). Fix or replace it, or set it aside.', 'err'));
    const b = el('button', label, 'ghost');
    b.onclick = async () => {
      const r = await call(action, { name: m.name, file: m.file || '' }).catch((e) => ({ ok: false, error: e.message }));
      if (!r.ok) $('modsNote').textContent = r.error; else loadMods();
    };
    row.append(info, b);
    return row;
  }
  async function loadMods() {
    let r;
    try { r = await call('/api/world/modslist'); } catch (e) { $('modsNote').textContent = e.message; return; }
    if (!r.ok) { $('modsNote').textContent = r.error; $('modsList').replaceChildren(); return; }
    $('modsNote').textContent = r.running ? 'Close the game to set mods aside.' : r.folder;
    $('modsList').replaceChildren(...r.mods.map((m) => modRow(m, '/api/world/mods/remove', 'Set aside')));
    const notLoaded = r.notLoaded || [];
    $('modsNotLoaded').replaceChildren(...notLoaded.map((m) => modRow(m, '/api/world/mods/remove', 'Set aside')));
    $('modsNotLoadedBox').hidden = !notLoaded.length;
    const need = r.need || [];
    $('modsNeed').replaceChildren(...need.map((n) => el('div', (n.title || n.name) + ' ' + (n.version || '') + ' · ' + n.server, 'row')));
    $('modsNeedBox').hidden = !need.length;
    const removed = r.removed || [];
    $('modsRemoved').replaceChildren(...removed.map((m) => modRow(m, '/api/world/mods/restore', 'Put back')));
    if (!removed.length) $('modsRemoved').append(el('p', 'Nothing set aside. A mod you set aside waits in mods_removed, beside your mods folder, until you put it back.', 'dim'));
  }

  // ---- controls ----
  const modifiers = { Shift: 'lshift', Control: 'lctrl', Alt: 'lalt' };
  function keyName(e) {
    if (e.code.startsWith('Numpad') && /^[0-9]$/.test(e.code.slice(6))) return 'KEY_KP_' + e.code.slice(6);
    const named = { ' ': 'space', Enter: 'return', Escape: 'esc', Tab: 'tab', ',': 'comma', '.': 'period' };
    if (named[e.key]) return 'KEY_' + named[e.key];
    if (/^F[0-9]{1,2}$/.test(e.key)) return 'KEY_f' + e.key.slice(1);
    if (e.key.length === 1) return 'KEY_' + e.key.toLowerCase();
    return 'KEY_' + e.key.toLowerCase();
  }
  function capture(row, button) {
    button.textContent = 'Press a key…';
    const held = [];
    const down = async (e) => {
      e.preventDefault();
      if (modifiers[e.key]) { if (held.length < 2 && !held.includes(modifiers[e.key])) held.push(modifiers[e.key]); return; }
      document.removeEventListener('keydown', down, true);
      const input = [...held.map((m) => 'KEY_' + m), keyName(e)].join(' ');
      const r = await call('/api/world/controls/set', { i: row.i, kind: 'key', input }).catch((err) => ({ ok: false, error: err.message }));
      if (!r.ok) $('controlsNote').textContent = r.error;
      loadControls();
    };
    document.addEventListener('keydown', down, true);
  }
  async function loadControls() {
    let r;
    try { r = await call('/api/world/controls'); } catch (e) { $('controlsNote').textContent = e.message; return; }
    const box = $('controlsRows');
    box.replaceChildren();
    if (!r.ok) { $('controlsNote').textContent = r.error; return; }
    $('controlsNote').textContent = r.running ? 'Close the game first: it writes its controls when it closes.' : '';
    let group = '';
    for (const row of r.rows) {
      if (row.group !== group) { group = row.group; box.append(el('h3', group)); }
      const line = el('div', null, 'row control');
      line.dataset.i = row.i;
      const key = el('button', row.keyName || 'Not set', 'ghost key');
      key.onclick = () => capture(row, key);
      line.append(el('span', row.name), key, el('span', row.padName || 'Not set', 'dim pad'));
      box.append(line);
    }
    $('controlsRestore').style.display = r.backup ? '' : 'none';
  }
  $('controlsRestore').onclick = async () => {
    const r = await call('/api/world/controls/restore', {}).catch((e) => ({ ok: false, error: e.message }));
    if (!r.ok) $('controlsNote').textContent = r.error;
    loadControls();
  };

  // ---- app window and shortcut ----
  if (!app) {
    $('appButtons').classList.add('on');
    $('openApp').onclick = () => call('/api/world/open', {}).then(() => { $('appNote').textContent = 'Opening…'; }).catch((e) => { $('appNote').textContent = e.message; });
    $('makeShortcut').onclick = async () => {
      const r = await call('/api/world/shortcut', {}).catch((e) => ({ ok: false, error: e.message }));
      $('appNote').textContent = r.ok ? 'Shortcut made: ' + r.path : r.error;
    };
  }

  // ---- start ----
  (async () => {
    await refresh();
    loadOnline();
    setInterval(() => { if (document.visibilityState === 'visible') loadOnline(); }, 30000);
    slideshow();
    setInterval(refresh, 15000);
    setTimeout(() => {
      if (!status) return;
      if (!status.signedIn) show('signin'); else toTitle();
    }, 900);
  })();
})();
