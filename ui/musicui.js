// The music card of the Online apps page: songs for the game's phone, the watched
// folder and its sync. Runs only inside the UI page.
(function () {
  "use strict";
  const OV = window.OV;
  if (!OV || typeof OV.el !== "function") return;  // not the UI page
  const el = OV.el;
  const card = document.getElementById("musicCard");
  if (!card) return;

  document.head.append(el("style", { text:
    "#musicCard .drop{border:1px dashed var(--line);border-radius:8px;padding:14px;text-align:center;margin:8px 0}" +
    "#musicCard .drop.over{border-color:var(--ok)}" +
    "#musicCard .song{display:flex;align-items:center;gap:8px;margin:4px 0}" +
    "#musicCard .cover{width:40px;height:40px;border-radius:4px;background:var(--card2);flex:none;object-fit:cover;display:inline-block}" +
    "#musicCard .grow{flex:1;min-width:0}" }));
  const plural = (n, word) => n + " " + word + (n === 1 ? "" : "s");
  const pill = el("span", { class: "pill", id: "musicCount" });
  const hint = el("p", { class: "hint hidden", id: "musicNoGame", text: "Set your Farming Simulator 25 folder in Settings first." });
  const folder = el("input", { id: "musicFolder", type: "text", spellcheck: "false" });
  const saveBtn = el("button", { class: "btn pri", id: "musicSave", type: "button", text: "Save", "data-default": true });
  const syncBtn = el("button", { class: "btn", id: "musicSync", type: "button", text: "Sync now" });
  const picker = el("input", { type: "file", id: "musicPick", class: "hidden", multiple: true, accept: ".ogg,.oga,.wav,audio/ogg,audio/wav", "aria-label": "Songs to add" });
  const pick = el("a", { href: "#", id: "musicPickLink", text: "pick files" });
  const drop = el("div", { class: "drop", id: "musicDrop" }, "Drop Ogg or WAV songs here, or ", pick, picker);
  const err = el("p", { class: "err", id: "musicError" });
  const skippedBox = el("details", { class: "small hidden", id: "musicSkipped" });
  const list = el("ul", { class: "plain", id: "musicSongs" });
  card.replaceChildren(
    el("h3", null, "Music for the game ", pill),
    el("p", { class: "small muted", text: "Songs you add here play in the phone's music app in the game. The game plays Ogg Vorbis and WAV files only: " +
      "convert MP3, M4A and FLAC files first with OV Razaz Uvure on the website, which can also send whole stations." }),
    hint,
    el("label", { class: "f", for: "musicFolder", text: "Your music folder (copied in when you save, and every few minutes)" }),
    folder,
    el("div", { class: "row" }, saveBtn, syncBtn),
    drop, err, skippedBox, list);

  // A folder that can't be used is said beside the field, in a sentence: the one a save
  // was refused with (until the field changes or a save goes in), else the sync's.
  let refused = "";
  const folderSaid = (why, dir) => why === "that folder isn't there"
    ? "There's no folder at " + (dir || "that path") + ". Check the path, or leave it empty to stop copying from a folder."
    : why ? why.charAt(0).toUpperCase() + why.slice(1) + "." : "";
  folder.addEventListener("input", () => { refused = ""; OV.markField(folder, null); });
  let last = "";
  function draw(j) {
    const songs = Array.isArray(j.songs) ? j.songs : [];
    pill.textContent = plural(songs.filter((s) => s.from === "vorn").length, "song");
    hint.classList.toggle("hidden", !!j.gameOK);
    // a refused folder stays in the field for mending
    if (document.activeElement !== folder && !refused) folder.value = j.folder || "";
    syncBtn.disabled = !j.folder || !!j.busy;
    syncBtn.textContent = j.busy ? "Syncing..." : "Sync now";
    OV.markField(folder, refused || folderSaid(j.error, j.folder));
    const skipped = Array.isArray(j.skipped) ? j.skipped : [];
    skippedBox.classList.toggle("hidden", skipped.length === 0);
    skippedBox.replaceChildren(el("summary", { text: plural(skipped.length, "file") + " not added" }),
      ...skipped.slice(0, 60).map((s) => el("div", { text: s.name + ": " + s.why })));
    list.replaceChildren();
    if (!songs.length) list.append(el("li", { class: "muted", text: "No songs yet." }));
    for (const s of songs) {
      const pic = s.cover ? el("img", { class: "cover", width: 40, height: 40, alt: "", src: "/api/music/cover?f=" + encodeURIComponent(s.cover) })
        : el("span", { class: "cover" });
      let more = s.artist || "";
      if (s.mix) more += " · station with song list";
      if (s.secs > 0) { const t = Math.round(s.secs); more += " · " + Math.floor(t / 60) + ":" + String(t % 60).padStart(2, "0"); }
      const end = s.from === "vorn" ? el("button", { class: "btn small", type: "button", text: "Remove", on: { click: () => remove(s.file) } })
        : el("span", { class: "pill", text: "added by hand" });
      list.append(el("li", { class: "song", "data-file": s.file }, pic, el("div", { class: "grow" }, el("b", { text: s.title || s.file }), el("div", { class: "small muted", text: more })), end));
    }
  }
  async function load() {
    try {
      const j = await OV.getJSON("/api/music");
      const text = JSON.stringify(j);
      if (text !== last && document.activeElement !== folder) { last = text; draw(j); }
    } catch (e) { /* the status poll shows when the program is gone */ }
  }

  async function act(path, body, done) {
    try {
      const j = await OV.post(path, body);
      OV.toast(j && j.ok === false ? j.error : done(j || {}));
    } catch (e) {
      OV.toast(e.message);
    }
    await load();
  }
  saveBtn.addEventListener("click", async () => {
    const typed = folder.value.trim();
    try {
      const j = await OV.post("/api/music/folder", { folder: folder.value });
      if (j && j.ok === false) {
        refused = folderSaid(j.error, typed);
        OV.markField(folder, refused);
        folder.focus();
        OV.toast(refused);
      } else {
        refused = "";
        OV.markField(folder, null);
        OV.toast(j && j.added > 0 ? j.added + " song(s) added" : "Saved");
      }
    } catch (e) {
      OV.toast(e.message);
    }
    last = "";
    await load();
  });
  syncBtn.addEventListener("click", () => act("/api/music/sync", undefined,
    (j) => (j.added > 0 ? j.added + " song(s) added" : "Up to date")));
  function remove(file) { act("/api/music/remove", { file }, () => "Removed from the game"); }

  async function upload(files) {
    if (!files || !files.length) return;
    const form = new FormData();
    for (const f of files) form.append("f", f, f.name);
    OV.toast("Adding " + files.length + " file(s)...");
    try {
      const r = await fetch("/api/music/upload", { method: "POST", body: form });
      const j = await r.json().catch(() => null);
      if (!r.ok || !j || j.ok === false) throw new Error((j && j.error) || "HTTP " + r.status);
      const added = Array.isArray(j.added) ? j.added.length : 0, skipped = Array.isArray(j.skipped) ? j.skipped : [];
      OV.toast(added + " added" + (skipped.length ? ", " + skipped.length + " not added: " + skipped[0].why : ""));
    } catch (e) {
      OV.toast("Couldn't add them: " + e.message);
    }
    await load();
  }
  pick.addEventListener("click", (e) => { e.preventDefault(); picker.click(); });
  picker.addEventListener("change", () => { upload(Array.from(picker.files)); picker.value = ""; });
  drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (e) => { e.preventDefault(); drop.classList.remove("over"); upload(Array.from(e.dataTransfer.files)); });

  function shown() { return !!card.offsetParent; }
  document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "apps") load(); });
  setInterval(() => { if (shown()) load(); }, 5000);
  if (shown()) load();
})();

