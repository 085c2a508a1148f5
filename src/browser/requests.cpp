// The mod's browser requests for the main browser: the common frame, the state fields,
// the long poll, navigation and tabs, placement and volume, apps, bookmarks and own apps.
#include "browser/requests.h"

#include <atomic>
#include <cmath>

#include "base/error.h"
#include "base/text.h"
#include "browser/bus_handlers.h"
#include "browser/input.h"
#include "browser/placement.h"
#include "browser/policy.h"
#include "browser/state.h"
#include "shell/state.h"
namespace ov::browser {
namespace {
// Milliseconds. Atomic because it is read and written without m.mu.
std::atomic<int64_t> gPollMs{20000};

using Add = std::function<void(std::string, std::string)>;
std::string tf(bool v) { return v ? "true" : "false"; }
// The returned function holds a reference to the reply and must not outlive it.
Add adder(bridge::Response& r) {
  return [&r](std::string n, std::string v) { r.add(std::move(n), std::move(v)); };
}

// Lives for one request: the references are borrowed from handleWebOp's arguments. eng is the
// engine as it was when the request came in, null if there was none; the shared pointer keeps it
// alive until the handler ends.
struct Ctx {
  bridge::Response& reply;
  const shell::Config& cfg;
  const bridge::Request& req;
  std::string game;
  std::shared_ptr<fwEngine> eng;
};

// Long poll: answers at once if m.seq is already past the caller's "since", otherwise waits for a
// change or the deadline. With since 7 and seq 7 it waits; once seq is 8 it replies. A timeout
// still sends the full state.
void watch(Ctx& c) {
  int64_t since = 0;
  if (!parseInt(c.req.get("since"), since)) since = 0;
  auto& m = fwMain();
  const auto deadline = std::chrono::steady_clock::now() + fwPollLength();
  {
    // The inner block ends the lock before fwStateFields, which takes m.mu itself. The loop
    // rechecks seq because a condition variable may wake without a change.
    std::unique_lock l(m.mu);
    while (since >= m.seq && std::chrono::steady_clock::now() < deadline) m.cond.wait_until(l, deadline);
  }
  fwStateFields(c.game, adder(c.reply));
}

// ---- navigation, tabs and remote input ----

void nav(Ctx& c) {
  const std::string action = c.req.get("action");
  auto& m = fwMain();
  // Filled in under the lock and sent after it is released. It stays empty when an action leaves
  // the current page alone, as closing a background tab does.
  std::optional<fwCmd> cmd;
  {
    std::unique_lock l(m.mu);
    m.game = c.game;
    if (action == "go" || action == "home") {
      std::string u = action == "go" ? fwNormalize(c.req.get("url")) : std::string(fwHomeURL);
      // fwNormalize turns away unusable text, but an address of this PC is caught only by
      // fwURLAllowed, so both tests are needed.
      if (u.empty() || !fwURLAllowed(u)) throw Error("that address can't be opened");
      m.url = u;
      cmd = fwCmd{.Op = "go", .URL = u};
    } else if (action == "back" || action == "fwd" || action == "stop" || action == "reload") {
      cmd = fwCmd{.Op = action};
    } else if (action == "key") {
      std::string k = c.req.get("key");
      if (fwKeyEvents(k).empty()) throw Error("bad key");
      cmd = fwCmd{.Op = "key", .URL = k};
    } else if (action == "type") {
      // The command's fields are reused here: URL carries the typed text, cut to 2000 bytes, and
      // Mute says whether Enter follows.
      cmd = fwCmd{.Op = "type", .URL = cutBytes(c.req.get("text"), 2000), .Mute = c.req.get("enter") == "1"};
    } else if (action == "tabNew") {
      if (m.tabs.size() >= 8) throw Error("8 tabs at most - close one first");
      m.tabs.push_back({std::string(fwHomeURL), "", 0});
      m.tab = int(m.tabs.size()) - 1;
      cmd = fwCmd{.Op = "go", .URL = std::string(fwHomeURL)};
    } else if (action == "tabSwitch" || action == "tabClose") {
      int64_t i;
      // The range is checked on the 64-bit value, so the later casts to int and size_t can't
      // change it.
      if (!parseInt(c.req.get("tab"), i) || i < 0 || i >= int64_t(m.tabs.size())) throw Error("no such tab");
      if (action == "tabSwitch") {
        m.tab = int(i);
        cmd = fwCmd{.Op = "go", .URL = m.tabs[size_t(i)].URL};
      } else {
        m.tabs.erase(m.tabs.begin() + i);
        // Tabs after the closed one move down by one. With tab 2 current, closing tab 0 makes it
        // tab 1 and the page stays as it is, so nothing is sent to the engine.
        if (i < m.tab) {
          --m.tab;
        } else if (i == m.tab) {
          // Closing the current tab shows the one that moves into its place, or the new last one
          // if it was at the end. Closing the only tab puts a home tab there, so the list isn't
          // left empty and m.tab stays valid.
          if (m.tabs.empty()) m.tabs.push_back({std::string(fwHomeURL), "", 0});
          if (m.tab >= int(m.tabs.size())) m.tab = int(m.tabs.size()) - 1;
          cmd = fwCmd{.Op = "go", .URL = m.tabs[size_t(m.tab)].URL};
        }
      }
    } else if (action == "mouse") {
      auto mc = fwParseMouse(c.req.get("kind"), c.req.get("x"), c.req.get("y"), c.req.get("dy"), c.req.get("held"),
                             c.req.get("unit"));
      // From here nothing needs the shared state. This branch and the note branch return early,
      // skipping m.change() and the state fields.
      l.unlock();
      if (!mc) throw Error("bad mouse");
      // Pointer input goes only to a running engine; before the first start it is dropped.
      if (c.eng) c.eng->cmd(*mc);
      return;
    } else if (action == "note") {
      // fwGameNote locks m.mu itself, so the lock has to go first.
      l.unlock();
      fwGameNote(c.req.get("text"));
      return;
    } else {
      throw Error("bad action");
    }
    m.change();
  }
  if (cmd) fwEngCmd(c.eng, *cmd);
  fwStateFields(c.game, adder(c.reply));
}

// ---- placement and volume ----

void place(Ctx& c) {
  auto& m = fwMain();
  int64_t pseq;
  // Drops placements that arrive late. After 120, number 100 is ignored because it is only 20
  // behind, while 3 is 117 behind and is taken as a new count. A repeated number is applied again,
  // and a request without a positive number skips this test.
  if (parseInt(c.req.get("pseq"), pseq) && pseq > 0) {
    std::unique_lock l(m.mu);
    if (!m.pseqs) m.pseqs.emplace();
    int64_t last = 0;
    if (auto it = m.pseqs->find(c.game); it != m.pseqs->end()) last = it->second;
    if (pseq < last && last - pseq <= 50) {
      l.unlock();
      fwStateFields(c.game, adder(c.reply));
      return;
    }
    (*m.pseqs)[c.game] = pseq;
  }
  const bool open = fwYes(c.req.get("open"));
  const bool cover = open && fwYes(c.req.get("cover"));
  fwRectF rect;
  if (open && !cover) {
    // Positions may lie 0.01 outside the range 0 to 1, which leaves room for rounding at the
    // edges; width and height must be at least 0.02.
    rect.X = fwNum("x", -0.01, 1.01, c.req);
    rect.Y = fwNum("y", -0.01, 1.01, c.req);
    rect.W = fwNum("w", 0.02, 1.01, c.req);
    rect.H = fwNum("h", 0.02, 1.01, c.req);
    if (!c.req.get("r").empty()) rect.R = fwNum("r", 0, 0.5, c.req);
    if (!fwValidF(rect.X, rect.Y, rect.W, rect.H, rect.R)) throw Error("bad rectangle");
  }
  std::string surface = c.req.get("surface");
  if (surface.empty()) surface = "phone";
  if (surface != "phone" && surface != "drive") throw Error("bad surface");
  fwRectF cut;
  if (open && !cover && !c.req.get("cw").empty()) {
    try {
      fwRectF k{fwNum("cx", -0.01, 1.01, c.req), fwNum("cy", -0.01, 1.01, c.req), fwNum("cw", 0.005, 1.01, c.req),
                fwNum("ch", 0.005, 1.01, c.req), 0};
      if (fwValidF(k.X, k.Y, k.W, k.H, 0)) cut = k;
    } catch (const Error&) {
      // A bad cut-out is dropped silently; the placement still holds.
    }
  }
  std::shared_ptr<fwEngine> eng;
  {
    std::scoped_lock l(m.mu);
    fwWant& w = m.wants[c.game];
    w.open = open;
    w.cover = cover;
    w.surface = surface;
    w.at = fwNow();
    // A missing "ptr" counts as yes; only "0" turns it off.
    w.ptr = c.req.get("ptr") != "0";
    // Written on every placement, so a request without a valid cut-out replaces the earlier one
    // with an empty rectangle.
    w.cut = cut;
    // A covering placement carries no rectangle, so the last one is kept.
    if (!cover) w.rect = rect;
    if (open) {
      m.game = c.game;
      m.closedBy.clear();
    }
    // An absent "duck" leaves the shared setting as it was.
    if (std::string d = c.req.get("duck"); !d.empty()) m.duck = fwYes(d);
    m.change();
    eng = m.eng;
  }
  // Uses the engine read under the lock just now, not the older c.eng. Only an open request starts
  // one, and the start happens after the lock is released.
  if (!eng && open) eng = fwStartEngine();
  if (eng) eng->wake();
  fwStateFields(c.game, adder(c.reply));
}

void vol(Ctx& c) {
  // The range is checked before rounding, so level is between 0 and 100; 49.5 becomes 50.
  const int level = int(std::round(fwNum("level", 0, 100, c.req)));
  auto& m = fwMain();
  int applied;
  bool mute;
  {
    std::scoped_lock l(m.mu);
    fwLoad();
    fwVol v;  // no record: unmuted, ducking allowed
    // Starting from the stored record keeps its mute and ducking settings when the request doesn't
    // name them.
    if (auto it = m.store.Vol.find(c.game); it != m.store.Vol.end()) v = it->second;
    v.Level = level;
    if (std::string s = c.req.get("mute"); !s.empty()) v.Mute = fwYes(s);
    if (std::string s = c.req.get("duckOn"); !s.empty()) v.Duck = fwYes(s);
    m.store.Vol[c.game] = v;
    fwSave();
    // Must come before fwAppliedLevel, which works from the new value. The record keeps the
    // requested level, while the engine gets the applied one.
    if (std::string d = c.req.get("duck"); !d.empty()) m.duck = fwYes(d);
    applied = fwAppliedLevel(v, m.duck);
    mute = v.Mute;
    m.change();
  }
  fwEngCmd(c.eng, fwCmd{.Op = "vol", .Vol = applied, .Mute = mute});
  fwStateFields(c.game, adder(c.reply));
}

// ---- apps, bookmarks, history and own apps ----

void apps(Ctx& c) {
  auto list = fwApps(fwGetDRM(), fwCustomList(), c.cfg);
  const fwDRM drm = fwGetDRM();
  auto& r = c.reply;
  r.add("on", "true");
  for (size_t j = 0; j < list.Folders.size(); ++j) {
    const auto& f = list.Folders[j];
    const std::string p = "f" + std::to_string(j) + "_";
    r.add(p + "id", f.ID);
    r.add(p + "name", f.Name);
    r.add(p + "icon", f.Icon);
    r.add(p + "color", f.Color);
  }
  r.add("folders", int64_t(list.Folders.size()));
  int64_t k = 0, hiddenDrm = 0;
  for (const auto& s : list.Sites) {
    // Hidden sites don't use up a number, so the s0_, s1_ prefixes have no gaps: with the second
    // of three hidden, the third is sent as s1_ and "sites" is 2.
    if (!s.Hidden.empty()) {
      if (s.Hidden.rfind("drm", 0) == 0) ++hiddenDrm;
      continue;
    }
    const std::string p = "s" + std::to_string(k) + "_";
    r.add(p + "id", s.ID);
    r.add(p + "name", s.Name);
    r.add(p + "folder", s.Folder);
    r.add(p + "icon", s.Icon);
    r.add(p + "color", s.Color);
    if (!s.Kind.empty()) r.add(p + "kind", s.Kind);
    if (!s.Note.empty()) r.add(p + "note", s.Note);
    if (s.Custom) r.add(p + "custom", "true");
    ++k;
  }
  r.add("sites", k);
  r.add("hiddenDrm", hiddenDrm);
  r.add("drmChecked", tf(drm.Checked));
  r.add("tvs", "4");
  r.add("dchat", "1");
}

void openApp(Ctx& c) {
  auto site = fwAppByID(fwGetDRM(), fwCustomList(), c.cfg, c.req.get("app"));
  // One answer covers an unknown app, a hidden one and one without an address to open.
  if (!site || !site->Hidden.empty() || site->Open.empty()) throw Error("that app can't open on this PC");
  auto& m = fwMain();
  bool navigate;
  {
    std::scoped_lock l(m.mu);
    fwWant& w = m.wants[c.game];
    w.app = site->ID;
    w.desktop = site->Kind == "desktop";
    m.game = c.game;
    m.closedBy.clear();
    if (m.tabs.empty()) {
      m.tabs.push_back({site->Open, "", 0});
      m.tab = 0;
    }
    // A "browser" app returns to the page already open unless "fresh" is 1. Other kinds load their
    // own address, and so does this one while m.url is empty.
    navigate = !(site->Kind == "browser" && !m.url.empty() && c.req.get("fresh") != "1");
    if (navigate) {
      m.url = site->Open;
      m.title = site->Name;
      // The app takes over the current tab rather than adding one, so the limit of 8 tabs needs no
      // check here.
      if (m.tab >= 0 && size_t(m.tab) < m.tabs.size()) m.tabs[size_t(m.tab)] = {site->Open, site->Name, 0};
    }
    m.change();
  }
  if (navigate) fwEngCmd(c.eng, fwCmd{.Op = "go", .URL = site->Open});
  fwStateFields(c.game, adder(c.reply));
}

// The caller must hold m.mu while the list is read. At most 60 entries are sent, from the front,
// where marks inserts new bookmarks.
void markList(Ctx& c, const fwMainState& m) {
  const auto& list = c.req.get("which") == "history" ? m.store.History : m.store.Marks;
  size_t n = std::min<size_t>(list.size(), 60);
  for (size_t i = 0; i < n; ++i) {
    const std::string p = "m" + std::to_string(i) + "_";
    c.reply.add(p + "url", list[i].URL);
    c.reply.add(p + "title", list[i].Title);
  }
  c.reply.add("n", int64_t(n));
}

void marks(Ctx& c) {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  fwLoad();
  const std::string action = c.req.get("action");
  if (action == "add") {
    std::string u = trimSpace(c.req.get("url"));
    if (!fwURLAllowed(u) || u == "about:blank") throw Error("that page can't be saved");
    // An address that is already saved keeps its title and time, and the request ends here without
    // a list.
    for (const auto& b : m.store.Marks)
      if (b.URL == u) return;
    if (m.store.Marks.size() >= 200) throw Error("200 bookmarks at most");
    m.store.Marks.insert(m.store.Marks.begin(), fwPage{u, clip(c.req.get("title"), 120), fwUnixNow()});
    fwSave();
  } else if (action == "remove") {
    const std::string u = c.req.get("url");
    std::erase_if(m.store.Marks, [&](const fwPage& p) { return p.URL == u; });
    fwSave();
  } else if (action == "clearHistory") {
    m.store.History.clear();
    fwSave();
  } else if (action != "list") {
    throw Error("bad action");
  }
  markList(c, m);
}

bool shortName(std::string_view n) {
  // Counts characters, not bytes, so a name in a non-Latin script gets the same 24.
  if (n.empty() || charCount(n) > 24) return false;
  return n.find_first_of("<>&\"") == std::string_view::npos;
}

std::string base36(uint64_t v) {
  // The loop below would give an empty string for 0. Digits go in at the front, so 35 gives "z"
  // and 36 gives "10".
  if (v == 0) return "0";
  std::string s;
  while (v) {
    s.insert(s.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
    v /= 36;
  }
  return s;
}

// Holds m.mu from start to end, so the limit, the search for a free id and the insertion all see
// the same list.
void custom(Ctx& c) {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  fwLoad();
  const std::string action = c.req.get("action");
  if (action == "remove") {
    const std::string id = c.req.get("id");
    std::erase_if(m.store.Custom, [&](const fwSite& s) { return s.ID == id; });
    fwSave();
    m.change();
    return;
  }
  if (action != "add") throw Error("bad action");
  const std::string name = trimSpace(c.req.get("name"));
  if (!shortName(name)) throw Error("give it a short name (24 letters at most)");
  const std::string u = fwNormalize(c.req.get("url"));
  // fwURLAllowed accepts the blank page, so it is excluded separately. fwNormalize returns it in
  // lower case, which makes the plain comparison enough.
  if (u.empty() || !fwURLAllowed(u) || u == "about:blank") throw Error("that address can't be opened");
  std::string icon = c.req.get("icon"), color = c.req.get("color");
  if (icon.empty()) icon = "uiL_globe";
  if (color.empty()) color = "#0091FF";
  if (!fwIsIcon(icon) || !fwIsColor(color)) throw Error("bad icon");
  if (m.store.Custom.size() >= 24) throw Error("24 of your own apps at most");
  // Keeps only the nanoseconds within the current second, a value from 0 to 999999999.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count() %
                  1000000000;
  std::string id = "my" + base36(uint64_t(ns));
  // Two adds within one clock tick would share an id; the next free one keeps them apart.
  for (uint64_t bump = uint64_t(ns) + 1;
       std::any_of(m.store.Custom.begin(), m.store.Custom.end(), [&](const fwSite& s) { return s.ID == id; });
       ++bump)
    id = "my" + base36(bump % 1000000000);
  fwSite s;
  s.ID = id;
  s.Name = name;
  s.Folder = "mine";
  s.URL = u;
  s.Icon = icon;
  s.Color = color;
  s.NeedsDrm = "none";
  s.Custom = true;
  m.store.Custom.push_back(s);
  fwSave();
  c.reply.add("id", id);
  m.change();
}
}  // namespace

void fwGameNote(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    const size_t n = decodeUTF8(text, i, cp);
    // Everything outside printable ASCII becomes a space, line breaks included, so a note can't
    // spread over several log lines.
    clean += (cp >= 32 && cp <= 126) ? char(cp) : ' ';
    i += n;
  }
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  // Further notes are dropped without an error once 60 have been logged, which bounds what a game
  // can add to the log.
  if (m.notes >= 60) return;
  ++m.notes;
  shell::logf("browser: game: {}", clip(clean, 160));
}

// A poll that is already waiting keeps the deadline it worked out at its start.
void setPollLengthForTests(std::chrono::milliseconds d) { gPollMs = d.count(); }
std::chrono::milliseconds fwPollLength() { return std::chrono::milliseconds(gPollMs.load()); }

// Both bounds are inclusive. The finite test matters for NaN, which would pass the two range
// comparisons because both are false for it.
double fwNum(std::string_view name, double low, double high, const bridge::Request& req) {
  double v;
  if (!parseDouble(trimSpace(req.get(name)), v) || !std::isfinite(v) || v < low || v > high)
    throw Error("bad " + std::string(name));
  return v;
}

// Takes m.mu, so callers must have released it, and add runs while it is held. The page and tabs
// go to whichever game asks; "shown", "closedBy" and "editSeq" depend on that game being the
// current one.
void fwStateFields(const std::string& game, const Add& add) {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  fwLoad();
  const bool mine = m.game == game;
  add("on", "true");
  add("seq", formatInt(m.seq));
  add("cut", "1");
  add("keys", "1");
  add("tvs", "4");
  add("status", m.status);
  if (!m.err.empty()) add("err", m.err);
  add("mine", tf(mine));
  add("shown", tf(m.shown && mine));
  add("why", m.why);
  add("url", m.url);
  add("title", clip(m.title, 120));
  add("loading", tf(m.loading));
  add("back", tf(m.back));
  add("fwd", tf(m.fwd));
  if (mine && !m.closedBy.empty()) {
    add("closedBy", m.closedBy);
    add("closedSeq", formatInt(m.closedSeq));
  }
  if (mine) add("editSeq", formatInt(m.editSeq));
  add("tab", formatInt(m.tab));
  add("tabs", formatInt(int64_t(m.tabs.size())));
  for (size_t i = 0; i < m.tabs.size(); ++i) {
    const std::string p = "t" + std::to_string(i) + "_";
    add(p + "title", clip(m.tabs[i].Title, 40));
    add(p + "url", clip(m.tabs[i].URL, 300));
  }
  auto v = m.store.Vol.find(game);
  // A game without a volume record is reported as level 80, unmuted and with ducking on.
  add("vol", formatInt(v == m.store.Vol.end() ? 80 : v->second.Level));
  add("mute", tf(v != m.store.Vol.end() && v->second.Mute));
  add("duckOn", tf(v == m.store.Vol.end() || v->second.Duck));
  bool marked = false;
  for (const auto& b : m.store.Marks) marked = marked || b.URL == m.url;
  add("marked", tf(marked));
  add("drmChecked", tf(m.store.DRM.Checked));
  add("widevine", tf(m.store.DRM.Widevine));
  add("playready", tf(m.store.DRM.PlayReady));
}

// The checks run in a fixed order: the caller's role, the off switch, the TV requests, then the
// main browser. Errors are thrown for the caller to turn into a reply.
void handleWebOp(bridge::Response& reply, const shell::Config& cfg, const bridge::Request& req) {
  if (std::string as = req.get("as"); !as.empty() && as != "host")
    throw Error("the browser only works for the game on this PC");
  // Either the request or the settings can select "beamng"; any other value falls back to "fs25",
  // so the per-game maps here see just two keys.
  const std::string game = (req.get("game") == "beamng" || cfg.ClientGame == "beamng") ? "beamng" : "fs25";
  const std::string& kind = req.Kind;
  if (cfg.WebOff) {
    // These three kinds get a plain "off" answer instead of an error while the browser is turned
    // off.
    if (kind == "webApps" || kind == "webWatch" || kind == "webPlace") {
      reply.add("on", "false");
      return;
    }
    throw Error("the in-game browser is off in Ostrevane Vorn (Settings)");
  }
  // App lists, bookmarks and own apps are shared, so these kinds are handled here even when a TV
  // is named.
  if (std::string tv = req.get("tv"); !tv.empty() && kind != "webApps" && kind != "webMarks" && kind != "webCustom") {
    handleWebTV(reply, game, tv, cfg, req);
    return;
  }
  Ctx c{reply, cfg, req, game, nullptr};
  {
    // The block releases the lock before the handlers run, because they take m.mu themselves.
    auto& m = fwMain();
    std::scoped_lock l(m.mu);
    fwLoad();
    c.eng = m.eng;
  }
  if (kind == "webNav") nav(c);
  else if (kind == "webVol") vol(c);
  else if (kind == "webPlace") place(c);
  else if (kind == "webWatch") watch(c);
  else if (kind == "webApps") apps(c);
  else if (kind == "webOpen") openApp(c);
  else if (kind == "webMarks") marks(c);
  else if (kind == "webCustom") custom(c);
  else throw Error("unknown");
}
}  // namespace ov::browser
