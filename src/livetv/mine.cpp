// The store of the user's own lists: one sealed file, at most eight lists, refreshed
// once a day. Nothing of a list leaves the PC but the requests to the server the user
// named; list addresses and logins never reach the log or an error text.
#include "livetv/mine.h"

#include <mutex>
#include <set>
#include <thread>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/text.h"
#include "browser/policy.h"
#include "livetv/health.h"
#include "livetv/loader.h"
#include "platform/platform.h"
#include "shell/config.h"
namespace ov::livetv {
namespace {
constexpr size_t kMaxLists = 8;
// The shift by 20 counts in MiB, so this is 33,554,432 bytes; the size_t cast keeps the arithmetic
// out of int.
constexpr size_t kListLimit = size_t(32) << 20;
constexpr size_t kLoginLimit = size_t(1) << 20;
constexpr size_t kCategoryLimit = size_t(4) << 20;
constexpr size_t kFileLimit = size_t(8) << 20;
constexpr size_t kLinkMax = 2000;  // bytes of a playlist link (a link is ASCII as a rule)
// Applies to reading the sealed file only; a larger file counts as one that didn't load and is set
// aside by the next save.
constexpr size_t kStoreLimit = size_t(1) << 30;
constexpr auto kRefreshAfter = std::chrono::hours(24);
// The seal's context: a file sealed with another one does not open.
constexpr std::string_view kSealContext = "DaderururAriz Live TV: the user's own lists";
// Stops the build when an edit changes the length of the context, because files already sealed
// with the old text would no longer open.
static_assert(kSealContext.size() == 43);
constexpr std::string_view kMineUA = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) DaderururAriz LiveTV";
constexpr std::string_view kNotOpened = "My channels couldn't be opened on this Windows account.";

// The one shared state of the own lists. Functions named "...Locked" expect mu to be held already;
// the mutex is not recursive, so calling a function that locks it from inside such a section would
// deadlock.
struct Store {
  std::mutex mu;  // the own-lists lock
  bool loaded = false;
  bool keepOld = false;  // a stored file didn't load: keep it aside before the first save
  std::string note;
  std::vector<ltvSource> lists;
  // IDs whose refresh is queued or running. ltvMineEnsure puts them in, ltvMineRefreshOne takes
  // them out.
  std::set<std::string, std::less<>> refreshing;
};
Store& store() {
  static Store s;
  return s;
}

int64_t nowUnix() { return std::chrono::duration_cast<std::chrono::seconds>(ltvNow().time_since_epoch()).count(); }

// ---- the file's JSON form ----
ojson streamJSON(const ltvStream& s) {
  // Empty fields are left out to keep the file small, so a missing key has to mean the empty or
  // false value when streamFrom-style reading in channelFrom meets it.
  ojson o{{"url", s.URL}};
  if (!s.Quality.empty()) o["quality"] = s.Quality;
  if (!s.Referrer.empty()) o["referrer"] = s.Referrer;
  if (!s.UA.empty()) o["ua"] = s.UA;
  if (s.Relay) o["relay"] = true;
  return o;
}

ojson channelJSON(const ltvChannel& c) {
  ojson o{{"key", c.Key}};
  auto text = [&](const char* k, const std::string& v) {
    if (!v.empty()) o[k] = v;
  };
  text("id", c.ID);
  o["name"] = c.Name;
  text("country", c.Country);
  if (!c.Cats.empty()) o["cats"] = c.Cats;
  ojson streams = ojson::array();
  for (const auto& s : c.Streams) streams.push_back(streamJSON(s));
  o["streams"] = std::move(streams);
  if (c.Mine) o["mine"] = true;
  text("source", c.Source);
  text("group", c.Group);
  text("logo", c.Logo);
  text("epgId", c.EPGID);
  // Zero stands for "no server stream number", as in playlist channels, and is not written.
  if (c.XID != 0) o["xid"] = c.XID;
  return o;
}

// Reads back what channelJSON wrote, so a new field has to be added to both or it is lost at the
// next start.
ltvChannelPtr channelFrom(const json& o) {
  auto c = std::make_shared<ltvChannel>();
  readJSON(o, "key", c->Key);
  readJSON(o, "id", c->ID);
  readJSON(o, "name", c->Name);
  readJSON(o, "country", c->Country);
  readJSON(o, "cats", c->Cats);
  if (auto it = o.find("streams"); it != o.end() && it->is_array())
    for (const auto& j : *it) {
      // A damaged stream entry costs only itself, not the channel.
      if (!j.is_object()) continue;
      ltvStream s;
      readJSON(j, "url", s.URL);
      readJSON(j, "quality", s.Quality);
      readJSON(j, "referrer", s.Referrer);
      readJSON(j, "ua", s.UA);
      readJSON(j, "relay", s.Relay);
      c->Streams.push_back(std::move(s));
    }
  readJSON(o, "mine", c->Mine);
  readJSON(o, "source", c->Source);
  readJSON(o, "group", c->Group);
  readJSON(o, "logo", c->Logo);
  readJSON(o, "epgId", c->EPGID);
  readJSON(o, "xid", c->XID);
  return c;
}

ojson sourceJSON(const ltvSource& s) {
  ojson o{{"id", s.ID}, {"kind", s.Kind}, {"name", s.Name}};
  if (!s.URL.empty()) o["url"] = s.URL;
  // The user name and password go into this JSON as plain text, so it must reach the disk only
  // through the sealing in saveLocked.
  if (s.X) o["x"] = ojson{{"server", s.X->Server}, {"user", s.X->User}, {"pass", s.X->Pass}};
  if (!s.GuideURL.empty()) o["guide"] = s.GuideURL;
  o["added"] = s.Added;
  o["updated"] = s.Updated;
  if (!s.Err.empty()) o["err"] = s.Err;
  ojson chans = ojson::array();
  for (const auto& c : s.Channels) chans.push_back(channelJSON(*c));
  o["channels"] = std::move(chans);
  return o;
}

ltvSource sourceFrom(const json& o) {
  ltvSource s;
  readJSON(o, "id", s.ID);
  readJSON(o, "kind", s.Kind);
  readJSON(o, "name", s.Name);
  readJSON(o, "url", s.URL);
  if (auto it = o.find("x"); it != o.end() && it->is_object()) {
    ltvXtream x;
    readJSON(*it, "server", x.Server);
    readJSON(*it, "user", x.User);
    readJSON(*it, "pass", x.Pass);
    s.X = std::move(x);
  }
  readJSON(o, "guide", s.GuideURL);
  readJSON(o, "added", s.Added);
  readJSON(o, "updated", s.Updated);
  readJSON(o, "err", s.Err);
  if (auto it = o.find("channels"); it != o.end() && it->is_array())
    for (const auto& c : *it)
      if (c.is_object()) s.Channels.push_back(channelFrom(c));
  return s;
}

// ---- loading and saving, with the lock held ----
void loadLocked(Store& st) {
  if (st.loaded) return;
  // Set before the attempt, so a file that fails to load is tried once per run and not at each
  // call.
  st.loaded = true;
  const fs::path path = ltvMinePath();
  std::error_code ec;
  // symlink_status looks at the path itself, so a link with a missing target also counts as an
  // existing file. With nothing there, keepOld stays false and the first save simply writes.
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  // From here on a file exists: whatever keeps it from loading, it is set aside, not
  // overwritten, by the first save.
  st.keepOld = true;
  auto r = readRegularFile(path, kStoreLimit);
  if (r.outcome != ReadOutcome::ok) return;
  std::string plain;
  try {
    plain = platform::unprotectFor(kSealContext, r.data);
  } catch (const std::exception&) {
    // Only a failed unsealing leaves a note for the user; the other failures below return with an
    // empty store and keepOld still set.
    st.note = std::string(kNotOpened);
    return;
  }
  const json doc = parseJSON(plain);
  // The text holds logins, so it is overwritten as soon as it is parsed.
  std::fill(plain.begin(), plain.end(), '\0');
  if (!doc.is_object()) return;
  auto it = doc.find("sources");
  if (it == doc.end() || !it->is_array()) return;
  // Entries past the eighth are dropped, as are entries that aren't objects.
  for (const auto& o : *it)
    if (o.is_object() && st.lists.size() < kMaxLists) st.lists.push_back(sourceFrom(o));
  // Reached only when the whole document had the expected shape; each earlier return leaves the
  // flag on, so the old file survives the next save.
  st.keepOld = false;
}

// Writes all lists anew: build the JSON, seal it, move an unreadable old file aside, then replace
// the file. Sealing comes first so that a failure there leaves the disk untouched. Throws Error
// with a text for the user; the lists in memory stay as they are.
void saveLocked(Store& st) {
  ojson doc{{"sources", ojson::array()}, {"v", 1}};
  for (const auto& s : st.lists) doc["sources"].push_back(sourceJSON(s));
  std::string plain = doc.dump();
  std::string sealed;
  try {
    sealed = platform::protectFor(kSealContext, plain);
  } catch (const std::exception&) {
    std::fill(plain.begin(), plain.end(), '\0');
    throw Error("Windows couldn't lock My channels, so they weren't saved");
  }
  std::fill(plain.begin(), plain.end(), '\0');
  const fs::path path = ltvMinePath();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  fs::permissions(path.parent_path(), fs::perms(0755), ec);
  if (st.keepOld) {
    fs::path old = path;
    // Gives "livetv_mine.bin.old" beside the store; a file already there under that name is
    // replaced by the rename.
    old += ".old";
    fs::rename(path, old, ec);
    // A failed rename matters only while the old file is still in place, since the write below
    // would then destroy it. If it has vanished, there is nothing left to keep.
    if (ec && fs::exists(fs::symlink_status(path, ec))) throw Error("My channels couldn't be saved");
    st.keepOld = false;
  }
  try {
    writeFileAtomic(path, sealed, fs::perms(0600));
  } catch (const std::exception&) {
    throw Error("My channels couldn't be saved");
  }
}

// The summary carries only the host of an address, so paths, user names and passwords stay out of
// it. An xtream list reports a guide even with an empty GuideURL, and a file list has no host.
ltvSourceInfo infoOf(const ltvSource& s) {
  ltvSourceInfo i{s.ID, s.Kind, s.Name, s.Channels.size(), s.Updated, s.Err, "", false};
  i.HasGuide = !s.GuideURL.empty() || s.Kind == "xtream";
  if (s.X) i.Host = browser::fwHost(s.X->Server);
  else if (!s.URL.empty()) i.Host = browser::fwHost(s.URL);
  return i;
}

// Runs the task through the test hook if one is set, otherwise on a detached thread. A hook may
// run it at once on the calling thread, so callers must not hold the store's lock.
void spawnTask(std::function<void()> f) {
  auto& h = ltvHook();
  if (h.spawn) h.spawn(std::move(f));
  else std::thread(std::move(f)).detach();
}

// The real download behind ltvMineGet. Errors from the client are replaced by fixed texts, because
// the original ones could carry the address, and with it the login.
std::string realGet(const std::string& address, size_t limit) {
  const std::string low = toLowerASCII(trimSpace(address).substr(0, 8));
  if (browser::fwHost(address).empty() || !(low.rfind("http://", 0) == 0 || low.rfind("https://", 0) == 0))
    throw Error("that address doesn't look right");
  http::FetchOptions o = ltvSafeClient(true);
  o.userAgent = std::string(kMineUA);
  // One byte above the limit is asked for so the size check below can tell a body that just fits
  // from one that was cut: with the login limit, 1,048,576 bytes pass and 1,048,577 are refused.
  o.maxBody = limit + 1;
  o.failOverMax = false;
  o.idleTimeout = std::chrono::seconds(30);  // a server that stops sending doesn't hold the request forever
  // Tells the two failures apart: no response head means the server wasn't reached, a head
  // followed by an error means the transfer broke off.
  bool gotHead = false;
  o.onHead = [&](long, const http::Headers&) {
    gotHead = true;
    return true;
  };
  http::FetchResult r;
  try {
    r = http::fetch(address, o);
  } catch (const std::exception&) {
    throw Error(gotHead ? "the list didn't come through" : "the server couldn't be reached");
  }
  if (r.status == 401 || r.status == 403) throw Error("the server said no (check the user name and password)");
  if (r.status != 200) throw Error("the server answered " + std::to_string(r.status));
  if (r.body.size() > limit) throw Error("that list is too big");
  return std::move(r.body);
}

// Three requests in order: the login check, the categories, the streams. The login is checked
// first so a wrong password gives its own message instead of an unreadable channel list.
ltvMineRead readXtream(const ltvXtream& x, const std::string& listID) {
  const json login = parseJSON(ltvMineGet(x.api(""), kLoginLimit));
  const json* info = nullptr;
  if (login.is_object())
    if (auto it = login.find("user_info"); it != login.end() && it->is_object()) info = &*it;
  auto auth = info ? info->find("auth") : json::const_iterator();
  // The order of the tests matters: without user_info the iterator is a blank one and must not be
  // compared. ltvFlexInt lets both 1 and "1" pass.
  if (!info || auth == info->end() || ltvFlexInt(*auth) != 1) throw Error("the server didn't accept that login");
  std::string status;
  readJSON(*info, "status", status);
  // A missing or empty status passes; otherwise only "active" in any letter case does. The
  // server's own word is cut to 20 before it enters the message.
  if (const std::string low = toLowerASCII(status); !low.empty() && low != "active")
    throw Error("that login isn't active (" + clip(status, 20) + ")");
  std::string cats;
  try {
    cats = ltvMineGet(x.api("get_live_categories"), kCategoryLimit);
  } catch (const std::exception&) {
    // Without categories the channels only lose their groups.
  }
  const std::string streams = ltvMineGet(x.api("get_live_streams"), kListLimit);
  return {ltvParseXtream(x, cats, streams, listID), ""};
}

ltvMineRead readM3U(std::string_view bytes, const std::string& listID) {
  auto [list, err] = ltvParseM3U(bytes, listID);
  if (!err.empty()) throw Error(err);
  return {std::move(list.Channels), std::move(list.GuideURL)};
}
}  // namespace

