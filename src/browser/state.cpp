/*
 * Holds the browser's shared state and the small JSON store that keeps bookmarks, history, own
 * apps, volumes and the DRM result between runs. The engine reaches this state through the fwSrc
 * adapter: it asks what is desired and reports status, page and visibility back, and the setters
 * call change() when something differs. The functions that use the state take its mutex
 * themselves; fwLoad and fwSave are the exceptions and expect the caller to hold it. The store is
 * read on first need, so functions that touch it call fwLoad first. Calls into the engine or the
 * TV code are made after the lock is released.
 */
#include "browser/state.h"

#include <cmath>

#include <fmt/format.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "browser/policy.h"
#include "browser/services.h"
#include "browser/tvs.h"
#include "browser/live_tv.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::browser {
namespace {
// A store holds at most a few thousand short records; anything far larger is not ours.
constexpr size_t kStoreCap = 16u << 20;

// A function-local static is built on first use, so the clock also works for code that runs during
// static initialisation of other source files.
std::mutex& clockMu() {
  static std::mutex m;
  return m;
}
// An empty function means the real clock. Access it only with clockMu held.
std::function<Clock::time_point()>& clockFn() {
  static std::function<Clock::time_point()> f;
  return f;
}

// True means "nothing wrong", not "found": a missing or null member leaves out at its present
// value, and only a value of another type gives false. Callers therefore set their default before
// the call.
bool strMember(const json& j, const char* k, std::string& out) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}
// Follows the same rule as strMember. A number such as 1 is not taken as true; it counts as an
// error.
bool boolMember(const json& j, const char* k, bool& out) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}
// Filters out missing and null members first, because those must keep the default; readJSON then
// judges what remains.
template <class I>
bool intMember(const json& j, const char* k, I& out) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return true;
  return readJSON(j, k, out);
}

// Reads a list of pages and stops at the first bad entry. Entries read before it stay in out,
// which does no harm because fwDecodeStore fills a temporary store and drops it on failure.
bool pagesFrom(const json& j, const char* k, std::vector<fwPage>& out) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  for (const auto& x : *it) {
    fwPage p;
    // A null entry is accepted and becomes a default page, while an entry that is neither null nor
    // an object fails the whole list.
    if (!x.is_null() && (!x.is_object() || !strMember(x, "url", p.URL) || !strMember(x, "title", p.Title) ||
                         !intMember(x, "t", p.T)))
      return false;
    out.push_back(std::move(p));
  }
  return true;
}

ojson pagesJSON(const std::vector<fwPage>& v) {
  ojson a = ojson::array();
  for (const auto& p : v) {
    ojson o;
    o["url"] = p.URL;
    o["title"] = p.Title;
    // A zero time is left out of the file, and reading leaves the member at its default when "t"
    // is missing.
    if (p.T != 0) o["t"] = p.T;
    a.push_back(std::move(o));
  }
  return a;
}

// Forwards the engine's calls to the free functions below and has no state of its own, so one
// shared instance is enough.
class MainSrc final : public fwSrc {
 public:
  fwDesire desired() override { return fwDesired(); }
  void editing() override { fwEditing(); }
  void esc() override { fwEsc(); }
  void gameGone(const std::string& g) override { fwGameGone(g); }
  void setPage(const std::string& u, const std::string& t, bool l, bool b, bool f) override { fwSetPage(u, t, l, b, f); }
  void setShown(bool s, const std::string& w, fwRect p, fwRect c) override { fwSetShown(s, w, p, c); }
  void setStatus(const std::string& s, const std::string& m) override { fwSetStatus(s, m); }
  std::string startURL() override {
    // Copies the address under the lock; the caller gets its own string and cannot see a
    // half-written one when fwSetPage runs on another thread.
    std::scoped_lock l(fwMain().mu);
    return fwMain().url;
  }
  void visited(const std::string& u, const std::string& t) override { fwVisited(u, t); }
};

// The state object is created on first use and not replaced afterwards. fwResetForTests clears it
// in place, so references from fwMain stay good across a reset.
std::unique_ptr<fwMainState>& mainPtr() {
  static std::unique_ptr<fwMainState> p = std::make_unique<fwMainState>();
  return p;
}
}  // namespace

fwMainState& fwMain() { return *mainPtr(); }
fwSrc& fwMainSrc() {
  static MainSrc s;
  return s;
}

