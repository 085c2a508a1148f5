/*
 * Keeps the one radio state under nrMu and changes it from three sides: calls that start, stop or
 * adjust a stream, reports that carry the running stream's key, and a periodic tick that applies
 * the time limits. nrPlay stops what was there, draws a new key and gives the player a relay
 * address containing it; nrGotData with that key then turns connecting into playing. State changes
 * reach the phone through nrWriteLocked, called with the lock held. The player's Play and
 * SetVolume run with nrMu released, its Stop with it held.
 */
#include "media/netradio.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "base/xml.h"
#include "bridge/bus.h"
#include "media/bus_handlers.h"
#include "shell/config.h"
#include "shell/state.h"
#include "shell/tables.h"
namespace ov::media {
using nlohmann::json;
namespace {

constexpr auto kWatchAge = std::chrono::seconds(45);
// Counted from startedAt, which the switch doesn't reset: an alternate player started after 12
// seconds has about 37 left before kGiveUpAfter.
constexpr auto kSwitchAfter = std::chrono::seconds(12);
constexpr auto kSilentFor = std::chrono::seconds(25);
constexpr auto kGiveUpAfter = std::chrono::seconds(49);
constexpr auto kRewriteEvery = std::chrono::seconds(5);

// Has its own mutex because now() and nrSupported() are called with nrMu held, and a std::mutex
// can't be locked twice by one thread.
struct Hooks {
  std::mutex mu;
  std::function<nrClock::time_point()> now;
  nrPlayerFactory factory;
  std::optional<bool> supported;
};
Hooks& hooks() {
  static Hooks h;
  return h;
}

// An installed clock runs with h.mu held, so it must not call back into anything that uses the
// hooks.
nrClock::time_point now() {
  auto& h = hooks();
  std::scoped_lock l(h.mu);
  return h.now ? h.now() : nrClock::now();
}

std::shared_ptr<nrPlayer> makePlayer(bool alternate) {
  // Copied out so that the factory runs after h.mu is released and may use the hooks itself.
  nrPlayerFactory f;
  {
    auto& h = hooks();
    std::scoped_lock l(h.mu);
    f = h.factory;
  }
  return f ? f(alternate) : platformNRPlayer(alternate);
}

nrState& st() {
  static nrState s;
  return s;
}

std::string localStamp(nrClock::time_point t) {
  const std::time_t tt = nrClock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string cut160(std::string_view s) { return clip(s, 160); }
}  // namespace

std::string nrJSONText(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// id, name and url are written even when empty; the other keys are the ones left out.
json nrStationJSON(const nrStation& s) {
  json j{{"id", s.ID}, {"name", s.Name}, {"url", s.URL}};
  if (!s.FavURL.empty()) j["favUrl"] = s.FavURL;
  if (!s.Tags.empty()) j["tags"] = s.Tags;
  if (!s.Country.empty()) j["country"] = s.Country;
  if (!s.Codec.empty()) j["codec"] = s.Codec;
  if (s.Bitrate != 0) j["bitrate"] = s.Bitrate;
  if (s.Own) j["own"] = true;
  return j;
}

nrStation nrStationFrom(const json& j) {
  nrStation s;
  if (!j.is_object()) return s;
  auto text = [&](const char* k) { return nrJSONText(j, k); };
  s.ID = text("id");
  s.Name = text("name");
  s.URL = text("url");
  s.FavURL = text("favUrl");
  s.Tags = text("tags");
  s.Country = text("country");
  s.Codec = text("codec");
  // A number with a fraction part, such as 128.0, is not an integer to the JSON library and leaves
  // Bitrate at 0.
  if (auto it = j.find("bitrate"); it != j.end() && it->is_number_integer()) s.Bitrate = it->get<int64_t>();
  if (auto it = j.find("own"); it != j.end() && it->is_boolean()) s.Own = it->get<bool>();
  return s;
}

std::mutex& nrMu() {
  static std::mutex m;
  return m;
}
nrState& nrStateLocked() { return st(); }

fs::path nrCfgPath() { return shell::configDir() / "netradio.json"; }

// Must run before the first nrSave, or the empty default list would replace the saved one on disk.
void nrLoad() {
  nrState& s = st();
  if (s.loaded) return;
  // Set before reading, so a missing or broken file is not tried again and the defaults below
  // stand.
  s.loaded = true;
  s.vol = 60;
  s.state = "stopped";
  s.known.clear();
  s.saved.clear();
  auto data = readFile(nrCfgPath());
  if (!data) return;
  // With exceptions off, broken text gives a discarded value, which fails the object test below.
  json j = json::parse(*data, nullptr, false);
  if (!j.is_object()) return;
  if (auto it = j.find("stations"); it != j.end() && it->is_array())
    for (const auto& e : *it) {
      nrStation x = nrStationFrom(e);
      // An element that isn't an object has an empty ID and is skipped here too. Skipped entries
      // don't count towards the limit.
      if (x.ID.empty() || s.saved.size() >= size_t(kMaxSavedStations)) continue;
      s.saved.push_back(x);
    }
  if (auto it = j.find("vol"); it != j.end() && it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    // Checked as 64 bits before narrowing, so a huge number can't wrap into the range. 35 is
    // taken; 150 keeps the default 60.
    if (v >= 1 && v <= 100) s.vol = int(v);
  }
  // Lets nrKnown find saved stations after a restart, before any search. If two share an ID, the
  // later one wins.
  for (const auto& x : s.saved) s.known[x.ID] = x;
}

void nrSave() {
  const nrState& s = st();
  json list = json::array();
  for (const auto& x : s.saved) list.push_back(nrStationJSON(x));
  json out = json::object();
  out["stations"] = std::move(list);
  out["vol"] = s.vol;
  try {
    std::error_code ec;
    fs::create_directories(nrCfgPath().parent_path(), ec);
    // through a temporary name: a crash mid-write must not lose the saved list
    ov::writeFileAtomic(nrCfgPath(), out.dump(2) + "\n", fs::perms(0644));
  } catch (const std::exception& e) {
    shell::logf("internet radio: can't save the stations: {}", e.what());
  }
}

std::string nrRandKey() { return hexLower(randomBytes(12)); }

std::string nrRelayAddress(const std::string& key) {
  return "http://" + shell::listenAddr() + "/netradio/stream?k=" + key;
}

// Takes only the hooks' mutex, so it can be called with or without nrMu. The platform is asked
// once; a player installed later is noticed after a restart.
bool nrSupported() {
  auto& h = hooks();
  {
    std::scoped_lock l(h.mu);
    if (h.supported) return *h.supported;
  }
  static const bool has = platformHasPlayer();
  return has;
}

void nrWriteLocked() {
  nrState& s = st();
  if (s.folder.empty()) return;
  XmlElem e("netradio");
  const auto t = now();
  e.attr("time", localStamp(t));
  e.attr("supported", nrSupported());
  e.attr("state", s.state);
  e.attr("playing", s.state == "playing");
  e.attr("id", s.cur ? s.cur->ID : "");
  e.attr("name", s.cur ? s.cur->Name : "");
  e.attr("title", s.title);
  e.attr("fav", s.cur ? s.cur->Fav : "");
  e.attr("vol", s.vol);
  e.attr("err", s.err);
  for (const auto& x : s.saved) {
    XmlElem& c = e.add("station");
    c.attr("id", x.ID).attr("name", x.Name);
    c.attrOpt("fav", x.Fav).attrOpt("tags", x.Tags).attrOpt("country", x.Country);
  }
  // Set even if the write below fails, so a failing folder is retried at the normal interval and
  // not at every pass.
  s.lastWrite = t;
  try {
    // Rewritten every few seconds while the program runs and again at each start: not
    // worth a wait for the disk each time (the saved stations live in netradio.json).
    bridge::rewriteXMLFileOften(s.folder / bridge::kNetRadioFile, e);
  } catch (const std::exception&) {
  }
}

// Leaves cur and err alone: the state file goes on naming the last station, and callers decide
// about the error.
void nrStopLocked() {
  nrState& s = st();
  if (s.cancelRelay) {
    // Emptied before the call so it can't run twice. It runs with nrMu held and must not lock it.
    auto cancel = std::move(s.cancelRelay);
    s.cancelRelay = nullptr;
    cancel();
  }
  if (s.player && s.state != "stopped") s.player->Stop();
  // From here on late reports of the old stream no longer match and are dropped.
  s.key.clear();
  s.state = "stopped";
  s.title.clear();
}

void nrStop() {
  std::scoped_lock l(nrMu());
  nrLoad();
  nrStopLocked();
  st().err.clear();
  nrWriteLocked();
}

void nrPlay(bool byGame, const nrStation& station) {
  // Both checks come before any change, so a refused station leaves the current stream running.
  if (!nrSupported()) throw Error("internet radio needs mpv or VLC on this PC");
  if (!station.URL.starts_with("http://") && !station.URL.starts_with("https://"))
    throw Error("this station has no stream address");
  std::string key;
  int vol = 0;
  std::shared_ptr<nrPlayer> player;
  {
    std::scoped_lock l(nrMu());
    nrLoad();
    nrStopLocked();
    nrState& s = st();
    // The player outlives a stream: once the tick has switched to the alternate, later plays use
    // that one too.
    if (!s.player) s.player = makePlayer(false);
    s.cur = station;
    s.key = nrRandKey();
    s.state = "connecting";
    s.title.clear();
    s.err.clear();
    s.byGame = byGame;
    s.startedAt = now();
    s.lastData = {};
    s.opened = false;
    s.retried = false;
    key = s.key;
    vol = s.vol;
    player = s.player;
    nrWriteLocked();
  }
  try {
    // Called without nrMu, because reports about this stream need the lock and may arrive before
    // Play returns.
    player->Play(nrRelayAddress(key), vol);
  } catch (const std::exception& e) {
    std::scoped_lock l(nrMu());
    nrState& s = st();
    // Another nrPlay may have taken over meanwhile; this failure must not mark the newer stream.
    // The caller gets the exception either way.
    if (s.key == key) {
      s.state = "error";
      s.err = cut160(e.what());
      nrWriteLocked();
    }
    throw Error(e.what());
  }
  rbClick(station.ID);
  shell::logf("internet radio: {}", station.Name);
}

void nrSetVol(int volume) {
  volume = std::clamp(volume, 0, 100);
  std::shared_ptr<nrPlayer> player;
  {
    std::scoped_lock l(nrMu());
    nrLoad();
    nrState& s = st();
    s.vol = volume;
    nrSave();
    nrWriteLocked();
    // A stopped radio just stores the volume; the next Play passes it on.
    if (s.state != "stopped") player = s.player;
  }
  if (player) {
    try {
      player->SetVolume(volume);
    } catch (const std::exception&) {
    }
  }
}

void nrSkip(int direction) {
  nrStation next;
  {
    std::scoped_lock l(nrMu());
    nrLoad();
    const nrState& s = st();
    auto indexIn = [&](const std::vector<nrStation>& list) -> int {
      if (!s.cur) return -1;
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i].ID == s.cur->ID) return int(i);
      return -1;
    };
    const std::vector<nrStation>* list = &s.saved;
    // The saved list comes first, unless the current station isn't in it and there are search
    // results to step through.
    if (s.cur && indexIn(s.saved) < 0 && !s.results.empty()) list = &s.results;
    if (list->empty()) list = &s.results;
    if (list->empty()) throw Error("no stations yet: search first");
    const int n = int(list->size()), at = indexIn(*list);
    // The remainder can be negative, hence the second n. With 3 stations, from 0 by -1: -1 % 3 is
    // -1, 3 - 1 is 2, the last one. From 2 by +1: 3 % 3 is 0, the first. An unlisted station
    // starts at 0 in either direction.
    const int i = at < 0 ? 0 : (n + (at + direction) % n) % n;
    // A copy, because nrPlay takes nrMu itself and the list may change once this lock is gone.
    next = (*list)[size_t(i)];
  }
  if (next.ID.empty()) throw Error("no stations yet: search first");
  nrPlay(true, next);
}

void nrSetTitle(const std::string& key, const std::string& title) {
  std::scoped_lock l(nrMu());
  nrState& s = st();
  // The empty test matters: a stopped radio has an empty key, which an empty argument would match.
  if (key.empty() || key != s.key || title == s.title) return;
  s.title = title;
  nrWriteLocked();
}

// Fills in a missing name but never replaces one. The file shows it at its next rewrite.
void nrSetName(const std::string& key, const std::string& name) {
  std::scoped_lock l(nrMu());
  nrState& s = st();
  if (key.empty() || key != s.key || !s.cur || !s.cur->Name.empty()) return;
  s.cur->Name = clip(name, 60);
}

void nrGotData(const std::string& key) {
  std::scoped_lock l(nrMu());
  nrState& s = st();
  if (key.empty() || key != s.key) return;
  s.lastData = now();
  // Also leaves "error": nrFail keeps the key, so audio that comes back revives the stream.
  // Further data only moves lastData, without a file write.
  if (s.state != "playing") {
    s.state = "playing";
    s.err.clear();
    nrWriteLocked();
  }
}

void nrFail(const std::string& key, const std::string& message) {
  std::scoped_lock l(nrMu());
  nrState& s = st();
  if (key.empty() || key != s.key) return;
  s.state = "error";
  s.err = cut160(message);
  shell::logf("internet radio: {}", s.err);
  nrWriteLocked();
}

std::optional<nrStation> nrKnown(const std::string& id) {
  std::scoped_lock l(nrMu());
  nrLoad();
  const auto& k = st().known;
  auto it = k.find(id);
  if (it == k.end()) return std::nullopt;
  return it->second;
}

void nrRecordResults(const std::vector<nrStation>& list) {
  std::scoped_lock l(nrMu());
  nrLoad();
  nrState& s = st();
  s.results = list;
  // Stations of earlier searches stay known, so their ids can still be played after results is
  // replaced.
  for (const auto& x : list) s.known[x.ID] = x;
}

void nrSetFolder(const fs::path& V) {
  std::scoped_lock l(nrMu());
  nrLoad();
  if (!V.empty()) st().folder = V;
}

nrSnapshot nrSnap() {
  // Asked before locking, so the first platform check doesn't hold up other radio calls.
  const bool supported = nrSupported();
  std::scoped_lock l(nrMu());
  nrLoad();
  const nrState& s = st();
  nrSnapshot o;
  o.supported = supported;
  o.state = s.state;
  o.title = s.title;
  o.err = s.err;
  o.vol = s.vol;
  o.byGame = s.byGame;
  o.cur = s.cur;
  o.saved = s.saved;
  o.key = s.key;
  return o;
}

namespace {
void netRadioTickLocked(const fs::path& V);
}  // namespace

std::chrono::milliseconds netRadioTick(const fs::path& V) {
  std::scoped_lock l(nrMu());
  netRadioTickLocked(V);
  // A station on the way or playing is looked after at every pass; a stopped radio only
  // wants its file rewritten when it is due.
  const nrState& s = st();
  if (s.state != "stopped") return std::chrono::milliseconds(0);
  // Rounded up so the caller doesn't wake a fraction too early: 2 seconds after a write the answer
  // is 3000 ms, and an overdue file gives 0.
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::ceil<std::chrono::milliseconds>(s.lastWrite + kRewriteEvery - now()));
}