ltvMineGetFn& ltvMineGetHook() {
  static ltvMineGetFn f;
  return f;
}

std::string ltvMineGet(const std::string& address, size_t limit) {
  auto& h = ltvMineGetHook();
  return h ? h(address, limit) : realGet(address, limit);
}

// Reads one list over the network and touches no shared state, so it is called without the lock. A
// "file" list has no address and ends in the error.
ltvMineRead ltvMineFetch(const ltvSource& s) {
  if (s.Kind == "m3u") return readM3U(ltvMineGet(s.URL, kListLimit), s.ID);
  if (s.Kind == "xtream" && s.X) return readXtream(*s.X, s.ID);
  throw Error("bad kind");
}

// Six random bytes as hex, so "s" and 12 digits. The ID also goes into each channel key, so it
// must stay the same for the life of the list.
std::string ltvNewID() { return "s" + hexLower(randomBytes(6)); }

fs::path ltvMinePath() { return shell::configDir() / "livetv_mine.bin"; }

// Checks the input by kind, fetches the channels, and only then takes the lock to store the list,
// so a slow server doesn't block other users of the store. Nothing is added if a check or the
// fetch fails.
ltvSourceInfo ltvMineAdd(std::string_view kind, std::string_view name, std::string_view url, std::string_view text,
                         std::string_view server, std::string_view user, std::string_view pass) {
  ltvSource s;
  s.Name = trimSpace(clip(name, 40));
  // Needed before any parsing, because the channel keys and each channel's Source are made from
  // it.
  s.ID = ltvNewID();
  s.Kind = std::string(kind);
  s.Added = nowUnix();
  if (kind == "m3u") {
    const std::string u = trimSpace(url);
    if (!ltvMineURLOK(u)) throw Error("paste a link that starts with http:// or https://");
    if (u.size() > kLinkMax)
      throw Error("that link is too long: a playlist link has " + std::to_string(kLinkMax) +
                  " characters at most, and this one has " + std::to_string(charCount(u)));
    if (browser::fwLoopback(browser::fwHost(u))) throw Error("a link to this PC can't be used");
    s.URL = u;
    if (s.Name.empty()) s.Name = browser::fwHost(u);
  } else if (kind == "file") {
    if (text.empty()) throw Error("pick an .m3u file first");
    if (text.size() > kFileLimit) throw Error("that file is too big (8 MB at most)");
    ltvMineRead r = readM3U(text, s.ID);
    s.Channels = std::move(r.Channels);
    s.GuideURL = std::move(r.GuideURL);
    s.Updated = nowUnix();
    if (s.Name.empty()) s.Name = "My file";
  } else if (kind == "xtream") {
    ltvXtream x;
    x.Server = ltvXtreamServer(server);
    if (browser::fwLoopback(browser::fwHost(x.Server))) throw Error("a server on this PC can't be used");
    // The user name is trimmed when stored, the password is kept exactly as typed, since spaces
    // can belong to it.
    if (trimSpace(user).empty() || pass.empty() || user.size() > 200 || pass.size() > 200)
      throw Error("type the user name and the password");
    x.User = trimSpace(user);
    x.Pass = std::string(pass);
    if (s.Name.empty()) s.Name = browser::fwHost(x.Server);
    s.X = std::move(x);
  } else {
    throw Error("bad kind");
  }
  if (s.Kind != "file") {
    ltvMineRead r = ltvMineFetch(s);
    s.Channels = std::move(r.Channels);
    s.Updated = nowUnix();
    if (!r.GuideURL.empty()) s.GuideURL = std::move(r.GuideURL);
  }
  // Taken before the list is moved into the store, after which s no longer holds its values.
  const ltvSourceInfo info = infoOf(s);
  std::string saveErr;
  {
    auto& st = store();
    std::scoped_lock l(st.mu);
    loadLocked(st);
    // Tested here, under the same lock as the push_back, so two adds running at once can't both
    // take the eighth place.
    if (st.lists.size() >= kMaxLists) throw Error("8 lists at most: remove one first");
    st.lists.push_back(std::move(s));
    try {
      saveLocked(st);
    } catch (const std::exception& e) {
      saveErr = e.what();  // the list stays for this run
    }
    st.note.clear();
  }
  // Called with the lock released: the index build asks for the own channels and takes this lock
  // itself. It also runs after a failed save, because the list in memory has changed either way.
  ltvReindex();
  if (!saveErr.empty()) throw Error(saveErr);
  return info;
}

