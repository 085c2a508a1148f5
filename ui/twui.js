// The page "Tunes & wheel packs": shared tunes from the game's Tune Studio and the
// community wheel packs, over "/api/tw/tunes" and "/api/tw/packs". Every text from the
// Hub goes in as text, never as markup.
(() => {
  "use strict";
  const $ = (id) => document.getElementById(id);
  const mk = (tag, attrs, ...kids) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (v == null || v === false) continue;
      if (k === "class") e.className = v; else if (k === "text") e.textContent = v;
      else if (k.startsWith("on")) e.addEventListener(k.slice(2), v); else e.setAttribute(k, v === true ? "" : v);
    }
    for (const c of kids) if (c != null) e.append(c);
    return e;
  };
  // The answer as the page gets it, or the shared failure when the program doesn't answer.
  async function call(path, body) {
    try {
      const opt = body === undefined ? { cache: "no-store" } : { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) };
      const r = await fetch(path, opt);
      return await r.json();
    } catch (e) {
      return { ok: false, error: "Ostrevane Vorn didn't answer" };
    }
  }
  const S = { tab: "tunes", tuneSort: "new", packSort: "new", search: "", tunes: null, packs: null, removed: [], running: false, err: "", loaded: { tunes: false, packs: false }, timer: 0, busy: "" };
  let built = false;

  const OV = window.OV || {};
  // A text, or a failure {text, detail} said the pages' way.
  function note(msg) {
    const n = $("twNote");
    if (!n) return;
    n.className = "small";
    if (msg && typeof msg === "object") OV.sayFailure(n, msg); else n.textContent = msg;
  }
  // What an action says when it failed: the Hub away the pages' one way, else the answer's words.
  function actErr(j) {
    return (OV.hubAwayAfter && OV.hubAwayAfter("That didn't work", j)) || (j && j.error) || "That didn't work";
  }
  // A failed load says what failed; the answer's own words (the Hub's, often) follow.
  // The Hub away is said the pages' one way.
  function loadErr(what, j) {
    if (OV.hubAway && OV.hubAway(j)) return OV.hubAway(j);
    const e = j && j.error ? String(j.error) : "";
    if (!e) return "Couldn't load it.";
    if (e === "Ostrevane Vorn didn't answer") return e;
    return what + ": " + e;
  }
  async function load() {
    S.err = "";
    if (S.tab === "tunes") {
      const q = "?sort=" + encodeURIComponent(S.tuneSort) + (S.search ? "&vehicle=" + encodeURIComponent(S.search) : "");
      const j = await call("/api/tw/tunes" + q);
      if (j && j.ok) S.tunes = Array.isArray(j.result) ? j.result : [];
      else { S.tunes = []; S.err = loadErr("Couldn't load the shared tunes", j); }
    } else {
      const j = await call("/api/tw/packs");
      if (j && j.ok && j.result) {
        S.packs = Array.isArray(j.result.packs) ? j.result.packs : [];
        S.removed = Array.isArray(j.result.removed) ? j.result.removed : [];
        S.running = !!j.result.running;
      } else { S.packs = []; S.removed = []; S.err = loadErr("Couldn't load the wheel packs", j); }
    }
    S.loaded[S.tab] = true;
    draw();
  }
  async function act(route, body, okText, confirmText) {
    if (confirmText && !window.confirm(confirmText)) return null;
    const j = await call(route, body);
    if (j && j.ok) note(okText || "Done"); else note(actErr(j));
    if ((j && j.ok) || body.act === "get") await load();
    return j;
  }

  function sorts() {
    const list = S.tab === "tunes" ? [["new", "Newest"], ["top", "Most liked"], ["mine", "Mine"]]
      : [["new", "Newest"], ["downloads", "Most downloaded"], ["name", "Name"], ["installed", "Installed"]];
    const cur = S.tab === "tunes" ? S.tuneSort : S.packSort;
    return list.map(([v, t]) => mk("button", { class: "btn" + (v === cur ? " cur" : ""), type: "button", "data-sort": v, text: t, onclick: () => {
      if (S.tab === "tunes") { S.tuneSort = v; load(); } else { S.packSort = v; draw(); }
    } }));
  }

  function tuneCard(t) {
    const likes = Number(t.likes) || 0;
    const kids = [mk("b", { text: String(t.name || "").slice(0, 1).toUpperCase() }), mk("h3", { text: t.name || "" }),
      mk("p", { class: "small", text: t.vehicle || "" })];
    if (t.mine) kids.push(mk("span", { class: "pill ok", text: "Yours" }));
    kids.push(mk("p", { class: "small muted", text: likes + (likes === 1 ? " like" : " likes") + (t.author ? " · " + t.author : "") }));
    const row = mk("div", { class: "row" },
      mk("button", { class: "btn", type: "button", text: "Copy code", onclick: async () => {
        const j = await call("/api/tw/tunes", { act: "get", id: t.id });
        if (!j || !j.ok) { note(actErr(j)); return; }
        try { await navigator.clipboard.writeText(j.result.code || ""); note("Code copied - paste it in the Tune Studio"); }
        catch (e) { note("That didn't work"); }
      } }),
      mk("button", { class: "btn", type: "button", text: t.liked ? "Unlike" : "Like", onclick: () => act("/api/tw/tunes", { act: "like", id: t.id }) }),
      t.mine ? mk("button", { class: "btn", type: "button", text: "Delete", onclick: () => act("/api/tw/tunes", { act: "delete", id: t.id }, "Deleted", "Delete your shared tune from the website? Players who already loaded it keep it.") })
        : mk("button", { class: "btn", type: "button", text: "Report", onclick: () => act("/api/tw/tunes", { act: "report", id: t.id }, "Reported. Thanks!", "Report this tune to the moderators? Use this for rude names or broken tunes.") }));
    return mk("div", { class: "card twcard", "data-id": t.id || "" }, ...kids, row);
  }

  function packCard(p) {
    const gone = p.status === "gone";
    const tires = Number(p.tires) || 0;
    const head = [mk("h3", { text: p.name || "" })];
    if (p.version) head.push(mk("span", { class: "pill", text: "v" + p.version }));
    if (p.installed) head.push(mk("span", { class: "pill ok", text: "Installed" }));
    if (p.update) head.push(mk("span", { class: "pill warn", text: "Update" }));
    if (gone) head.push(mk("span", { class: "pill warn", text: "Not on the website any more" }));
    else if (p.status && p.status !== "approved") head.push(mk("span", { class: "pill", text: p.status }));
    const facts = [p.author || "", tires + (tires === 1 ? " tire" : " tires")];
    if (!gone) facts.push(Math.round((Number(p.size) || 0) / 1024) + " KB", (Number(p.downloads) || 0) + " downloads");
    const row = mk("div", { class: "row" });
    if (!gone && (!p.installed || p.update)) {
      const b = mk("button", { class: "btn pri", type: "button", text: p.update ? "Update" : "Get", disabled: S.running || S.busy === p.id });
      b.addEventListener("click", async () => {
        S.busy = p.id; b.textContent = "Getting..."; b.disabled = true;
        await act("/api/tw/packs", { act: "get", id: p.id }, "Installed. It shows up when a save loads.");
        S.busy = ""; draw();
      });
      row.append(b);
    }
    if (p.installed) row.append(mk("button", { class: "btn", type: "button", text: "Remove", disabled: S.running, onclick: () => act("/api/tw/packs", { act: "remove", id: p.id }, "Moved aside", "Remove this wheel pack? It's moved aside (not deleted) and you can put it back here.") }));
    if (!gone && !p.mine) row.append(mk("button", { class: "btn", type: "button", text: "Report", onclick: () => act("/api/tw/packs", { act: "report", id: p.id }, "Reported. Thanks!", "Report this wheel pack to the moderators?") }));
    return mk("div", { class: "card twcard", "data-id": p.id || "" }, ...head, mk("p", { class: "small muted", text: facts.filter(Boolean).join(" · ") }), row);
  }

  function shownPacks() {
    let list = (S.packs || []).slice();
    const q = S.search.toLowerCase();
    if (q) list = list.filter((p) => String(p.name || "").toLowerCase().includes(q) || String(p.author || "").toLowerCase().includes(q));
    if (S.packSort === "downloads") list.sort((a, b) => (Number(b.downloads) || 0) - (Number(a.downloads) || 0));
    else if (S.packSort === "name") list.sort((a, b) => String(a.name || "").localeCompare(String(b.name || "")));
    else if (S.packSort === "installed") list = list.filter((p) => p.installed);
    return list;
  }

  function draw() {
    for (const b of document.querySelectorAll("#twTabs button")) b.classList.toggle("cur", b.dataset.twtab === S.tab);
    $("twSorts").replaceChildren(...sorts());
    $("twSearch").placeholder = S.tab === "tunes" ? "Search by vehicle" : "Search packs";
    $("twHint").textContent = S.tab === "tunes"
      ? "Tunes other players shared from the game's Tune Studio. Copy a code, then paste it in the Tune Studio in the game to load it."
      : "Community wheel packs. Get installs the checked pack (the same safe installer as the phone). Remove moves a pack aside, so you can put it back. Getting or removing works while the game is closed.";
    const box = $("twList"), empty = $("twEmpty"), running = $("twRunning"), aside = $("twAside");
    box.replaceChildren();
    running.hidden = !(S.tab === "packs" && S.running);
    aside.replaceChildren();
    empty.className = S.err ? "small err" : "small muted";
    if (S.err) {
      if (typeof S.err === "object") OV.sayFailure(empty, S.err); else empty.textContent = S.err;
      empty.hidden = false;
      return;
    }
    if (S.tab === "tunes") {
      const rows = S.tunes || [];
      for (const t of rows) box.append(tuneCard(t));
      empty.textContent = S.tuneSort === "mine" ? "You haven't shared a tune yet. Share one from the Tune Studio in the game." : "No tunes found.";
      empty.hidden = rows.length > 0 || !S.loaded.tunes;
      return;
    }
    const rows = shownPacks();
    for (const p of rows) box.append(packCard(p));
    empty.textContent = (S.packs || []).length && S.search ? "No packs match." : "No wheel packs yet.";
    empty.hidden = rows.length > 0 || !S.loaded.packs;
    if (S.removed.length) {
      aside.append(mk("h4", { text: "Moved aside (" + S.removed.length + ")" }),
        mk("p", { class: "small muted", text: "They lie in \"community_removed\" next to the installed packs. The game doesn't load them; put one back any time." }));
      for (const r of S.removed)
        aside.append(mk("div", { class: "row twaside", "data-id": r.ID || "" }, mk("span", { text: (r.Name || r.ID || "") + (r.Version ? " v" + r.Version : "") }),
          mk("button", { class: "btn", type: "button", text: "Put back", disabled: S.running, onclick: () => act("/api/tw/packs", { act: "restore", id: r.ID }, "Put back") })));
    }
  }

  function build() {
    const page = $("page-tunes");
    if (!page || built) return !!page;
    built = true;
    page.replaceChildren(
      mk("div", { class: "row tabs", id: "twTabs" },
        mk("button", { class: "btn cur", type: "button", "data-twtab": "tunes", text: "Tunes" }),
        mk("button", { class: "btn", type: "button", "data-twtab": "packs", text: "Wheel packs" })),
      mk("div", { class: "row" }, mk("input", { id: "twSearch", type: "search", spellcheck: "false", "aria-label": "Search", style: "flex:1;min-width:160px;width:auto" }), mk("span", { id: "twSorts", style: "display:inline-flex;flex-wrap:wrap;gap:6px" }),
        mk("button", { class: "btn", type: "button", id: "twRefresh", text: "Refresh" })),
      mk("p", { class: "hint", id: "twHint" }),
      mk("div", { class: "card warn", id: "twRunning", hidden: true }, mk("b", { text: "Farming Simulator 25 is running" }),
        mk("p", { class: "small", text: "Close the game to get or remove wheel packs here, or use the phone in the game." })),
      mk("p", { class: "small", id: "twNote", role: "status" }),
      mk("div", { class: "grid", id: "twList" }),
      mk("p", { class: "small muted", id: "twEmpty", hidden: true }),
      mk("div", { id: "twAside" }));
    delete page.dataset.placeholder;
    for (const b of page.querySelectorAll("#twTabs button"))
      b.addEventListener("click", () => {
        if (S.tab === b.dataset.twtab) return;
        S.tab = b.dataset.twtab; S.search = ""; $("twSearch").value = "";
        draw();
        if (!S.loaded[S.tab]) load();
      });
    $("twRefresh").addEventListener("click", () => load());
    $("twSearch").addEventListener("input", () => {
      S.search = $("twSearch").value.trim();
      if (S.tab === "packs") { draw(); return; }
      clearTimeout(S.timer);
      S.timer = setTimeout(load, 400);
    });
    return true;
  }

  function opened(id) {
    // the heading is the menu's "Tunes & wheels", as every page's is its menu entry
    if (id !== "tunes" || !build()) return;
    draw();
    load();
  }
  document.addEventListener("ov:page", (e) => opened(e.detail && e.detail.id));
  if (location.hash.replace(/^#\/?/, "") === "tunes") opened("tunes");
})();