namespace {
void netRadioTickLocked(const fs::path& V) {
  nrLoad();
  nrState& s = st();
  if (!V.empty() && V != s.folder) {
    s.folder = V;
    nrWriteLocked();
  }
  const auto t = now();
  if (s.state != "stopped") {
    if (s.byGame) {
      std::error_code ec;
      const auto m = fs::last_write_time(s.folder / "netradio_watch.xml", ec);
      // A missing watch file counts as an old one.
      if (ec || t - fileTimeToSystem(m) > kWatchAge) {
        shell::logLine("internet radio: the game stopped asking, stopping the stream");
        nrStopLocked();
        nrWriteLocked();
        return;
      }
    }
    if (s.state == "connecting" && !s.opened && !s.retried && t - s.startedAt > kSwitchAfter && s.player) {
      s.retried = true;
      auto old = s.player;
      old->Stop();
      // Close may take time, so it runs outside the lock; the captured pointer keeps the old
      // player alive until it ends.
      std::thread([old] { old->Close(); }).detach();
      s.player = makePlayer(true);
      // Works on copies, since the state can change once nrMu is released. The key stays the same,
      // so reports still match.
      std::thread([p = s.player, address = nrRelayAddress(s.key), vol = s.vol] {
        try {
          p->Play(address, vol);
        } catch (const std::exception&) {
          // the start's own time limit reports it
        }
      }).detach();
    }
    if (s.state == "playing" && t - s.lastData > kSilentFor) {
      s.state = "error";
      s.err = "the station stopped sending";
      nrWriteLocked();
    }
    // Measured from nrPlay, whether or not the player was switched.
    if (s.state == "connecting" && t - s.startedAt > kGiveUpAfter) {
      s.state = "error";
      s.err = "couldn't start this station";
      nrWriteLocked();
    }
  }
  if (t - s.lastWrite > kRewriteEvery) nrWriteLocked();
}
}  // namespace

namespace nrtesting {
void setClock(std::function<nrClock::time_point()> f) {
  auto& h = hooks();
  std::scoped_lock l(h.mu);
  h.now = std::move(f);
}
void setPlayers(nrPlayerFactory factory, bool supported) {
  auto& h = hooks();
  std::scoped_lock l(h.mu);
  h.factory = std::move(factory);
  h.supported = supported;
}
// Drops the player and key as well, but leaves the files on disk as they are.
void reset() {
  std::scoped_lock l(nrMu());
  if (st().cancelRelay) st().cancelRelay();
  st() = nrState{};
}
}  // namespace nrtesting
}  // namespace ov::media
