// Pages of the second desktop batch: the controller tester and the badges. Runs only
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
  function shown(id) { return location.hash.replace(/^#\/?/, "") === id && document.visibilityState === "visible"; }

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
        bMsg.textContent = String(j.error || "That didn't work.");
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
})();
