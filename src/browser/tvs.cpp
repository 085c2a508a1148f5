/*
 * Keeps a process-wide table of TV slots, each holding what its TV should show and what its view
 * last reported. A slot is found or made by key, gets its engine on first need and then serves
 * that engine as its source: desired() hands out the wish, and the set methods store the reports.
 * Reported changes go through signal(), which raises one counter shared by all TVs and wakes
 * whoever waits on it. Calls into an engine are made after the table's lock is released, on a
 * copied shared pointer.
 */
#include "browser/tvs.h"

#include "base/error.h"
#include "base/text.h"
#include "browser/policy.h"
#include "browser/live_tv.h"
#include "shell/state.h"
namespace ov::browser {
namespace {
std::mutex& tvMakerMu() {
  static std::mutex m;
  return m;
}
TVEngineMaker& tvMaker() {
  static TVEngineMaker m;
  return m;
}
// The bounds count the three-character prefix: "tv|a" (4) is the shortest key and "tv|" plus 24
// characters (27) the longest.
bool tvKeyOK(std::string_view k) {  // ^tv\|[A-Za-z0-9_-]{1,24}$
  if (k.size() < 4 || k.size() > 27 || k.substr(0, 3) != "tv|") return false;
  for (char c : k.substr(3))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}
}  // namespace

fwTVTable& fwTVs() {
  static fwTVTable t;
  return t;
}

void setTVEngineMakerForTests(TVEngineMaker m) {
  std::scoped_lock l(tvMakerMu());
  tvMaker() = std::move(m);
}
// The maker is copied under its own mutex and called with no lock held, so it may take the TV lock
// itself. An empty maker tests false and leaves the default engine.
std::shared_ptr<fwEngine> fwNewTVEngine(fwTVSlot& slot) {
  TVEngineMaker m;
  {
    std::scoped_lock l(tvMakerMu());
    m = tvMaker();
  }
  if (m) return m(slot);
  return makeEngine(&slot, true);
}

void fwTVResetForTests() {
  auto& t = fwTVs();
  std::scoped_lock l(t.mu);
  t.slots.clear();
  t.seq = 0;
}

fwDesire fwTVSlot::desired() {
  // Asked before the TV lock is taken, so that nothing it may lock nests inside that lock.
  const bool off = fwVornOff();
  std::scoped_lock l(fwTVs().mu);
  fwDesire d;
  d.Game = game;
  d.Want = want;
  d.Vol = vol;
  d.Duck = duck;
  d.On = !off;
  return d;
}
void fwTVSlot::editing() {
  std::scoped_lock l(fwTVs().mu);
  // A counter rather than a flag, so a second tap on a text field shows up as a new event.
  ++editSeq;
  fwTVs().signal();
}
void fwTVSlot::esc() {
  std::shared_ptr<fwEngine> e;
  {
    auto& t = fwTVs();
    std::scoped_lock l(t.mu);
    want.open = false;
    closedBy = "esc";
    t.signal();
    // Read after signal(), so it names the change that closed the TV: with the counter at 41, both
    // seq and closedSeq end at 42.
    closedSeq = t.seq;
    e = eng;
  }
  if (e) e->wake();
}
void fwTVSlot::gameGone(const std::string&) {
  std::scoped_lock l(fwTVs().mu);
  want.open = false;
  placeSeq = 0;
  fwTVs().signal();
}
void fwTVSlot::setPage(const std::string& u, const std::string& t, bool l0, bool b, bool f) {
  std::scoped_lock l(fwTVs().mu);
  // An empty address means none is known and keeps the old one. A new address together with a new
  // title raises the counter by two.
  if (!u.empty() && u != url) {
    url = u;
    fwTVs().signal();
  }
  if (t != title || l0 != loading || b != back || f != fwd) {
    title = t;
    loading = l0;
    back = b;
    fwd = f;
    fwTVs().signal();
  }
}
void fwTVSlot::setShown(bool s, const std::string& w, fwRect, fwRect) {
  std::scoped_lock l(fwTVs().mu);
  // A repeated report changes nothing and must not wake the waiters. The two rectangles are not
  // kept for a TV.
  if (s == shown && w == why) return;
  shown = s;
  why = w;
  fwTVs().signal();
}
void fwTVSlot::setStatus(const std::string& s, const std::string& e) {
  std::scoped_lock l(fwTVs().mu);
  if (s == status && e == err) return;
  status = s;
  err = e;
  if (s != "ready") loading = false;
  fwTVs().signal();
}
std::string fwTVSlot::startURL() {
  std::scoped_lock l(fwTVs().mu);
  return url.empty() ? "about:blank" : url;
}
void fwTVSlot::visited(const std::string& u, const std::string& t) { fwVisited(u, t); }

// The target is worked out before the lock is taken. Kinds other than "open" and "search" have no
// target: they are only recorded, as in "set:page", and the page stays.
void fwTVSlot::homeEvent(const std::string& u) {
  fwTVEv ev = fwTVEvent(u);
  if (!ev.ok || ev.kind.empty()) return;
  std::string target, app, appTitle;
  if (ev.kind == "open") {
    shell::Config cfg = shell::c0();
    auto site = fwAppByID(fwGetDRM(), fwCustomList(), cfg, ev.value);
    // An app that is unknown, hidden or without an address drops the whole event, so evSeq does
    // not move either.
    if (!site || !site->Hidden.empty() || site->Open.empty()) return;
    target = fwLiveTVForTV(site->Open, key);
    app = ev.value;
    appTitle = site->Name;
  } else if (ev.kind == "search") {
    target = fwNormalize(ev.value);
    if (target.empty() || !fwURLAllowed(target)) return;
    app = "browser";
  }
  std::shared_ptr<fwEngine> e;
  {
    auto& t = fwTVs();
    std::scoped_lock l(t.mu);
    if (ev.kind == "open") {
      want.app = app;
      title = appTitle;
    } else if (ev.kind == "search") {
      want.app = app;
    }
    // Two equal events in a row leave the same text in ev; only this number tells them apart.
    ++evSeq;
    this->ev = ev.kind + ":" + ev.value;
    if (!target.empty()) {
      // Stored even when there is no engine yet, since startURL() gives this address to one made
      // later. Clearing home marks that the TV has left its home page.
      url = target;
      home.clear();
    }
    t.signal();
    e = eng;
  }
  if (!target.empty() && e) e->cmd(fwCmd{.Op = "go", .URL = target});
}

// Finding a slot counts as using it, also when create is false, and so protects it from eviction.
// The game name is stored only when the slot is made.
std::shared_ptr<fwTVSlot> fwTVSlotFor(const std::string& key, const std::string& game, bool create) {
  if (!tvKeyOK(key)) throw Error("bad tv");
  auto& t = fwTVs();
  std::scoped_lock l(t.mu);
  const auto now = fwNow();
  if (auto it = t.slots.find(key); it != t.slots.end()) {
    it->second->used = now;
    return it->second;
  }
  if (!create) throw Error("no such tv");
  if (t.slots.size() >= kMaxTVs) {
    auto victim = t.slots.end();
    // Open TVs are never evicted. Among the closed ones the oldest use goes, and on a tie the
    // first key in map order.
    for (auto it = t.slots.begin(); it != t.slots.end(); ++it) {
      if (it->second->want.open) continue;
      if (victim == t.slots.end() || it->second->used < victim->second->used) victim = it;
    }
    if (victim == t.slots.end()) throw Error("4 TVs at most at once");
    // Its view is not stopped here: being closed, it frees its browser by itself.
    t.slots.erase(victim);
  }
  auto s = std::make_shared<fwTVSlot>();
  s->key = key;
  s->game = game;
  s->used = now;
  t.slots[key] = s;
  return s;
}

std::shared_ptr<fwEngine> fwTVEngine(fwTVSlot& s) {
  auto& t = fwTVs();
  {
    std::scoped_lock l(t.mu);
    if (s.eng) return s.eng;
  }
  // Made without the lock, so two callers may each make an engine; the first one stored wins and
  // both callers get it. The lock below is declared after this pointer and so released first,
  // which means a losing engine is destroyed outside it.
  auto made = fwNewTVEngine(s);
  std::scoped_lock l(t.mu);
  if (!s.eng) s.eng = made;
  return s.eng;
}

// The callback runs under the TV lock, which is not recursive, so it must not call anything here
// that takes it. A null slot gives nine fields, ending with shown and why.
void fwTVFields(const fwTVSlot* s, const std::string& key, const std::function<void(std::string, std::string)>& add) {
  auto& t = fwTVs();
  std::scoped_lock l(t.mu);
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  add("on", "true");
  add("seq", formatInt(t.seq));
  add("keys", "1");
  add("cut", "1");
  add("tvs", "4");
  add("tv", key);
  add("tvsUsed", formatInt(int64_t(t.slots.size())));
  if (!s) {
    add("shown", "false");
    add("why", "closed");
    return;
  }
  add("status", s->status);
  if (!s->err.empty()) add("err", s->err);
  add("mine", "true");
  add("shown", b(s->shown));
  add("why", s->why);
  add("url", s->url);
  add("title", clip(s->title, 120));
  add("loading", b(s->loading));
  add("back", b(s->back));
  add("fwd", b(s->fwd));
  if (!s->closedBy.empty()) {
    add("closedBy", s->closedBy);
    add("closedSeq", formatInt(s->closedSeq));
  }
  add("editSeq", formatInt(s->editSeq));
  if (s->evSeq > 0) {
    add("ev", s->ev);
    add("evSeq", formatInt(s->evSeq));
  }
  add("vol", formatInt(s->vol.Level));
  add("mute", b(s->vol.Mute));
}

bool fwTVBusy() {
  auto& t = fwTVs();
  std::scoped_lock l(t.mu);
  const auto now = fwNow();
  // The comparison is strict: an open TV whose wish is exactly ten minutes old no longer counts as
  // busy.
  for (auto& [k, s] : t.slots)
    if (s->want.open && now - s->want.at < std::chrono::minutes(10)) return true;
  return false;
}

void fwTVNewGame() {
  // The engines are collected under the lock and woken after it, and holding them here keeps each
  // alive until its wake() returns. One signal covers the change to all slots.
  std::vector<std::shared_ptr<fwEngine>> engines;
  {
    auto& t = fwTVs();
    std::scoped_lock l(t.mu);
    for (auto& [k, s] : t.slots) {
      s->want.open = false;
      s->placeSeq = 0;
      if (s->eng) engines.push_back(s->eng);
    }
    t.signal();
  }
  for (auto& e : engines) e->wake();
}
}  // namespace ov::browser
