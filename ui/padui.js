// The phone controller's card: on/off, the pairing code and its QR code, the network
// address the code carries, and whether a phone drives.
(() => {
  "use strict";
  const card = document.getElementById("padCard");
  if (!card) return;
  const esc = (s) => String(s == null ? "" : s).replace(/[&<>"']/g, (c) => "&#" + c.charCodeAt(0) + ";");
  let last = "", st = null;
  const onWindows = () => !!(window.OV && window.OV.onWindows);

  async function call(body) {
    const opt = body ? { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) } : { cache: "no-store" };
    const r = await fetch("/api/pad", opt);
    // A change that couldn't be saved answers with the record all the same, which says why.
    const record = (r.headers.get("Content-Type") || "").startsWith("application/json");
    if (!r.ok && !(body && r.status === 500 && record)) throw new Error(String(r.status));
    return r.text();
  }
  function show(text) {
    if (text === last) return;
    last = text;
    try { st = JSON.parse(text); } catch (e) { return; }
    paint();
  }
  // A time of day as this PC shows it, hours and minutes.
  const clock = (ms) => {
    const d = new Date(ms), two = (n) => String(n).padStart(2, "0");
    return two(d.getHours()) + ":" + two(d.getMinutes());
  };
  function phonePill(s) {
    if (s.connected && s.drive) return ["ok", "Phone connected · driving " + esc(s.veh)];
    if (s.connected) return ["ok", "Phone connected"];
    if (s.paired) return ["warn", "Phone paired, not sending"];
    return ["", "No phone yet"];
  }
  function paint() {
    const s = st;
    let h = '<h3>Phone controller <span class="pill ' + (s.on ? "ok" : "") + '">' + (s.on ? "On" : "Off") + "</span></h3>" +
      '<p class="small muted">Your phone as a steering wheel for the vehicle you drive: tilt or slide to steer, gas and brake pedals, and your own buttons (lights, horn, cruise, engine, tools, camera). It talks straight to this PC over your home Wi-Fi - nothing goes over the internet.</p>' +
      '<label class="sw"><input type="checkbox" data-pad="on"' + (s.on ? " checked" : "") + "> Phone controller</label>" +
      '<p class="hint">Lets phones on your Wi-Fi connect with the pairing code</p>';
    if (s.saveErr) h += '<p class="err small" data-pad="save">' + esc(s.saveErr) + "</p>";
    if (s.on) {
      if (s.err) h += '<p class="err small">' + esc(s.err) + "</p>";
      if (s.lockOpens) {
        h += '<p class="err small" data-pad="lock">Pairing is locked by wrong codes from your network until ' + esc(clock(s.lockOpens)) +
          (s.lockRenewed ? ", and wrong codes keep coming: each burst of them renews the lock" : "") +
          ". A phone that sent no wrong code can still pair; New code opens it at once.</p>";
      }
      if (s.qr) {
        const [cls, txt] = phonePill(s);
        h += '<div style="display:flex;gap:14px;align-items:center;flex-wrap:wrap;margin:8px 0">' +
          '<div data-pad="qr" style="background:#fff;border-radius:12px;padding:6px;width:210px;height:210px">' +
          s.qr.replace("<svg ", '<svg style="width:100%;height:100%" ') + "</div>" +
          '<div><p class="small">Scan it with your phone\'s camera, or open this address on the phone and type the code:</p>' +
          '<p style="font-family:monospace">http://' + esc(s.addr) + "/pad</p>" +
          '<p style="font-size:28px;font-weight:700;letter-spacing:3px;margin:6px 0">' + esc(s.code) + "</p>" +
          '<span class="pill ' + cls + '" data-pad="phone">' + txt + "</span></div></div>";
      }
      if ((s.ips || []).length > 1) {
        h += '<label class="small">Network address for the QR code <select data-pad="ip">' +
          s.ips.map((a) => '<option value="' + esc(a) + '"' + (a === s.ip ? " selected" : "") + ">" + esc(a) + "</option>").join("") +
          '</select></label><p class="hint">Pick the one your Wi-Fi uses (often 192.168.x.x).</p>';
      }
      h += '<p><button class="btn" type="button" data-pad="new">New code</button></p>' +
        '<p class="hint">' + (onWindows() ? "The Windows firewall asks once to let Ostrevane Vorn on the network: allow it for private networks."
          : "If a firewall runs on this PC, let Ostrevane Vorn through to your home network.") +
        ' Phone and PC must be on the same Wi-Fi, with the game running. A new code makes every phone scan again.</p>';
    } else {
      h += '<p class="small muted">Off by default. When it\'s on, Ostrevane Vorn also listens on your home network (' +
        (onWindows() ? "Windows Firewall asks once" : "a firewall on this PC must let it through") + ').</p>';
    }
    card.innerHTML = h;
  }
  async function change(body) {
    try { show(await call(body)); } catch (e) { /* the next poll repaints */ }
  }
  card.addEventListener("change", (e) => {
    const w = e.target.dataset && e.target.dataset.pad;
    if (w === "on" && st) change({ on: !st.on });
    else if (w === "ip") change({ ip: e.target.value });
  });
  card.addEventListener("click", (e) => {
    if (!(e.target.dataset && e.target.dataset.pad === "new")) return;
    if (confirm("Make a new pairing code? Every phone has to scan the QR code again.")) change({ newCode: true });
  });
  let timer = 0;
  async function poll() {
    clearTimeout(timer);
    if (!document.hidden) {
      try { show(await call()); } catch (e) { /* tried again below */ }
    }
    timer = setTimeout(poll, 2000);
  }
  document.addEventListener("visibilitychange", () => { if (!document.hidden) poll(); });
  poll();
})();
