// Nearby voice of the online World: one WebRTC audio connection to each wanted nearby
// player (a full mesh), the microphone gated by the mode, the others played at the
// plan's volume and side. The program gives the plan and carries the signals to the Hub;
// nothing is recorded. Every text from the Hub goes in as text, never as markup.
(() => {
  "use strict";
  const STUN = [{ urls: ["stun:stun.cloudflare.com:3478", "stun:stun.l.google.com:19302"] }, { urls: "stun:stun.nextcloud.com:443" }];
  const HARD_MAX = 12;
  const rnd = (n) => Array.from(crypto.getRandomValues(new Uint8Array(n)), (b) => "0123456789abcdefghijklmnopqrstuvwxyz"[b % 36]).join("");
  const $ = (id) => document.getElementById(id);
  const mk = (tag, attrs, ...kids) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) { if (k === "class") e.className = v; else if (k.startsWith("on")) e.addEventListener(k.slice(2), v); else e.setAttribute(k, v); }
    for (const k of kids) if (k != null) e.append(k);
    return e;
  };
  const now = () => Date.now();

  const S = {
    tab: "v" + rnd(8),
    plan: null, seq: -1,
    peers: new Map(),  // player id -> peer
    running: false, owner: false, cursor: 0,
    knockAt: new Map(), talking: new Set(), selfAt: 0,
    stream: null, track: null, mic: "off", level: 0, loudAt: 0, hold: false,
    ice: null, iceAt: 0, reportKey: "", reportAt: 0,
    sigTimer: 0, levelTimer: 0, polling: false,
    ctx: null, ctxAt: 0, analyser: null, buf: null,
    reportFor: "", note: "", msg: "", needClick: false, drawn: "",
  };
  const me = () => (S.plan && S.plan.me) || "";
  const iOffer = (id) => me() !== "" && me() < id;
  const planPeer = (id) => (S.plan && Array.isArray(S.plan.peers) ? S.plan.peers.find((p) => p.id === id) : null);
  const accepts = (id) => { const p = planPeer(id); return !!(p && p.accept); };
  const connected = (p) => p && p.pc && p.pc.connectionState === "connected";

  async function api(path, body) {
    const opt = body === undefined ? { cache: "no-store" } : { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) };
    const r = await fetch(path, opt);
    const t = await r.text();
    let j = null;
    try { j = t ? JSON.parse(t) : null; } catch (e) { j = null; }
    if (!r.ok) throw new Error((j && j.error) || "That didn't work");
    return j;
  }
  function signal(to, kind, payload) {
    api("/api/vox/signal", { to, kind, data: JSON.stringify(payload || {}) }).catch(() => {});
  }

  // ---- main cycle -------------------------------------------------------------
  let tickTimer = 0;
  async function tick() {
    clearTimeout(tickTimer);
    try {
      const cur = [...S.peers.keys()].join(",");
      const plan = await api("/api/vox/state?cur=" + encodeURIComponent(cur));
      if (plan && typeof plan === "object") {
        S.plan = plan;
        if (typeof plan.seq === "number") S.seq = plan.seq;
        await report(false);
        if (plan.on && S.owner) {
          if (!S.running) await start();
          if (plan.mode === "muted") closeMic(); else await openMic();
          sync();
          gate();
        } else if (S.running) stop();
      }
    } catch (e) { /* the next cycle tries again */ }
    render();
    tickTimer = setTimeout(tick, 1000);
  }

  async function waitLoop() {
    for (;;) {
      let w = null;
      try { w = await api("/api/vox/wait?seq=" + S.seq); } catch (e) { w = null; }
      if (!w || typeof w.seq !== "number") { await new Promise((r) => setTimeout(r, 3000)); continue; }
      if (w.seq !== S.seq && S.plan) {
        const modeChanged = w.mode !== S.plan.mode;
        for (const k of ["mode", "ptt", "live", "sens", "outVol", "pan"]) S.plan[k] = w[k];
        gate();
        if (modeChanged) tick(); else render();
      }
      S.seq = w.seq;
    }
  }

  // ---- start and stop ---------------------------------------------------------
  async function start() {
    S.running = true;
    S.cursor = 0;
    try {
      const j = await api("/api/vox/signal?after=0");
      for (const s of (j && Array.isArray(j.signals)) ? j.signals : [])
        if (s && s.kind !== "offer" && s.kind !== "knock" && typeof s.seq === "number" && s.seq > S.cursor) S.cursor = s.seq;
    } catch (e) { /* nothing waiting */ }
    S.sigTimer = setInterval(pollSignals, 600);
    S.levelTimer = setInterval(every100, 100);
    try {
      S.ctx = new (window.AudioContext || window.webkitAudioContext)();
      S.ctxAt = now();
    } catch (e) { S.ctx = null; }
  }
  function stop() {
    clearInterval(S.sigTimer); clearInterval(S.levelTimer);
    S.running = false;
    for (const id of [...S.peers.keys()]) closePeer(id, true);
    closeMic();
    S.talking.clear();
    if (S.ctx) { S.ctx.close().catch(() => {}); S.ctx = null; }
    S.needClick = false;
  }

  // ---- peers ------------------------------------------------------------------
  async function iceConfig() {
    if (S.ice && now() - S.iceAt < 45 * 60 * 1000) return S.ice;
    try {
      const j = await api("/api/voice/ice?world=1");
      if (j && Array.isArray(j.iceServers) && j.iceServers.length) { S.ice = j.iceServers; S.iceAt = now(); return S.ice; }
    } catch (e) { /* the fallback below */ }
    return STUN;
  }
  function closePeer(id, bye) {
    const p = S.peers.get(id);
    if (!p) return;
    S.peers.delete(id);
    try { p.pc.close(); } catch (e) { /* already closed */ }
    if (p.audio) { p.audio.srcObject = null; p.audio.remove(); }
    if (bye) signal(id, "bye");
  }
  async function newPeer(id, sid) {
    closePeer(id, false);
    const pc = new RTCPeerConnection({ iceServers: await iceConfig() });
    const p = { id, pc, sid, remoteSet: false, fails: 0, progressAt: now(), vol: 0, stream: null, audio: null, gain: null, panner: null, hearAt: 0 };
    S.peers.set(id, p);
    p.tx = pc.addTransceiver("audio", { direction: "sendrecv" });
    if (S.track) p.tx.sender.replaceTrack(S.track).catch(() => {});
    pc.onicecandidate = (ev) => { if (ev.candidate && p.sid) signal(id, "ice", Object.assign(ev.candidate.toJSON(), { sid: p.sid })); };
    pc.ontrack = (ev) => attach(p, ev.streams[0] || new MediaStream([ev.track]));
    pc.onconnectionstatechange = () => {
      const st = pc.connectionState;
      if (st === "connected") { p.fails = 0; p.progressAt = now(); }
      if (st === "failed" && iOffer(id) && S.peers.get(id) === p) {
        p.fails++;
        setTimeout(() => { const w = planPeer(id); if (S.running && w && w.want && S.peers.get(id) === p) offer(id); }, Math.min(3000 * p.fails, 15000));
      }
      render(); report(true);
    };
    return p;
  }
  function attach(p, stream) {
    p.stream = stream;
    if (!p.audio) { p.audio = mk("audio", { autoplay: "" }); p.audio.style.display = "none"; document.body.append(p.audio); }
    p.audio.srcObject = stream;
    p.audio.volume = 0;
    p.vol = 0;
    if (S.plan && S.plan.pan && S.ctx) panNodes(p);
    p.audio.play().catch(() => { S.needClick = true; render(); });
  }
  function panNodes(p) {
    if (p.gain || !S.ctx || !p.stream) return;
    try {
      const src = S.ctx.createMediaStreamSource(p.stream);
      p.gain = S.ctx.createGain(); p.gain.gain.value = 0;
      p.panner = S.ctx.createStereoPanner();
      src.connect(p.gain).connect(p.panner).connect(S.ctx.destination);
      p.audio.muted = true;
    } catch (e) { p.gain = null; p.panner = null; }
  }
  function unpan(p) {
    if (!p.gain) return;
    try { p.gain.disconnect(); p.panner.disconnect(); } catch (e) { /* gone */ }
    p.gain = null; p.panner = null;
    if (p.audio) p.audio.muted = false;
  }
  async function offer(id) {
    try {
      const p = await newPeer(id, rnd(8));
      const o = await p.pc.createOffer();
      await p.pc.setLocalDescription(o);
      signal(id, "offer", { type: o.type, sdp: o.sdp, sid: p.sid });
    } catch (e) { /* the next sync tries again */ }
  }
  function knock(id) {
    S.knockAt.set(id, now());
    signal(id, "knock");
  }
  function sync() {
    const wanted = new Set((S.plan.peers || []).filter((p) => p.want).map((p) => p.id));
    for (const id of [...S.peers.keys()]) if (!wanted.has(id)) closePeer(id, true);
    for (const id of wanted) {
      const p = S.peers.get(id);
      if (!p) {
        if (iOffer(id)) offer(id);
        else if (now() - (S.knockAt.get(id) || 0) >= 8000) knock(id);
      } else if (connected(p)) p.progressAt = now();
      else if (iOffer(id) && now() - p.progressAt > 20000) offer(id);
      else if (!iOffer(id) && now() - (S.knockAt.get(id) || 0) > 25000) knock(id);
    }
  }

  // ---- signals ----------------------------------------------------------------
  async function pollSignals() {
    if (S.polling || !S.running) return;
    S.polling = true;
    try {
      const j = await api("/api/vox/signal?after=" + S.cursor);
      const list = (j && Array.isArray(j.signals)) ? j.signals.filter((s) => s && typeof s === "object") : [];
      const lastOffer = new Map();
      list.forEach((s, i) => { if (s.kind === "offer" && typeof s.from === "string") lastOffer.set(s.from, i); });
      for (let i = 0; i < list.length; i++) {
        const s = list[i];
        if (typeof s.seq === "number" && s.seq > S.cursor) S.cursor = s.seq;
        const from = typeof s.from === "string" ? s.from : "";
        if (!from || from === me() || !S.running) continue;
        if (s.kind === "offer" && lastOffer.get(from) !== i) continue;
        let d;
        try { d = JSON.parse(typeof s.data === "string" ? s.data : ""); } catch (e) { continue; }
        if (!d || typeof d !== "object") continue;
        await onSignal(from, String(s.kind || ""), d);
      }
    } catch (e) { /* the next poll tries again */ }
    S.polling = false;
  }
  async function onSignal(from, kind, d) {
    const p = S.peers.get(from);
    try {
      if (kind === "offer" && !iOffer(from)) {
        if (!accepts(from) || (!p && S.peers.size >= ((S.plan && S.plan.hardMax) || HARD_MAX))) return signal(from, "bye");
        if (typeof d.sdp !== "string" || typeof d.sid !== "string") return;
        const q = await newPeer(from, d.sid);
        await q.pc.setRemoteDescription({ type: "offer", sdp: d.sdp });
        q.remoteSet = true;
        q.tx.direction = "sendrecv";
        if (S.track) await q.tx.sender.replaceTrack(S.track);
        const a = await q.pc.createAnswer();
        await q.pc.setLocalDescription(a);
        signal(from, "answer", { type: a.type, sdp: a.sdp, sid: q.sid });
      } else if (kind === "answer") {
        if (p && !p.remoteSet && d.sid === p.sid && typeof d.sdp === "string") {
          await p.pc.setRemoteDescription({ type: "answer", sdp: d.sdp });
          p.remoteSet = true;
        }
      } else if (kind === "ice") {
        if (p && p.remoteSet && d.sid === p.sid) {
          const c = Object.assign({}, d); delete c.sid;
          p.pc.addIceCandidate(c).catch(() => {});
        }
      } else if (kind === "knock") {
        if (iOffer(from) && accepts(from) && (p || S.peers.size < HARD_MAX) && !connected(p)) offer(from);
      } else if (kind === "bye") {
        closePeer(from, false);
      }
    } catch (e) { /* one player's failure leaves the others alone */ }
  }

  // ---- microphone, gate, levels and playback ----------------------------------
  async function openMic() {
    if (S.stream || S.opening) return;
    S.opening = true;
    try {
      const dev = localStorage.getItem("qz_mic") || "";
      const audio = { echoCancellation: true, noiseSuppression: true, autoGainControl: true };
      if (dev) audio.deviceId = { ideal: dev };
      const stream = await navigator.mediaDevices.getUserMedia({ audio });
      if (!S.running || (S.plan && S.plan.mode === "muted")) { stream.getTracks().forEach((t) => t.stop()); return; }
      S.stream = stream;
      S.track = stream.getAudioTracks()[0] || null;
      if (S.track) S.track.enabled = false;
      S.mic = "ok";
      for (const p of S.peers.values()) if (p.tx && S.track) p.tx.sender.replaceTrack(S.track).catch(() => {});
      if (S.ctx) {
        try {
          const src = S.ctx.createMediaStreamSource(new MediaStream([S.track.clone()]));
          S.analyser = S.ctx.createAnalyser(); S.analyser.fftSize = 1024;
          S.buf = new Float32Array(1024);
          src.connect(S.analyser);
        } catch (e) { S.analyser = null; }
      }
      listMics();
    } catch (e) {
      S.mic = e && (e.name === "NotFoundError" || e.name === "OverconstrainedError") ? "none" : "blocked";
    } finally { S.opening = false; }
    render(); report(true);
  }
  function closeMic() {
    if (S.stream) S.stream.getTracks().forEach((t) => t.stop());
    for (const p of S.peers.values()) if (p.tx) p.tx.sender.replaceTrack(null).catch(() => {});
    S.stream = null; S.track = null; S.analyser = null; S.level = 0;
    if (S.mic === "ok") S.mic = "off";
  }
  const threshold = () => -20 - 0.5 * ((S.plan && S.plan.sens) != null ? S.plan.sens : 50);
  const speaking = () => now() - S.loudAt < 600;
  function gate() {
    if (!S.track || !S.plan) return;
    const m = S.plan.mode;
    const open = m === "open" ? speaking() : m === "ptt" ? !!(S.plan.ptt || S.hold) : false;
    if (S.track.enabled !== open) { S.track.enabled = open; render(); report(true); }
  }
  let micList = [];
  async function listMics() {
    try { micList = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === "audioinput"); } catch (e) { micList = []; }
  }
  async function every100() {
    if (S.analyser && S.buf) {
      S.analyser.getFloatTimeDomainData(S.buf);
      let sum = 0;
      for (const v of S.buf) sum += v * v;
      const db = 20 * Math.log10(Math.sqrt(sum / S.buf.length) + 0.000000001);
      S.level = Math.min(1, Math.max(0, (db + 70) / 60));
      if (db > threshold()) S.loudAt = now();
      const meter = $("voxMeter");
      if (meter) meter.style.width = Math.round(S.level * 100) + "%";
    }
    gate();
    if (S.track && S.track.enabled && S.level > 0 && speaking()) S.selfAt = now();
    let changed = false;
    for (const p of S.peers.values()) {
      try {
        for (const r of p.pc.getReceivers()) for (const s of r.getSynchronizationSources ? r.getSynchronizationSources() : [])
          if (s.audioLevel > 0.04 && now() - (s.timestamp || 0) < 500) p.hearAt = now();
      } catch (e) { /* no receivers yet */ }
      const t = now() - p.hearAt < 600;
      if (t !== S.talking.has(p.id)) { if (t) S.talking.add(p.id); else S.talking.delete(p.id); changed = true; }
      playback(p);
    }
    if (S.ctx && S.ctx.state === "suspended" && now() - S.ctxAt > 1500 && !S.needClick) { S.needClick = true; changed = true; }
    if (changed) { render(); report(true); }
  }
  function playback(p) {
    if (!p.audio) return;
    const e = planPeer(p.id);
    const muted = S.plan && S.plan.localMute && S.plan.localMute[p.id];
    const out = S.plan && typeof S.plan.outVol === "number" ? S.plan.outVol : 80;
    const target = !e || muted ? 0 : Math.min(1, Math.max(0, (e.vol || 0) * out / 100));
    p.vol += (target - p.vol) * 0.35;
    if (Math.abs(target - p.vol) < 0.005) p.vol = target;
    if (S.plan && S.plan.pan && S.ctx) panNodes(p); else unpan(p);
    if (p.gain) {
      p.gain.gain.setTargetAtTime(p.vol, S.ctx.currentTime, 0.05);
      p.panner.pan.setTargetAtTime(e ? e.pan || 0 : 0, S.ctx.currentTime, 0.15);
    } else p.audio.volume = p.vol;
  }
  function resume() {
    const tries = [];
    if (S.ctx && S.ctx.state === "suspended") tries.push(S.ctx.resume());
    for (const p of S.peers.values()) if (p.audio) tries.push(p.audio.play());
    Promise.all(tries).then(() => { if (S.needClick) { S.needClick = false; render(); } }).catch(() => {});
  }
  addEventListener("pointerdown", resume);

  // ---- report -------------------------------------------------------------------
  async function report(force) {
    const conn = {};
    for (const [id, p] of S.peers) conn[id] = p.pc ? p.pc.connectionState || "new" : "new";
    const self = !!(S.track && S.track.enabled && now() - S.selfAt < 500);
    const body = { tab: S.tab, state: S.running ? "on" : "idle", mic: S.mic, conn, talking: [...S.talking].sort(), self };
    const key = JSON.stringify([body.state, body.mic, body.talking, conn, self]);
    if (key === S.reportKey && now() - S.reportAt < (force ? 200 : 1000)) return;
    S.reportKey = key; S.reportAt = now();
    try {
      const j = await api("/api/vox/vstate", body);
      S.owner = !!(j && j.owner);
    } catch (e) { /* the next cycle reports again */ }
  }
  addEventListener("pagehide", () => {
    if (!S.running) return;
    navigator.sendBeacon("/api/vox/vstate", new Blob([JSON.stringify({ tab: S.tab, state: "closed" })], { type: "application/json" }));
  });

  // ---- display and actions ----------------------------------------------------
  async function set(body) {
    try { await api("/api/vox/set", body); } catch (e) { /* the next cycle shows what holds */ }
    tick();
  }
  async function act(action, who, note) {
    try {
      const j = await api("/api/vox/act", { action, who, note: note || "" });
      S.msg = (j && j.message) || "Done";
      return true;
    } catch (e) {
      S.msg = e instanceof TypeError ? "Ostrevane Vorn didn't answer" : (e.message || "That didn't work");
      return false;
    } finally { render(); }
  }
  function box() {
    let b = $("voxBox");
    if (b) return b;
    b = mk("div", { id: "voxBox" });
    if (document.body.classList.contains("call")) {
      const c = mk("div", { class: "card", id: "voxCard" }, b);
      const call = $("callCard");
      if (call && call.parentNode) call.parentNode.insertBefore(c, call.nextSibling); else document.body.append(c);
    } else {
      const open = $("worldOpen");
      const card = open && open.closest(".card");
      (card || document.body).append(b);
    }
    return b;
  }
  function statusLine() {
    const p = S.plan;
    if (!p) return "Waiting for Ostrevane Vorn...";
    if (!p.inWorld) return "Join Ostrevane World in the game to talk with players near you.";
    if (!p.on) return p.why || "Nearby voice is off right now.";
    if (!S.owner) return "Nearby voice runs in another Ostrevane Vorn window.";
    const near = (p.peers || []).filter((e) => e.d <= 250).length;
    let line = near ? near + (near === 1 ? " player" : " players") + " near you, " + [...S.peers.values()].filter(connected).length + " connected"
      : "Nobody within 250 m right now";
    if (p.mode === "muted") line += " - you're muted (they can't hear you)";
    else if (S.mic === "blocked") line += " - the browser blocked the microphone";
    else if (S.mic === "none") line += " - no microphone found";
    return line;
  }
  function stateWord(e) {
    if (S.plan.localMute && S.plan.localMute[e.id]) return "muted for you";
    if (S.talking.has(e.id)) return "talking";
    if (e.party) return "in your party";
    const peer = S.peers.get(e.id);
    if (peer) { const st = peer.pc.connectionState; return st === "connected" ? "connected" : st === "failed" ? "couldn't connect" : "connecting"; }
    return e.d > 250 ? "too far" : "not connected";
  }
  function slider(label, key, value, onInput) {
    const r = mk("input", { type: "range", min: "0", max: "100", value: String(value), id: "vox_" + key });
    r.addEventListener("input", () => { S.plan[key] = Number(r.value); if (onInput) onInput(); });
    r.addEventListener("change", () => set({ [key]: Number(r.value) }));
    return mk("label", { class: "row small" }, label + " ", r);
  }
  function render() {
    const b = box();
    const card = $("voxCard");
    const p = S.plan;
    if (card) card.style.display = (p && (p.inWorld || p.mode !== "muted")) ? "" : "none";
    const focus = document.activeElement;
    if (S.hold || (focus && b.contains(focus) && /^(SELECT|INPUT|TEXTAREA)$/.test(focus.tagName))) return;
    const live = S.track && S.track.enabled;
    const dot = mk("span", { class: "voxDot" });
    dot.style.cssText = "display:inline-block;width:.7em;height:.7em;border-radius:50%;margin-right:.4em;background:" +
      (p && p.mode === "muted" ? "#c33" : live ? "#2a2" : "#999") + (live && now() - S.selfAt < 500 ? ";box-shadow:0 0 0 4px rgba(40,170,40,.35)" : "");
    const kids = [mk("h3", {}, dot, "Nearby voice" + (p && p.srv === "play" ? " · play map" : "")), mk("p", { class: "muted", id: "voxStatus" }, statusLine())];
    if (p) {
      const modes = mk("div", { class: "row" });
      for (const [m, label] of [["muted", "Muted"], ["ptt", "Push-to-talk"], ["open", "Open mic"]])
        modes.append(mk("button", { class: "btn" + (p.mode === m ? " pri" : ""), type: "button", "data-mode": m, onclick: () => set({ mode: m }) }, label));
      kids.push(modes);
      if (p.mode === "ptt") {
        kids.push(mk("p", { class: "small" }, "Hold ", mk("b", {}, "Left Alt + V"), " in the game to talk (Options > Controls to change it)."));
        const hold = mk("button", { class: "btn", type: "button", id: "voxHold" }, "Hold to talk");
        const up = () => { S.hold = false; gate(); render(); };
        hold.addEventListener("pointerdown", () => { S.hold = true; gate(); });
        hold.addEventListener("pointerup", up); hold.addEventListener("pointerleave", () => { if (S.hold) up(); });
        kids.push(hold);
      }
      if (p.mode === "open") kids.push(slider("Sensitivity", "sens", p.sens));
      if (p.mode !== "muted") {
        const sel = mk("select", { id: "voxMic" });
        if (!micList.length) sel.append(mk("option", { value: "" }, "Default microphone"));
        micList.forEach((d, i) => sel.append(mk("option", { value: d.deviceId }, d.label || "Microphone " + (i + 1))));
        sel.value = localStorage.getItem("qz_mic") || "";
        sel.addEventListener("change", () => { localStorage.setItem("qz_mic", sel.value); closeMic(); if (S.running) openMic(); });
        kids.push(mk("label", { class: "row small" }, "Microphone ", sel));
        const meter = mk("div", { id: "voxMeter" }); meter.style.cssText = "height:100%;background:#2a2;width:" + Math.round(S.level * 100) + "%";
        const bar = mk("div", { class: "voxLevel" }, meter); bar.style.cssText = "position:relative;height:.5em;background:#ddd;width:12em";
        if (p.mode === "open") { const t = mk("span"); t.style.cssText = "position:absolute;top:0;bottom:0;width:2px;background:#333;left:" + Math.round(Math.min(1, Math.max(0, (threshold() + 70) / 60)) * 100) + "%"; bar.append(t); }
        kids.push(mk("div", { class: "row small" }, "Input level ", bar));
      }
      kids.push(slider("Their volume", "outVol", p.outVol));
      kids.push(mk("div", { class: "row small" }, "Left / right ",
        mk("button", { class: "btn small", type: "button", id: "voxPan", onclick: () => set({ pan: !p.pan }) }, p.pan ? "On" : "Off"),
        mk("span", { class: "muted" }, " Hear where they are (headphones work best)")));
      if (p.on) {
        const list = mk("div", { id: "voxPeers" });
        for (const e of (p.peers || []).filter((x) => x.d <= 300)) {
          const muted = !!(p.localMute && p.localMute[e.id]);
          list.append(mk("div", { class: "row voxPeer", "data-id": e.id },
            mk("b", {}, e.name || e.id), mk("span", { class: "small muted" }, " " + Math.round(e.d) + " m · " + stateWord(e) + " "),
            mk("button", { class: "btn small", type: "button", onclick: () => set({ mute: { who: e.id, on: !muted } }) }, muted ? "Unmute" : "Mute"),
            mk("button", { class: "btn small", type: "button", onclick: async () => {
              if (!confirm("Block " + (e.name || e.id) + "? You won't hear or see each other in Ostrevane World, and it unfriends you.")) return;
              if (await act("block", e.id)) closePeer(e.id, true);
            } }, "Block"),
            mk("button", { class: "btn small", type: "button", onclick: () => { S.reportFor = e.id; S.note = ""; render(); } }, "Report")));
          if (S.reportFor === e.id) {
            const note = mk("textarea", { maxlength: "280", placeholder: "What happened? (optional)" });
            note.value = S.note;
            note.addEventListener("input", () => { S.note = note.value; });
            list.append(mk("div", { class: "voxReport" }, note,
              mk("p", { class: "small muted" }, "Staff get who, when and where. No audio - nothing is ever recorded."),
              mk("div", { class: "row" },
                mk("button", { class: "btn pri", type: "button", onclick: async () => { if (await act("report", e.id, S.note.trim())) { S.reportFor = ""; render(); } } }, "Send report"),
                mk("button", { class: "btn", type: "button", onclick: () => { S.reportFor = ""; render(); } }, "Cancel"))));
          }
        }
        kids.push(list);
      }
      if (S.needClick) kids.push(mk("button", { class: "btn pri", type: "button", id: "voxStart", onclick: resume }, "Click to start nearby voice"));
      if (S.msg) kids.push(mk("p", { class: "small", id: "voxMsg" }, S.msg));
    }
    kids.push(mk("p", { class: "small muted" }, "Players within about 250 m hear you, louder when closer. Muted by default. Nothing is recorded."));
    // A drawing like the last one leaves the box as it is (the keyboard's place with it).
    const fresh = mk("div", {}, ...kids);
    if (fresh.innerHTML === S.drawn && b.firstChild) return;
    S.drawn = fresh.innerHTML;
    b.replaceChildren(...fresh.childNodes);
  }
  // A field held the drawing off while it had the focus: draw once it lets go.
  document.addEventListener("focusout", (e) => {
    const b = $("voxBox");
    if (b && b.contains(e.target) && /^(SELECT|INPUT|TEXTAREA)$/.test(e.target.tagName)) setTimeout(render, 0);
  });

  window.OVVox = { state: S, tick, render };
  tick();
  waitLoop();
})();