// Clears the state member by member. A member added to fwMainState needs a line here too, or its
// value carries over into the next test. The test clock is separate and is not reset.
void fwResetForTests() {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  m.seq = 0;
  m.wants.clear();
  m.game.clear();
  m.duck = false;
  m.status.clear();
  m.err.clear();
  m.shown = false;
  m.why.clear();
  m.url.clear();
  m.title.clear();
  m.loading = m.back = m.fwd = false;
  m.closedBy.clear();
  m.closedSeq = m.editSeq = 0;
  m.pseqs.reset();
  m.tabs.clear();
  m.tab = 0;
  m.store = fwStoreData{};
  // Makes the next fwLoad read the store file again; clearing the store alone would leave it
  // empty.
  m.loaded = false;
  m.storeBad = false;
  // Drops only this reference. An engine that someone else still holds lives on until they let go.
  m.eng.reset();
  m.notes = 0;
}

// Passing an empty function brings the real clock back.
void setClockForTests(std::function<Clock::time_point()> now) {
  std::scoped_lock l(clockMu());
  clockFn() = std::move(now);
}
// The test function runs while clockMu is held, and that mutex is not recursive, so it must not
// call fwNow or setClockForTests itself.
Clock::time_point fwNow() {
  std::scoped_lock l(clockMu());
  return clockFn() ? clockFn()() : Clock::now();
}
// Wall-clock seconds for history entries, which must keep their meaning across restarts. It does
// not follow the test clock.
int64_t fwUnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

fs::path fwStorePath() { return shell::configDir() / "fs25web_store.json"; }
fs::path fwProfileDir() {
  fs::path p = shell::configDir() / "fs25web_profile";
  std::error_code ec;
  // create_directories returns true only when it made something, so the owner-only rights are set
  // on a new folder and an existing one keeps its own. Errors are dropped and the path is returned
  // either way.
  if (fs::create_directories(p, ec)) fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
  return p;
}