void ltvMineRemove(std::string_view id) {
  std::string saveErr;
  {
    auto& st = store();
    std::scoped_lock l(st.mu);
    loadLocked(st);
    const size_t before = st.lists.size();
    std::erase_if(st.lists, [&](const ltvSource& s) { return s.ID == id; });
    // An unknown ID is reported before anything is written.
    if (st.lists.size() == before) throw Error("that list is already gone");
    try {
      saveLocked(st);
    } catch (const std::exception& e) {
      saveErr = e.what();
    }
  }
  ltvReindex();
  if (!saveErr.empty()) throw Error(saveErr);
}

// Works on a copy while fetching, then locks again to store the result. A failed fetch keeps the
// old channels and records the error; the function throws that error after storing it.
void ltvMineRefreshOne(std::string_view id) {
  // Declared first, so its destructor runs last, when the lock further down is already released.
  // It covers the early throws as well; otherwise the ID would stay in the set and ltvMineEnsure
  // would skip the list for the rest of the run.
  struct Done {  // however the refresh ends, the list leaves the refreshing set
    std::string id;
    ~Done() {
      auto& st = store();
      std::scoped_lock l(st.mu);
      st.refreshing.erase(id);
    }
  } done{std::string(id)};
  const auto copy = ltvMineSource(id);
  if (!copy) throw Error("that list is gone");
  if (copy->Kind == "file") throw Error("an uploaded file can't be read again: upload it again");
  std::string err;
  ltvMineRead r;
  try {
    r = ltvMineFetch(*copy);
  } catch (const std::exception& e) {
    err = e.what();
  }
  bool stored = false;
  {
    auto& st = store();
    std::scoped_lock l(st.mu);
    // Looked up again by ID, because the list may have been removed during the fetch. In that case
    // the result is dropped and no reindex follows.
    for (auto& s : st.lists) {
      if (s.ID != id) continue;
      // Moved forward on failure too, which makes ltvMineEnsure wait a day before it tries a
      // broken server again.
      s.Updated = nowUnix();
      if (!err.empty()) {
        s.Err = err;
      } else {
        s.Channels = std::move(r.Channels);
        s.Err.clear();
        // A playlist that no longer names a guide keeps the address found earlier.
        if (!r.GuideURL.empty()) s.GuideURL = std::move(r.GuideURL);
      }
      try {
        saveLocked(st);
      } catch (const std::exception&) {
        // Kept in memory; the next change saves again.
      }
      stored = true;
      break;
    }
  }
  if (stored) ltvReindex();
  if (!err.empty()) throw Error(err);
}