// The internet-radio card beside it: the saved stations played on this PC, the
// volume, a stream address of the user's own. Searching is the phone's.
(function () {
  "use strict";
  const OV = window.OV;
  if (!OV || typeof OV.el !== "function") return;
  const el = OV.el;
  const card = document.getElementById("netRadioCard");
  if (!card) return;

  document.head.append(el("style", { text:
    "#netRadioCard .station{display:flex;align-items:center;gap:8px;margin:4px 0}" +
    "#netRadioCard .station.cur b{color:var(--ok)}" +
    "#netRadioCard .grow{flex:1;min-width:0}" +
    "#netRadioCard input[type=range]{flex:1}" }));
  const pill = el("span", { class: "pill", id: "radioState" });
  const noPlayer = el("p", { class: "hint hidden", id: "radioUnsupported", text: "Internet radio needs mpv or VLC on this PC." });
  const now = el("p", { id: "radioNow" });
  const err = el("p", { class: "err", id: "radioError" });
  const stopBtn = el("button", { class: "btn", id: "radioStop", type: "button", text: "Stop" });
  const vol = el("input", { id: "radioVol", "aria-label": "Radio volume", type: "range", min: "0", max: "100", step: "1" });
  const volText = el("span", { class: "small", id: "radioVolText" });
  const list = el("ul", { class: "plain", id: "radioSaved" });
  const name = el("input", { id: "radioAddName", type: "text", spellcheck: "false" });
  const url = el("input", { id: "radioAddUrl", type: "text", spellcheck: "false", placeholder: "https://..." });
  const addBtn = el("button", { class: "btn pri", id: "radioAdd", type: "button", text: "Add station", "data-default": true });
  card.replaceChildren(
    el("h3", null, "Internet radio ", pill),
    el("p", { class: "small muted", text: "Find stations in the radio app of the game's phone and save them there; saved stations play here on this PC." }),
    noPlayer, now, err,
    el("div", { class: "row" }, stopBtn, vol, volText),
    list,
    el("label", { class: "f", for: "radioAddUrl", text: "Your own stream address" }),
    url,
    el("label", { class: "f", for: "radioAddName", text: "Its name (optional)" }),
    name,
    el("div", { class: "row" }, addBtn));

  const stateText = { playing: "playing", connecting: "connecting...", error: "error", stopped: "stopped" };
  let last = "";
  function draw(j) {
    const st = j.state || "stopped";
    pill.textContent = stateText[st] || st;
    noPlayer.classList.toggle("hidden", j.supported !== false);
    const cur = j.cur || null;
    const live = st === "playing" || st === "connecting";
    now.textContent = cur && live ? "Now: " + (cur.name || cur.url) + (j.title ? " · " + j.title : "") + (j.byGame ? " (for the game)" : "") : "";
    err.textContent = st === "error" ? (j.err || "") : "";
    stopBtn.disabled = !live;
    if (document.activeElement !== vol) vol.value = String(j.vol | 0);
    volText.textContent = (j.vol | 0) + " %";
    const saved = Array.isArray(j.saved) ? j.saved : [];
    list.replaceChildren();
    if (!saved.length) list.append(el("li", { class: "muted", text: "No saved stations yet." }));
    for (const s of saved) {
      const more = [s.own ? "your stream" : s.tags, s.country, s.bitrate > 0 ? s.bitrate + " kbit/s" : ""].filter(Boolean).join(" · ");
      const isCur = !!cur && cur.id === s.id && live;
      list.append(el("li", { class: "station" + (isCur ? " cur" : ""), "data-id": s.id },
        el("div", { class: "grow" }, el("b", { text: s.name || s.url }), el("div", { class: "small muted", text: more })),
        el("button", { class: "btn small play", type: "button", text: "Play", on: { click: () => act({ op: "play", id: s.id }) } }),
        el("button", { class: "btn small remove", type: "button", text: "Remove", on: { click: () => act({ op: "remove", id: s.id }, "Removed") } })));
    }
  }
  async function load() {
    try {
      const j = await OV.getJSON("/api/netradio");
      const text = JSON.stringify(j);
      if (text !== last) { last = text; draw(j); }
    } catch (e) { /* the status poll shows when the program is gone */ }
  }
  // Posts one operation; a refusal is shown, success only when there is something to say.
  async function act(body, done) {
    let ok = false;
    try {
      const j = await OV.post("/api/netradio", body);
      if (j && j.ok === false) OV.toast(j.error || "failed");
      else { ok = true; if (done) OV.toast(done); }
    } catch (e) {
      OV.toast(e.message);
    }
    await load();
    return ok;
  }
  stopBtn.addEventListener("click", () => act({ op: "stop" }));
  vol.addEventListener("input", () => { volText.textContent = vol.value + " %"; });
  vol.addEventListener("change", () => act({ op: "vol", vol: Number(vol.value) }));
  // A stream address that can't be used is said beside its field.
  url.addEventListener("input", () => OV.markField(url, null));
  addBtn.addEventListener("click", async () => {
    let j = null;
    try {
      j = await OV.post("/api/netradio", { op: "add", name: name.value.trim(), url: url.value.trim() });
    } catch (e) {
      OV.toast(e.message);
      return;
    }
    if (j && j.ok === false) {
      const why = String(j.error || "that didn't work");
      const said = why === "that isn't a stream address (http:// or https://)"
        ? "That isn't a stream address: type one that begins with http:// or https://."
        : why.charAt(0).toUpperCase() + why.slice(1) + ".";
      if (/stream address/.test(why)) { OV.markField(url, said); url.focus(); }
      OV.toast(said);
    } else {
      OV.markField(url, null);
      OV.toast("Station saved");
      name.value = ""; url.value = "";
    }
    await load();
  });

  function shown() { return !!card.offsetParent; }
  document.addEventListener("ov:page", (ev) => { if (ev.detail && ev.detail.id === "apps") load(); });
  setInterval(() => { if (shown()) load(); }, 2000);
  if (shown()) load();
})();
