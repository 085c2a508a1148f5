// The Live TV page of the desktop UI: what the free channels are, the state of the channel
// list, and the way to the set-up of the user's own lists. Runs only inside the UI page.
(function () {
  "use strict";
  const OV = window.OV;
  if (!OV || typeof OV.addPage !== "function" || !document.getElementById("menu")) return;  // not the UI page
  if (document.getElementById("page-livetv") && !document.getElementById("page-livetv").dataset.placeholder) return;
  const el = OV.el;
  const setText = (id, t) => { const e = document.getElementById(id); if (e) e.textContent = t; };

  const page = OV.addPage("livetv", "Live TV", "Free channels and My channels", "Online");
  const status = el("p", { id: "ltvStatus", text: "Getting the channel list..." });
  const country = el("p", { id: "ltvCountry", class: "small muted hidden" });
  const licenses = el("a", { id: "ltvLicenses", href: "#", target: "_blank", rel: "noreferrer noopener", text: "Player licenses" });
  const mineLine = el("p", { id: "ltvMine", text: "No lists yet." });
  const setup = el("button", { id: "ltvSetup", class: "btn pri", type: "button", text: "Set up My channels" });
  page.replaceChildren(
    el("div", { class: "card", id: "ltvCard" },
      el("h3", { text: "Live TV" }),
      el("p", { class: "small muted", text: "The channels are free channels published on the internet; the Ostrevane Vorn family's servers don't host them. " +
        "If something shouldn't be there, report it from the player. Watch them on the TV home page of the in-game TVs and in the phone's Live TV app." }),
      el("p", { class: "small muted", text: "The list is refreshed daily and filtered: secure addresses only; no adult, pay-TV or premium sport and film channels; " +
        "no copied streams; and nothing staff blocked." }),
      status, country, el("p", { class: "small" }, licenses)),
    el("div", { class: "card", id: "ltvMineCard" },
      el("h3", { text: "My channels" }),
      el("p", { class: "small muted", id: "ltvMineNote", text: mineNote() }),
      mineLine, el("div", { class: "row" }, setup)));

  function mineNote() {
    return "Your own lists are stored only on this PC, " + (OV.onWindows ? "locked by Windows for your account" : "sealed for your user account") +
      ", never sent to the family's servers and never written to a log.";
  }
  const plural = (n, one, many) => n.toLocaleString("en-US") + " " + (n === 1 ? one : many);
  let base = "";
  async function root() {
    if (base) return base;
    const r = await fetch("/api/livetv/info");
    const j = await r.json();
    if (!j || typeof j.base !== "string" || !j.base) throw new Error("no page root");
    base = j.base;
    licenses.href = base + "licenses";
    return base;
  }
  function draw(j) {
    const free = Number(j.free) || 0;
    if (j.status === "ready") {
      let t = free.toLocaleString("en-US") + " free channels";
      if (Number(j.updated) > 0) {
        t += ", updated " + new Date(j.updated * 1000).toLocaleString("en-US", { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
      }
      status.textContent = t;
    } else if (j.status === "error") {
      // a reason that says "right now" (and names the list) itself is said once
      const err = String(j.err || "");
      status.textContent = /right now/i.test(err) ? "The channel list couldn't be loaded: " + err.replace(/^the channel list /i, "it ").replace(/\.$/, "") + "."
        : "The channel list couldn't be loaded right now: " + err;
    } else {
      status.textContent = "Getting the channel list...";
    }
    country.textContent = j.countryName ? "Your country first: " + j.countryName : "";
    country.classList.toggle("hidden", !j.countryName);
    const lists = Number(j.sources) || 0, mine = Number(j.mine) || 0;
    mineLine.textContent = lists > 0 ? plural(lists, "list", "lists") + ", " + plural(mine, "own channel", "own channels") : "No lists yet.";
  }
  async function load() {
    setText("ltvMineNote", mineNote());
    try {
      const b = await root();
      const r = await fetch(b + "api/info", { cache: "no-store" });
      if (!r.ok) throw new Error(String(r.status));
      draw(await r.json());
    } catch (e) {
      status.textContent = "Ostrevane Vorn isn't answering.";
    }
  }
  setup.addEventListener("click", async () => {
    try {
      window.open((await root()) + "setup?s=pc", "_blank", "noopener,noreferrer");
    } catch (e) {
      OV.toast("Ostrevane Vorn isn't answering.");
    }
  });
  // The menu entry carries a television icon; the menu is drawn anew whenever a page is
  // added or opened, so the icon is put back each time.
  function tvIcon() {
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    for (const [k, v] of Object.entries({ viewBox: "0 0 24 24", width: "16", height: "16", fill: "none", stroke: "currentColor",
      "stroke-width": "2", "stroke-linecap": "round", "stroke-linejoin": "round", "aria-hidden": "true", class: "ltvIcon" })) svg.setAttribute(k, v);
    for (const [tag, attrs] of [["rect", { x: "3", y: "7", width: "18", height: "13", rx: "2" }], ["polyline", { points: "8 2 12 6 16 2" }]]) {
      const part = document.createElementNS(ns, tag);
      for (const [k, v] of Object.entries(attrs)) part.setAttribute(k, v);
      svg.append(part);
    }
    svg.style.verticalAlign = "-3px";
    svg.style.marginRight = "8px";
    return svg;
  }
  const menu = document.getElementById("menu");
  const decorate = () => {
    const a = menu.querySelector('a[data-page="livetv"]');
    if (a && !a.querySelector("svg")) a.prepend(tvIcon());
  };
  new MutationObserver(decorate).observe(menu, { childList: true });
  decorate();

  const onHash = () => { if (location.hash === "#livetv") load(); };
  window.addEventListener("hashchange", onHash);
  root().catch(() => { /* the status line says so when the page opens */ });
  onHash();
})();