void ltvMineEnsure() {
  std::vector<std::string> due;
  {
    auto& st = store();
    std::scoped_lock l(st.mu);
    loadLocked(st);
    const int64_t now = nowUnix();
    const int64_t after = std::chrono::duration_cast<std::chrono::seconds>(kRefreshAfter).count();
    // A list read exactly 86,400 seconds ago is not due yet, one second more and it is. The insert
    // comes last in the test, so it claims only due lists, and its result keeps a second call from
    // starting the same refresh twice.
    for (const auto& s : st.lists)
      if (s.Kind != "file" && now - s.Updated > after && st.refreshing.insert(s.ID).second) due.push_back(s.ID);
  }
  // Started after the lock is released, since each task takes it again.
  for (auto& id : due)
    spawnTask([id] {
      // An exception leaving a detached thread would end the whole program.
      try {
        ltvMineRefreshOne(id);
      } catch (const std::exception&) {
        // The failure is kept as the list's "err"; the next try is a day later.
      }
    });
}

std::vector<ltvChannelPtr> ltvMineChannels() {
  auto& st = store();
  std::scoped_lock l(st.mu);
  loadLocked(st);
  std::vector<ltvChannelPtr> out;
  // Copies the pointers only; the records themselves are shared with the store.
  for (const auto& s : st.lists) out.insert(out.end(), s.Channels.begin(), s.Channels.end());
  return out;
}

