// Gift notices: each unseen outcome of a gifted mod as a card in the top right corner
// until the user presses OK.
(function () {
  "use strict";
  const css = document.createElement("style");
  css.textContent = `
#giftCards{position:fixed;top:18px;right:18px;z-index:9999;display:grid;gap:10px;width:min(380px,calc(100vw - 36px))}
#giftCards .giftCard{display:grid;grid-template-columns:auto 1fr auto;gap:10px;align-items:start;padding:12px 14px;
  background:var(--card,#fff);color:var(--text,#1a1a1a);border:1px solid var(--border,#ddd);border-radius:14px;
  box-shadow:0 6px 24px rgba(0,0,0,.18);animation:giftIn .25s ease-out}
#giftCards .giftCard.ok{border-left:5px solid #2e9d4f}
#giftCards .giftCard.bad{border-left:5px solid #e0552b}
#giftCards .giftIcon{font-size:22px}
#giftCards .giftHead{font-weight:bold;margin-bottom:3px}
#giftCards .giftText{color:var(--dim,#777)}
@keyframes giftIn{from{opacity:0;transform:translateY(-8px)}to{opacity:1;transform:none}}`;
  document.head.append(css);
  const box = document.createElement("div");
  box.id = "giftCards";
  box.setAttribute("aria-live", "polite");
  document.body.append(box);

  const esc = (v) => String(v == null ? "" : v).replace(/[&<>"']/g, (c) =>
    ({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;"})[c]);
  let lastKey = null;

  function card(n) {
    let head, text;
    if (n.ok) {
      head = "Your gift is in your mods folder";
      text = esc(n.title) + " (" + esc(n.file) + ") - " +
        (n.running ? "restart Farming Simulator 25 to use it." : "start Farming Simulator 25 to use it.");
    } else {
      head = "Your gift couldn't be put in your mods folder";
      text = esc(n.title) + ": " + esc(n.err) +
        ". You can download it on the website: Settings &gt; Your farm &amp; game &gt; My gifts.";
    }
    return '<div class="giftCard ' + (n.ok ? "ok" : "bad") + '"><span class="giftIcon" aria-hidden="true">🎁</span>' +
      '<div><div class="giftHead">' + head + '</div><div class="giftText">' + text + '</div></div>' +
      '<button type="button" data-id="' + esc(n.id) + '">OK</button></div>';
  }

  async function poll() {
    try {
      const r = await fetch("/api/gifts", {cache: "no-store"});
      const j = await r.json();
      const open = (j.notices || []).filter((n) => !n.seen);
      const key = open.map((n) => n.id + String(n.at)).join(",");
      if (key === lastKey) return;
      lastKey = key;
      box.innerHTML = open.map(card).join("");
    } catch (e) {
      // no answer or no JSON: the next poll tries again
    }
  }

  box.addEventListener("click", (ev) => {
    const b = ev.target.closest("button[data-id]");
    if (!b) return;
    b.closest(".giftCard").remove();
    fetch("/api/gifts/seen", {method: "POST", headers: {"Content-Type": "application/json"},
      body: JSON.stringify({id: b.dataset.id})}).catch(() => {}).finally(poll);
  });

  poll();
  setInterval(poll, 4000);
})();
