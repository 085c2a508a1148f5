// Pages of the second desktop batch: the controller tester, the badges, the
// savegames and the Phone studio's wallpapers and ringtones. Runs only
// inside the UI page and draws into the sections it keeps for these pages.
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
  // What failed, then the answer's own words (often the Hub's) as the detail.
  function failed(what, m) {
    m = String(m || "");
    return m === DOWN ? DOWN : what + (m ? ": " + m : ".");
  }
  function shown(id) { return location.hash.replace(/^#\/?/, "") === id && document.visibilityState === "visible"; }
  // A paragraph for a failed reply: the Hub away in the pages' one way (after what failed,
  // when an action failed), else what failed with the answer's own words.
  function failedLine(what, j, action) {
    const p = el("p", { class: "err" });
    const away = action ? OV.hubAwayAfter(what, j) : OV.hubAway(j);
    if (away) OV.sayFailure(p, away);
    else p.textContent = failed(what, j && j.error);
    return p;
  }

  // ---- Controller tester ---------------------------------------------------
  const pads = OV.addPage("pads");
  const padMsg = el("p", { class: "muted", id: "ctMsg", text: "Looking for controllers…" });
  const padList = el("div", { id: "ctDevices" });
  const webList = el("div", { id: "ctBrowser" });
  pads.append(el("div", { class: "grid" },
    el("div", { class: "card wide" }, el("h3", { text: "Controllers this PC sees" }), padMsg, padList),
    el("div", { class: "card wide" }, el("h3", { text: "Controllers the browser sees" }), webList)));

  function bar(v) {
    const n = Math.max(-1, Math.min(1, Number(v) || 0));
    const b = el("span", { class: "ctBar" });
    b.style.cssText = "display:inline-block;width:80px;height:8px;background:var(--line);position:relative;margin-right:6px";
    const f = el("span");
    f.style.cssText = "position:absolute;top:0;bottom:0;background:var(--acc,#4a8);left:" + (50 + Math.min(0, n) * 50) + "%;width:" + Math.abs(n) * 50 + "%";
    b.append(f);
    return b;
  }
  function drawDevice(d) {
    const axes = Array.isArray(d.axes) ? d.axes : [];
    const buttons = Array.isArray(d.buttons) ? d.buttons : [];
    const ids = [d.vid ? "VID " + Number(d.vid).toString(16).padStart(4, "0") : "", d.pid ? "PID " + Number(d.pid).toString(16).padStart(4, "0") : ""].filter(Boolean).join(" · ");
    return el("div", { class: "ctDevice" },
      el("b", { text: String(d.name || "Controller " + (d.id ?? "")) }), ids ? el("span", { class: "small muted", text: " " + ids }) : null,
      el("div", { class: "small" }, ...axes.map((a, i) => el("span", { title: "Axis " + (i + 1) }, bar(a)))),
      el("div", { class: "small", text: "Buttons: " + (buttons.map((b, i) => (b ? i + 1 : null)).filter((x) => x != null).join(", ") || "none pressed") }),
      d.hasPov ? el("div", { class: "small", text: "Hat: " + (d.pov < 0 || d.pov == null ? "centre" : d.pov) }) : null);
  }
  function drawBrowserPads() {
    const list = navigator.getGamepads ? Array.from(navigator.getGamepads()).filter(Boolean) : [];
    if (!list.length) { webList.replaceChildren(el("p", { class: "muted", text: "No controller yet. Press a button on it to wake it up." })); return; }
    webList.replaceChildren(...list.map((g) => drawDevice({ id: g.index, name: g.id, axes: g.axes, buttons: g.buttons.map((b) => b.pressed) })));
  }
  let ctBusy = false;
  async function ctTick() {
    if (!shown("pads") || ctBusy) return;
    ctBusy = true;
    try {
      const j = await ask("/api/ctrltest");
      const list = Array.isArray(j.devices) ? j.devices : [];
      padMsg.className = "muted";
      padMsg.textContent = list.length ? list.length + (list.length === 1 ? " controller" : " controllers") : "No controller is plugged in.";
      padList.replaceChildren(...list.map(drawDevice));
    } catch (e) {
      padMsg.className = "err";
      padMsg.textContent = e.message;
    } finally {
      ctBusy = false;
    }
    drawBrowserPads();
  }
  setInterval(ctTick, 80);

  // ---- Badges ----------------------------------------------------------------
  const badges = OV.addPage("badges");
  const bMsg = el("p", { class: "muted", id: "badgeMsg", text: "Loading your badges…" });
  const bList = el("div", { class: "grid", id: "badgeList" });
  badges.append(el("div", { class: "card wide" }, el("h3", { id: "badgeTitle", text: "Your badges" }), bMsg), bList);
  let bLoading = false;
  async function loadBadges() {
    if (bLoading) return;
    bLoading = true;
    try {
      const j = await ask("/api/badges");
      if (!j.ok) {
        bMsg.className = j.signedOut ? "muted" : "err";
        if (OV.hubAway(j)) OV.sayFailure(bMsg, OV.hubAway(j));
        else bMsg.textContent = String(j.error || "That didn't work.");
        bList.replaceChildren();
        return;
      }
      const list = Array.isArray(j.badges) ? j.badges : [];
      const have = list.filter((b) => b && b.have === true).length;
      document.getElementById("badgeTitle").textContent = j.name ? "Badges of " + j.name : "Your badges";
      bMsg.className = "muted";
      bMsg.textContent = list.length ? "You have " + have + " of " + list.length + " badges." : "The Hub has no badges yet.";
      bList.replaceChildren(...list.map((b) => el("div", { class: "card badge" + (b.have ? " have" : "") },
        el("h3", { text: String(b.label || b.key || "") }, b.have ? el("span", { class: "pill", text: "earned" }) : null),
        b.about ? el("p", { text: String(b.about) }) : null,
        b.how && !b.have ? el("p", { class: "small muted", text: String(b.how) }) : null,
        b.seasonal && b.season ? el("p", { class: "small", text: "Season " + b.season }) : null)));
    } catch (e) {
      bMsg.className = "err";
      bMsg.textContent = e.message;
    } finally {
      bLoading = false;
    }
  }
  document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "badges") loadBadges(); });
  if (shown("badges")) loadBadges();
  // ---- Savegames -------------------------------------------------------------
  const saves = OV.addPage("saves");
  const sMsg = el("p", { class: "muted", id: "saveMsg", text: "Looking for your savegames…" });
  const sRun = el("p", { class: "err hidden", id: "saveRunning", text: "Farming Simulator 25 is running. Close it to change your saves." });
  const sList = el("div", { class: "grid", id: "saveList" });
  const sRemoved = el("div", { id: "saveRemoved" });
  const impLink = el("input", { id: "importLink", type: "text", placeholder: "Paste the link of a shared save", "aria-label": "Link of a shared save", style: "flex:1;min-width:240px" });
  const impOut = el("div", { id: "importOut" });
  const sharedBox = el("div", { id: "sharedList" });
  saves.append(el("div", { class: "card wide" }, el("h3", { text: "Your savegames" }), sMsg, sRun), sList,
    el("div", { class: "card wide" }, el("h3", { text: "Removed saves" }), sRemoved),
    el("div", { class: "card wide" }, el("h3", { text: "Import a shared save" }),
      el("div", { class: "row" }, impLink, el("button", { class: "btn", id: "importCheck", type: "button", "data-default": true, on: { click: () => importCheck() } }, "Check")), impOut),
    el("div", { class: "card wide" }, el("h3", { text: "Saves you shared" }), sharedBox));

  function say(msg, bad) { sMsg.className = bad ? "err" : "muted"; sMsg.textContent = msg; }
  async function op(path, body, done) {
    let j;
    try { j = await OV.post(path, body); } catch (e) { say(e.message, true); return null; }
    if (!j || !j.ok) { say(String((j && j.error) || "That didn't work."), true); return null; }
    if (done) say(done(j), false);
    loadSaves(true);
    return j;
  }
  function money(v) { return Math.round(Number(v) || 0).toLocaleString() ; }
  // Names the user or the game gave, each isolated, joined by " · " (empty ones left out).
  function names(...list) { return list.filter(Boolean).flatMap((n, i) => (i ? [" · ", OV.uname(n)] : [OV.uname(n)])); }
  function mb(v) { return ((Number(v) || 0) / 1048576).toFixed(1) + " MB"; }
  // "pic" says a picture may be there (its own preview, or a map that has one); when the
  // picture turns out missing, that save isn't asked again until it is saved anew.
  const noPic = new Set();
  function picKey(s) { return s.slot + "|" + (s.savedAt || 0); }
  function savePic(s) {
    const img = el("img", { class: "savePic", alt: "", src: "/api/saves/pic?slot=" + s.slot + "&t=" + (s.savedAt || 0), style: "width:100%;max-height:180px;object-fit:cover;border-radius:6px" });
    img.addEventListener("error", () => { noPic.add(picKey(s)); img.remove(); });
    return img;
  }
  // The name as the program will write it when it is too long (trimmed, control
  // characters dropped, 29 characters and "…"), else "".
  const NAME_MAX = 30;
  function saveNameCut(name) {
    const chars = [...String(name).trim()].filter((c) => c >= " " && c !== "\u007f");
    return chars.length > NAME_MAX ? chars.slice(0, NAME_MAX - 1).join("") + "\u2026" : "";
  }
  function saveCard(s, d) {
    const modsBox = el("div", { class: "small" });
    const note = el("input", { type: "text", placeholder: "A note for your friends (optional)", "aria-label": "A note for whoever gets the save", maxlength: "200", style: "flex:1" });
    const vis = el("select", { "aria-label": "Who can get the save" }, el("option", { value: "friends", text: "Friends" }), el("option", { value: "link", text: "Anyone with the link" }));
    const shareOut = el("div", { class: "small" });
    const card = el("div", { class: "card saveCard", "data-slot": String(s.slot) },
      s.pic && !noPic.has(picKey(s)) ? savePic(s) : null,
      el("h3", {}, OV.uname(s.name || ""), el("span", { class: "pill", text: "Slot " + s.slot })),
      el("p", { class: "small" }, ...names(s.map, s.farm)),
      // a date or a size the save doesn't give is left out, never shown empty or as 0
      el("p", { class: "small muted", text: ["Money " + money(s.money), String(s.playTime || ""), s.saved ? "saved " + String(s.saved) : "",
        Number(s.size) > 0 ? mb(s.size) : ""].filter(Boolean).join(" · ") }),
      Number(s.missing) > 0 ? el("p", { class: "small saveMissing" }, el("span", { class: "pill warn", text: Number(s.missing) === 1 ? "1 mod missing" : s.missing + " mods missing" }),
        " This save needs " + (Number(s.missing) === 1 ? "a mod" : "mods") + " your mods folder doesn't have: Mods lists " + (Number(s.missing) === 1 ? "it" : "them") + ".") : null,
      el("div", { class: "row" },
        el("button", { class: "btn", type: "button", "data-act": "rename", on: { click: async () => {
          const name = prompt("New name for this save (at most " + NAME_MAX + " characters)", s.name || "");
          if (name == null) return;
          // The game's file takes 30 characters; a longer name is cut and ends with "…".
          const cut = saveNameCut(name);
          if (cut && !confirm("Save names can have " + NAME_MAX + " characters at most. This one will be saved as \u201c" + cut + "\u201d. Save it like that?")) return;
          await op("/api/saves/rename", { slot: s.slot, name }, () => "Renamed.");
        } } }, "Rename"),
        el("button", { class: "btn", type: "button", "data-act": "copy", on: { click: () => op("/api/saves/copy", { slot: s.slot }, (j) => "Copied into slot " + j.slot + ".") } }, "Copy"),
        el("button", { class: "btn danger", type: "button", "data-act": "remove", on: { click: () => {
          if (!confirm("Take this save out of its slot? You can put it back under Removed saves.")) return;
          op("/api/saves/remove", { slot: s.slot }, () => "Moved to Removed saves.");
        } } }, "Remove"),
        el("button", { class: "btn", type: "button", "data-act": "mods", on: { click: async () => {
          let j;
          try { j = await ask("/api/saves/mods?slot=" + s.slot); } catch (e) { modsBox.textContent = e.message; return; }
          if (!j.ok) { modsBox.textContent = String(j.error || "That didn't work."); return; }
          const rows = Array.isArray(j.mods) ? j.mods : [];
          modsBox.replaceChildren(rows.length ? el("ul", {}, ...rows.map((m) => el("li", { class: m.have ? "" : "err",
            text: String(m.title || m.name) + " " + String(m.version || "") + (m.have ? (m.haveVersion ? " (you have " + m.haveVersion + ")" : " (installed)") : m.dlc ? " (content pack)" : " (missing)") }))) : "No mods.");
        } } }, "Mods")),
      modsBox,
      d.signedIn ? el("div", { class: "row" }, vis, note, el("button", { class: "btn", type: "button", "data-act": "share", on: { click: async () => {
        shareOut.textContent = "Sharing…";
        let j;
        try { j = await OV.post("/api/saves/share", { slot: s.slot, vis: vis.value, note: note.value }); } catch (e) { shareOut.textContent = failed("Couldn't share the save", e.message); return; }
        if (!j || !j.ok) { shareOut.replaceChildren(failedLine("Couldn't share the save", j, true)); return; }
        const link = String(j.link || "");
        if (/^https?:\/\//i.test(link)) shareOut.replaceChildren("Shared. Link: ", el("a", { href: link, target: "_blank", rel: "noopener", text: link }));
        else shareOut.textContent = "Shared, but the Hub sent no link for it. It shows under Saves you shared once the Hub lists it.";
        loadShared();
      } } }, "Share")) : null,
      shareOut);
    return card;
  }
  // A slot folder whose save can't be read still takes its slot: it gets a card of its own,
  // from which it can be taken out of the slot or looked at.
  function unreadableCard(slot) {
    return el("div", { class: "card saveCard saveUnreadable", "data-slot": String(slot) },
      el("h3", { text: "Slot " + slot + ": this save can't be read" }),
      el("p", { class: "small muted", text: "Its careerSavegame.xml is missing or damaged, but the folder still takes slot " + slot
        + ". Remove moves it to Removed saves and frees the slot; Open folder shows its files." }),
      el("div", { class: "row" },
        el("button", { class: "btn danger", type: "button", "data-act": "remove", on: { click: () => {
          if (!confirm("Take this save out of slot " + slot + "? You can put it back under Removed saves.")) return;
          op("/api/saves/remove", { slot }, () => "Moved to Removed saves.");
        } } }, "Remove"),
        el("button", { class: "btn", type: "button", "data-act": "open", on: { click: () => op("/api/saves/open", { slot }, () => "Opened the folder of slot " + slot + ".") } }, "Open folder")));
  }
  // Every slot that is taken is counted, a save that can't be read as well.
  function savesLine(d, list, unreadable) {
    const n = list.length + unreadable.length;
    if (!n) return "No savegames yet.";
    const bad = unreadable.length;
    return n + (n === 1 ? " save" : " saves") + (!bad ? "" : n === 1 ? ", which can't be read" : ", " + bad + " of them can't be read")
      + (d.free ? " · slot " + d.free + " is free" : " · all 20 slots are used");
  }
  function removedRow(r) {
    const when = r.removedAt ? new Date(r.removedAt * 1000).toLocaleString() : "";
    return el("div", { class: "row removedSave", "data-id": String(r.id) },
      el("span", { class: "uname" }, ...names(r.name, r.map), " · from slot " + r.slot + (when ? " · " + when : "")),
      el("button", { class: "btn", type: "button", on: { click: () => op("/api/saves/restore", { id: r.id }, (j) => "Back in slot " + j.slot + ".") } }, "Put back"));
  }
  let sLoading = false;
  async function loadSaves(quiet) {
    if (sLoading) return;
    sLoading = true;
    try {
      const d = await ask("/api/saves");
      if (!d.ok) { say(String(d.error || "That didn't work."), true); sList.replaceChildren(); return; }
      const list = Array.isArray(d.saves) ? d.saves : [];
      const unreadable = Array.isArray(d.unreadable) ? d.unreadable.filter((n) => Number.isInteger(n)) : [];
      if (!quiet) say(savesLine(d, list, unreadable), false);
      sRun.classList.toggle("hidden", !d.running);
      sList.replaceChildren(...list.map((s) => saveCard(s, d)), ...unreadable.map(unreadableCard));
      const rem = Array.isArray(d.removed) ? d.removed : [];
      sRemoved.replaceChildren(...(rem.length ? rem.map(removedRow) : [el("p", { class: "muted", text: "Nothing removed." })]));
    } catch (e) {
      say(e.message, true);
    } finally {
      sLoading = false;
    }
  }
  async function importCheck() {
    impOut.textContent = "Asking the Hub…";
    let j;
    try { j = await OV.post("/api/saves/import", { link: impLink.value, go: false }); } catch (e) { impOut.textContent = e.message; return; }
    if (!j || !j.ok) { impOut.textContent = String((j && j.error) || "That didn't work."); return; }
    const sh = j.share || {};
    const rows = Array.isArray(j.mods) ? j.mods : [];
    const missing = rows.filter((m) => !m.have && !m.dlc).length;
    impOut.replaceChildren(
      el("p", { id: "importShare" }, ...names(sh.name, sh.map), sh.ownerName ? " · shared by " : "", sh.ownerName ? OV.uname(sh.ownerName) : ""),
      el("p", { class: "small", text: rows.length + " mods" + (missing ? ", " + missing + " missing" : "") }),
      j.running ? el("p", { class: "err", text: "Close Farming Simulator 25 first." }) : null,
      j.free ? el("button", { class: "btn", id: "importGo", type: "button", on: { click: async () => {
        const k = await op("/api/saves/import", { link: impLink.value, go: true }, (r) => "Imported into slot " + r.slot + ".");
        if (k) impOut.textContent = "Imported into slot " + k.slot + ".";
      } } }, "Import into slot " + j.free) : el("p", { class: "err", text: "All 20 save slots are used - remove a save first." }));
  }
  async function loadShared() {
    let j;
    try { j = await ask("/api/saves/shared"); } catch (e) { sharedBox.textContent = e.message; return; }
    if (!j.ok) { sharedBox.replaceChildren(j.signedOut ? el("p", { class: "muted", text: String(j.error || "") }) : failedLine("Couldn't load the saves you shared", j)); return; }
    const list = Array.isArray(j.shares) ? j.shares : [];
    const per = j.limits && j.limits.perPlayer ? " (you may share " + j.limits.perPlayer + " at a time)" : "";
    sharedBox.replaceChildren(el("p", { class: "small muted", text: list.length + " shared" + per }), ...list.map((x) => el("div", { class: "row" },
      el("span", { class: "uname" }, ...names(x.name, x.map), " · " + (x.vis === "link" ? "anyone with the link" : "friends") + " · " + (Number(x.downloads) || 0) + " downloads" + (x.hidden ? " · withdrawn by a moderator" : "")),
      x.link ? el("a", { href: String(x.link), target: "_blank", rel: "noopener", text: "Link" }) : null,
      el("button", { class: "btn", type: "button", on: { click: async () => {
        let r;
        try { r = await OV.post("/api/saves/unshare", { id: x.id }); } catch (e) { sharedBox.append(el("p", { class: "err", text: failed("Couldn't stop sharing the save", e.message) })); return; }
        if (r && !r.ok) { sharedBox.append(failedLine("Couldn't stop sharing the save", r, true)); return; }
        loadShared();
      } } }, "Stop sharing"))));
  }
  document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "saves") { loadSaves(false); loadShared(); } });
  if (shown("saves")) { loadSaves(false); loadShared(); }
  // ---- Phone studio: wallpapers ------------------------------------------------
  const studio = OV.addPage("studio");
  const wMsg = el("p", { class: "muted", id: "wallMsg", text: "Pick a screenshot or a picture of your own." });
  const wShots = el("div", { id: "wallShots", style: "display:flex;flex-wrap:wrap;gap:6px;max-height:300px;overflow:auto" });
  const wFile = el("input", { type: "file", id: "wallFile", "aria-label": "A picture of your own", accept: "image/png,image/jpeg,image/gif" });
  const wCanvas = el("canvas", { id: "wallFrame", width: "390", height: "800", style: "max-width:195px;border:1px solid var(--line)" });
  const wSrc = el("canvas", { id: "wallSource", style: "max-width:100%;cursor:ew-resize" });
  const wName = el("input", { type: "text", id: "wallName", placeholder: "Name of the wallpaper", "aria-label": "Name of the wallpaper", maxlength: "60" });
  const wMine = el("div", { id: "wallMine", style: "display:flex;flex-wrap:wrap;gap:8px" });
  const wRemoved = el("div", { id: "wallRemoved" });
  studio.append(el("div", { class: "card wide" }, el("h3", { text: "Wallpaper" }), wMsg, wShots, el("div", { class: "row" }, wFile),
      el("div", { class: "row", style: "align-items:flex-start" }, wSrc, wCanvas),
      el("div", { class: "row" }, wName, el("button", { class: "btn", id: "wallSave", type: "button", on: { click: () => wallSave(false) } }, "Save wallpaper"))),
    el("div", { class: "card wide" }, el("h3", { text: "Your wallpapers" }), wMine, el("h3", { text: "Taken out" }), wRemoved));
  let wImg = null, wLeft = 0, wTop = 0;
  // The box of the wallpaper's shape (780 × 1600) as large as the picture allows.
  function wBox() {
    if (!wImg) return null;
    let bw = wImg.naturalWidth, bh = Math.floor(bw * 1600 / 780);
    if (bh > wImg.naturalHeight) { bh = wImg.naturalHeight; bw = Math.floor(bh * 780 / 1600); }
    return { bw, bh };
  }
  function wDraw() {
    const b = wBox();
    if (!b) return;
    wLeft = Math.max(0, Math.min(wImg.naturalWidth - b.bw, wLeft));
    wTop = Math.max(0, Math.min(wImg.naturalHeight - b.bh, wTop));
    wSrc.width = wImg.naturalWidth; wSrc.height = wImg.naturalHeight;
    const c = wSrc.getContext("2d");
    c.drawImage(wImg, 0, 0);
    c.strokeStyle = "#fff"; c.lineWidth = Math.max(2, wImg.naturalWidth / 300);
    c.strokeRect(wLeft, wTop, b.bw, b.bh);
    wCanvas.getContext("2d").drawImage(wImg, wLeft, wTop, b.bw, b.bh, 0, 0, wCanvas.width, wCanvas.height);
  }
  function wUse(url) {
    const img = new Image();
    img.onload = () => { wImg = img; const b = wBox(); wLeft = Math.floor((img.naturalWidth - b.bw) / 2); wTop = Math.floor((img.naturalHeight - b.bh) / 2); wDraw(); wMsg.className = "muted"; wMsg.textContent = "Drag on the picture to move the frame, then name and save it."; };
    img.onerror = () => { wMsg.className = "err"; wMsg.textContent = "That picture couldn't be read."; };
    img.src = url;
  }
  wSrc.addEventListener("pointermove", (ev) => {
    if (!wImg || !(ev.buttons & 1)) return;
    const r = wSrc.getBoundingClientRect(), k = wImg.naturalWidth / r.width, b = wBox();
    wLeft = Math.round((ev.clientX - r.left) * k - b.bw / 2);
    wTop = Math.round((ev.clientY - r.top) * k - b.bh / 2);
    wDraw();
  });
  wFile.addEventListener("change", () => { const f = wFile.files && wFile.files[0]; if (f) wUse(URL.createObjectURL(f)); });
  async function wallSave(overwrite) {
    if (!wImg) { wMsg.className = "err"; wMsg.textContent = "Pick a picture first."; return; }
    const out = document.createElement("canvas");
    out.width = 780; out.height = 1600;
    const b = wBox();
    out.getContext("2d").drawImage(wImg, wLeft, wTop, b.bw, b.bh, 0, 0, 780, 1600);
    let j;
    try { j = await OV.post("/api/wall/save", { name: wName.value, png: out.toDataURL("image/png"), overwrite }); } catch (e) { wMsg.className = "err"; wMsg.textContent = e.message; return; }
    if (j && j.exists && !overwrite) { if (confirm("You already have a wallpaper with that name. Replace it?")) return wallSave(true); return; }
    wMsg.className = j && j.ok ? "muted" : "err";
    wMsg.textContent = j && j.ok ? "Saved as " + j.file + "." : String((j && j.error) || "That didn't work.");
    loadWalls();
  }
  async function wallMove(path, f) {
    let j;
    try { j = await OV.post(path, { f }); } catch (e) { wMsg.className = "err"; wMsg.textContent = e.message; return; }
    if (!j || !j.ok) { wMsg.className = "err"; wMsg.textContent = String((j && j.error) || "That didn't work."); }
    loadWalls();
  }
  async function loadWalls() {
    try {
      const m = await ask("/api/wall/mine");
      if (!m.ok) { wMine.replaceChildren(el("p", { class: "err", text: String(m.error || "") })); wRemoved.replaceChildren(); return; }
      const tile = (w, removed) => el("div", { class: "wallTile", "data-file": String(w.file) },
        el("img", { src: "/api/wall/img?f=" + encodeURIComponent(w.file) + (removed ? "&removed=1" : "") + "&t=" + (w.at || 0), alt: "", style: "width:78px;height:160px;object-fit:cover;display:block" }),
        el("div", { class: "small", text: String(w.name || "") }),
        el("button", { class: "btn", type: "button", on: { click: () => wallMove(removed ? "/api/wall/back" : "/api/wall/remove", w.file) } }, removed ? "Put back" : "Take out"));
      wMine.replaceChildren(...((m.mine || []).length ? m.mine.map((w) => tile(w, false)) : [el("p", { class: "muted", text: "No wallpapers yet." })]));
      wRemoved.replaceChildren(...((m.removed || []).length ? m.removed.map((w) => tile(w, true)) : [el("p", { class: "muted", text: "Nothing taken out." })]));
    } catch (e) { wMine.replaceChildren(el("p", { class: "err", text: e.message })); }
  }
  async function loadShots() {
    try {
      const j = await ask("/api/wall/shots");
      const list = (Array.isArray(j.shots) ? j.shots : []).slice(0, 120);
      wShots.replaceChildren(...(list.length ? list.map((s) => el("img", { class: "wallShot", alt: String(s.name), title: String(s.name), style: "width:110px;cursor:pointer",
        src: "/api/wall/shot?f=" + encodeURIComponent(s.name) + "&w=220", on: { click: () => wUse("/api/wall/shot?f=" + encodeURIComponent(s.name)) } }))
        : [el("p", { class: "muted", text: j.hasFolder ? "No screenshots yet." : "The game's screenshots folder isn't known yet." })]));
    } catch (e) { wShots.replaceChildren(el("p", { class: "err", text: e.message })); }
  }

  // ---- Phone studio: ringtones -------------------------------------------------
  const rMsg = el("p", { class: "muted", id: "ringMsg", text: "Pick a music file (mp3, wav, ogg or flac) on this PC." });
  const rFile = el("input", { type: "file", id: "ringFile", "aria-label": "A music file for the ringtone", accept: ".mp3,.wav,.ogg,.flac,audio/*" });
  const rWave = el("canvas", { id: "ringWave", width: "1200", height: "120", style: "width:100%;height:120px;border:1px solid var(--line);cursor:crosshair" });
  const num = (id, value, label) => { const i = el("input", { type: "number", id, min: "0", step: "0.1", value, style: "width:6em" }); return [el("label", { for: id, text: label }), i]; };
  const [rStartL, rStart] = num("ringStart", "0", "From (s)"), [rEndL, rEnd] = num("ringEnd", "30", "To (s)");
  const [rFinL, rFin] = num("ringFin", "0.5", "Fade in (s)"), [rFoutL, rFout] = num("ringFout", "1", "Fade out (s)");
  const rAudio = el("audio", { id: "ringAudio", controls: "" });
  const rName = el("input", { type: "text", id: "ringName", placeholder: "Name of the ringtone", "aria-label": "Name of the ringtone", maxlength: "60" });
  const rMine = el("div", { id: "ringMine" });
  const rRemoved = el("div", { id: "ringRemoved" });
  const rCards = [el("div", { class: "card wide" }, el("h3", { text: "Ringtone" }), rMsg, el("div", { class: "row" }, rFile), rWave,
      el("div", { class: "row" }, rStartL, rStart, rEndL, rEnd, rFinL, rFin, rFoutL, rFout,
        el("button", { class: "btn", id: "ringPlay", type: "button", on: { click: () => ringPlay() } }, "Listen"), rAudio),
      el("div", { class: "row" }, rName, el("button", { class: "btn", id: "ringSave", type: "button", on: { click: () => ringSave(false) } }, "Save ringtone"))),
    el("div", { class: "card wide" }, el("h3", { text: "Your ringtones" }), rMine, el("h3", { text: "Taken out" }), rRemoved)];
  const wCards = Array.from(studio.children);
  studio.append(...rCards);
  // Two tabs: the wallpaper cards and the ringtone cards.
  function studioTab(which) {
    for (const c of wCards) c.hidden = which !== "wall";
    for (const c of rCards) c.hidden = which !== "ring";
    for (const [b, id] of [[tabWall, "wall"], [tabRing, "ring"]]) {
      b.classList.toggle("cur", which === id);
      b.setAttribute("aria-selected", which === id ? "true" : "false");
    }
  }
  const tabWall = el("button", { class: "btn", id: "tabWall", type: "button", role: "tab", on: { click: () => studioTab("wall") } }, "Wallpaper");
  const tabRing = el("button", { class: "btn", id: "tabRing", type: "button", role: "tab", on: { click: () => { studioTab("ring"); loadRings(); } } }, "Ringtone");
  studio.prepend(el("div", { class: "row", role: "tablist" }, tabWall, tabRing));
  studioTab("wall");

  const upper = (t) => { t = String(t || ""); return t.charAt(0).toUpperCase() + t.slice(1); };
  function rSay(text, bad) { rMsg.className = bad ? "err" : "muted"; rMsg.textContent = text; }
  let ring = null;  // the loaded upload: id, duration, peaks
  function rDraw() {
    const c = rWave.getContext("2d"), w = rWave.width, h = rWave.height;
    c.clearRect(0, 0, w, h);
    if (!ring) return;
    const d = ring.duration || 1, a = Math.max(0, Number(rStart.value) || 0), b = Math.min(d, Number(rEnd.value) || 0);
    c.fillStyle = "rgba(80,160,120,0.25)";
    if (b > a) c.fillRect(a / d * w, 0, (b - a) / d * w, h);
    c.fillStyle = "#4a8";
    ring.peaks.forEach((p, i) => { const v = Math.max(1, p * h); c.fillRect(i * w / ring.peaks.length, (h - v) / 2, Math.max(1, w / ring.peaks.length - 0.2), v); });
  }
  rWave.addEventListener("click", (ev) => {
    if (!ring) return;
    const r = rWave.getBoundingClientRect(), at = Math.max(0, (ev.clientX - r.left) / r.width * ring.duration);
    rStart.value = at.toFixed(1);
    rEnd.value = Math.min(ring.duration, at + 30).toFixed(1);
    rDraw();
  });
  for (const i of [rStart, rEnd]) i.addEventListener("input", rDraw);
  rFile.addEventListener("change", async () => {
    const f = rFile.files && rFile.files[0];
    if (!f) return;
    rSay("Reading " + f.name + "…");
    let j;
    try {
      const r = await fetch("/api/ring/load", { method: "POST", headers: { "X-File-Name": f.name.replace(/[^\x20-\x7e]/g, "_") }, body: f });
      j = await r.json();
    } catch (e) { rSay(DOWN, true); return; }
    if (!j || !j.ok) { ring = null; rDraw(); rSay(String((j && j.error) || "That didn't work."), true); return; }
    ring = { id: String(j.id), duration: Number(j.duration) || 0, peaks: Array.isArray(j.peaks) ? j.peaks.map(Number) : [] };
    rStart.value = "0";
    rEnd.value = Math.min(30, ring.duration).toFixed(1);
    if (!rName.value) rName.value = f.name.replace(/\.[^.]*$/, "");
    rDraw();
    rSay("Loaded " + ring.duration.toFixed(1) + " s" + (j.cut ? " (only the first 8 minutes)" : "") + ". Click the wave to pick where the ringtone starts.");
  });
  const cutOf = () => ({ start: Number(rStart.value), end: Number(rEnd.value), fin: Number(rFin.value) || 0, fout: Number(rFout.value) || 0 });
  async function ringPlay() {
    if (!ring) { rSay("Pick a music file first.", true); return; }
    const c = cutOf();
    const q = new URLSearchParams({ id: ring.id, start: String(c.start), end: String(c.end), fin: String(c.fin), fout: String(c.fout), t: String(Date.now()) });
    let r;
    try { r = await fetch("/api/ring/clip?" + q, { cache: "no-store" }); } catch (e) { rSay(DOWN, true); return; }
    if (!r.ok) { rSay(upper(await r.text()), true); return; }
    if (rAudio.src.startsWith("blob:")) URL.revokeObjectURL(rAudio.src);
    rAudio.src = URL.createObjectURL(await r.blob());
    rSay("Playing the part you picked.");
    try { await rAudio.play(); } catch (e) { /* the page may not be allowed to play yet: the controls stay */ }
  }
  async function ringSave(overwrite) {
    if (!ring) { rSay("Pick a music file first.", true); return; }
    let j;
    try { j = await OV.post("/api/ring/save", { id: ring.id, ...cutOf(), name: rName.value, overwrite }); } catch (e) { rSay(e.message, true); return; }
    if (j && j.exists && !overwrite) { if (confirm("You already have a ringtone with that name. Replace it?")) return ringSave(true); return; }
    if (j && j.ok) rSay("Saved as " + j.file + ". The phone lists it under its ringtones.");
    else rSay(String((j && j.error) || "That didn't work."), true);
    loadRings();
  }
  async function ringMove(path, f) {
    let j;
    try { j = await OV.post(path, { f }); } catch (e) { rSay(e.message, true); return; }
    if (!j || !j.ok) rSay(String((j && j.error) || "That didn't work."), true);
    loadRings();
  }
  async function loadRings() {
    try {
      const m = await ask("/api/ring/mine");
      if (!m.ok) { rMine.replaceChildren(el("p", { class: "err", text: String(m.error || "") })); rRemoved.replaceChildren(); return; }
      const row = (t, removed) => el("div", { class: "ringRow row", "data-file": String(t.file) },
        el("span", { text: String(t.name || "") + " · " + Number(t.secs || 0).toFixed(1) + " s" }),
        removed ? "" : el("button", { class: "btn", type: "button", on: { click: () => { rAudio.src = "/api/ring/file?f=" + encodeURIComponent(t.file) + "&t=" + Date.now(); rAudio.play().catch(() => {}); } } }, "Play"),
        el("button", { class: "btn", type: "button", on: { click: () => ringMove(removed ? "/api/ring/back" : "/api/ring/remove", t.file) } }, removed ? "Put back" : "Take out"));
      rMine.replaceChildren(...((m.mine || []).length ? m.mine.map((t) => row(t, false)) : [el("p", { class: "muted", text: "No ringtones yet." })]));
      rRemoved.replaceChildren(...((m.removed || []).length ? m.removed.map((t) => row(t, true)) : [el("p", { class: "muted", text: "Nothing taken out." })]));
    } catch (e) { rMine.replaceChildren(el("p", { class: "err", text: e.message })); }
  }

  document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "studio") { loadShots(); loadWalls(); loadRings(); } });
  if (shown("studio")) { loadShots(); loadWalls(); loadRings(); }
})();
