/*
 * Turns a call from the phone into a bridge request, runs it in the background and keeps its
 * answer for collection. buildBeamRequest checks the kind and fields and stages any screenshot.
 * runBeam then registers a BeamAnswer under the request's ID and starts a thread that fills it in.
 * A caller can block on it with waitAnswer or ask again later by ID through beamAnswerOf. The
 * answers and counters are shared between threads and touched just under the BeamNG lock, which is
 * not held while a request is dispatched.
 */
#include "games/beamng/requests.h"
#include "base/sync.h"

#include <sys/stat.h>
#include <condition_variable>
#include <fstream>
#include <map>
#include <thread>
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "bridge/dispatch.h"
#include "bridge/videos.h"
#include "games/beamng/api.h"
#include "games/beamng/beam_state.h"
#include "games/beamng/services.h"
namespace ov::beamng {
namespace {
using nlohmann::json;
using Clock = std::chrono::system_clock;
// Counted from the answer's `at`, which is set at the start and again when the result arrives, so
// a finished answer gets the full ten minutes.
constexpr auto kAnswerKeep = std::chrono::seconds(600);
constexpr auto kShotKeep = std::chrono::hours(24);
// Name and value limits are in bytes, as they are compared with std::string sizes.
constexpr size_t kMaxFields = 200, kMaxName = 40, kMaxValue = 20000;
constexpr size_t kShotCopyCap = 64u << 20;
}  // namespace

// One request's result slot. The store, the worker thread and any waiter share ownership, so
// erasing it from the store does not pull it away from the others.
struct BeamAnswer {
  std::condition_variable done;  // signalled once `ready` is set, under the BeamNG lock
  bool ready = false;
  bridge::Response res;
  Clock::time_point at;
};

namespace {
struct AnswerStore {
  std::map<std::string, std::shared_ptr<BeamAnswer>> answers;
  int64_t reqs = 0;
  std::string lastKind;
};
// Guarded by the BeamNG lock.
AnswerStore& store() {
  static AnswerStore s;
  return s;
}
}  // namespace

// A replaceable hook. runBeam passes the exchange folder first and the game folder second, and
// copies the hook when a request starts, so a later replacement affects new requests only.
std::function<bridge::Response(const fs::path&, const fs::path&, const shell::Config&, const bridge::Request&)>
    beamDispatch = [](const fs::path& V, const fs::path& G, const shell::Config& c, const bridge::Request& r) {
      return bridge::handleRes(V, G, c, r);
    };

// Matching ignores case. It runs ahead of the whitelist, so a kind on both lists is refused.
bool beamDenied(std::string_view kind) {
  std::string k = toLowerASCII(kind);
  static const char* const exact[] = {"stats",      "gamescore",  "nameset",    "webcode",    "modplayers",
                                      "modact",     "savephoto",  "photostyle", "videoget",   "farmsnap",
                                      "farmevents", "platesget",  "joinme",     "farmpos",    "farmmap",
                                      "wrappedget", "pindrelpaid", "charcatalog", "charresult", "charshot",
                                      "charoutfits"};
  for (auto e : exact)
    if (k == e) return true;
  // Matches at the start of the kind, so "market" also refuses any longer kind that begins with
  // it.
  for (auto p : {"listing", "dealer", "market", "ht", "auction", "radio", "savings", "appctl", "tts", "gift"})
    if (k.rfind(p, 0) == 0) return true;
  return false;
}

// Kinds are matched here with their exact case, unlike in beamDenied.
const std::set<std::string, std::less<>>& beamWhitelist() {
  static const std::set<std::string, std::less<>> s = {
      "crofLike", "crofComment", "crofDelete", "crofPost", "feedRefresh", "storyPost", "storyView", "storyDelete",
      "commentReact", "postEdit", "pollVote", "folvPost", "react", "share", "postSave", "postFollow", "poke",
      "follow", "bioSet", "aboutSet", "profile", "reactors", "search", "personHide", "s6State",
      "groupList", "groupGet", "groupCreate", "afGroupCreate", "groupAct", "pageList", "pageGet", "pageAct",
      "pageCreate", "commentPin",
      "msgSend", "msgPhoto", "msgEdit", "msgRead", "msgTyping", "groupAdd", "groupLeave", "groupRename",
      "msgUnsend", "msgForward", "msgEmoji",
      "bkBook", "bkReview", "bkReviewDelete", "bkOpen", "bkCharts", "bkPosts", "bkPost", "bkPostDelete", "bkLike",
      "bkReport", "bkLevels",
      "pindrel", "storeNotify", "nowPlaying", "sendLog", "showcaseOpen",
      "avatarSet", "coverSet", "groupCover", "pageAvatar", "pageCover",
      "friendAdd", "friendAccept", "friendDecline", "friendRemove", "friendBlock", "friendUnblock",
      "hello", "notifRead", "report", "ai",
      "callStart", "callAnswer", "callEnd",
      "beamScore", "beamBoard", "feedGame", "beamApi", "beamPic",
      "storeApp", "storeReview", "storeReviewDelete", "storeLike", "storeReport", "storeInstalls", "storeCharts",
      "mailSync", "mailSend", "mailAct", "mailLookup",
      "druboFeed", "druboPost", "druboDelete", "druboLike", "druboComment", "druboCommentDelete", "druboOpen",
      "vimsyFeed", "vimsyPost", "vimsyDelete", "vimsyLike", "vimsyComment", "vimsyCommentDelete", "vimsyOpen",
      "webApps", "webOpen", "webPlace", "webNav", "webWatch", "webMarks", "webCustom", "webVol"};
  return s;
}

// The kinds that may carry a "shot" field; buildBeamRequest refuses a picture on any other.
const std::set<std::string, std::less<>>& beamPhotoKinds() {
  static const std::set<std::string, std::less<>> s = {
      "beamApi", "crofPost", "folvPost", "storyPost", "msgSend", "msgPhoto", "druboPost",
      "vimsyPost", "avatarSet", "coverSet", "groupCover", "pageAvatar", "pageCover"};
  return s;
}

std::string newBeamID(std::string_view prefix) {
  uint64_t ms = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
  std::string b36;
  // Digits come out lowest first and are put in front: 37 gives "11". The loop runs at least once,
  // so 0 still yields a digit.
  do {
    b36.insert(b36.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[ms % 36]);
    ms /= 36;
  } while (ms);
  // The random part keeps IDs made in the same millisecond apart, which matters because they are
  // the keys of the answer store.
  return std::string(prefix) + b36 + "_" + hexLower(randomBytes(8));
}

fs::path shotPath(std::string_view raw, const shell::Config& settings) {
  std::string name(raw);
  // Backslashes are turned first so that the checks below have one separator to look for.
  for (char& c : name)
    if (c == '\\') c = '/';
  auto refuse = [] { throw Error("that picture can't be sent"); };
  // One subfolder is allowed: "a/b.png" passes and "a/b/c.png" is refused.
  if (name.empty() || name.find("..") != std::string::npos || name.find(':') != std::string::npos || name[0] == '/' ||
      std::count(name.begin(), name.end(), '/') > 1)
    refuse();
  size_t slash = name.rfind('/');
  // The extension is taken from the last part alone, so a dot in the folder name is not mistaken
  // for one.
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  size_t dot = base.rfind('.');
  std::string ext = dot == std::string::npos ? "" : toLowerASCII(base.substr(dot));
  if (ext != ".png" && ext != ".jpg" && ext != ".jpeg") refuse();
  // The first folder that holds a regular file of that name wins, so the order of beamDirs
  // matters.
  for (const auto& dir : beamDirs(settings)) {
    fs::path p = dir / "screenshots" / name;
    struct stat sb{};
    if (::stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) return p;
  }
  throw Error("that screenshot isn't there any more");
}

// Copies a screenshot into the exchange folder and returns the copy's absolute path. Later edits
// work on this copy, so the player's own screenshot is not changed.
fs::path stageShot(const fs::path& exchange, std::string_view name, const shell::Config& settings) {
  fs::path src = shotPath(name, settings);
  std::ifstream in(src, std::ios::binary);
  if (!in) throw Error("open " + src.string() + ": " + std::strerror(errno));
  fs::path dir = exchange / "beamshots";
  std::error_code ec;
  // The game writes the exchange folder: a link there is never swept or written through.
  shell::keepRealFolder(dir);
  removeEntriesOlder(dir, std::chrono::system_clock::now(), kShotKeep);
  std::string flat(name);
  // Separators become underscores so the copy lands directly in beamshots: "a/b.png" turns into
  // "a_b.png".
  for (char& c : flat)
    if (c == '/' || c == '\\') c = '_';
  fs::path dst = dir / bridge::safeName(flat);
  fs::remove(dst, ec);  // a link of that name goes as a link: the copy never writes through it
  {
    std::ofstream out(dst, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("create " + dst.string() + ": " + std::strerror(errno));
    char buf[1 << 16];
    size_t left = kShotCopyCap;
    while (left > 0 && in) {
      // Each read is limited to what is left of the cap, so no more than 64 MiB is written.
      in.read(buf, std::streamsize(std::min(sizeof buf, left)));
      std::streamsize n = in.gcount();
      if (n <= 0) break;
      out.write(buf, n);
      left -= size_t(n);
    }
    // Closed before the check because closing flushes the last buffered bytes, and a failure there
    // has to count too.
    out.close();
    if (!out || (in.bad())) {
      fs::remove(dst, ec);
      throw Error("write " + dst.string() + ": copy failed");
    }
  }
  return fs::absolute(dst).lexically_normal();
}

// ok stays false until the very end, so each early return is a refusal described by err. The flag
// in err is true just for a kind that is not available; bad fields and picture trouble leave it
// false.
bridge::Request buildBeamRequest(const fs::path& exchange, const std::string& kind, const json& fields,
                                 const shell::Config& settings, BuildError& err, bool& ok) {
  ok = false;
  bridge::Request req;
  if (beamDenied(kind) || !beamWhitelist().count(kind)) {
    err = {"that isn't available in BeamNG", true};
    return req;
  }
  // Null counts as no fields at all: its size is 0 and the loop below then runs over an empty
  // array.
  if (!fields.is_null() && !fields.is_array()) {
    err = {"bad field", false};
    return req;
  }
  if (fields.size() > kMaxFields) {
    err = {"too many fields", false};
    return req;
  }
  req.ID = newBeamID();
  req.Kind = kind;
  std::string shot, look, sticker;
  for (const auto& f : fields.is_array() ? fields : json::array()) {
    if (!f.is_array() || f.size() != 2 || !f[0].is_string() || !f[1].is_string()) {
      err = {"bad field", false};
      return req;
    }
    const auto& name = f[0].get_ref<const std::string&>();
    const auto& value = f[1].get_ref<const std::string&>();
    if (name.empty() || name.size() > kMaxName || value.size() > kMaxValue) {
      err = {"bad field", false};
      return req;
    }
    // These names are dropped without an error, so the phone cannot set them itself. "file" and
    // "game" are added further down with values made here.
    if (name == "as" || name == "asName" || name == "asFarm" || name == "file" || name == "game") continue;
    // The picture fields are held back from the request. If one is repeated, the last value wins.
    if (name == "shot") shot = value;
    else if (name == "look") look = value;
    else if (name == "sticker") sticker = value;
    else req.Fields.push_back({name, value});
  }
  // Without a shot, look and sticker have no effect.
  if (!shot.empty()) {
    if (!beamPhotoKinds().count(kind)) {
      err = {"no picture for that", false};
      return req;
    }
    fs::path staged;
    try {
      staged = stageShot(exchange, shot, settings);
      if (!look.empty() || !sticker.empty()) {
        fs::path edited = staged;
        // The edit writes JPEG, so the copy takes a matching name first: "a.png" becomes
        // "a_ov.jpg". If the rename fails, the edit goes on under the old name.
        edited.replace_extension();
        edited += "_ov.jpg";
        std::error_code ec;
        fs::rename(staged, edited, ec);
        if (!ec) staged = edited;
        beamEditShot(staged, look, sticker);
      }
    } catch (const std::exception& e) {
      // Failures from staging and editing both arrive here as exceptions, and their text becomes
      // the error.
      err = {e.what(), false};
      return req;
    }
    req.Fields.push_back({"file", staged.generic_string()});
  }
  req.Fields.push_back({"game", "beamng"});
  ok = true;
  return req;
}

// Returns at once with a slot that is still empty; the detached thread fills it in later.
std::shared_ptr<BeamAnswer> runBeam(const fs::path& game, const fs::path& exchange, const shell::Config& settings,
                                    const bridge::Request& req) {
  shell::Config copy = settings;
  auto a = std::make_shared<BeamAnswer>();
  auto now = Clock::now();
  a->at = now;
  std::string level;
  {
    std::scoped_lock l(beamState().mu);
    auto& s = store();
    // Old answers are swept when a new request comes in, so no timer is needed.
    for (auto it = s.answers.begin(); it != s.answers.end();) {
      if (now - it->second->at > kAnswerKeep) it = s.answers.erase(it);
      else ++it;
    }
    // Registered before the thread starts, so a lookup by ID reports the request as pending from
    // the beginning.
    s.answers[req.ID] = a;
    s.reqs++;
    s.lastKind = req.Kind;
    level = beamState().level;
    bumpChanges();  // the status shows the request count and the last kind
  }
  copy.ClientGame = "beamng";
  copy.ClientLevel = level;
  // Everything is captured by value because the thread can outlive the caller's arguments.
  std::thread([a, game, exchange, copy = std::move(copy), req, dispatch = beamDispatch] {
    bridge::Response r;
    try {
      r = dispatch(exchange, game, copy, req);
    } catch (const std::exception& e) {
      // A failed dispatch still produces an answer with the request's ID and kind, so waiters are
      // released instead of running into their limit.
      r.ID = req.ID, r.Kind = req.Kind, r.OK = false, r.Error = e.what();
    }
    {
      // The result is moved in and `ready` set under the lock that readers hold, so nobody sees a
      // half-written answer.
      std::scoped_lock l(beamState().mu);
      a->res = std::move(r);
      a->at = Clock::now();
      a->ready = true;
    }
    a->done.notify_all();
  }).detach();
  return a;
}

// "error" and "items" are left out when empty, so a reader has to allow for their absence.
json answerJSON(const bridge::Response& r) {
  json fields = json::array();
  for (const auto& f : r.Fields) fields.push_back(json::array({f.name, f.value}));
  json out = {{"id", r.ID}, {"kind", r.Kind}, {"ok", r.OK}, {"fields", fields}};
  if (!r.Error.empty()) out["error"] = r.Error;
  if (!r.Items.empty()) {
    json items = json::array();
    for (const auto& it : r.Items)
      items.push_back({{"ID", it.id}, {"Title", it.title}, {"Year", it.year}, {"Minutes", it.minutes},
                       {"Thumb", it.thumb}, {"Size", it.size}});
    out["items"] = items;
  }
  return out;
}

json pendingJSON(const std::string& id) { return {{"ok", true}, {"id", id}, {"pending", true}}; }

// Three outcomes: nothing for an unknown or expired ID, false with a pending note while it runs,
// and true with the full answer. Reading does not remove the answer, so it can be fetched again.
std::optional<std::pair<bool, json>> beamAnswerOf(const std::string& id) {
  std::scoped_lock l(beamState().mu);
  auto& s = store();
  auto it = s.answers.find(id);
  if (it == s.answers.end()) return std::nullopt;
  if (!it->second->ready) return std::pair<bool, json>{false, pendingJSON(id)};
  return std::pair<bool, json>{true, answerJSON(it->second->res)};
}

// Returns true once the answer is ready, false at the limit or when `gone` reports true. The
// request itself keeps running either way.
bool waitAnswer(const std::shared_ptr<BeamAnswer>& a, std::chrono::milliseconds limit,
                const std::function<bool()>& gone) {
  auto until = std::chrono::steady_clock::now() + limit;
  std::unique_lock l(beamState().mu);
  while (!a->ready) {
    auto now = std::chrono::steady_clock::now();
    if (now >= until) return false;
    if (gone) {
      // `gone` is called without the lock, so a slow check does not hold up the worker or other
      // requests.
      l.unlock();
      bool g = gone();
      l.lock();
      if (g) return false;
      // The answer may have arrived while the lock was open. Its signal would then be missed, so
      // `ready` is checked again before waiting.
      if (a->ready) break;
    }
    // Wakes at least every 200 ms to notice a phone that went away.
    a->done.wait_for(l, std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(200)));
  }
  return true;
}

std::pair<int64_t, std::string> beamRequestStats() {
  std::scoped_lock l(beamState().mu);
  return {store().reqs, store().lastKind};
}
}  // namespace ov::beamng
