// The Live TV pages: the channel guide, the player and the set-up of the user's own lists.
// The page shell only carries the configuration; this script builds everything else and talks
// to the program through the JSON API under the same page root ("api/...") and the relay.
(function () {
  "use strict";
  let cfg = {};
  try { cfg = JSON.parse(document.getElementById("cfg").textContent || "{}") || {}; } catch (e) { cfg = {}; }
  const mode = cfg.mode || "guide";
  const surface = ["tv", "phone", "pc"].includes(cfg.surface) ? cfg.surface : "phone";
  document.body.classList.add(surface, "mode-" + mode);
  if (typeof cfg.accent === "string" && /^#[0-9a-fA-F]{6}$/.test(cfg.accent)) document.documentElement.style.setProperty("--accent", cfg.accent);

  // The TV guide is a fixed 1280 x 720 screen that the window zooms to fit.
  if (surface === "tv" && mode === "guide") {
    const fit = () => { document.body.style.zoom = String(Math.min(innerWidth / 1280, innerHeight / 720) || 1); };
    fit();
    addEventListener("resize", fit);
  }

  const params = new URLSearchParams(location.search);
  const tvKey = params.get("tv") || "";
  const list = { view: params.get("view") || "", cat: params.get("cat") || "", q: params.get("q") || "" };

  // ---- small helpers ----------------------------------------------------------------------
  function el(tag, attrs, ...kids) {
    const e = document.createElement(tag);
    if (attrs) for (const [k, v] of Object.entries(attrs)) {
      if (v == null || v === false) continue;
      if (k === "text") e.textContent = v;
      else if (k === "class") e.className = v;
      else if (k === "on") for (const [ev, fn] of Object.entries(v)) e.addEventListener(ev, fn);
      else e.setAttribute(k, v === true ? "" : String(v));
    }
    for (const k of kids) if (k != null) e.append(k instanceof Node ? k : String(k));
    return e;
  }

  // Another page of Live TV, in the same window: tv, s and accent travel along.
  function link(page, extra) {
    const p = new URLSearchParams();
    for (const k of ["tv", "s", "accent"]) if (params.get(k)) p.set(k, params.get(k));
    for (const [k, v] of Object.entries(extra || {})) if (v != null && v !== "") p.set(k, String(v));
    const qs = p.toString();
    return page + (qs ? "?" + qs : "");
  }
  const listArgs = () => ({ view: list.view, cat: list.cat, q: list.q });
  function query(o) {
    const p = new URLSearchParams();
    for (const [k, v] of Object.entries(o)) if (v != null && v !== "") p.set(k, String(v));
    return p.toString();
  }

  const NOT_ANSWERING = "Ostrevane Vorn isn't answering. Is it still running?";
  // GET without a body, POST with one; always gives an object, with `error` on failure.
  async function api(op, body) {
    let r;
    try {
      r = body === undefined ? await fetch("api/" + op, { cache: "no-store" })
        : await fetch("api/" + op, { method: "POST", cache: "no-store", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
    } catch (e) {
      return { error: NOT_ANSWERING };
    }
    let j = null;
    try { j = await r.json(); } catch (e) { j = null; }
    if (!j || typeof j !== "object" || Array.isArray(j)) j = {};
    if (!r.ok && !j.error) j.error = "Ostrevane Vorn said no (" + r.status + ")";
    if (typeof j.error === "string") j.error = sentence(j.error);
    return j;
  }
  // A refusal shown on its own starts as a sentence does.
  function sentence(t) { return t ? t.charAt(0).toUpperCase() + t.slice(1) : t; }

  let toastTimer = null;
  const toastBox = el("div", { id: "toast", role: "status", "aria-live": "polite" });
  function toast(text) {
    toastBox.textContent = text;
    toastBox.classList.add("show");
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => toastBox.classList.remove("show"), 3500);
  }

  // Exactly one element carries the remote's focus ring.
  let focused = null;
  function setFocus(e) {
    if (!e) return;
    if (focused && focused !== e) focused.classList.remove("focus");
    focused = e;
    e.classList.add("focus");
    if (typeof e.focus === "function") e.focus({ preventScroll: true });
    if (typeof e.scrollIntoView === "function") e.scrollIntoView({ block: "nearest" });
  }
  document.addEventListener("focusin", (ev) => {
    const t = ev.target;
    if (t instanceof HTMLElement && t !== focused && t.matches(".fo")) setFocus(t);
  });

  // Tile: initials on a colour from the name, or an own channel's https logo.
  function initials(name) {
    const words = String(name || "").replace(/[^A-Za-z0-9 ]/g, " ").split(" ").filter(Boolean);
    const s = words.slice(0, 2).map((w) => w[0]).join("").toUpperCase();
    return s || "TV";
  }
  function hue(name) {
    let h = 0;
    const s = String(name || "");
    for (let i = 0; i < s.length; i++) h = (Math.imul(h, 31) + s.charCodeAt(i)) >>> 0;
    return h % 360;
  }
  function tile(ch, big) {
    const t = el("span", { class: "tile" + (big ? " big" : ""), text: initials(ch.name) });
    t.style.background = "hsl(" + hue(ch.name) + ",55%,38%)";
    if (ch.mine && typeof ch.logo === "string" && ch.logo.startsWith("https://")) {
      const img = el("img", { alt: "", referrerpolicy: "no-referrer", src: ch.logo });
      img.addEventListener("error", () => { img.remove(); t.textContent = initials(ch.name); });
      img.addEventListener("load", () => { t.textContent = ""; t.append(img); });
    }
    return t;
  }
  const dot = (health) => el("span", { class: "dot " + (health || "none"), title: health || "" });
  function tvIcon() {
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    svg.setAttribute("viewBox", "0 0 24 24");
    svg.setAttribute("class", "icon");
    const path = document.createElementNS(ns, "path");
    path.setAttribute("d", "M3 6h18v11H3zM8 20h8M9 3l3 3 3-3");
    svg.append(path);
    return svg;
  }
  const clockText = (secs) => new Date(secs * 1000).toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" });

  // First-open notice; resolves when it is closed (or was seen before).
  function notice(info) {
    if (!info || info.notice !== false) return Promise.resolve();
    return new Promise((resolve) => {
      const ok = el("button", { class: "btn pri fo", type: "button", id: "noticeOK", text: "OK" });
      const box = el("div", { class: "overlay", id: "notice" }, el("div", { class: "card" },
        el("h2", { text: "Live TV" }),
        el("p", { text: "These are free channels that are publicly available on the internet. They are not hosted or owned by the Ostrevane Vorn family. " +
          "If you see anything that shouldn't be here, please report it." }), ok));
      let done = false;
      const close = () => {
        if (done) return;
        done = true;
        box.remove();
        document.removeEventListener("keydown", onKey, true);
        api("seen", {});
        resolve();
      };
      function onKey(ev) {
        if (["Enter", "Backspace", " "].includes(ev.key)) { ev.preventDefault(); ev.stopPropagation(); close(); }
      }
      ok.addEventListener("click", close);
      document.addEventListener("keydown", onKey, true);
      document.body.append(box);
      setFocus(ok);
    });
  }
  let modalOpen = () => !!document.getElementById("notice");

  // ---- guide ------------------------------------------------------------------------------
  function guidePage() {
    const search = el("input", { id: "search", class: "fo", type: "search", placeholder: "Search channels", spellcheck: "false", value: list.q });
    const menu = el("nav", { id: "menu", class: "menu" });
    const side = el("aside", { id: "side" }, el("div", { class: "brand" }, tvIcon(), el("span", { text: "Live TV" })), search, menu);
    const heading = el("h1", { id: "heading", text: "All channels" });
    const clock = el("span", { id: "clock", class: "clock" });
    const tabs = el("div", { id: "tabs", class: "tabs" });
    const grid = el("div", { id: "grid", class: "grid" });
    const count = el("span", { id: "count" });
    const main = el("main", { id: "main" },
      el("header", { class: "head" }, heading, clock), tabs,
      el("div", { class: "cols" }, el("span", { text: "Channel" }), el("span", { text: "Now" }), el("span", { text: "Next" })),
      grid,
      el("footer", { class: "foot" }, el("span", { class: "hint", text: "OK: watch · Right: favorite · Back: menu" }), count));
    document.body.append(el("div", { class: "guide" }, side, main), toastBox);

    const tick = () => { clock.textContent = new Date().toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" }); };
    tick();
    setInterval(tick, 15000);

    let info = {};
    let entries = [];        // menu entries: {name, count, view, cat, setup}
    let rows = [], total = 0, loaded = false, busy = false, gen = 0, status = "";
    let retry = null, infoTimer = null;

    function entryName() {
      const e = entries.find((x) => !x.setup && x.view === list.view && x.cat === list.cat);
      return e ? e.name : (list.cat ? list.cat : "All channels");
    }
    function setHeading() {
      const name = entryName();
      heading.textContent = list.q ? "\u201c" + list.q + "\u201d" + (list.view ? " in " + name : "") : name;
    }
    function buildMenu() {
      const mine = Number(info.mine) || 0;
      const first = [
        { name: "Favorites", count: info.favs, view: "fav", cat: "" },
        { name: "Recently watched", count: info.recent, view: "recent", cat: "" }];
      if (mine > 0) first.push({ name: "My channels", count: mine, view: "mine", cat: "" });
      first.push({ name: "All channels", count: (Number(info.free) || 0) + mine, view: "", cat: "" });
      const cats = (Array.isArray(info.cats) ? info.cats : []).filter((c) => c && c.count > 0)
        .map((c) => ({ name: c.name, count: c.count, view: "", cat: c.id }));
      const setup = { name: "My channels setup", setup: true };
      entries = [...first, ...cats, setup];
      menu.replaceChildren();
      const item = (e) => {
        const a = el("a", { class: "item fo", href: "#", tabindex: "0" }, el("span", { text: e.name }), e.count != null ? el("span", { class: "n", text: String(e.count) }) : null);
        a.addEventListener("click", (ev) => { ev.preventDefault(); pick(e); });
        a._entry = e;
        return a;
      };
      for (const e of first) menu.append(item(e));
      menu.append(el("hr"));
      for (const e of cats) menu.append(item(e));
      menu.append(el("hr"), item(setup));
      tabs.replaceChildren();
      for (const e of [...first, { name: "Setup", setup: true }, ...cats.slice(0, 8)]) {
        const b = el("button", { class: "tab fo", type: "button", text: e.name });
        b._entry = e;
        b.addEventListener("click", () => pick(e));
        tabs.append(b);
      }
      markCurrent();
      setHeading();
    }
    function markCurrent() {
      for (const a of [...menu.children, ...tabs.children]) {
        const e = a._entry;
        if (e) a.classList.toggle("cur", !e.setup && e.view === list.view && e.cat === list.cat);
      }
    }
    function pick(e) {
      if (e.setup) { location.href = link("setup"); return; }
      list.view = e.view;
      list.cat = e.cat;
      markCurrent();
      reload();
      if (surface === "tv") setFocus(grid.querySelector(".row") || focused);
    }
    search.addEventListener("keydown", (ev) => {
      if (ev.key !== "Enter") return;
      ev.preventDefault();
      const text = search.value.trim();
      if (!text) return;
      list.q = text;
      list.view = "";
      list.cat = "";
      markCurrent();
      reload();
    });

    function reload() {
      gen++;
      rows = [];
      total = 0;
      loaded = false;
      busy = false;
      clearTimeout(retry);
      setHeading();
      draw();
      more();
    }
    async function more() {
      if (busy) return;
      busy = true;
      const g = gen;
      const j = await api("list?" + query({ ...listArgs(), off: rows.length, n: 60 }));
      if (g !== gen) return;
      busy = false;
      if (j.error) { toast(j.error); return; }
      const got = Array.isArray(j.rows) ? j.rows : [];
      rows.push(...got);
      total = Number(j.total) || 0;
      status = j.status || status;
      loaded = true;
      draw();
      if (status === "loading") {
        if (!rows.length) retry = setTimeout(() => { if (g === gen) more(); }, 2500);
        watchInfo();
      }
    }
    function watchInfo() {
      if (infoTimer) return;
      infoTimer = setTimeout(async () => {
        infoTimer = null;
        const j = await api("info");
        if (!j.error && j.status !== "loading") {
          info = j;
          status = j.status;
          buildMenu();
          reload();
        } else watchInfo();
      }, 3000);
    }
    function emptyText() {
      if (!loaded || status === "loading") return ["Getting the channel list... (the first time takes a moment)"];
      if (list.q) return ["No channel matches that."];
      if (list.view === "fav") return ["No favorites yet. Pick a channel and press Right, then OK, to add it."];
      if (list.view === "recent") return ["Nothing watched yet."];
      if (list.view === "mine") return ["Add your own list in My channels setup."];
      if (status === "error") return ["The channel list couldn't be loaded right now. " + (info.err || ""), "Your own channels still work."];
      return ["Nothing here yet."];
    }
    function rowEl(ch, i) {
      const star = el("button", { class: "star fo" + (ch.fav ? " on" : ""), type: "button", "aria-label": "Favorite", text: ch.fav ? "\u2605" : "\u2606" });
      const now = ch.now ? ch.now : ch.mine ? "" : "Guide coming later";
      const r = el("div", { class: "row fo", tabindex: "-1", "data-key": ch.key },
        el("div", { class: "chan" }, tile(ch), el("div", { class: "names" },
          el("div", { class: "name" }, el("span", { text: ch.name }), dot(ch.health)), el("div", { class: "sub", text: ch.sub || "" }))),
        el("div", { class: "now", text: now }), el("div", { class: "next", text: ch.next || "" }), star);
      r._i = i;
      star._row = r;
      r.addEventListener("click", (ev) => { if (ev.target !== star) watch(ch); });
      star.addEventListener("click", () => toggleFav(ch, i));
      return r;
    }
    function draw() {
      const keep = focused && grid.contains(focused) ? { key: focused.closest(".row")?.dataset.key, star: focused.classList.contains("star") } : null;
      grid.replaceChildren();
      count.textContent = total === 1 ? "1 channel" : total + " channels";
      if (!rows.length) {
        grid.append(el("div", { class: "empty", id: "empty" }, ...emptyText().map((t) => el("p", { text: t }))));
        if (keep) setFocus(surface === "tv" ? currentMenuItem() : search);
        return;
      }
      let grp = null;
      rows.forEach((ch, i) => {
        if (!list.view && !list.q && ch.grp !== grp) { grp = ch.grp; grid.append(el("div", { class: "grp", text: grp || "" })); }
        grid.append(rowEl(ch, i));
      });
      if (keep && keep.key) {
        const r = grid.querySelector('.row[data-key="' + CSS.escape(keep.key) + '"]');
        if (r) setFocus(keep.star ? r.querySelector(".star") : r);
      }
    }
    async function toggleFav(ch, i) {
      const j = await api("fav", { ch: ch.key, on: !ch.fav });
      if (j.error) { toast(j.error); return; }
      ch.fav = !!j.fav;
      info.favs = Math.max(0, (Number(info.favs) || 0) + (ch.fav ? 1 : -1));
      const r = grid.querySelector('.row[data-key="' + CSS.escape(ch.key) + '"]');
      if (r) {
        const s = r.querySelector(".star");
        s.classList.toggle("on", ch.fav);
        s.textContent = ch.fav ? "\u2605" : "\u2606";
      }
      for (const a of [...menu.children, ...tabs.children]) {
        if (a._entry && a._entry.view === "fav") { const n = a.querySelector(".n"); if (n) n.textContent = String(info.favs); }
      }
      toast(ch.fav ? "Added to favorites" : "Removed from favorites");
      void i;
    }
    function watch(ch) { location.href = link("play", { ch: ch.key, ...listArgs() }); }

    const rowEls = () => [...grid.querySelectorAll(".row")];
    function currentMenuItem() { return menu.querySelector(".item.cur") || menu.querySelector(".item"); }
    function moveRow(by, star) {
      const all = rowEls();
      if (!all.length) return;
      const cur = focused && focused.closest(".row");
      let i = cur ? all.indexOf(cur) : -1;
      i = Math.max(0, Math.min(all.length - 1, i < 0 ? 0 : i + by));
      const r = all[i];
      setFocus(star ? r.querySelector(".star") : r);
      if (i >= all.length - 7 && rows.length < total) more();
    }
    function back() {
      if (tvKey) api("tvhome", { tv: tvKey });
      else history.back();
    }
    document.addEventListener("keydown", (ev) => {
      if (modalOpen()) return;
      const k = ev.key;
      const t = focused;
      const inSide = t && side.contains(t);
      const inGrid = t && grid.contains(t);
      const inTabs = t && tabs.contains(t);
      const typing = t === search && document.activeElement === search;
      if (typing && (k === "Backspace" || k === "ArrowLeft" || k === "ArrowRight") && search.value) return;
      let done = true;
      if (k === "ArrowDown" || k === "ArrowUp") {
        const by = k === "ArrowDown" ? 1 : -1;
        if (inGrid) {
          const all = rowEls();
          const i = all.indexOf(t.closest(".row"));
          if (by < 0 && i === 0 && surface !== "tv") setFocus(tabs.querySelector(".cur") || tabs.firstElementChild);
          else moveRow(by, t.classList.contains("star"));
        } else if (t === search && surface !== "tv") {
          if (by > 0) setFocus(tabs.querySelector(".cur") || tabs.firstElementChild);
        } else if (inSide) {
          const items = [search, ...menu.querySelectorAll(".item")];
          const i = items.indexOf(t);
          setFocus(items[Math.max(0, Math.min(items.length - 1, i + by))]);
        } else if (inTabs) {
          if (by > 0) moveRow(0, false); else setFocus(search);
        } else moveRow(0, false);
      } else if (k === "PageDown" || k === "PageUp") {
        moveRow(k === "PageDown" ? 8 : -8, t && t.classList.contains("star"));
      } else if (k === "ArrowRight") {
        if (inGrid && !t.classList.contains("star")) setFocus(t.querySelector(".star"));
        else if (inSide) moveRow(0, false);
        else if (inTabs) setFocus(t.nextElementSibling || t);
        else done = false;
      } else if (k === "ArrowLeft") {
        if (inGrid && t.classList.contains("star")) setFocus(t._row);
        else if (inGrid && surface === "tv") setFocus(currentMenuItem());
        else if (inTabs) setFocus(t.previousElementSibling || t);
        else done = false;
      } else if (k === "Enter") {
        if (t === search) return;  // the search box's own handler
        if (inGrid && t.classList.contains("row")) watch(rows[t._i]);
        else if (t) t.click();
      } else if (k === "Backspace" || k === "Escape") {
        if (typing && k === "Backspace") return;
        if (inGrid && surface === "tv") setFocus(currentMenuItem());
        else back();
      } else done = false;
      if (done) ev.preventDefault();
    });

    (async () => {
      info = await api("info");
      if (info.error) { toast(info.error); info = {}; }
      status = info.status || "";
      buildMenu();
      setFocus(surface === "tv" ? currentMenuItem() : search);
      await notice(info);
      reload();
      setFocus(surface === "tv" ? currentMenuItem() : search);
    })();
  }

  // ---- player -----------------------------------------------------------------------------
  function playerPage() {
    const video = el("video", { id: "video", autoplay: true, playsinline: true });
    const ctile = el("span", { class: "tile big" });
    const name = el("div", { id: "chName", class: "name" });
    const sub = el("div", { id: "chSub", class: "sub" });
    const epgLine = el("div", { id: "epg", class: "epg" });
    const state = el("span", { id: "state", class: "state", text: "Connecting..." });
    const btn = (id, text, fn) => el("button", { id, class: "btn fo", type: "button", text, on: { click: fn } });
    const bUp = btn("up", "Channel up", () => step(-1));
    const bPause = btn("pause", "Pause", () => togglePause());
    const bDown = btn("down", "Channel down", () => step(1));
    const bGuide = btn("guideBtn", "Guide", () => togglePanel());
    const bFav = btn("fav", "Favorite", () => toggleFav());
    const bReport = btn("report", "Report", () => openReport());
    const bar = el("div", { id: "bar", class: "bar" }, bUp, bPause, bDown, bGuide, bFav, bReport);
    const msg = el("div", { id: "msg", class: "msg hidden" });
    const panel = el("div", { id: "panel", class: "panel hidden" });
    const info = el("div", { id: "info", class: "info" }, ctile, el("div", { class: "names" }, name, sub, epgLine), state);
    const controls = el("div", { id: "controls", class: "controls" }, info, bar);
    document.body.append(video, controls, msg, panel, toastBox);

    let ch = null, attempts = [], ai = -1, timer = null, hls = null, watched = false, playedOnce = false, recovered = false;
    let epgTimer = null, openGen = 0, report = null, idleTimer = null, stallTimer = null, stalled = false;

    function message(text, buttons) {
      msg.replaceChildren();
      if (!text) { msg.classList.add("hidden"); return; }
      msg.append(el("p", { text }));
      if (buttons && buttons.length) {
        const row = el("div", { class: "row" });
        for (const [id, label, fn] of buttons) row.append(btn(id, label, fn));
        msg.append(row);
        setFocus(row.firstElementChild);
      }
      msg.classList.remove("hidden");
    }
    function stop() {
      clearTimeout(timer);
      timer = null;
      unstall();
      watched = false;
      if (hls) { try { hls.destroy(); } catch (e) { /* already gone */ } hls = null; }
      video.removeAttribute("src");
      try { video.load(); } catch (e) { /* nothing loaded */ }
    }
    function playerURL(key) { return link("play", { ch: key, ...listArgs() }); }

    async function open(key) {
      const g = ++openGen;
      stop();
      clearInterval(epgTimer);
      epgTimer = null;
      closePanel();
      history.replaceState(null, "", playerURL(key));
      state.textContent = "Connecting...";
      message("");
      bPause.textContent = "Pause";
      bPause.disabled = false;
      const j = await api("channel?" + query({ ch: key }));
      if (g !== openGen) return;
      if (j.error) {
        ch = null;
        message(j.error, [["toGuide", "Back to the guide", toGuide]]);
        state.textContent = "";
        return;
      }
      ch = j;
      name.textContent = ch.name || "";
      sub.textContent = ch.sub || "";
      ctile.replaceWith(tile(ch, true));
      document.title = (ch.name || "") + " - Live TV";
      bReport.classList.toggle("hidden", !!ch.mine);
      attempts = [];
      (Array.isArray(ch.streams) ? ch.streams : []).forEach((s, n) => {
        const i = s && s.i != null ? s.i : n;
        const u = s && typeof s.url === "string" ? s.url : "";
        if (u && !s.relay) attempts.push({ url: u, stream: n, relay: false, plain: u });
        attempts.push({ url: "relay?ch=" + encodeURIComponent(ch.key) + "&i=" + i + "&u=" + encodeURIComponent(u), stream: n, relay: true, plain: u });
      });
      ai = -1;
      api("check", { ch: ch.key }).then((r) => {
        if (g === openGen && r && r.health === "offline" && video.paused) state.textContent = "Offline";
      });
      loadEPG(g);
      next();
    }
    function next() {
      clearTimeout(timer);
      if (hls) { try { hls.destroy(); } catch (e) { /* gone */ } hls = null; }
      ai++;
      watched = false;
      recovered = false;
      unstall();
      if (ai >= attempts.length) {
        video.removeAttribute("src");
        // nothing left to play: Pause neither turns into Play nor does anything
        bPause.textContent = "Pause";
        bPause.disabled = true;
        state.textContent = "Offline";
        message("This channel is offline right now.", [["again", "Try again", () => ch && open(ch.key)], ["nextCh", "Next channel", () => step(1)]]);
        return;
      }
      const a = attempts[ai];
      if (ai === 0) {
        state.textContent = "Connecting...";
      } else {
        state.textContent = "Trying backup...";
        message(a.stream !== attempts[ai - 1].stream ? "Offline, trying backup..." : "Trying another way...");
      }
      const g = openGen, mine = ai;
      timer = setTimeout(() => { if (g === openGen && mine === ai && !playing()) next(); }, 20000);
      const path = (a.relay ? a.plain : a.url).split(/[?#]/)[0].toLowerCase();
      const plainFile = /\.(mp4|m4v|webm|ogv)$/.test(path);
      const mse = typeof window.MediaSource !== "undefined" && window.Hls && window.Hls.isSupported();
      if (plainFile || !mse) {
        video.src = a.url;
      } else {
        const H = window.Hls;
        hls = new H({ enableWorker: true, lowLatencyMode: false, backBufferLength: 30, manifestLoadingMaxRetry: 1,
          levelLoadingMaxRetry: 2, fragLoadingMaxRetry: 3, manifestLoadingTimeOut: 12000 });
        const mineH = hls;
        hls.on(H.Events.ERROR, (ev, data) => {
          if (mineH !== hls || !data || !data.fatal) return;
          if (data.type === H.ErrorTypes.MEDIA_ERROR && !recovered) { recovered = true; hls.recoverMediaError(); return; }
          next();
        });
        hls.loadSource(a.url);
        hls.attachMedia(video);
      }
      start();
    }
    const playing = () => !video.paused && video.readyState > 2;
    function start() {
      const p = video.play();
      if (p && p.catch) p.catch((e) => {
        if (e && e.name === "NotAllowedError") {
          video.muted = true;
          video.play().catch(() => { /* the error event moves on */ });
          const m = el("div", { id: "unmute", class: "unmute", text: "Press OK for sound" });
          document.getElementById("unmute")?.remove();
          document.body.append(m);
        }
      });
    }
    function unmute() {
      const m = document.getElementById("unmute");
      if (!m) return false;
      m.remove();
      video.muted = false;
      return true;
    }
    video.addEventListener("playing", () => {
      clearTimeout(timer);
      timer = null;
      unstall();
      playedOnce = true;
      recovered = false;
      if (!watched && ch) { watched = true; api("watch", { ch: ch.key, tv: tvKey }); }
      message("");
      state.textContent = "Live";
      bPause.textContent = "Pause";
      if (!epgTimer) { const g = openGen; epgTimer = setInterval(() => { if (!video.paused) loadEPG(g); }, 120000); }
      idleSoon();
    });
    // A stream that played and then stops (its next parts don't come) says so over its
    // last picture, with the controls showing; one that doesn't come back in 20 s moves
    // on to the next way of playing it, as one that never started does. A short wait
    // for the next part (under a second) goes unsaid.
    const frozen = () => watched && !video.paused && !video.ended && video.readyState < 3;
    function stallSoon() {
      if (stalled || stallTimer || !frozen()) return;
      const g = openGen, mine = ai;
      stallTimer = setTimeout(() => {
        stallTimer = null;
        if (g !== openGen || mine !== ai || !frozen()) return;
        stalled = true;
        state.textContent = "Waiting...";
        message("The stream stopped - waiting for it\u2026");
        wake();
        clearTimeout(timer);
        timer = setTimeout(() => { if (g === openGen && mine === ai && frozen()) next(); }, 20000);
      }, 1000);
    }
    function unstall() {
      clearTimeout(stallTimer);
      stallTimer = null;
      if (!stalled) return;
      stalled = false;
      clearTimeout(timer);
      timer = null;
      message("");
    }
    video.addEventListener("waiting", stallSoon);
    video.addEventListener("stalled", stallSoon);
    video.addEventListener("pause", () => {
      if (!bPause.disabled) bPause.textContent = "Play";
      // the user's pause (or the browser's) of a stream that played: it reads so
      if (watched && !video.ended) { unstall(); state.textContent = "Paused"; }
      controls.classList.remove("idle");
    });
    // A stream that ends (its playlist says it ended) keeps its last picture under words
    // that say so, and the way to start it again.
    video.addEventListener("ended", () => {
      if (!watched) return;
      clearTimeout(timer);
      timer = null;
      unstall();
      state.textContent = "Ended";
      bPause.textContent = "Pause";
      bPause.disabled = true;
      message("The stream ended.", [["again", "Try again", () => ch && open(ch.key)], ["nextCh", "Next channel", () => step(1)]]);
      wake();
    });
    video.addEventListener("error", () => { if (!hls && ai >= 0 && ai < attempts.length && video.getAttribute("src")) next(); });
    void playedOnce;

    async function loadEPG(g) {
      if (!ch) return;
      const j = await api("epg?" + query({ ch: ch.key }));
      if (g !== openGen) return;
      if (j.kind === "ok") {
        const parts = [];
        if (j.now) parts.push("Now: " + j.now.title + " " + clockText(j.now.start) + " - " + clockText(j.now.stop));
        if (j.next) parts.push("Next: " + j.next.title + " " + clockText(j.next.start));
        epgLine.textContent = parts.join(" · ");
      } else if (j.kind === "later") epgLine.textContent = "Guide coming later for free channels";
      else epgLine.textContent = "No guide for this channel";
    }
    async function step(dir) {
      if (!ch) return;
      const j = await api("step?" + query({ ch: ch.key, dir, ...listArgs() }));
      if (j.key) open(j.key);
      else toast(j.error || "No other channel in this list");
    }
    function togglePause() {
      if (bPause.disabled) return;
      if (video.paused) start(); else video.pause();
    }
    async function toggleFav() {
      if (!ch) return;
      const j = await api("fav", { ch: ch.key, on: !ch.fav });
      if (j.error) { toast(j.error); return; }
      ch.fav = !!j.fav;
      toast(ch.fav ? "Added to favorites" : "Removed from favorites");
    }
    function closePanel() { panel.classList.add("hidden"); panel.replaceChildren(); }
    async function togglePanel() {
      if (!panel.classList.contains("hidden")) { closePanel(); setFocus(bGuide); return; }
      if (!ch) return;
      panel.classList.remove("hidden");
      panel.replaceChildren(el("p", { class: "muted", text: "Loading..." }));
      const j = await api("list?" + query({ ...listArgs(), around: ch.key, n: 40 }));
      if (panel.classList.contains("hidden")) return;
      panel.replaceChildren();
      if (j.error) { panel.append(el("p", { text: j.error })); return; }
      let cur = null;
      for (const r of Array.isArray(j.rows) ? j.rows : []) {
        const row = el("div", { class: "row fo" + (r.key === ch.key ? " cur" : ""), tabindex: "-1", "data-key": r.key },
          tile(r), el("div", { class: "names" }, el("div", { class: "name" }, el("span", { text: r.name }), dot(r.health)),
            el("div", { class: "sub", text: r.now || r.sub || "" })));
        row.addEventListener("click", () => open(r.key));
        panel.append(row);
        if (r.key === ch.key) cur = row;
      }
      setFocus(cur || panel.querySelector(".row") || bGuide);
    }
    function openReport() {
      if (!ch || ch.mine) return;
      const send = async (reason) => {
        closeReport();
        const j = await api("report", { ch: ch.key, reason });
        toast(j.error || "Thanks. Staff will look at it.");
      };
      const card = el("div", { class: "card" }, el("h2", { text: "Report a bad channel" }), el("p", { text: "What is wrong with this channel?" }),
        btn("rNot", "Not working", () => send("notworking")),
        btn("rAllowed", "Not allowed (pay TV or copied)", () => send("notallowed")),
        btn("rBad", "Inappropriate", () => send("inappropriate")),
        btn("rCancel", "Cancel", () => closeReport()));
      report = el("div", { class: "overlay", id: "reportBox" }, card);
      document.body.append(report);
      setFocus(card.querySelector("button"));
    }
    function closeReport() { if (report) { report.remove(); report = null; setFocus(bReport); } }
    function toGuide() { location.replace(link("guide", listArgs())); }

    function idleSoon() {
      clearTimeout(idleTimer);
      idleTimer = setTimeout(() => {
        if (playing() && !stalled && panel.classList.contains("hidden") && !report) controls.classList.add("idle");
      }, 5000);
    }
    function wake() { controls.classList.remove("idle"); idleSoon(); }
    for (const ev of ["mousemove", "pointerdown", "touchstart"]) document.addEventListener(ev, wake, { passive: true });
    document.addEventListener("click", () => unmute());

    document.addEventListener("keydown", (ev) => {
      if (modalOpen()) return;
      const k = ev.key;
      const wasIdle = controls.classList.contains("idle");
      wake();
      let done = true;
      const inPanel = focused && panel.contains(focused);
      const inReport = report && focused && report.contains(focused);
      const inMsg = focused && msg.contains(focused);
      const barButtons = [...bar.querySelectorAll("button")].filter((b) => !b.classList.contains("hidden"));
      const moveIn = (box, by) => {
        const items = [...box.querySelectorAll(".fo")].filter((b) => !b.classList.contains("hidden"));
        const i = items.indexOf(focused);
        setFocus(items[Math.max(0, Math.min(items.length - 1, i + by))]);
      };
      if ((k === "Enter" || k === " ") && unmute()) { ev.preventDefault(); return; }
      if (k === "PageUp") step(-1);
      else if (k === "PageDown") step(1);
      else if (k === "g" || k === "G") togglePanel();
      else if ((k === " " || k === "k" || k === "K") && !report) togglePause();
      else if (k === "ArrowUp" || k === "ArrowDown") {
        const by = k === "ArrowDown" ? 1 : -1;
        if (inReport) moveIn(report, by);
        else if (inPanel) moveIn(panel, by);
        else if (!barButtons.includes(focused) && !inMsg) setFocus(bPause);
        else if (inMsg) moveIn(msg, by);
        else done = false;
      } else if (k === "ArrowLeft" || k === "ArrowRight") {
        const by = k === "ArrowRight" ? 1 : -1;
        if (barButtons.includes(focused)) {
          const i = barButtons.indexOf(focused);
          setFocus(barButtons[Math.max(0, Math.min(barButtons.length - 1, i + by))]);
        } else if (inMsg) moveIn(msg, by);
        else if (!inReport && !inPanel) setFocus(bPause);
        else done = false;
      } else if (k === "Enter") {
        if (focused && (barButtons.includes(focused) || inPanel || inReport || inMsg)) focused.click();
        else setFocus(bPause);
      } else if (k === "Backspace" || k === "Escape") {
        if (report) closeReport();
        else if (!panel.classList.contains("hidden")) { closePanel(); setFocus(bGuide); }
        else if (!wasIdle && playing()) controls.classList.add("idle");
        else toGuide();
      } else done = false;
      if (done) ev.preventDefault();
    });

    (async () => {
      const i = await api("info");
      await notice(i.error ? {} : i);
      const key = params.get("ch") || "";
      if (!key) {
        state.textContent = "";
        message("No channel picked.", [["toGuide", "Back to the guide", toGuide]]);
        return;
      }
      setFocus(bPause);
      open(key);
    })();
  }

  // ---- set-up of own lists ----------------------------------------------------------------
  function setupPage() {
    const MAX_FILE = 8 * 1024 * 1024;
    const field = (id, label, attrs) => el("label", { class: "f" }, el("span", { text: label }),
      el("input", { id, class: "fo", type: "text", spellcheck: "false", autocomplete: "off", ...(attrs || {}) }));
    const lock = el("div", { id: "lock", class: "lock" });
    const tabsBox = el("div", { class: "tabs", id: "kinds" });
    const panes = {
      m3u: el("div", { class: "pane", id: "pane-m3u" }, field("url", "Playlist address"), field("nameM3U", "Name (optional)", { maxlength: 40 })),
      file: el("div", { class: "pane hidden", id: "pane-file" },
        el("label", { class: "f" }, el("span", { text: "An .m3u or .m3u8 file (8 MB at most)" }), el("input", { id: "file", class: "fo", type: "file", accept: ".m3u,.m3u8" })),
        field("nameFile", "Name (optional)", { maxlength: 40 })),
      xtream: el("div", { class: "pane hidden", id: "pane-xtream" }, field("server", "Server"), field("user", "User name"),
        field("pass", "Password", { type: "password" }), field("nameX", "Name (optional)", { maxlength: 40 })),
    };
    let kind = "m3u";
    for (const [k, label] of [["m3u", "Playlist link"], ["file", "Upload a file"], ["xtream", "Xtream login"]]) {
      const b = el("button", { class: "tab fo" + (k === kind ? " cur" : ""), type: "button", "data-kind": k, text: label });
      b.addEventListener("click", () => {
        kind = k;
        for (const x of tabsBox.children) x.classList.toggle("cur", x === b);
        for (const [pk, p] of Object.entries(panes)) p.classList.toggle("hidden", pk !== k);
      });
      tabsBox.append(b);
    }
    const add = el("button", { id: "add", class: "btn pri fo", type: "button", text: "Add" });
    const backBtn = surface === "pc" ? null : el("button", { id: "backToTV", class: "btn fo", type: "button", text: "Back to Live TV" });
    const state = el("p", { id: "addState", class: "state" });
    const lists = el("div", { id: "lists" });
    document.body.append(el("main", { class: "setup" },
      el("h1", { text: "My channels" }),
      el("p", { text: "Add the address of an M3U playlist, an .m3u file or an Xtream login. The channels show next to the free ones on the phone and the TVs." }),
      lock, tabsBox, ...Object.values(panes),
      el("div", { class: "row" }, add, backBtn), state,
      el("h2", { text: "Your lists" }), lists,
      el("p", { class: "muted", text: "Only add lists you're allowed to watch. Channels named as adult content are left out." })), toastBox);
    const NEVER = "They are never sent to the Ostrevane Vorn family's servers and never written to a log.";
    const $ = (id) => document.getElementById(id);
    const toGuide = () => { location.href = link("guide", { view: "mine" }); };
    if (backBtn) backBtn.addEventListener("click", toGuide);

    const kindName = { m3u: "Playlist link", file: "File", xtream: "Xtream login" };
    async function load() {
      const j = await api("mine");
      lock.textContent = j.protected === false ? "This system has no Windows lock: your lists are stored on this PC without it. " + NEVER
        : "Your lists are stored only on this PC, locked by Windows for your account. " + NEVER;
      lists.replaceChildren();
      if (j.error) { lists.append(el("p", { class: "err", text: j.error })); return; }
      if (j.err) lists.append(el("p", { class: "err", text: sentence(String(j.err)) }));
      const src = Array.isArray(j.sources) ? j.sources : [];
      if (!src.length) { lists.append(el("p", { class: "muted", id: "noLists", text: "No lists yet." })); return; }
      for (const s of src) {
        let line = kindName[s.kind] || s.kind || "";
        if (s.host) line += " · " + s.host;
        line += " · " + (s.count === 1 ? "1 channel" : (Number(s.count) || 0) + " channels");
        if (s.hasGuide) line += " · guide";
        const row = el("div", { class: "list", "data-id": s.id }, el("div", { class: "names" }, el("b", { text: s.name || "" }),
          el("div", { class: "sub", text: line }), s.err ? el("div", { class: "err", text: sentence(String(s.err)) }) : null));
        const act = el("div", { class: "row" });
        if (s.kind !== "file") act.append(el("button", { class: "btn fo refresh", type: "button", text: "Refresh", on: { click: () => change("mine/refresh", s.id, "Updated") } }));
        act.append(el("button", { class: "btn fo remove", type: "button", text: "Remove", on: { click: () => {
          if (window.confirm("Remove this list from Live TV?")) change("mine/remove", s.id, "Removed");
        } } }));
        row.append(act);
        lists.append(row);
      }
    }
    async function change(op, id, done) {
      const j = await api(op, { id });
      toast(j.error || done);
      load();
    }
    function say(text, bad) { state.textContent = text; state.classList.toggle("err", !!bad); }
    const readText = (f) => (typeof f.text === "function" ? f.text() : new Promise((res, rej) => {
      const r = new FileReader();
      r.onload = () => res(String(r.result));
      r.onerror = () => rej(r.error);
      r.readAsText(f);
    }));
    add.addEventListener("click", async () => {
      let body;
      if (kind === "m3u") body = { kind: "m3u", url: $("url").value.trim(), name: $("nameM3U").value.trim() };
      else if (kind === "xtream") body = { kind: "xtream", server: $("server").value.trim(), user: $("user").value.trim(), pass: $("pass").value, name: $("nameX").value.trim() };
      else {
        const f = $("file").files && $("file").files[0];
        if (!f) { say("Pick an .m3u file first.", true); return; }
        if (f.size > MAX_FILE) { say("That file is too big (8 MB at most).", true); return; }
        const name = $("nameFile").value.trim() || f.name.replace(/\.m3u8?$/i, "");
        let text;
        try { text = await readText(f); } catch (e) { say("That file couldn't be read.", true); return; }
        body = { kind: "file", text, name };
      }
      say("Reading the list...");
      add.disabled = true;
      const j = await api("mine/add", body);
      add.disabled = false;
      if (j.error) { say(j.error, true); return; }
      say("Added: " + (j.count === 1 ? "1 channel" : (Number(j.count) || 0) + " channels"));
      for (const p of Object.values(panes)) for (const i of p.querySelectorAll("input")) i.value = "";
      load();
    });

    document.addEventListener("keydown", (ev) => {
      if (modalOpen()) return;
      const k = ev.key;
      const t = document.activeElement;
      const text = t && t.tagName === "INPUT" && t.type !== "file" ? t : null;
      if (k === "ArrowDown" || k === "ArrowUp") {
        const items = [...document.querySelectorAll(".fo")].filter((e) => e.offsetParent !== null && !e.disabled);
        const i = items.indexOf(focused);
        setFocus(items[Math.max(0, Math.min(items.length - 1, i + (k === "ArrowDown" ? 1 : -1)))]);
        ev.preventDefault();
      } else if (k === "Enter" && focused && focused.tagName === "BUTTON") {
        ev.preventDefault();
        focused.click();
      } else if ((k === "Backspace" || k === "Escape") && !(text && text.value)) {
        if (surface === "pc") return;
        ev.preventDefault();
        toGuide();
      }
    });

    (async () => {
      const i = await api("info");
      await notice(i.error ? {} : i);
      await load();
      setFocus(tabsBox.querySelector(".cur"));
    })();
  }

  if (mode === "play") playerPage();
  else if (mode === "setup") setupPage();
  else guidePage();
})();
