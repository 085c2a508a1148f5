// The mod's requests for one in-game TV: the same kinds as the main browser's, with "tv".
#include <cmath>

#include "base/error.h"
#include "base/text.h"
#include "browser/input.h"
#include "browser/placement.h"
#include "browser/policy.h"
#include "browser/requests.h"
#include "browser/tvs.h"
#include "browser/live_tv.h"
namespace ov::browser {
namespace {
void tvFields(bridge::Response& r, const fwTVSlot* s, const std::string& tv) {
  fwTVFields(s, tv, [&r](std::string n, std::string v) { r.add(std::move(n), std::move(v)); });
}

void tvSend(fwTVSlot& s, const fwCmd& c) { fwTVEngine(s)->cmd(c); }

void tvNav(bridge::Response& reply, fwTVSlot& s, const std::string& tv, const bridge::Request& req) {
  const std::string action = req.get("action");
  auto& t = fwTVs();
  if (action == "go" || action == "home") {
    std::string target = action == "go" ? fwNormalize(req.get("url")) : std::string(fwHomeURL);
    if (target.empty() || !fwURLAllowed(target)) throw Error("that address can't be opened");
    {
      std::scoped_lock l(t.mu);
      s.url = target;
      t.signal();
    }
    tvSend(s, fwCmd{.Op = "go", .URL = target});
  } else if (action == "back" || action == "fwd" || action == "stop" || action == "reload") {
    tvSend(s, fwCmd{.Op = action});
  } else if (action == "key") {
    std::string k = req.get("key");
    if (fwKeyEvents(k).empty()) throw Error("bad key");
    tvSend(s, fwCmd{.Op = "key", .URL = k});
  } else if (action == "type") {
    tvSend(s, fwCmd{.Op = "type", .URL = cutBytes(req.get("text"), 2000), .Mute = req.get("enter") == "1"});
  } else if (action == "mouse") {
    auto c = fwParseMouse(req.get("kind"), req.get("x"), req.get("y"), req.get("dy"), req.get("held"), req.get("unit"));
    if (!c) throw Error("bad mouse");
    std::shared_ptr<fwEngine> e;
    {
      std::scoped_lock l(t.mu);
      e = s.eng;
    }
    if (e) e->cmd(*c);  // no view is made for pointer input
    return;
  } else if (action == "note") {
    fwGameNote(req.get("text"));  // the same log lines and count as the main browser's
    return;
  } else {
    throw Error("bad action");
  }
  tvFields(reply, &s, tv);
}

void tvVol(bridge::Response& reply, fwTVSlot& s, const std::string& tv, const bridge::Request& req) {
  const double level = fwNum("level", 0, 100, req);
  auto& t = fwTVs();
  int effective;
  bool mute;
  std::shared_ptr<fwEngine> e;
  {
    std::scoped_lock l(t.mu);
    s.vol.Level = int(std::round(level));
    if (std::string m = req.get("mute"); !m.empty()) s.vol.Mute = fwYes(m);
    if (std::string d = req.get("duckOn"); !d.empty()) s.vol.Duck = fwYes(d);
    effective = fwAppliedLevel(s.vol, s.duck);
    mute = s.vol.Mute;
    t.signal();
    e = s.eng;
  }
  if (e) e->cmd(fwCmd{.Op = "vol", .Vol = effective, .Mute = mute});
  tvFields(reply, &s, tv);
}

void tvOpen(bridge::Response& reply, fwTVSlot& s, const std::string& tv, const shell::Config& cfg,
            const bridge::Request& req) {
  const std::string app = req.get("app");
  auto& t = fwTVs();
  if (app == "home") {
    auto list = fwApps(fwGetDRM(), fwCustomList(), cfg);
    std::string html = fwTVHomeHTML(list.Sites, fwTVHomeOptsFrom(req));
    {
      std::scoped_lock l(t.mu);
      s.want.app = "home";
      s.closedBy.clear();
      s.home = html;
      s.url = "about:blank";
      s.title = "OV TV";
      t.signal();
    }
    tvSend(s, fwCmd{.Op = "home", .URL = html});
    tvFields(reply, &s, tv);
    return;
  }
  auto site = fwAppByID(fwGetDRM(), fwCustomList(), cfg, app);
  if (!site || !site->Hidden.empty() || site->Open.empty()) throw Error("that app can't open on this PC");
  const std::string target = fwLiveTVForTV(site->Open, tv);
  bool navigate;
  {
    std::scoped_lock l(t.mu);
    s.want.app = app;
    s.closedBy.clear();
    navigate = !(site->Kind == "browser" && !s.url.empty()) || req.get("fresh") == "1";
    if (navigate) {
      s.url = target;
      s.title = site->Name;
      s.home.clear();
    }
    t.signal();
  }
  if (navigate) tvSend(s, fwCmd{.Op = "go", .URL = target});
  tvFields(reply, &s, tv);
}

void tvPlace(bridge::Response& reply, fwTVSlot& s, const std::string& tv, const bridge::Request& req) {
  auto& t = fwTVs();
  int64_t pseq;
  if (parseInt(req.get("pseq"), pseq) && pseq > 0) {
    std::unique_lock l(t.mu);
    if (pseq < s.placeSeq && s.placeSeq - pseq <= 50) {
      l.unlock();
      tvFields(reply, &s, tv);
      return;
    }
    s.placeSeq = pseq;
  }
  const bool open = fwYes(req.get("open"));
  const bool cover = open && fwYes(req.get("cover"));
  fwRectF rect;
  if (open && !cover) {
    rect.X = fwNum("x", -0.01, 1.01, req);
    rect.Y = fwNum("y", -0.01, 1.01, req);
    rect.W = fwNum("w", 0.02, 1.01, req);
    rect.H = fwNum("h", 0.02, 1.01, req);
    if (!fwValidF(rect.X, rect.Y, rect.W, rect.H, 0)) throw Error("bad rectangle");
  }
  std::string surface = req.get("surface");
  if (surface.empty()) surface = "drive";
  if (surface != "phone" && surface != "drive") throw Error("bad surface");
  fwRectF cut;
  if (open && !cover && !req.get("cw").empty()) {
    try {
      fwRectF k{fwNum("cx", -0.01, 1.01, req), fwNum("cy", -0.01, 1.01, req), fwNum("cw", 0.005, 1.01, req),
                fwNum("ch", 0.005, 1.01, req), 0};
      if (fwValidF(k.X, k.Y, k.W, k.H, 0)) cut = k;
    } catch (const Error&) {
      // A bad cut-out is dropped silently.
    }
  }
  std::shared_ptr<fwEngine> e;
  {
    std::scoped_lock l(t.mu);
    s.want.open = open;
    s.want.cover = cover;
    s.want.surface = surface;
    s.want.at = fwNow();
    s.want.ptr = req.get("ptr") == "1";
    s.want.cut = cut;
    if (!cover) s.want.rect = rect;
    if (open) s.closedBy.clear();
    if (std::string d = req.get("duck"); !d.empty()) s.duck = fwYes(d);
    t.signal();
    e = s.eng;
  }
  if (!e && open) e = fwTVEngine(s);
  if (e) e->wake();
  tvFields(reply, &s, tv);
}

void tvWatch(bridge::Response& reply, fwTVSlot& s, const std::string& tv, const bridge::Request& req) {
  int64_t since = 0;
  if (!parseInt(req.get("since"), since)) since = 0;
  auto& t = fwTVs();
  const auto deadline = std::chrono::steady_clock::now() + fwPollLength();
  {
    std::unique_lock l(t.mu);
    while (since >= t.seq && std::chrono::steady_clock::now() < deadline) t.cond.wait_until(l, deadline);
  }
  tvFields(reply, &s, tv);
}
}  // namespace

void handleWebTV(bridge::Response& reply, const std::string& game, const std::string& tv, const shell::Config& cfg,
                 const bridge::Request& req) {
  const std::string& kind = req.Kind;
  const bool create = kind == "webOpen" || (kind == "webPlace" && fwYes(req.get("open")));
  std::shared_ptr<fwTVSlot> s;
  try {
    s = fwTVSlotFor(tv, game, create);
  } catch (const Error&) {
    if (kind == "webPlace" && !create) {
      tvFields(reply, nullptr, tv);
      return;
    }
    throw;
  }
  if (kind == "webNav") tvNav(reply, *s, tv, req);
  else if (kind == "webVol") tvVol(reply, *s, tv, req);
  else if (kind == "webOpen") tvOpen(reply, *s, tv, cfg, req);
  else if (kind == "webPlace") tvPlace(reply, *s, tv, req);
  else if (kind == "webWatch") tvWatch(reply, *s, tv, req);
  else throw Error("unknown");
}
}  // namespace ov::browser
