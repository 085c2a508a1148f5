/*
 * Lets the truck phone search, play and steer the shared internet radio player, and stops the
 * stream once ATS has gone quiet. The player and its station lists live in media and are shared
 * with others, so this code remembers the key of the stream it started. The tick compares that key
 * with the player's and leaves a stream started elsewhere alone. Three locks are involved (the
 * player's, the key's and the ATS state's), and each is released before the next is taken.
 */
#include "games/ats/apps/radio.h"
#include <algorithm>
#include <mutex>
#include <optional>
#include "base/error.h"
#include "base/text.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "games/ats/session.h"
#include "media/radio_dir.h"
#include "shell/state.h"
namespace ov::ats {
using nlohmann::json;
namespace {
std::mutex radioKeyMu;
// Empty when there is nothing to watch. A stop request doesn't clear it; the next tick finds the
// stream stopped and does.
std::string radioKey;  // the stream the truck phone started

json radioStationShort(const media::nrStation& s) {
  return {{"id", s.ID}, {"name", s.Name}, {"tags", s.Tags}, {"country", s.Country}, {"logo", s.FavURL}};
}

// The lock ends with this function, because radioSkip and atsRadioPlay take it themselves later in
// the same request.
void radioLoadOnce() {
  std::scoped_lock l(media::nrMu());
  media::nrLoad();
}

json radioResults(bool top, const std::string& q) {
  std::vector<media::nrStation> found;
  try {
    const std::string text = clip(q, 60);
    if (!top && trimSpace(text).empty()) throw Error("empty search");
    found = media::rbSearch(text, top);
  } catch (const std::exception&) {
    throw Error("the station list didn't answer - try again later");
  }
  media::nrRecordResults(found);
  // The answer is the full player state with "results" added, so a search also refreshes what the
  // phone shows as playing.
  json out = atsRadioState();
  json list = json::array();
  for (const auto& s : found)
    list.push_back({{"id", s.ID}, {"name", s.Name}, {"tags", s.Tags}, {"country", s.Country}, {"codec", s.Codec},
                    {"bitrate", s.Bitrate}, {"logo", s.FavURL}});
  out["results"] = list;
  return out;
}

// Steps through the favourites, or through the last results when there are none. The station is
// copied out under the lock and played after it is released, since atsRadioPlay locks the same
// mutex.
void radioSkip(int dir) {
  std::optional<media::nrStation> pick;
  {
    std::scoped_lock l(media::nrMu());
    auto& st = media::nrStateLocked();
    const auto& list = st.saved.empty() ? st.results : st.saved;
    if (list.empty()) throw Error("no stations yet: search first");
    auto it = st.cur ? std::find_if(list.begin(), list.end(), [&](const media::nrStation& s) { return s.ID == st.cur->ID; })
                     : list.end();
    // When nothing plays, or the current station isn't in this list, both directions start at the
    // first station.
    if (it == list.end()) {
      pick = list.front();
    } else {
      size_t i = size_t(it - list.begin()), n = list.size();
      // Wraps at both ends: with three stations, next from 2 gives 0 and previous from 0 gives (0
      // + 3 - 1) % 3 = 2. Adding n first keeps the unsigned index from going below zero.
      pick = list[dir > 0 ? (i + 1) % n : (i + n - 1) % n];
    }
  }
  atsRadioPlay(*pick);
}
}  // namespace

// "id" and "name" are present only while the player has a current station.
json atsRadioState() {
  media::nrSnapshot s = media::nrSnap();
  json out = {{"supported", s.supported}, {"state", s.state}, {"title", s.title}, {"vol", s.vol}, {"err", s.err}};
  if (s.cur) {
    out["id"] = s.cur->ID;
    out["name"] = s.cur->Name;
  }
  json favs = json::array();
  for (const auto& f : s.saved) favs.push_back(radioStationShort(f));
  out["favorites"] = favs;
  return out;
}

void atsRadioPlay(const media::nrStation& station) {
  // Not by the game: the farm game's listening watch must not stop this stream.
  media::nrPlay(false, station);
  std::string key;
  {
    std::scoped_lock l(media::nrMu());
    key = media::nrStateLocked().key;
  }
  std::scoped_lock l(radioKeyMu);
  radioKey = key;
}

json atsXRadio(const std::vector<bridge::Field>& f) {
  radioLoadOnce();
  const std::string op = atsArg(f, "op");
  if (op.empty() || op == "state") return atsRadioState();
  if (op == "search" || op == "top") return radioResults(op == "top", atsArg(f, "q"));
  if (op == "play") {
    auto st = media::nrKnown(atsArg(f, "id"));
    if (!st) throw Error("unknown station: search again");
    atsRadioPlay(*st);
    return atsRadioState();
  }
  if (op == "stop") {
    media::nrStop();
    return atsRadioState();
  }
  if (op == "next" || op == "prev") {
    radioSkip(op == "next" ? 1 : -1);
    return atsRadioState();
  }
  if (op == "vol") {
    int64_t v = 0;
    if (!parseInt(atsArg(f, "v"), v)) throw Error("bad volume");
    // Out-of-range numbers are clamped, not refused: 250 becomes 100 and -5 becomes 0. Clamping
    // before the cast keeps huge values from being cut to a wrong int.
    media::nrSetVol(int(std::clamp<int64_t>(v, 0, 100)));
    return atsRadioState();
  }
  if (op == "fav" || op == "unfav") {
    media::nrFav(atsArg(f, "id"), op == "fav");
    return atsRadioState();
  }
  throw Error("op: state, search, top, play, stop, next, prev, vol, fav or unfav");
}

// Works on a copy of the key, so no lock is held while the player is stopped.
void atsXRadioTick() {
  std::string key;
  {
    std::scoped_lock l(radioKeyMu);
    key = radioKey;
  }
  if (key.empty()) return;
  bool ours = false;
  {
    std::scoped_lock l(media::nrMu());
    const auto& st = media::nrStateLocked();
    ours = st.key == key && st.state != "stopped";
  }
  auto forget = [&] {
    std::scoped_lock l(radioKeyMu);
    // atsRadioPlay may have stored a newer key since the copy was taken; that one must stay.
    if (radioKey == key) radioKey.clear();
  };
  if (!ours) return forget();  // stopped, or another station plays now
  std::optional<Steady::time_point> heard;
  {
    std::scoped_lock l(atsMu());
    heard = atsState().lastSeen;
  }
  // Exactly kRadioQuietS seconds of silence still keeps the stream. If ATS was never seen, there
  // is no time to compare and the stream stops at this tick.
  if (heard && atsNow() - *heard <= std::chrono::seconds(kRadioQuietS)) return;
  shell::logf("internet radio: ATS closed, stopping the stream");
  media::nrStop();
  forget();
}

std::string atsRadioKeyForTest() {
  std::scoped_lock l(radioKeyMu);
  return radioKey;
}
}  // namespace ov::ats
