// The American Truck Simulator page: game, plugin, phone and trip, the settings, the
// plugin install, delivery drafts and screenshots; the waitlist card for users who may
// not see the feature yet. Runs only inside the UI page.
(function () {
  "use strict";
  const OV = window.OV;
  if (!OV || typeof OV.el !== "function" || typeof OV.page !== "function") return;  // not the UI page
  const el = OV.el;
  const section = typeof OV.addPage === "function" ? OV.addPage("ats") : OV.page("ats");
  if (!section) return;
  const toast = (m) => { if (typeof OV.toast === "function") OV.toast(m); };

  document.head.append(el("style", { text:
    "#page-ats .tiles{display:grid;grid-template-columns:repeat(auto-fill,minmax(170px,1fr));gap:10px;margin:8px 0}" +
    "#page-ats .tile{border:1px solid var(--line);border-radius:10px;padding:8px 10px;min-width:0}" +
    "#page-ats .tile b{display:block;font-size:15px;overflow-wrap:anywhere}" +
    "#page-ats .tile span{color:var(--dim);font-size:12px}" +
    "#page-ats .shot{display:flex;gap:10px;align-items:center;margin:6px 0}" +
    "#page-ats .shot img{width:160px;height:90px;object-fit:cover;border-radius:6px;background:var(--card2)}" +
    "#page-ats textarea{width:100%;min-height:60px}" }));

  // Everything from the status reaches the page as text nodes, never as markup.
  const txt = (s) => (s == null ? "" : String(s));
  const $ = (id) => document.getElementById(id);

  async function postJSON(path, body) {
    let r;
    try {
      r = await fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body || {}) });
    } catch (e) { return { ok: false, error: "Ostrevane Vorn isn't answering" }; }
    const t = await r.text().catch(() => "");
    try { const j = JSON.parse(t); if (j && typeof j === "object") return j; } catch (e) { /* not JSON: judged by the status */ }
    return { ok: r.ok };
  }

  // ---- the two halves --------------------------------------------------------
  const soon = el("div", { id: "atsSoon", class: "grid hidden" });
  const full = el("div", { id: "atsFull" });
  section.replaceChildren(soon, full);

  const tileGame = el("div", { class: "card", id: "atsGameTile" });
  const tilePlugin = el("div", { class: "card", id: "atsPluginTile" });
  const tilePhone = el("div", { class: "card", id: "atsPhoneTile" });
  const dxNote = el("div", { class: "card wide hidden", id: "atsDX" });
  const info = el("dl", { class: "kv", id: "atsInfo" });
  const trip = el("div", { id: "atsTrip" });
  const drafts = el("div", { id: "atsDrafts" });
  const shots = el("div", { id: "atsShots" });
  const installBtn = el("button", { class: "btn pri", id: "atsInstall", type: "button", text: "Install the plugin" });
  const checkBtn = el("button", { class: "btn", id: "atsCheck", type: "button", text: "Check for updates" });
  const removeBtn = el("button", { class: "btn danger hidden", id: "atsRemove", type: "button", text: "Remove" });
  const pluginOut = el("p", { class: "hint", id: "atsPluginOut" });

  const sw = (key, label, help) => el("label", { class: "sw" }, el("input", { type: "checkbox", "data-ats": key }),
    el("span", null, label, help ? el("span", { class: "hint", text: " " + help }) : null));
  const hotkey = el("input", { type: "text", id: "atsHotkey", maxlength: 16, placeholder: "F7", spellcheck: "false" });
  const size = el("select", { id: "atsScale" });
  const folder = el("input", { type: "text", id: "atsFolder", placeholder: "found automatically", spellcheck: "false" });
  const saveBtn = el("button", { class: "btn pri", id: "atsSave", type: "button", text: "Save" });
  const saveOut = el("p", { class: "hint", id: "atsSaveOut" });
  const sizes = [0.75, 0.9, 1, 1.15, 1.3, 1.5];
  function fillSizes(cur) {
    const list = sizes.slice();
    if (typeof cur === "number" && !list.some((v) => Math.abs(v - cur) < 1e-9)) { list.push(cur); list.sort((a, b) => a - b); }
    size.replaceChildren(...list.map((v) => el("option", { value: String(v), text: Math.round(v * 100) + "%" })));
    size.value = String(list.find((v) => Math.abs(v - (typeof cur === "number" ? cur : 1)) < 1e-9) || 1);
  }
  fillSizes(1);

  full.append(el("div", { class: "grid" }, tileGame, tilePlugin, tilePhone, dxNote,
    el("div", { class: "card wide" }, el("h3", { text: "Live trip" }), trip),
    el("div", { class: "card" }, el("h3", { text: "Plugin" }), el("div", { class: "row" }, installBtn, checkBtn, removeBtn), pluginOut),
    el("div", { class: "card wide" }, el("h3", { text: "Details" }), info),
    el("div", { class: "card", id: "atsSettings" }, el("h3", { text: "Settings" }),
      sw("on", "Connect to the game", "(only programs on this PC running as you can connect)"),
      sw("overlay", "Draw the phone over the game when you press the phone key"),
      sw("tmpAllow", "Also on online multiplayer servers"),
      sw("drafts", "A finished job makes a post draft", "(you post or discard it; nothing posts by itself)"),
      sw("shots", "Offer new screenshots on the phone"),
      el("label", { class: "f", for: "atsHotkey", text: "Phone key" }), hotkey,
      el("label", { class: "f", for: "atsScale", text: "Phone size" }), size,
      el("label", { class: "f", for: "atsFolder", text: "Game folder (blank: found automatically)" }), folder,
      el("div", { class: "row" }, saveBtn), saveOut),
    el("div", { class: "card" }, el("h3", { text: "Delivery drafts" }), drafts),
    el("div", { class: "card wide" }, el("h3", { text: "Screenshots" }), shots)));

  // ---- state ----------------------------------------------------------------
  let status = null, formFilled = false, access = null, accessAt = 0;
  let draftKey = null, shotKey = null, accessKey = null;
  let onScreen = (location.hash.replace(/^#\/?/, "") || "") === "ats";
  document.addEventListener("ov:page", (e) => {
    onScreen = !!(e.detail && e.detail.id === "ats");
    if (onScreen) poll();
  });

  function fillForm(cfg) {
    for (const box of full.querySelectorAll("input[data-ats]")) box.checked = !!cfg[box.dataset.ats];
    hotkey.value = txt(cfg.hotkey) || "F7";
    fillSizes(typeof cfg.scale === "number" ? cfg.scale : 1);
    folder.value = txt(cfg.gameDir);
  }

  function tile(box, title, state, cls, detail) {
    box.replaceChildren(el("h3", null, title, el("span", { class: "pill " + (cls || ""), text: state })),
      el("p", { class: "small muted", text: detail || "" }));
  }

  function addInfo(k, ...v) { info.append(el("dt", { text: k }), el("dd", null, ...v)); }

  function draw(s) {
    if (!formFilled && s.cfg && typeof s.cfg === "object") { fillForm(s.cfg); formFilled = true; }
    const dirs = Array.isArray(s.dirs) ? s.dirs : [];
    const hello = s.active && s.hello && typeof s.hello === "object" ? s.hello : null;
    const plugin = s.plugin && typeof s.plugin === "object" ? s.plugin : {};
    const cfg = s.cfg || {};

    // Game.
    let gState = "not found", gCls = "bad", gDetail = "Set the game's folder in the settings below.";
    if (s.active) {
      gState = "Playing"; gCls = "ok";
      gDetail = "Version " + txt(hello && hello.gameVer) + (s.tmp ? " · online multiplayer" : "");
    } else if (s.running) {
      gState = "open"; gCls = "warn";
      gDetail = plugin.installed ? "Waiting for the plugin." : "The plugin is not installed.";
    } else if (dirs.length) {
      gState = "closed"; gCls = "";
      gDetail = plugin.installed ? "Waiting for the plugin." : "Found in your Steam library.";
    }
    tile(tileGame, txt(s.game) || "American Truck Simulator", gState, gCls, gDetail);

    // Plugin.
    const newer = txt(plugin.update);
    if (plugin.installed) {
      tile(tilePlugin, "Plugin", "installed", "ok", "Version " + (txt(plugin.version) || "unknown") + (newer ? " · " + newer + " is out" : ""));
      installBtn.textContent = newer ? "Update to " + newer : "Reinstall";
    } else {
      tile(tilePlugin, "Plugin", "not installed", "warn", "");
      installBtn.textContent = "Install the plugin";
    }
    removeBtn.classList.toggle("hidden", !plugin.installed);

    // Phone.
    let pState = "-", pCls = "";
    if (hello) {
      const ov = txt(hello.overlay), api = txt(hello.api);
      if (ov === "on" || (ov === "" && api === "dx11")) { pState = "ready"; pCls = "ok"; }
      else if (ov === "tmp") { pState = "off on multiplayer servers"; pCls = "warn"; }
      else if (ov === "failed") { pState = "problem"; pCls = "bad"; }
      else if (api && api !== "dx11" && api !== "none") { pState = "needs DirectX 11"; pCls = "warn"; }
      else pState = "waiting";
    }
    let pDetail = "Phone key " + (txt(cfg.hotkey) || "F7");
    if (s.phoneOpen) pDetail += " · open now";
    if (hello && hello.overlayErr) pDetail += " · " + txt(hello.overlayErr);
    tile(tilePhone, "In-game phone", pState, pCls, pDetail);

    // DirectX note.
    const api = hello ? txt(hello.api) : "";
    const badApi = !!hello && api !== "" && api !== "dx11" && api !== "none";
    const badRenderer = !s.active && txt(s.renderer) !== "" && txt(s.renderer) !== "dx11";
    dxNote.classList.toggle("hidden", !(badApi || badRenderer));
    dxNote.replaceChildren(el("p", { class: "small", text: "The game runs with " + (badApi ? api.toUpperCase() : txt(s.renderer)) +
      ". Switch its renderer to DirectX 11 in the game's graphics options and restart it; borderless window works best. The other phone apps work either way." }));

    // Details.
    info.replaceChildren();
    addInfo("Game folder", dirs.length ? txt(dirs[0]) : "Not found in your Steam libraries; type its folder in the settings.");
    if (plugin.folder) addInfo("Plugins folder", txt(plugin.folder) + (plugin.others ? " (" + plugin.others + " other plugins left alone)" : ""));
    addInfo("Documents", s.docs ? txt(s.docs) + " · " + (s.profiles || 0) + " profiles" : "-");
    const pipe = s.pipe || {};
    const conn = pipe.error ? el("span", { class: "pill bad", text: txt(pipe.error) }) : (pipe.name ? "ready" : "-");
    const counts = (s.reqs ? " · " + s.reqs + " requests" : "") + (s.refused ? " · " + s.refused + " refused" : "");
    addInfo("Connection", conn, counts);
    if (s.tmp) addInfo("Multiplayer", cfg.tmpAllow ? "A multiplayer client runs; the phone is allowed there." : "A multiplayer client runs; the phone stays off there.");
    if (s.update && s.update.state === "error") addInfo("Last check", txt(s.update.error));

    drawTrip(s);
    drawDrafts(Array.isArray(s.drafts) ? s.drafts : []);
    drawShots(Array.isArray(s.shots) ? s.shots : []);
  }

  function drawTrip(s) {
    trip.replaceChildren();
    const t = s.trip;
    if (s.active && t && typeof t === "object") {
      const j = t.job && typeof t.job === "object" ? t.job : null;
      if (j) {
        trip.append(el("p", { id: "atsRoute", text: (txt(j.from) || "?") + " → " + (txt(j.to) || "?") }),
          el("p", { class: "small muted", text: [txt(j.cargo), j.tons ? j.tons + " t" : "", txt(j.pay), txt(j.toCo)].filter(Boolean).join(" · ") }));
      }
      const tiles = el("div", { class: "tiles" });
      for (const [k, label] of [["speed", "Speed"], ["limit", "Limit"], ["left", "To go"], ["eta", "Drive time"], ["fuelPct", "Fuel"], ["truck", "Truck"]]) {
        if (t[k] == null || t[k] === "") continue;
        tiles.append(el("div", { class: "tile" }, el("b", { text: k === "fuelPct" ? t[k] + "%" : txt(t[k]) }), el("span", { text: label })));
      }
      trip.append(tiles);
      if (t.paused) trip.append(el("p", { class: "hint", text: "Paused." }));
    } else if (s.active) {
      trip.append(el("p", { class: "hint", text: "Waiting for the first telemetry." }));
    } else {
      trip.append(el("p", { class: "hint", text: "Start a job in the game with the plugin installed to see your trip here." }));
    }
  }

  function drawDrafts(list) {
    const key = list.map((d) => txt(d.id)).join(",");
    if (key === draftKey) return;
    draftKey = key;
    drafts.replaceChildren();
    if (!list.length) { drafts.append(el("p", { class: "hint", text: "Switch delivery posts on in the settings and finish a job." })); return; }
    for (const d of list) {
      const text = el("textarea", { maxlength: 2000 });
      text.value = txt(d.text);
      const act = (op) => async () => {
        const j = await postJSON("/api/ats/draft", { id: txt(d.id), op, text: text.value });
        toast(j.ok ? (op === "post" ? "Posted." : "Discarded.") : (j.error || "That didn't work"));
        draftKey = null; poll();
      };
      drafts.append(el("div", { class: "draft" },
        el("p", { class: "small muted", text: d.time ? new Date(d.time * 1000).toLocaleString() : "" }), text,
        el("div", { class: "row" }, el("button", { class: "btn pri", type: "button", text: "Post", on: { click: act("post") } }),
          el("button", { class: "btn", type: "button", text: "Discard", on: { click: act("discard") } }))));
    }
  }

  function drawShots(list) {
    const key = list.map((s) => txt(s.name)).join(",");
    if (key === shotKey) return;
    shotKey = key;
    shots.replaceChildren();
    if (!list.length) { shots.append(el("p", { class: "hint", text: "Press F10 in the game to take a screenshot." })); return; }
    for (const s of list) {
      const post = async () => {
        const comment = window.prompt("A comment for your post (optional)", "");
        if (comment === null) return;
        const j = await postJSON("/api/ats/shotpost", { name: txt(s.name), text: comment });
        toast(j.ok ? "Posted." : (j.error || "That didn't work"));
      };
      shots.append(el("div", { class: "shot" },
        el("img", { loading: "lazy", alt: "", src: "/api/ats/shot?name=" + encodeURIComponent(txt(s.name)) }),
        el("div", null, el("div", { class: "small", text: s.time ? new Date(s.time).toLocaleString() : "" }),
          el("button", { class: "btn small", type: "button", text: "Post", on: { click: post } }))));
    }
  }

  // ---- the waitlist card ---------------------------------------------------
  function drawSoon() {
    const a = access || {};
    const out = el("p", { class: "hint", id: "atsSoonOut" });
    if (a.app && a.app.state === "pending") out.textContent = "Your beta application is waiting for the owner.";
    else if (a.app && a.app.state === "declined") out.textContent = "Your beta application was a no this round.";
    let btn;
    if (!a.signedIn) btn = el("button", { class: "btn pri", type: "button", id: "atsNotify", disabled: true, text: "Get notified" });
    else if (a.joined) btn = el("button", { class: "btn", type: "button", id: "atsNotify", text: "You'll be notified (leave the list)" });
    else btn = el("button", { class: "btn pri", type: "button", id: "atsNotify", text: "Get notified" });
    btn.addEventListener("click", async () => {
      btn.disabled = true;
      const j = await postJSON("/api/ats/notify", { join: !a.joined });
      const took = !!(j.ok && j.access);
      if (took) {
        access = j.access; accessAt = Date.now();
        toast(access.joined ? "You'll be notified" : "Left the list");
      }
      accessKey = JSON.stringify(access || null);
      drawSoon();
      const away = !took && OV.hubAwayAfter ? OV.hubAwayAfter("Couldn't change the waiting list", j) : null;
      if (away) OV.sayFailure($("atsSoonOut"), away);
      else if (!took) $("atsSoonOut").textContent = j.error || "That didn't work";
    });
    const hints = [];
    if (a.known) hints.push(a.count === 1 ? "1 driver waiting" : Number(a.count || 0).toLocaleString() + " drivers waiting");
    if (!a.signedIn) hints.push("Sign in on the Hub page to get notified.");
    // A Hub that answered and said no was reached: say what it refused, in its own words;
    // one that gave no usable answer is said the pages' one way, the connection's words below.
    const away = OV.hubAway ? OV.hubAway(a) : null;
    if (away) hints.push(away.text);
    else if (a.error && a.hubStatus) hints.push("The server didn't give the waiting list: " + txt(a.error));
    else if (a.error) hints.push("The server can't be reached right now: " + txt(a.error));
    const hint = el("p", { class: "hint", id: "atsSoonHint", text: hints.join(" · ") });
    if (away && away.detail) hint.append(el("span", { class: "failDetail", text: away.detail }));
    soon.replaceChildren(
      el("div", { class: "card" }, el("h3", null, "Ostrevane for ATS", el("span", { class: "pill", text: "Coming soon" })),
        el("p", { text: "Your OV phone inside American Truck Simulator: Acrefolio, Crofteo, Messages and calls with the same account and friends as FS25, plus apps made for trucking: Trip, Logbook, Earnings, Truck health, Speed, Convoy, CB radio, Deliveries, Achievements and a dash screen." }),
        el("div", { class: "row" }, btn), hint, out),
      el("div", { class: "card" }, el("h3", { text: "How it will work" }),
        el("p", { text: "Ostrevane Vorn will put a small plugin in ATS with one click (with the game closed). It only ever adds or removes its own file, and other plugins stay as they are." }),
        el("p", null, el("b", { text: "The SDK notice:" }), " while any SDK plugin is installed, ATS shows a notice at every start that SDK features are active. That's normal. Press OK and play."),
        el("p", null, el("b", { text: "DirectX 11 and borderless window:" }), " the phone draws over the game with DirectX 11. Borderless window works best, and the phone's Browser and VEDovo apps need it."),
        el("p", { text: "We're testing it in the real game right now. Want to help? Apply for the ATS beta on the Ostrevane website's ATS page." })));
  }

  function gate() {
    const installed = !!(status && status.plugin && status.plugin.installed);
    const open = installed || !!(access && access.known && access.canSee);
    full.classList.toggle("hidden", !open);
    soon.classList.toggle("hidden", open);
    if (!open) {
      const key = JSON.stringify(access || null);
      if (key !== accessKey) { accessKey = key; drawSoon(); }
    }
  }

  // ---- polling ---------------------------------------------------------------
  let busy = false;
  async function poll() {
    if (busy) return;
    if (!onScreen && status) return;
    busy = true;
    try {
      try {
        const r = await fetch("/api/ats/status", { cache: "no-store" });
        if (r.ok) { status = await r.json(); draw(status); }
      } catch (e) { /* the next poll tries again */ }
      if (!access || Date.now() - accessAt >= 30000) {
        try {
          const r = await fetch("/api/ats/access", { cache: "no-store" });
          if (r.ok) { access = await r.json(); accessAt = Date.now(); }
        } catch (e) { /* keep the old state */ }
      }
      gate();
    } finally { busy = false; }
  }

  // ---- buttons ---------------------------------------------------------------
  saveBtn.addEventListener("click", async () => {
    const body = { hotkey: hotkey.value.trim(), gameDir: folder.value.trim(), scale: Number(size.value) };
    for (const box of full.querySelectorAll("input[data-ats]")) body[box.dataset.ats] = box.checked;
    const j = await postJSON("/api/ats/cfg", body);
    saveOut.textContent = j.ok ? "Saved. The plugin gets the new settings at once." : (j.error || "That didn't work");
    poll();
  });
  installBtn.addEventListener("click", async () => {
    installBtn.disabled = true;
    pluginOut.textContent = "Downloading and checking the plugin...";
    const j = await postJSON("/api/ats/install");
    pluginOut.textContent = j.ok ? "Installed " + txt(j.version) + ". Start the game and accept its SDK notice." : (j.error || "That didn't work");
    installBtn.disabled = false;
    poll();
  });
  checkBtn.addEventListener("click", async () => {
    const j = await postJSON("/api/ats/check");
    pluginOut.textContent = j.ok ? "The newest plugin is " + txt(j.latest) + "." : (j.error || "That didn't work");
  });
  removeBtn.addEventListener("click", async () => {
    if (!window.confirm("Remove the plugin? Only Ostrevane's own file, OVOstrevaneATS.dll, is removed; other plugins stay.")) return;
    const j = await postJSON("/api/ats/remove");
    pluginOut.textContent = j.ok ? "Removed." : (j.error || "That didn't work");
    poll();
  });

  if (typeof OV.route === "function") OV.route();
  poll();
  setInterval(poll, 2000);
})();