// Writes only what differs from an empty store, apart from "drm", which is written every time. A
// record with level 50 and mute on becomes {"level": 50, "mute": true}, with no "duck".
std::string fwEncodeStore(const fwStoreData& s) {
  ojson o = ojson::object();
  if (!s.Marks.empty()) o["marks"] = pagesJSON(s.Marks);
  if (!s.History.empty()) o["history"] = pagesJSON(s.History);
  if (!s.Custom.empty()) {
    ojson a = ojson::array();
    for (const auto& c : s.Custom) a.push_back(fwSiteToJSON(c));
    o["custom"] = std::move(a);
  }
  if (!s.Vol.empty()) {
    ojson v = ojson::object();
    for (const auto& [k, r] : s.Vol) {  // std::map: keys sorted
      ojson e;
      // The level is written even when it is 0, while false flags are left out; fwDecodeStore
      // starts each record from zero and false to match.
      e["level"] = r.Level;
      if (r.Mute) e["mute"] = true;
      if (r.Duck) e["duck"] = true;
      v[k] = std::move(e);
    }
    o["vol"] = std::move(v);
  }
  ojson d;
  d["checked"] = s.DRM.Checked;
  if (!s.DRM.Runtime.empty()) d["runtime"] = s.DRM.Runtime;
  d["widevine"] = s.DRM.Widevine;
  d["playready"] = s.DRM.PlayReady;
  o["drm"] = std::move(d);
  // Page titles can hold broken UTF-8. The replace handler swaps such bytes for the replacement
  // character, where the default handler would throw and the save would be lost.
  return o.dump(1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// All or nothing: the parts are read into a local store that is moved to out at the very end, so a
// failure leaves out untouched. Unknown members are ignored. A document that is just null counts
// as an empty store.
bool fwDecodeStore(std::string_view text, fwStoreData& out) {
  json j = parseJSON(text);
  if (j.is_discarded() || !(j.is_object() || j.is_null())) return false;
  fwStoreData s;
  if (j.is_null()) {
    out = std::move(s);
    return true;
  }
  if (!pagesFrom(j, "marks", s.Marks) || !pagesFrom(j, "history", s.History)) return false;
  // The init-statement keeps the iterator inside this block. A missing or null list is fine and
  // leaves the custom sites empty.
  if (auto it = j.find("custom"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return false;
    for (const auto& x : *it) {
      fwSite c;
      // One bad site fails the whole store, and fwLoad then marks the file as damaged, so it is
      // set aside rather than saved without that site.
      if (!fwSiteFromJSON(x, c)) return false;
      s.Custom.push_back(std::move(c));
    }
  }
  if (auto it = j.find("vol"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) return false;
    for (auto v = it->begin(); v != it->end(); ++v) {
      // A stored entry starts from zero, as the file writes only what differs from it.
      fwVol r{0, false, false};
      // A null record is kept as level 0 with both flags off. An entry such as {"mute": true} also
      // has level 0, since a missing level keeps the starting zero.
      if (!v->is_null() && (!v->is_object() || !intMember(*v, "level", r.Level) || !boolMember(*v, "mute", r.Mute) ||
                            !boolMember(*v, "duck", r.Duck)))
        return false;
      s.Vol[v.key()] = r;
    }
  }
  if (auto it = j.find("drm"); it != j.end() && !it->is_null()) {
    if (!it->is_object() || !boolMember(*it, "checked", s.DRM.Checked) || !strMember(*it, "runtime", s.DRM.Runtime) ||
        !boolMember(*it, "widevine", s.DRM.Widevine) || !boolMember(*it, "playready", s.DRM.PlayReady))
      return false;
  }
  out = std::move(s);
  return true;
}

// Reads the store once; the caller must hold the state mutex, which protects both the flag and the
// store.
void fwLoad() {
  auto& m = fwMain();
  if (m.loaded) return;
  // Set before reading, so a missing or damaged file is not tried again on each call. Later
  // changes to the file on disk are not noticed.
  m.loaded = true;
  auto r = readRegularFile(fwStorePath(), kStoreCap);
  if (r.outcome == ReadOutcome::ok) {
    fwStoreData fresh;
    // The store is replaced only after a full decode. Otherwise memory stays empty and storeBad
    // tells the next fwSave to move the file out of the way first.
    if (fwDecodeStore(r.data, fresh)) m.store = std::move(fresh);
    else m.storeBad = true;
  } else if (r.outcome == ReadOutcome::tooLarge || r.outcome == ReadOutcome::notRegular) {
    // An oversized file is treated as damaged and will be renamed. A path that is not a regular
    // file is not marked, so fwSave will not rename it.
    m.storeBad = r.outcome == ReadOutcome::tooLarge;
  }
}

// Writes the whole store; call it with the state mutex held and after fwLoad, as otherwise an
// empty store would replace the one on disk.
void fwSave() {
  auto& m = fwMain();
  std::string text;
  try {
    // Encoding comes before any step on disk, so if it throws, the folder and the old file are as
    // they were.
    text = fwEncodeStore(m.store);
  } catch (const std::exception&) {
    return;
  }
  const fs::path p = fwStorePath();
  std::error_code ec;
  if (!fs::exists(p.parent_path(), ec)) {
    fs::create_directories(p.parent_path(), ec);
    fs::permissions(p.parent_path(), fs::perms(0755), fs::perm_options::replace, ec);
  }
  if (m.storeBad) {
    // Keep the damaged file for the player instead of overwriting bookmarks and own apps.
    fs::path bad = p;
    // The suffix goes after the full name, giving "fs25web_store.json.bad". This rename has to
    // come before the write below, which would otherwise replace the damaged file.
    bad += ".bad";
    fs::rename(p, bad, ec);
    // Cleared so that the next save does not move the new, good file over the one kept for the
    // player.
    m.storeBad = false;
  }
  try {
    // The store holds browsing history, so only the owner may read or write it.
    writeFileAtomic(p, text, fs::perms(0600));
  } catch (const std::exception&) {
    // Not reported: the old file stays whole and memory stays the truth.
  }
}

// Takes the shell's lock, and fwDesired calls it with the browser's lock held. The order is
// browser first, then shell, so code that holds the shell lock must not ask for the browser lock.
bool fwVornOff() {
  std::scoped_lock l(shell::state().mu);
  return shell::state().cfg.WebOff;
}

// Builds a copy of what the current game wants, taken under one lock so the parts belong together.
// A game without an entry in wants or in the volumes gets the defaults of fwDesire; find is used
// so that asking does not create entries.
fwDesire fwDesired() {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  fwLoad();
  fwDesire d;
  d.On = !fwVornOff();
  d.Game = m.game;
  d.Duck = m.duck;
  if (auto it = m.wants.find(m.game); it != m.wants.end()) d.Want = it->second;
  if (auto it = m.store.Vol.find(m.game); it != m.store.Vol.end()) d.Vol = it->second;
  return d;
}

void fwSetStatus(const std::string& status, const std::string& message) {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  // The engine may report the same status many times; a repeat returns here and causes no
  // change().
  if (status == m.status && message == m.err) return;
  m.status = status;
  m.err = message;
  // A page cannot be loading while the engine is not ready, and no later page report may come to
  // clear the flag.
  if (status != "ready") m.loading = false;
  m.change();
}

// The two rectangles are part of the fwSrc call but are not used here; only the visible flag and
// its reason are kept.
void fwSetShown(bool shown, const std::string& why, fwRect, fwRect) {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  if (shown == m.shown && why == m.why) return;
  m.shown = shown;
  m.why = why;
  m.change();
}

// An empty address means "no news" and keeps the last one, while the title and the flags are taken
// as given. When both the address and another value differ, change() runs twice.
void fwSetPage(const std::string& url, const std::string& title, bool loading, bool back, bool fwd) {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  if (!url.empty() && url != m.url) {
    m.url = url;
    m.change();
  }
  if (title != m.title || loading != m.loading || back != m.back || fwd != m.fwd) {
    m.title = title;
    m.loading = loading;
    m.back = back;
    m.fwd = fwd;
    m.change();
  }
  // The index is tested for being negative before the cast, as -1 would turn into a huge size_t.
  // With no tabs and tab 0, the test 0 < 0 fails and nothing is stored. The tab's time stays 0,
  // since only history entries carry one.
  if (m.tab >= 0 && size_t(m.tab) < m.tabs.size() && !url.empty()) m.tabs[size_t(m.tab)] = {url, title, 0};
}

// Puts the page at the front of the history, drops its older entry and saves. Visiting B with the
// history A, B, C gives B, A, C.
void fwVisited(const std::string& url, const std::string& title) {
  // Blocked addresses, the blank page and the local live TV pages are left out of the history.
  // This is tested before locking, as it needs none of the state.
  if (!fwURLAllowed(url) || url == "about:blank" || fwLiveTVLocal(url)) return;
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  fwLoad();
  std::vector<fwPage> h;
  h.reserve(std::min<size_t>(m.store.History.size() + 1, 300));
  h.push_back({url, clip(title, 120), fwUnixNow()});
  for (auto& p : m.store.History) {
    // Tested before each push, so the list stops at 300 with the new page included. With 300 other
    // pages stored, the new one and the first 299 remain and the oldest falls off.
    if (h.size() >= 300) break;
    if (p.URL != url) h.push_back(std::move(p));
  }
  m.store.History = std::move(h);
  fwSave();
}

// Closes the browser for the current game and records that Esc did it. A game with no entry in
// wants still gets the closing recorded.
void fwEsc() {
  auto& m = fwMain();
  std::shared_ptr<fwEngine> eng;
  {
    std::scoped_lock l(m.mu);
    if (auto it = m.wants.find(m.game); it != m.wants.end()) it->second.open = false;
    m.closedBy = "esc";
    m.change();
    // Read after change(), so closedSeq matches the sequence number that this closing left behind.
    // Reading it earlier could tie the closing to the state before it.
    m.closedSeq = m.seq;
    // The copied pointer keeps the engine alive after the lock is gone. wake() is called outside
    // the lock because the engine calls back into functions that take the same one.
    eng = m.eng;
  }
  if (eng) eng->wake();
}

void fwEditing() {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  // A counter rather than a flag, so two requests in a row can still be told apart.
  ++m.editSeq;
  m.change();
}

// The game's entry in wants stays and is only marked closed. pseqs may be empty after fwNewGame or
// a reset, hence the test before erasing.
void fwGameGone(const std::string& game) {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  if (auto it = m.wants.find(game); it != m.wants.end()) it->second.open = false;
  if (m.pseqs) m.pseqs->erase(game);
  m.change();
}

void fwSetDRM(bool checked, const std::string& runtime, bool widevine, bool playready) {
  auto& m = fwMain();
  {
    std::scoped_lock l(m.mu);
    fwLoad();
    fwDRM d{checked, runtime, widevine, playready};
    // Saving writes the whole file, so it is skipped when the check gives the same result as
    // before.
    if (!(d == m.store.DRM)) {
      m.store.DRM = d;
      fwSave();
      m.change();
    }
  }
  // Logged on every call, changed or not, once the browser lock has been released.
  shell::logf("browser: DRM check: Widevine {}, PlayReady {} (runtime {})", widevine, playready, oneLine(runtime));
}

fwDRM fwGetDRM() {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  fwLoad();
  // Returns a copy made under the lock, so the caller can read it while another check stores a new
  // result.
  return m.store.DRM;
}

std::vector<fwSite> fwCustomList() {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  fwLoad();
  return m.store.Custom;
}

// Creates the engine on the first call. The test and the creation share one lock, so two threads
// asking at once get the same engine.
std::shared_ptr<fwEngine> fwStartEngine() {
  auto& m = fwMain();
  std::scoped_lock l(m.mu);
  if (!m.eng) m.eng = makeEngine(&fwMainSrc(), false);
  return m.eng;
}

void fwEngCmd(std::shared_ptr<fwEngine> eng, const fwCmd& c) {
  // A caller that has its own engine passes it in; an empty pointer means the shared one, which is
  // started if needed. Its lock is released again before cmd() runs.
  if (!eng) eng = fwStartEngine();
  eng->cmd(c);
}

std::string fwVolCall(int level, bool mute) {
  // Level 35 without mute gives window.__ovVol&&window.__ovVol(0.35,false). The first part makes
  // the call do nothing on a page where that function is not defined. The level is not limited
  // here; fwAppliedLevel does that.
  return fmt::format("window.__ovVol&&window.__ovVol({:.2f},{})", double(level) / 100.0, mute ? "true" : "false");
}

// Limits the level to 0 to 100 first and then quarters it when both the record and the caller ask
// for ducking. 80 becomes 20, 130 becomes 100 and then 25, and 3 becomes 0 through integer
// division. Mute is not looked at.
int fwAppliedLevel(const fwVol& v, bool duck) {
  int level = std::clamp(v.Level, 0, 100);
  if (v.Duck && duck) level /= 4;
  return level;
}

// Unwraps two layers of JSON: the reply holds result.value, and that value is a string which is
// JSON again, such as {"w":true,"p":false,"s":true}. A wrong type or missing member at either
// layer gives a default probe instead of an error.
fwProbe fwParseProbe(std::string_view reply) {
  json j = parseJSON(reply);
  if (!j.is_object()) return {};
  auto r = j.find("result");
  if (r == j.end() || !r->is_object()) return {};
  auto v = r->find("value");
  if (v == r->end() || !v->is_string() || v->get_ref<const std::string&>().empty()) return {};
  json inner = parseJSON(v->get_ref<const std::string&>());
  if (!inner.is_object()) return {};
  auto w = inner.find("w"), p = inner.find("p"), s = inner.find("s");
  // All three members must be booleans, and s must also be true; with s false, the values of w and
  // p are dropped.
  if (w == inner.end() || !w->is_boolean() || p == inner.end() || !p->is_boolean() || s == inner.end() ||
      !s->is_boolean() || !s->get<bool>())
    return {};
  return {w->get<bool>(), p->get<bool>(), true};
}

bool fwBusy() {
  {
    auto& m = fwMain();
    std::scoped_lock l(m.mu);
    // An open browser counts as busy for less than ten minutes after its time stamp: 9 minutes 59
    // seconds is busy, exactly 10 minutes is not. The time comes from fwNow, so tests can move it.
    if (auto it = m.wants.find(m.game);
        it != m.wants.end() && it->second.open && fwNow() - it->second.at < std::chrono::minutes(10))
      return true;
  }
  // Asked only when the browser itself is not busy, and after the block above has released the
  // lock.
  return fwTVBusy();
}

// Forgets the pseqs of all games at once, where fwGameGone erases a single one. Wants, tabs and
// the store are kept.
void fwNewGame() {
  {
    auto& m = fwMain();
    std::scoped_lock l(m.mu);
    m.pseqs.reset();
  }
  fwTVNewGame();
}
}  // namespace ov::browser