int ltvMineCount() {
  auto& st = store();
  std::scoped_lock l(st.mu);
  loadLocked(st);
  return int(st.lists.size());
}

// The seal is the platform's per-user one: a key file only this user can read.
bool ltvMineProtected() { return true; }

std::string ltvMineName(std::string_view id) {
  auto& st = store();
  std::scoped_lock l(st.mu);
  for (const auto& s : st.lists)
    if (s.ID == id) return s.Name;
  return "My channels";
}

std::optional<ltvSource> ltvMineSource(std::string_view id) {
  auto& st = store();
  std::scoped_lock l(st.mu);
  loadLocked(st);
  for (const auto& s : st.lists)
    if (s.ID == id) return s;
  return std::nullopt;
}

std::pair<std::vector<ltvSourceInfo>, std::string> ltvMineList() {
  auto& st = store();
  std::scoped_lock l(st.mu);
  loadLocked(st);
  std::vector<ltvSourceInfo> out;
  for (const auto& s : st.lists) out.push_back(infoOf(s));
  return {std::move(out), st.note};
}

void ltvMineResetForTest() {
  auto& st = store();
  std::scoped_lock l(st.mu);
  // The file on disk stays as it is; clearing loaded is what makes the next use read it again.
  st.loaded = st.keepOld = false;
  st.note.clear();
  st.lists.clear();
  st.refreshing.clear();
}
}  // namespace ov::livetv
