// Pages of the third desktop batch: Screenshots, Clips, My stats, Performance, Friends, Notifications and Phone backup. Runs only inside the UI page.
(function () {
  "use strict";
  const OV = window.OV;
  if (!OV || typeof OV.addPage !== "function") return;  // not the UI page
  const el = OV.el;
  const DOWN = "Ostrevane Vorn isn't answering. Is it still running?";

  async function ask(path) {
    let r;
    try { r = await fetch(path, { cache: "no-store" }); } catch (e) { throw new Error(DOWN); }
    if (!r.ok) throw new Error(DOWN);
    try { return await r.json(); } catch (e) { throw new Error(DOWN); }
  }
  // A POST of JSON; a reply of {"ok": false} throws its error, the reply kept with it.
  async function send(path, body) {
    let r;
    try { r = await fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) }); } catch (e) { throw new Error(DOWN); }
    let j = null;
    try { j = await r.json(); } catch (e) { throw new Error(DOWN); }
    if (!j || j.ok === false) throw Object.assign(new Error((j && j.error) || "That didn't work"), { reply: j });
    return j;
  }
  // What failed, then the answer's own words (often the Hub's) as the detail; the Hub
  // away in the pages' one way.
  function failed(what, e) {
    const away = OV.hubAwayAfter(what, e && e.reply);
    if (away) return away;
    const m = e && e.message ? String(e.message) : "";
    return m === DOWN ? DOWN : what + (m ? ": " + m : ".");
  }
  function kv(rows) {
    const dl = el("dl", { class: "kv" });
    for (const [k, v] of rows) if (v != null && v !== "") dl.append(el("dt", { text: k }), el("dd", { text: String(v) }));
    return dl;
  }
  function hours(min) {
    const m = Math.round(Number(min) || 0);
    return m < 60 ? m + " min" : Math.floor(m / 60) + " h " + (m % 60) + " min";
  }
  function money(v) { return Number(v || 0).toLocaleString(undefined, { maximumFractionDigits: 0 }); }

  // ---- Screenshots -------------------------------------------------------------
  (function shotsPage() {
    const spage = OV.addPage("shots");
    const sMsg = el("p", { class: "muted", id: "shotsMsg", text: "Looking for your screenshots…" });
    const sList = el("div", { id: "shotsList", style: "display:grid;grid-template-columns:repeat(auto-fill,minmax(200px,1fr));gap:10px" });
    const sOpen = el("button", { class: "btn", type: "button", id: "shotsOpen", text: "Open the folder" });
    const sPick = el("select", { id: "shotsPick", "aria-label": "Screenshot to share" });
    const sText = el("textarea", { id: "shotsText", rows: "3", maxlength: "2000", placeholder: "Say something about it (optional)" });
    const sAud = el("select", { id: "shotsAudience", "aria-label": "Who can see it" }, el("option", { value: "public", text: "Everyone" }), el("option", { value: "friends", text: "Friends only" }));
    const sShare = el("button", { class: "btn pri", type: "button", id: "shotsShare", text: "Share on Acrefolio" });
    const sSign = el("p", { class: "small muted", id: "shotsSignIn" });
    spage.append(sMsg, el("div", { class: "grid" },
      el("div", { class: "card wide" }, el("h3", { text: "Your screenshots" }), sList, el("p", {}, sOpen)),
      el("div", { class: "card" }, el("h3", { text: "Share one" }), sPick, sText, sAud, el("p", {}, sShare), sSign)));
    let seen = 0;
    try { seen = Number(JSON.parse(localStorage.getItem("b3_shots_seen") || "0")) || 0; } catch (e) { seen = 0; }
    let sBusy = false, lastShots = "";
    const size = (b) => (Number(b) || 0) >= 1048576 ? ((Number(b) || 0) / 1048576).toFixed(1) + " MB" : Math.round((Number(b) || 0) / 1024) + " KB";
    const when = (t) => new Date((Number(t) || 0) * 1000).toLocaleString();
    async function loadShots() {
      if (sBusy) return;
      sBusy = true;
      try {
        const j = await ask("/api/shots");
        // newest first, whatever order the list came in; shots of the same second by their
        // number in the name, the higher (later) one first
        const shots = (Array.isArray(j.shots) ? j.shots : []).slice().sort((a, b) => (Number(b.at) || 0) - (Number(a.at) || 0)
          || String(b.name).localeCompare(String(a.name), undefined, { numeric: true }));
        sMsg.className = "muted";
        sMsg.textContent = !j.hasFolder ? "Ostrevane Vorn hasn't found your game folder yet. Start the game once with Ostrevane, or set it under Settings."
          : shots.length ? shots.length + " screenshots in " + j.folder : "No screenshots yet. Take one in the game, and it shows up here.";
        sSign.textContent = j.signedIn ? "" : "Sign in to the Ostrevane Hub first (Ostrevane Hub page) to share.";
        sShare.disabled = !j.signedIn || !shots.length;
        const key = JSON.stringify(shots);
        if (key !== lastShots) {
          lastShots = key;
          const picked = sPick.value;
          sList.replaceChildren(...shots.map((sh) => {
            const name = String(sh.name);
            const img = el("img", { class: "shotThumb", alt: name, loading: "lazy", src: "/api/wall/shot?w=320&f=" + encodeURIComponent(name),
              style: "width:100%;aspect-ratio:16/9;object-fit:cover;border-radius:8px;background:var(--card2);cursor:pointer;display:block" });
            img.addEventListener("click", () => { sPick.value = name; });
            return el("figure", { class: "shot", "data-name": name, style: "margin:0" }, img,
              el("figcaption", { class: "small" }, el("b", { text: name }), el("br"), size(sh.size) + " · " + when(sh.at),
                (Number(sh.at) || 0) > seen ? el("span", { class: "pill ok", style: "margin-left:6px", text: "New" }) : null));
          }));
          sPick.replaceChildren(...shots.map((sh) => el("option", { value: String(sh.name), text: String(sh.name) })));
          if (shots.some((sh) => sh.name === picked)) sPick.value = picked;
        }
        const newest = shots.reduce((m, sh) => Math.max(m, Number(sh.at) || 0), 0);
        if (newest > seen) {
          seen = newest;
          try { localStorage.setItem("b3_shots_seen", JSON.stringify(seen)); } catch (e) { /* not kept */ }
        }
      } catch (e) {
        sMsg.className = "err";
        sMsg.textContent = e.message;
      } finally {
        sBusy = false;
      }
    }
    sOpen.addEventListener("click", async () => { try { await send("/api/shots/open", {}); } catch (e) { OV.toast(e.message); } });
    sShare.addEventListener("click", async () => {
      sShare.disabled = true;
      try {
        const j = await send("/api/shots/share", { f: sPick.value, text: sText.value, audience: sAud.value });
        sText.value = "";
        OV.toast("Shared on Acrefolio");
        if (j.id) sSign.textContent = "Shared (post " + j.id + ").";
      } catch (e) { OV.toast(failed("Couldn't share the screenshot", e)); } finally { sShare.disabled = false; }
    });
    setInterval(() => { if (shownPage("shots")) loadShots(); }, 5000);
    document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "shots") loadShots(); });
    if (location.hash.replace(/^#\/?/, "") === "shots") loadShots();
  })();

  // ---- Clips -------------------------------------------------------------------
  (function clipsPage() {
    const cpage = OV.addPage("clips");
    const cState = el("p", { id: "clipsState", class: "muted", text: "Looking…" });
    const cRecord = el("button", { id: "clipsRecord", class: "btn pri", type: "button", text: "Save the last 30 seconds" });
    const cDir = el("p", { class: "small muted", id: "clipsDir" });
    const cList = el("div", { id: "clipsList" });
    const cOpen = el("button", { id: "clipsOpen", class: "btn", type: "button", text: "Open the folder" });
    const cHow = el("p", { class: "hint", id: "clipsHow" });
    cpage.append(el("div", { class: "grid" },
      el("div", { class: "card" }, el("h3", { text: "Game capture" }), cState, el("p", {}, cRecord),
        cHow),
      el("div", { class: "card wide" }, el("h3", { text: "Your clips" }), cDir, cList, el("p", {}, cOpen))));
    let cBusy = false, waitAfter = 0, lastClips = "";
    async function loadClips() {
      if (cBusy) return;
      cBusy = true;
      try {
        const j = await ask("/api/clips");
        const cap = j.capture || {}, win = OV.onWindows;
        // Windows' Game Bar saves the clip there; elsewhere a recorder listening for the same keys does
        const keys = j.keys || (win ? "Win + Alt + G" : "Super + Alt + G");
        cHow.textContent = win ? "Windows saves the clip itself (Win + Alt + G). Turn on game capture and \"Record what happened\" in Windows' settings (Gaming, Captures)."
          : "There's no Game Bar on Linux: Ostrevane Vorn presses Super + Alt + G in the game, so a screen recorder that keeps the last seconds (for example OBS's replay buffer) must save on those keys, into the folder below.";
        cState.className = !win ? "muted" : cap.state === "on" ? "" : cap.state === "unknown" ? "muted" : "err";
        cState.textContent = win ? String(cap.detail || "") : "Ostrevane Vorn couldn't tell whether a recorder is set up. If the keys save nothing, set one up as below.";
        cRecord.disabled = !j.running;
        cRecord.title = j.running ? "Presses " + keys + " in the game" : "Start Farming Simulator 25 first";
        cDir.textContent = j.dirFound ? String(j.dir) : j.dir ? (win ? "Windows hasn't made the clips folder yet (" + j.dir + ")." : "The clips folder isn't there yet (" + j.dir + "): your recorder makes it, or make it yourself.") : "The clips folder wasn't found.";
        const clips = Array.isArray(j.clips) ? j.clips : [];
        if (waitAfter && clips.some((c) => (Number(c.at) || 0) >= waitAfter)) { waitAfter = 0; OV.toast("The clip is saved"); }
        const key = JSON.stringify(clips);
        if (key !== lastClips) {
          lastClips = key;
          cList.replaceChildren(...(clips.length ? clips.map((c) => el("p", { class: "small" }, el("button", { class: "btn", type: "button", text: "Play", on: { click: async () => {
            try { await send("/api/clips/open", { f: c.name }); } catch (e) { OV.toast(e.message); }
          } } }), " " + c.name + " · " + ((Number(c.size) || 0) / 1048576).toFixed(1) + " MB · " + new Date((Number(c.at) || 0) * 1000).toLocaleString()))
            : [el("p", { class: "muted", text: "No clips yet." })]));
        }
      } catch (e) {
        cState.className = "err";
        cState.textContent = e.message;
      } finally {
        cBusy = false;
      }
    }
    cRecord.addEventListener("click", async () => {
      try { const j = await send("/api/clips/record", {}); waitAfter = Number(j.at) || 0; OV.toast("Saving the clip…"); } catch (e) { OV.toast(e.message); }
    });
    cOpen.addEventListener("click", async () => { try { await send("/api/clips/open", {}); } catch (e) { OV.toast(e.message); } });
    setInterval(() => { if (shownPage("clips")) loadClips(); }, 4000);
    document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "clips") loadClips(); });
    if (location.hash.replace(/^#\/?/, "") === "clips") loadClips();
  })();

  // ---- My stats --------------------------------------------------------------
  const page = OV.addPage("stats");
  const msg = el("p", { class: "muted", id: "statsMsg", text: "Adding up…" });
  const gameCard = el("div", { class: "card", id: "statsGame" }, el("h3", { text: "Your farms" }));
  const odoCard = el("div", { class: "card", id: "statsOdo" }, el("h3", { text: "Distance driven" }));
  const hubCard = el("div", { class: "card", id: "statsHub" }, el("h3", { text: "On the Ostrevane Hub" }));
  page.append(msg, el("div", { class: "grid" }, gameCard, odoCard, hubCard));
  const body = (card, ...kids) => { card.replaceChildren(card.firstChild, ...kids.filter(Boolean)); };

  let busy = false;
  async function load() {
    if (busy) return;
    busy = true;
    try {
      const j = await ask("/api/mystats");
      msg.className = "muted";
      msg.textContent = "";
      if (j.noGame) {
        body(gameCard, el("p", { class: "muted", text: "Ostrevane Vorn hasn't found your game folder yet. Start the game once with Ostrevane, or set it under Settings." }));
      } else if (j.saves) {
        const s = j.saves, list = Array.isArray(s.list) ? s.list : [];
        // counted as the Savegames page counts them: a save that can't be read too, said apart
        const n = Number(s.count) || 0, bad = Number(s.unreadable) || 0;
        const saves = n + (!bad ? "" : n === 1 ? ", which can't be read" : ", " + bad + " of them can't be read");
        body(gameCard, kv([["Savegames", saves], ["Play time", hours(s.minutes)]]),
          ...list.map((g) => el("p", { class: "small statsSave" }, "#" + g.slot + " ", OV.uname(g.name || g.map || ""),
            " · " + money(g.money) + " · " + (g.playTime || hours(g.minutes)))));
      }
      if (j.odometer) {
        const km = (Number(j.odometer.meters) || 0) / 1000;
        body(odoCard, kv([["Vehicles", j.odometer.vehicles], ["Total", km.toLocaleString(undefined, { maximumFractionDigits: 1 }) + " km"]]));
      } else {
        body(odoCard, el("p", { class: "muted", text: "No distances yet. Drive a little with the mod on." }));
      }
      const h = j.hub || {};
      if (!h.signedIn) body(hubCard, el("p", { class: "muted", text: "Sign in to the Ostrevane Hub to see your profile here." }));
      else if (h.error) {
        const p = el("p", { class: "err", text: String(h.error) });
        const away = OV.hubAway(h);
        if (away) OV.sayFailure(p, away);
        body(hubCard, p);
      }
      else {
        // a count the Hub didn't send shows as "—", never as a 0
        const count = (v) => (typeof v === "number" ? v : "—");
        const none = ["posts", "friends", "followers", "following"].filter((k) => typeof h[k] !== "number");
        body(hubCard, kv([["Name", h.name], ["Member", h.member], ["Posts", count(h.posts)], ["Friends", count(h.friends)],
        ["Followers", count(h.followers)], ["Following", count(h.following)],
        ["Since", h.since ? new Date(Number(h.since) * (Number(h.since) < 1e12 ? 1000 : 1)).toLocaleDateString() : ""],
        ["Badges", h.badgesAll ? h.badges + " of " + h.badgesAll : ""]]),
        none.length ? el("p", { class: "small muted", text: "—: the Hub didn't send " + (none.length === 4 ? "these numbers" : none.join(", ")) + "." }) : null);
      }
    } catch (e) {
      msg.className = "err";
      msg.textContent = e.message;
    } finally {
      busy = false;
    }
  }
  document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "stats") load(); });
  if (location.hash.replace(/^#\/?/, "") === "stats") load();
  // ---- Performance -------------------------------------------------------------
  // Each call renews the mod's sampling request; closing the page ends the sampling.
  const perf = OV.addPage("perf");
  const pMsg = el("p", { class: "muted", id: "perfMsg", text: "Asking the game…" });
  const pHead = el("div", { id: "perfHead" });
  const pRows = el("tbody", { id: "perfRows" });
  perf.append(el("div", { class: "card wide" }, el("h3", { text: "Frame time of the Ostrevane parts" }), pMsg, pHead,
    el("table", { class: "perfTable" }, el("thead", {}, el("tr", {}, ...["Part", "Update ms", "Draw ms", "Peak ms", "Share of a frame"].map((t) => el("th", { text: t })))), pRows)));
  const ms = (v) => (Number(v) || 0).toFixed(2);
  let pBusy = false;
  async function perfTick() {
    if (!shownPage("perf") || pBusy) return;
    pBusy = true;
    try {
      const j = await OV.post("/api/perf", {});
      if (!j || !j.ok) { pMsg.className = "err"; pMsg.textContent = String((j && j.error) || "That didn't work."); return; }
      const sm = j.summary;
      pMsg.className = j.running && sm && sm.fresh ? "muted" : "err";
      pMsg.textContent = !j.running ? "Farming Simulator 25 isn't running" + (sm ? ": these are the last figures it sent." : ".")
        : !sm ? "Waiting for the first figures from the game…" : sm.fresh ? "Live figures from the game." : "The figures are " + sm.age + " s old; is the Ostrevane mod loaded?";
      if (!sm) { pHead.replaceChildren(); pRows.replaceChildren(); return; }
      pHead.replaceChildren(kv([["Frames per second", Math.round(Number(sm.fps) || 0)], ["Frame time", ms(sm.frameMs) + " ms"],
        ["Slowest frame", ms(sm.worstMs) + " ms"], ["Ostrevane parts", ms(sm.ovMs) + " ms (" + (Number(sm.ovShare) || 0).toFixed(1) + " %)"],
        ["Frames measured", (sm.sampled || 0) + " of " + (sm.frames || 0)], ["Game", sm.mp ? "multiplayer" : "single player"]]));
      const parts = Array.isArray(sm.parts) ? sm.parts : [];
      pRows.replaceChildren(...parts.map((p) => el("tr", {}, el("td", { text: String(p.label || p.name || "") }), el("td", { text: ms(p.upd) }),
        el("td", { text: ms(p.drw) }), el("td", { text: ms(p.peak) }), el("td", { text: (Number(p.share) || 0).toFixed(1) + " %" }))));
    } catch (e) {
      pMsg.className = "err";
      pMsg.textContent = e.message;
    } finally {
      pBusy = false;
    }
  }
  function shownPage(id) { return location.hash.replace(/^#\/?/, "") === id && document.visibilityState === "visible"; }
  setInterval(perfTick, 3000);
  document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "perf") perfTick(); });
  if (shownPage("perf")) perfTick();

  // ---- Friends ---------------------------------------------------------------
  (function () {
    const fpage = OV.addPage("friends");
    const fmsg = el("p", { class: "muted", id: "frMsg", text: "Asking the Hub…" });
    const fcounts = el("p", { class: "small", id: "frCounts" });
    const fhide = el("input", { type: "checkbox", id: "frHide" });
    const fhideRow = el("label", { class: "sw hidden", id: "frHideRow" }, fhide, " Appear offline to friends");
    const ferr = el("p", { class: "err", id: "frStatusErr" });
    const frows = el("div", { id: "frRows" });
    const freqs = el("div", { id: "frRequests" });
    fpage.append(el("div", { class: "card" }, el("h3", { text: "Friends" }), fmsg, fcounts, freqs, fhideRow, ferr, frows));
    function statusText(f) {
      if (f.status === "playing") return "Playing " + [f.game, f.level, f.server].filter(Boolean).join(" · ");
      return f.status === "online" ? "Online" : "Offline";
    }
    let fbusy = false;
    async function loadFriends() {
      if (fbusy) return;
      fbusy = true;
      try {
        const j = await ask("/api/b3friends");
        if (!j.ok) {
          fmsg.className = j.signedOut ? "muted" : "err";
          if (OV.hubAway(j)) OV.sayFailure(fmsg, OV.hubAway(j));
          else fmsg.textContent = j.error || "That didn't work";
          frows.replaceChildren(); freqs.replaceChildren(); fcounts.textContent = ""; fhideRow.classList.add("hidden"); ferr.textContent = ""; return;
        }
        fmsg.textContent = "";
        const list = Array.isArray(j.friends) ? j.friends : [];
        fcounts.textContent = j.playing + " playing · " + j.online + " of " + list.length + " online · " + j.requests + " friend request" + (Number(j.requests) === 1 ? "" : "s");
        // the requests the count names, each by name, and where they are answered
        const reqs = Array.isArray(j.incoming) ? j.incoming : [];
        freqs.replaceChildren(...(reqs.length ? [el("h4", { text: reqs.length === 1 ? "Friend request" : "Friend requests" }),
          ...reqs.map((r) => el("div", { class: "row frRequest", "data-id": r.id }, el("span", { class: "callInit", text: r.initial || "?" }),
            el("b", {}, OV.uname(r.name || r.id)), el("span", { class: "small muted", text: "wants to be your friend" }))),
          el("p", { class: "small muted", text: "Answer friend requests from the phone in the game, or on the Hub's website." })] : []));
        fhideRow.classList.toggle("hidden", j.hideOnline === undefined);
        if (j.hideOnline !== undefined) fhide.checked = !!j.hideOnline;
        ferr.textContent = j.statusError || "";
        if (!list.length) { frows.replaceChildren(el("p", { class: "muted", text: "No friends yet. Add some on the Hub's website." })); return; }
        frows.replaceChildren(...list.map((f) => el("div", { class: "row frRow", "data-id": f.id },
          el("span", { class: "callInit", text: f.initial || "?" }),
          el("b", {}, OV.uname(f.name || f.id)),
          f.ai ? el("span", { class: "pill", text: "AI" }) : "",
          f.staff ? el("span", { class: "pill", text: f.staff }) : "",
          el("span", { class: "small frStatus", text: statusText(f) }),
          f.farm ? el("span", { class: "small muted" }, OV.uname(f.farm)) : "",
          el("button", { class: "btn", type: "button", text: "Message", on: { click: async () => {
            try { await send("/api/b3friends/chat", { id: f.id }); OV.toast("Opening the chat in your browser"); } catch (e) { OV.toast(e.message); }
          } } }))));
      } catch (e) {
        fmsg.className = "err";
        fmsg.textContent = e.message;
      } finally {
        fbusy = false;
      }
    }
    fhide.addEventListener("change", async () => {
      try { const j = await send("/api/b3friends/hide", { hide: fhide.checked }); fhide.checked = !!j.hide; } catch (e) {
        OV.toast(failed(fhide.checked ? "Couldn't make you appear offline" : "Couldn't show you online again", e)); fhide.checked = !fhide.checked;
      }
    });
    setInterval(() => { if (location.hash.replace(/^#\/?/, "") === "friends" && document.visibilityState === "visible") loadFriends(); }, 30000);
    document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "friends") loadFriends(); });
    if (location.hash.replace(/^#\/?/, "") === "friends") loadFriends();
  })();
  // ---- Notifications ---------------------------------------------------------
  (function () {
    const npage = OV.addPage("notifs");
    const nmsg = el("p", { class: "muted", id: "nfMsg", text: "Asking the Hub…" });
    const ncounts = el("p", { class: "small", id: "nfCounts" });
    const nerr = el("p", { class: "err", id: "nfErrors" });
    const ntoast = el("input", { type: "checkbox", id: "nfToast" });
    const ntoastRow = el("label", { class: "sw hidden", id: "nfToastRow" }, ntoast, " Show a tray note about new things while the game isn't running");
    const ntabs = el("div", { class: "row", id: "nfTabs" });
    const nrows = el("div", { id: "nfRows" });
    const readAll = el("button", { class: "btn", type: "button", id: "nfReadAll", text: "Mark all read" });
    const clearAll = el("button", { class: "btn", type: "button", id: "nfClearAll", text: "Clear all" });
    const nact = el("span", { class: "small muted", id: "nfActMsg", role: "status" });
    npage.append(el("div", { class: "card" }, el("h3", { text: "Notifications" }), nmsg, ncounts, ntoastRow, nerr,
      el("div", { class: "row" }, readAll, clearAll, nact), ntabs, nrows));
    const TABS = [["all", "All"], ["acrefolio", "Social"], ["game", "Game"], ["chat", "Chats"], ["mail", "Mail"], ["staff", "Staff"], ["unlock", "Unlocks"]];
    let tab = "all", items = [];
    function age(ms) {
      const s = Math.max(0, Math.round((Date.now() - Number(ms || 0)) / 1000));
      if (s < 60) return "just now";
      if (s < 3600) return Math.floor(s / 60) + " min ago";
      if (s < 86400) return Math.floor(s / 3600) + " h ago";
      return Math.floor(s / 86400) + " d ago";
    }
    function inTab(n) { return tab === "all" || n.group === tab || (tab === "chat" && n.group === "ai"); }
    const ACT_FAILED = { read: "Couldn't mark it read", clear: "Couldn't clear it", open: "Couldn't open it",
      readall: "Couldn't mark them read", clearall: "Couldn't clear them" };
    // Mark all read and Clear all say they are on their way, and can't be pressed twice
    // meanwhile; the program answers at once when the list just found the Hub away.
    async function act(action, key, done) {
      const all = action === "readall" || action === "clearall";
      if (all) { readAll.disabled = clearAll.disabled = true; nact.textContent = "Asking the Hub…"; }
      try {
        await send("/api/b3notifs/act", { act: action, key: key || "" });
        if (done) OV.toast(done);
        loadNotes();
      } catch (e) { OV.toast(failed(ACT_FAILED[action] || "That didn't work", e)); } finally {
        if (all) { readAll.disabled = clearAll.disabled = false; nact.textContent = ""; }
      }
    }
    function drawTabs() {
      ntabs.replaceChildren(...TABS.map(([id, label]) => el("button", { class: "btn" + (id === tab ? " cur" : ""), type: "button", "data-tab": id, "aria-pressed": id === tab ? "true" : "false", text: label,
        on: { click: () => { tab = id; drawTabs(); drawRows(); } } })));
    }
    function drawRows() {
      const shown = items.filter(inTab);
      if (!shown.length) { nrows.replaceChildren(el("p", { class: "muted", text: "Nothing new." })); return; }
      nrows.replaceChildren(...shown.map((n) => {
        const hubNote = n.key.startsWith("n:");
        // a title that already says the text ("Bold liked your post", "liked your post") says it once;
        // a note that names no one says what it is
        const title = n.title === "Someone" ? (n.group === "staff" ? "From the Hub's team" : "A notification") : String(n.title || "");
        const text = n.text && !title.toLowerCase().endsWith(String(n.text).toLowerCase().trim()) ? n.text : "";
        return el("div", { class: "row nfRow" + (n.read ? " muted" : ""), "data-key": n.key },
          el("b", { class: "nfTitle", text: title + (n.count > 1 ? " (" + n.count + ")" : "") }),
          text ? el("span", { class: "small nfText", text }) : "",
          el("span", { class: "small muted", text: age(n.time) }),
          n.open ? el("button", { class: "btn nfOpen", type: "button", text: "Open", on: { click: () => act("open", n.key, "Opening it in your browser") } }) : "",
          !hubNote && !n.read ? el("button", { class: "btn nfRead", type: "button", text: "Mark read", on: { click: () => act("read", n.key) } }) : "",
          hubNote ? el("button", { class: "btn nfClear", type: "button", text: "Clear", on: { click: () => act("clear", n.key) } }) : "");
      }));
    }
    let nbusy = false;
    async function loadNotes() {
      if (nbusy) return;
      nbusy = true;
      try {
        const j = await ask("/api/b3notifs");
        ntoast.checked = !!j.toast;
        if (!j.ok) {
          nmsg.className = j.signedOut ? "muted" : "err";
          if (OV.hubAway(j)) OV.sayFailure(nmsg, OV.hubAway(j));
          else nmsg.textContent = j.error || "That didn't work";
          items = []; nrows.replaceChildren(); ncounts.textContent = ""; nerr.textContent = ""; return;
        }
        ntoastRow.classList.toggle("hidden", !j.canToast);
        nerr.textContent = Array.isArray(j.errors) ? j.errors.join(" · ") : "";
        if (j.read === false) {
          // nothing came from the Hub: no counts and no "Nothing new."
          nmsg.className = "err"; nmsg.textContent = "Couldn't get your notifications from the Hub.";
          items = []; nrows.replaceChildren(); ncounts.textContent = ""; return;
        }
        nmsg.textContent = "";
        items = Array.isArray(j.items) ? j.items : [];
        const chatsN = items.filter((n) => n.group === "chat" || n.group === "ai").length;
        const mailN = items.filter((n) => n.group === "mail").length;
        ncounts.textContent = j.unread + " unread · " + (j.chatMissing ? "– chats" : chatsN + (chatsN === 1 ? " chat" : " chats")) + " · " + mailN + " mail";
        drawRows();
      } catch (e) {
        nmsg.className = "err";
        nmsg.textContent = e.message;
      } finally {
        nbusy = false;
      }
    }
    readAll.addEventListener("click", () => act("readall", "", "All marked read"));
    clearAll.addEventListener("click", () => { if (confirm("Clear all of your Hub notifications?")) act("clearall", "", "Cleared"); });
    ntoast.addEventListener("change", async () => {
      try { const j = await send("/api/b3notifs/prefs", { toast: ntoast.checked }); ntoast.checked = !!j.toast; } catch (e) { OV.toast(e.message); ntoast.checked = !ntoast.checked; }
    });
    drawTabs();
    setInterval(() => { if (location.hash.replace(/^#\/?/, "") === "notifs" && document.visibilityState === "visible") loadNotes(); }, 30000);
    document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "notifs") loadNotes(); });
    if (location.hash.replace(/^#\/?/, "") === "notifs") loadNotes();
  })();
  // ---- Phone backup ----------------------------------------------------------
  (function () {
    const bpage = OV.addPage("backup");
    const bmsg = el("p", { class: "muted", id: "pbMsg", text: "Looking…" });
    const bnow = el("p", { class: "small", id: "pbNow" });
    const bphotos = el("input", { type: "checkbox", id: "pbPhotos" });
    const bmake = el("button", { class: "btn", type: "button", id: "pbMake", text: "Back up now" });
    const bopen = el("button", { class: "btn", type: "button", id: "pbOpen", text: "Open the backups folder" });
    const brows = el("div", { id: "pbRows" });
    bpage.append(el("div", { class: "card" }, el("h3", { text: "Phone backup" }), bmsg, bnow,
      el("div", { class: "row" }, el("label", { class: "sw" }, bphotos, " With the phone's photos"), bmake, bopen), brows));
    // a few bytes are "under 0.1 MB", never "0.0 MB"
    function mb(n) {
      const b = Number(n || 0);
      return b <= 0 ? "0 MB" : b < 104858 ? "under 0.1 MB" : (b / 1048576).toFixed(1) + " MB";
    }
    const count = (n, one, many) => (Number(n) || 0) + " " + ((Number(n) || 0) === 1 ? one : many);
    function when(sec) { return new Date(Number(sec || 0) * 1000).toLocaleString(); }
    let bbusy = false;
    async function loadBackups() {
      if (bbusy) return;
      bbusy = true;
      try {
        const j = await ask("/api/pbackup");
        const list = Array.isArray(j.backups) ? j.backups : [];
        // only backups that can be put back are counted; a damaged zip is said apart
        const good = list.filter((b) => b.readable !== false), bad = list.length - good.length;
        bmsg.className = "muted";
        bmsg.textContent = (good.length ? (good.length === 1 ? "1 backup" : good.length + " backups") + ", the newest from " + when(good[0].at) : "No backups yet.")
          + (bad ? " " + (bad === 1 ? "1 file named like a backup can't be read." : bad + " files named like backups can't be read.") : "");
        if (j.noGame) bnow.textContent = "Ostrevane Vorn hasn't found your game folder yet.";
        else if (j.now) bnow.textContent = "On the phone now: " + count(j.now.files, "file", "files") + " (" + mb(j.now.size) + ") and "
          + (Number(j.now.photos) ? count(j.now.photos, "photo", "photos") + " (" + mb(j.now.photoSize) + ")" : "no photos");
        brows.replaceChildren(...list.map((b) => el("div", { class: "row pbRow", "data-file": b.file },
          el("b", { text: when(b.at) }),
          b.before ? el("span", { class: "pill", text: "before a restore" }) : "",
          b.readable === false ? el("span", { class: "pill bad", text: "can't be read" }) : null,
          el("span", { class: "small", text: b.readable === false ? mb(b.size) : count(b.files, "file", "files") + " · " + mb(b.size) + (Number(b.photoFiles) > 0 ? " · with photos" : "") }),
          el("span", { class: "small muted", text: b.file }),
          b.readable === false ? null : el("button", { class: "btn pbRestore", type: "button", text: "Put back", disabled: !!j.running, title: j.running ? "Close the game first" : null,
            on: { click: async () => {
              if (!confirm("Put this backup back? What is on the phone now is backed up first.")) return;
              try { const r = await send("/api/pbackup/restore", { file: b.file }); OV.toast("Put back " + count(r.files, "file", "files")); loadBackups(); } catch (e) { OV.toast(e.message); }
            } } }))));
      } catch (e) {
        bmsg.className = "err";
        bmsg.textContent = e.message;
      } finally {
        bbusy = false;
      }
    }
    bmake.addEventListener("click", async () => {
      bmake.disabled = true;
      try { const r = await send("/api/pbackup/make", { photos: bphotos.checked }); OV.toast("Backed up " + count(r.files, "file", "files")); loadBackups(); } catch (e) { OV.toast(e.message); }
      bmake.disabled = false;
    });
    bopen.addEventListener("click", async () => { try { await send("/api/pbackup/open", {}); } catch (e) { OV.toast(e.message); } });
    setInterval(() => { if (location.hash.replace(/^#\/?/, "") === "backup" && document.visibilityState === "visible") loadBackups(); }, 15000);
    document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "backup") loadBackups(); });
    if (location.hash.replace(/^#\/?/, "") === "backup") loadBackups();
  })();
})();
