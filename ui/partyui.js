// The voice party card of the program's page: the party state, the actions, and a
// WebRTC mesh in which every member connects to every other one. Signals go through
// our own routes to the Hub; nothing is recorded.
(() => {
  "use strict";
  const STUN = [{ urls: ["stun:stun.cloudflare.com:3478", "stun:stun.l.google.com:19302"] }, { urls: "stun:stun.nextcloud.com:443" }];
  const rnd = (n) => Array.from(crypto.getRandomValues(new Uint8Array(n)), (b) => "0123456789abcdefghijklmnopqrstuvwxyz"[b % 36]).join("");
  const $ = (id) => document.getElementById(id);
  const mk = (tag, attrs, ...kids) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) { if (k === "class") e.className = v; else if (k.startsWith("on")) e.addEventListener(k.slice(2), v); else e.setAttribute(k, v); }
    for (const k of kids) if (k != null) e.append(k);
    return e;
  };

  const S = {
    tab: "p" + rnd(8),
    hub: null, voiceOff: false,
    party: "",          // the party this page runs
    owner: false, passive: false, started: 0,
    stream: null, mic: false, muted: false, muteSeq: 0, localSeq: 0, localMute: {},
    after: 0, peers: new Map(),  // member id -> peer
    ice: null, iceAt: 0,
    lastReport: "", lastReportAt: 0,
    talkingSelf: false, reportOpen: false, note: "",
    busy: false,
  };

  // A party the user left that the Hub kept them in: the page's shared record (ui.html).
  const leaving = () => (window.OV && window.OV.leaving) || { get: () => null, set() {}, clear() {} };

  const me = () => (S.hub && S.hub.party && S.hub.party.me) || "";
  const members = () => (S.hub && S.hub.party && Array.isArray(S.hub.party.members) ? S.hub.party.members : []);
  const others = () => members().filter((m) => m.id !== me());

  async function api(path, body) {
    const opt = body === undefined ? { cache: "no-store" } : { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) };
    const r = await fetch(path, opt);
    const t = await r.text();
    let j = null;
    try { j = t ? JSON.parse(t) : null; } catch (e) { j = null; }
    if (!r.ok) throw Object.assign(new Error((j && j.error) || t.trim() || "That didn't work"), { reply: j });
    return j;
  }

  // ---- state poll ------------------------------------------------------------
  let pollTimer = 0;
  async function tick(fresh) {
    clearTimeout(pollTimer);
    try {
      const j = await api("/api/party/state" + (fresh ? "?fresh=1" : ""));
      S.hub = j.hub || null; S.voiceOff = !!j.voiceOff;
      const p = S.hub && S.hub.party;
      if (p && p.id && !S.voiceOff) {
        if (S.party !== p.id) { stop(); start(p.id); }
        else if (S.passive) claim();
        else if (S.owner) { mesh(); report(false); }
      } else if (S.party) stop();
    } catch (e) { /* tried again below */ }
    render();
    pollTimer = setTimeout(() => tick(false), 1500);
  }

  // ---- start, claim and stop -----------------------------------------------
  async function start(id) {
    S.party = id; S.owner = false; S.passive = false; S.started = Date.now();
    S.after = 0; S.muteSeq = 0; S.localSeq = 0; S.localMute = {}; S.lastReport = "";
    // left, and still in as far as the Hub is concerned: not heard, also after a reload
    const left = leaving().get("party", id);
    if (left === null) leaving().clear("party");
    else { S.muted = true; S.muteSeq = left; }
    await claim();
  }

  async function claim() {
    const id = S.party;
    const r = await report(true, "starting");
    if (S.party !== id || !r) return;
    if (!r.owner) { S.passive = true; render(); return; }
    if (S.owner) return;
    S.passive = false; S.owner = true;
    await openMic();
    if (S.party !== id) return;
    // Skip what was left from before, then ask every member for a fresh connection.
    try { const j = await api("/api/party/signal?party=" + encodeURIComponent(id) + "&after=0"); for (const s of (j && j.signals) || []) S.after = Math.max(S.after, s.seq || 0); } catch (e) { /* nothing to skip */ }
    for (const m of others()) signal(m.id, "bye", "{}");
    mesh();
    signalLoop(id);
    levelLoop(id);
    render();
  }

  function stop() {
    if (!S.party) return;
    if (S.owner) report(true, "closed");
    for (const id of [...S.peers.keys()]) drop(id);
    if (S.stream) for (const t of S.stream.getTracks()) t.stop();
    S.stream = null; S.mic = false; S.party = ""; S.owner = false; S.passive = false;
  }

  async function openMic() {
    try {
      const want = localStorage.getItem("qz_mic") || "";
      const audio = { echoCancellation: true, noiseSuppression: true, autoGainControl: true };
      if (want) audio.deviceId = { ideal: want };
      S.stream = await navigator.mediaDevices.getUserMedia({ audio });
      S.mic = true;
      for (const t of S.stream.getAudioTracks()) t.enabled = !S.muted;
    } catch (e) { S.stream = null; S.mic = false; }
  }

  async function iceServers() {
    if (S.ice && Date.now() - S.iceAt < 45 * 60 * 1000) return S.ice;
    try {
      const j = await api("/api/voice/ice?party=" + encodeURIComponent(S.party));
      S.ice = j && Array.isArray(j.iceServers) && j.iceServers.length ? j.iceServers : (j && Array.isArray(j.iceServers) ? j.iceServers : STUN);
    } catch (e) { S.ice = STUN; }
    S.iceAt = Date.now();
    return S.ice;
  }

  // ---- mesh ------------------------------------------------------------------
  const offerer = (other) => me() < other;  // the lower id makes the offer

  function peer(id) {
    let p = S.peers.get(id);
    // wasConnected: this member's voice came through once in this party, so a connection
    // that goes is one lost, not one that never worked; heard: the time of each sound
    // source's last frame, so a source that stopped sending counts no more
    if (!p) { p = { id, pc: null, sid: "", since: Date.now(), fails: 0, retryAt: 0, remoteSet: false, pending: [], answered: false, audio: null, level: 0, heardAt: 0, wasConnected: false, heard: new Map() }; S.peers.set(id, p); }
    return p;
  }

  function drop(id) {
    const p = S.peers.get(id);
    if (!p) return;
    if (p.pc) try { p.pc.close(); } catch (e) { /* closed */ }
    if (p.audio) p.audio.remove();
    S.peers.delete(id);
  }

  async function build(p, sid) {
    if (p.pc) try { p.pc.close(); } catch (e) { /* closed */ }
    const pc = new RTCPeerConnection({ iceServers: await iceServers() });
    p.pc = pc; p.sid = sid; p.since = Date.now(); p.remoteSet = false; p.pending = []; p.answered = false;
    if (S.stream) for (const t of S.stream.getAudioTracks()) pc.addTrack(t, S.stream);
    else pc.addTransceiver("audio", { direction: "recvonly" });
    pc.ontrack = (e) => {
      if (!p.audio) { p.audio = mk("audio", { autoplay: "" }); p.audio.dataset.member = p.id; document.body.append(p.audio); }
      p.audio.srcObject = e.streams && e.streams[0] ? e.streams[0] : new MediaStream([e.track]);
      p.audio.muted = !!S.localMute[p.id];
      p.audio.play().catch(() => { /* starts with the next click */ });
    };
    pc.onicecandidate = (e) => { if (e.candidate && p.pc === pc) signal(p.id, "ice", JSON.stringify({ sid, c: e.candidate })); };
    pc.onconnectionstatechange = () => {
      if (p.pc !== pc) return;
      if (pc.connectionState === "connected") { p.fails = 0; p.wasConnected = true; }
      if (pc.connectionState === "failed") { p.fails++; p.retryAt = Date.now() + Math.min(15000, 3000 * p.fails); }
      render(); report(true);
    };
    return pc;
  }

  async function offer(p) {
    const sid = rnd(8);
    const pc = await build(p, sid);
    await pc.setLocalDescription(await pc.createOffer());
    if (p.pc === pc) signal(p.id, "offer", JSON.stringify({ sid, sdp: pc.localDescription }));
  }

  // Brings the connections in line with the members.
  function mesh() {
    if (!S.owner) return;
    const ids = new Set(others().map((m) => m.id));
    for (const id of [...S.peers.keys()]) if (!ids.has(id)) drop(id);
    const now = Date.now();
    for (const id of ids) {
      const p = peer(id), st = p.pc ? p.pc.connectionState : "new";
      if (offerer(id)) {
        if (!p.pc) offer(p);
        else if (st === "failed" && now >= p.retryAt) offer(p);
        else if (st !== "connected" && st !== "failed" && now - p.since > 20000) offer(p);
      } else if (st !== "connected" && now - p.since > 25000) {
        p.since = now;
        signal(id, "bye", "{}");  // asks the offerer for a new offer
      }
    }
  }

  function signal(to, kind, data, party) {
    return api("/api/party/signal", { party: party || S.party, to, kind, data }).catch(() => { /* the next poll tries again */ });
  }

  async function apply(s) {
    const from = s.from, p = from ? peer(from) : null;
    if (!p) return;
    let d = null;
    try { d = s.data ? JSON.parse(s.data) : null; } catch (e) { return; }
    try {
      if (s.kind === "offer" && d && d.sdp && !offerer(from)) {
        const pc = await build(p, d.sid || "");
        await pc.setRemoteDescription(d.sdp);
        p.remoteSet = true;
        for (const c of p.pending.splice(0)) await pc.addIceCandidate(c).catch(() => {});
        await pc.setLocalDescription(await pc.createAnswer());
        if (p.pc === pc) signal(from, "answer", JSON.stringify({ sid: p.sid, sdp: pc.localDescription }));
      } else if (s.kind === "answer" && d && d.sdp && d.sid === p.sid && p.pc && !p.answered && offerer(from)) {
        p.answered = true;
        await p.pc.setRemoteDescription(d.sdp);
        p.remoteSet = true;
        for (const c of p.pending.splice(0)) await p.pc.addIceCandidate(c).catch(() => {});
      } else if (s.kind === "ice" && d && d.c && d.sid === p.sid && p.pc) {
        if (p.remoteSet) await p.pc.addIceCandidate(d.c).catch(() => {}); else p.pending.push(d.c);
      } else if (s.kind === "bye") {
        if (p.pc) try { p.pc.close(); } catch (e) { /* closed */ }
        p.pc = null; p.sid = ""; p.since = Date.now();
        if (offerer(from)) offer(p);
      }
    } catch (e) { console.error(e); }
  }

  async function signalLoop(id) {
    while (S.party === id && S.owner) {
      try {
        const j = await api("/api/party/signal?party=" + encodeURIComponent(id) + "&after=" + S.after);
        const list = (j && Array.isArray(j.signals) ? j.signals : []).filter((s) => s && typeof s.seq === "number" && s.seq > S.after);
        for (const s of list) S.after = Math.max(S.after, s.seq);
        // Only the newest offer of each sender counts.
        const newest = new Map();
        for (const s of list) if (s.kind === "offer") newest.set(s.from, s.seq);
        for (const s of list) {
          if (s.kind === "offer" && newest.get(s.from) !== s.seq) continue;
          await apply(s);
          if (S.party !== id) return;
        }
      } catch (e) { /* polled again */ }
      await new Promise((r) => setTimeout(r, 700));
    }
  }

  // ---- audio levels ------------------------------------------------------------
  async function levelLoop(id) {
    while (S.party === id && S.owner) {
      const now = Date.now();
      let anyConnected = false;
      for (const p of S.peers.values()) {
        if (!p.pc) continue;
        // only sound still arriving counts: a source keeps its last level for seconds
        // after its sender went, and a member gone must not look like one talking
        if (p.pc.connectionState !== "connected") continue;
        anyConnected = true;
        for (const r of p.pc.getReceivers()) {
          const src = r.getSynchronizationSources ? r.getSynchronizationSources() : [];
          for (const s of src) {
            const fresh = p.heard.get(s.source) !== s.timestamp;
            p.heard.set(s.source, s.timestamp);
            if (fresh && typeof s.audioLevel === "number" && s.audioLevel > 0.04) p.heardAt = now;
          }
        }
      }
      S.talkingSelf = false;
      if (anyConnected && S.mic && !S.muted) {
        for (const p of S.peers.values()) {
          if (!p.pc || p.pc.connectionState !== "connected") continue;
          try {
            const st = await p.pc.getStats();
            st.forEach((v) => { if (v.type === "media-source" && v.kind === "audio" && typeof v.audioLevel === "number" && v.audioLevel > 0.04) S.talkingSelf = true; });
          } catch (e) { /* no stats */ }
          break;
        }
      }
      await new Promise((r) => setTimeout(r, 250));
    }
  }

  // ---- reports ---------------------------------------------------------------
  function overall() {
    const list = [...S.peers.values()];
    if (!others().length) return "waiting";
    const states = others().map((m) => { const p = S.peers.get(m.id); return p && p.pc ? p.pc.connectionState : "new"; });
    if (states.some((s) => s === "connected")) return "connected";
    if (list.length && states.every((s) => s === "failed")) return "failed";
    return "connecting";
  }

  async function report(forced, state) {
    if (!S.party) return null;
    const talking = others().filter((m) => { const p = S.peers.get(m.id); return p && Date.now() - p.heardAt < 600 && !S.localMute[m.id]; }).map((m) => m.id);
    if (S.talkingSelf && me()) talking.push(me());
    const conn = {};
    for (const m of others()) { const p = S.peers.get(m.id); conn[m.id] = p && p.pc ? p.pc.connectionState : "new"; }
    const body = { party: S.party, tab: S.tab, state: state || overall(), mic: S.mic, muted: S.muted, talking, conn };
    const text = JSON.stringify(body);
    if (text === S.lastReport && Date.now() - S.lastReportAt < (forced ? 250 : 1000)) return null;
    S.lastReport = text; S.lastReportAt = Date.now();
    let r = null;
    try { r = await api("/api/party/vstate", body); } catch (e) { return null; }
    if (r && typeof r.muteSeq === "number" && r.muteSeq > S.muteSeq) { S.muteSeq = r.muteSeq; setMute(!!r.mute); }
    if (r && typeof r.localSeq === "number" && r.localSeq > S.localSeq) {
      S.localSeq = r.localSeq; S.localMute = r.localMute || {};
      for (const p of S.peers.values()) if (p.audio) p.audio.muted = !!S.localMute[p.id];
    }
    return r;
  }

  function setMute(on) {
    S.muted = on;
    if (!on) leaving().clear("party");  // the user's own unmute: they stay
    if (S.stream) for (const t of S.stream.getAudioTracks()) t.enabled = !on;
    render();
    report(true);
  }

  // ---- actions -----------------------------------------------------------------
  // `what` names the action for a failure the Hub gave it ("Couldn't leave the party").
  async function act(action, extra, what) {
    const p = S.hub && S.hub.party;
    try {
      await api("/api/party/act", Object.assign({ action, party: (p && p.id) || "" }, extra || {}));
    } catch (e) {
      // a Hub that failed it is said the pages' one way; our own refusals in their words
      const hub = window.OV && window.OV.hubFailedAfter ? window.OV.hubFailedAfter(what || "That didn't work", e.reply) : null;
      const msg = e instanceof TypeError ? "Ostrevane Vorn didn't answer" : hub || e.message || "That didn't work";
      if (window.OV && window.OV.toast) window.OV.toast(msg); else alert(msg.text || msg);
      return false;
    }
    tick(true);
    return true;
  }

  const nameOf = (id) => { const m = members().concat((S.hub && S.hub.friends) || []).find((x) => x.id === id); return (m && m.name) || id; };

  async function leave() {
    if (!confirm("Leave the party?")) return;
    // Whoever pressed Leave is heard no more, also while the Hub keeps them in: the
    // microphone stays off until they unmute, in a reloaded page too. The others are told
    // once the Hub took the leave (a bye before it would have them drop the connection
    // and offer it again). Once out, the next party starts as before.
    const was = S.muted, id = S.party, peers = others().map((m) => m.id);
    setMute(true);
    leaving().set("party", id, S.muteSeq);
    if (!(await act("leave", {}, "Couldn't leave the party"))) { render(); return; }
    leaving().clear("party");
    await Promise.all(peers.map((to) => signal(to, "bye", "{}", id)));
    stop();
    S.muted = was;
    render();
  }

  // ---- card ------------------------------------------------------------------
  const nameList = (names) => names.length < 2 ? names.join("") : names.slice(0, -1).join(", ") + " and " + names[names.length - 1];
  // A member whose voice came through before and whose connection is gone now: what this
  // page saw is the connection ending, not why (they may have left, or closed Ostrevane Vorn).
  const lostPeer = (m) => { const p = S.peers.get(m.id); return !!p && p.wasConnected && !(p.pc && p.pc.connectionState === "connected"); };
  function stateLine() {
    if (S.voiceOff) return "Voice is off in Ostrevane Vorn (Online apps > Real voice on phone calls)";
    if (S.passive) return "This party is open in another Ostrevane Vorn window.";
    const list = others();
    if (!list.length) return "Waiting for friends to join...";
    const states = list.map((m) => { const p = S.peers.get(m.id); return p && p.pc ? p.pc.connectionState : "new"; });
    const n = states.filter((s) => s === "connected").length;
    if (n > 0 && !S.mic) return "Connected - no microphone, so they can't hear you";
    if (n === list.length) return S.muted ? "Connected - you're muted" : "Connected to everyone";
    const lost = list.filter(lostPeer).map((m) => m.name || m.id);
    if (n > 0 && lost.length) return "Connected to " + n + " of " + list.length + " - lost the connection to " + nameList(lost) + ", trying again...";
    if (n > 0) return "Connected to " + n + " of " + list.length + " - still connecting...";
    if (lost.length) return "Lost the connection to " + nameList(lost) + ". Trying again...";
    if (states.every((s) => s === "failed") && Date.now() - S.started > 20000) return "Couldn't connect - a firewall or router blocked it. Trying again...";
    return "Connecting voice...";
  }

  function memberStatus(m) {
    // with voice off nothing connects: the player's row says so, the others' say nothing
    if (S.voiceOff) return m.id === me() ? "Voice off" : "";
    const p = S.peers.get(m.id);
    // talking only while someone can hear it
    const heard = S.talkingSelf && [...S.peers.values()].some((x) => x.pc && x.pc.connectionState === "connected");
    if (m.id === me()) return S.muted ? "Muted" : heard ? "Talking" : S.mic ? "Microphone on" : "No microphone";
    if (S.localMute[m.id]) return "Muted for you";
    if (p && Date.now() - p.heardAt < 600) return "Talking";
    const st = p && p.pc ? p.pc.connectionState : "new";
    if (st !== "connected" && lostPeer(m)) return "Connection lost";
    return st === "connected" ? "Connected" : st === "failed" ? "Couldn't connect" : "Connecting...";
  }

  function card() {
    let c = $("partyCard");
    if (!c) {
      c = mk("div", { class: "card", id: "partyCard" });
      const call = $("callCard");
      if (call && call.parentNode) call.parentNode.insertBefore(c, call.nextSibling); else document.body.append(c);
    }
    return c;
  }

  function render() {
    const c = card();
    const h = S.hub, p = h && h.party, invites = (h && Array.isArray(h.invites)) ? h.invites : [];
    const callMode = document.body.classList.contains("call");
    const show = !!p || invites.length > 0 || callMode;
    c.classList.toggle("live", show);
    c.style.display = show ? "" : "none";
    const callCard = $("callCard");
    if (callCard && callMode) callCard.classList.toggle("hidden", (!!p || invites.length > 0) && !callCard.classList.contains("live"));
    const kids = [];
    const max = (h && h.max) || 6;
    kids.push(mk("h3", {}, "OV Phone party" + (p ? " · " + members().length + "/" + max : "")));
    if (p) {
      kids.push(mk("p", { class: "muted", id: "partyState" }, stateLine()));
      const rows = mk("div", { id: "partyMembers" });
      const iAmCreator = p.creator && p.creator === me();
      for (const m of members()) {
        const tags = [m.creator || m.id === p.creator ? "Host" : "", m.id === me() ? "You" : ""].filter(Boolean).join(" · ");
        const status = memberStatus(m);
        const row = mk("div", { class: "row partyMem", "data-id": m.id },
          mk("span", { class: "callInit" }, (m.name || "?").slice(0, 1).toUpperCase()),
          mk("b", {}, m.name || m.id), tags ? mk("span", { class: "small muted" }, " " + tags) : null,
          status ? mk("span", { class: "small partyStatus" }, " " + status) : null);
        if (m.id !== me()) {
          if (!S.voiceOff) row.append(mk("button", { class: "btn", type: "button", title: "Only you stop hearing them", onclick: () => localMute(m.id, !S.localMute[m.id]) }, S.localMute[m.id] ? "Unmute" : "Mute"));
          if (iAmCreator) row.append(mk("button", { class: "btn", type: "button", onclick: () => { if (confirm("Remove " + (m.name || m.id) + " from the party?")) act("kick", { who: m.id }, "Couldn't remove " + (m.name || m.id) + " from the party"); } }, "Remove"));
        }
        rows.append(row);
      }
      for (const m of Array.isArray(p.pending) ? p.pending : []) rows.append(mk("div", { class: "row small muted" }, (m.name || m.id) + " · Invited"));
      kids.push(rows);
      const friends = (h && Array.isArray(h.friends) ? h.friends : []).filter((f) => !f.invited && !members().some((m) => m.id === f.id));
      if (members().length + (p.pending || []).length < max && friends.length) {
        const sel = mk("select", { id: "partyFriend" }, ...friends.map((f) => mk("option", { value: f.id }, (f.name || f.id) + (f.online ? "" : " (offline)"))));
        kids.push(mk("div", { class: "row" }, sel, mk("button", { class: "btn", type: "button", onclick: () => act("invite", { to: sel.value }, "Couldn't invite " + nameOf(sel.value)) }, "Invite")));
      }
      kids.push(mk("div", { class: "row" },
        S.voiceOff ? null : mk("button", { class: "btn", type: "button", id: "partyMuteMe", onclick: () => setMute(!S.muted) }, S.muted ? "Unmute" : "Mute me"),
        mk("button", { class: "btn", type: "button", onclick: () => { S.reportOpen = true; render(); } }, "Report"),
        mk("button", { class: "btn bad", type: "button", id: "partyLeave", onclick: leave }, "Leave")));
      if (S.reportOpen) {
        const who = mk("select", {}, mk("option", { value: "" }, "The whole party"), ...others().map((m) => mk("option", { value: m.id }, m.name || m.id)));
        const note = mk("textarea", { maxlength: "300", placeholder: "What happened? (optional)" });
        kids.push(mk("div", { class: "partyReport" }, mk("label", {}, "Who is it about?"), who, note,
          mk("p", { class: "small muted" }, "Staff get the party, who's in it and the time. No audio - nothing is ever recorded."),
          mk("div", { class: "row" },
            mk("button", { class: "btn pri", type: "button", onclick: async () => { if (await act("report", { who: who.value, note: note.value.slice(0, 300) }, "Couldn't send the report")) { S.reportOpen = false; if (window.OV && window.OV.toast) window.OV.toast("Report sent to staff. Thanks for telling us."); render(); } } }, "Send report"),
            mk("button", { class: "btn", type: "button", onclick: () => { S.reportOpen = false; render(); } }, "Cancel"))));
      }
    } else {
      if (h && h.on === false && h.why) kids.push(mk("p", { class: "muted" }, h.why));
      else if (S.voiceOff) kids.push(mk("p", { class: "muted" }, "Turn on \"Real voice on phone calls\" on the Online apps page to use voice parties."));
      for (const i of invites)
        kids.push(mk("div", { class: "row partyInvite" }, mk("b", {}, i.name || i.from), " invited you to a voice party (" + (i.count || 0) + " in it) ",
          mk("button", { class: "btn pri", type: "button", onclick: () => act("join", { party: i.party }, "Couldn't join the party") }, "Join"),
          mk("button", { class: "btn", type: "button", onclick: () => act("decline", { party: i.party }, "Couldn't turn down the invitation") }, "No thanks")));
      if (!(h && h.on === false)) {
        kids.push(mk("p", { class: "small muted" }, "Talk with up to 5 friends at once. Friends only, invite only. Nothing is recorded."));
        kids.push(mk("button", { class: "btn pri", type: "button", id: "partyCreate", onclick: () => act("create", {}, "Couldn't start a voice party") }, "Start a voice party"));
      }
    }
    const keep = c.querySelector(".partyReport textarea");
    if (keep && S.reportOpen) return;  // do not wipe a note being typed
    const picked = $("partyFriend") ? $("partyFriend").value : "";
    c.replaceChildren(...kids);
    const sel = $("partyFriend");
    if (sel && picked && [...sel.options].some((o) => o.value === picked)) sel.value = picked;  // the choice survives the redraw
  }

  async function localMute(id, on) {
    // The phone's local mute and the card's go through the same wish.
    S.localMute[id] = on;
    const p = S.peers.get(id);
    if (p && p.audio) p.audio.muted = on;
    render();
  }

  // Leaving the page while it owns the party hands it back.
  addEventListener("pagehide", () => {
    if (!S.party || !S.owner) return;
    navigator.sendBeacon("/api/party/vstate", new Blob([JSON.stringify({ party: S.party, tab: S.tab, state: "closed" })], { type: "application/json" }));
  });

  window.OVParty = { state: S, tick, render };
  tick(false);
})();
