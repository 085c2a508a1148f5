// The tile cache and its one-builder-per-folder rule.
#include "world/tile/driver/tile_cache.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <fmt/format.h>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <semaphore>
#include <thread>

#include "base/error.h"
#include "base/fnv.h"
#include "shell/config.h"
#include "base/files.h"
#include "base/memory.h"
#include "base/sync.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/driver/shared_sets.h"
#include "world/tile/driver/tile_fetch.h"
#include "world/tile/kit/tile_files.h"
#include "world/tile/driver/tile_sweep.h"
#include "world/tile/water/stages.h"

namespace ov::tile {
namespace {
using Clock = std::chrono::system_clock;

// The real hooks behind wtCache(). Sleeping, background tasks, building, Hub calls, renaming and
// the steady clock all go through this struct, so replacing one member changes it for the whole
// cache.
wtCacheEnv realEnv() {
  wtCacheEnv e;
  e.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  // A throw escaping a detached task would end the process: each is caught and logged.
  e.background = [](std::function<void()> f) { std::thread([f = std::move(f)] { guarded("tile", f); }).detach(); };
  e.build = [](const wtTileIn& in, const fs::path& dir, double mpu) { return buildTileFiles(in, dir, mpu); };
  e.hub = wtRealHubCall();
  e.rename = [](const fs::path& a, const fs::path& b, std::error_code& ec) { fs::rename(a, b, ec); };
  e.now = [] { return std::chrono::steady_clock::now(); };
  return e;
}

// Lock order: the in-flight mutex is never held while waiting, fetching or building,
// and no other lock of the cache is taken while holding it.
struct CacheState {
  // Guards inFlight, farBldRetry and lastSweep.
  std::mutex flightMu;
  // Keyed by flightKey. An entry exists for as long as its Registration lives, and its future
  // becomes ready when that ends, whether the build succeeded or threw.
  std::map<std::string, std::shared_future<void>> inFlight;
  std::map<std::string, std::chrono::steady_clock::time_point> farBldRetry;  // under flightMu
  std::optional<Clock::time_point> lastSweep;
  // At most two builds run at once; fetching happens before a slot is taken.
  std::counting_semaphore<2> slots{2};
  std::mutex backoffMu;
  std::optional<Clock::time_point> backoffUntil;
  // Guards rebuilt, offset, refreshing and lastRefresh.
  std::mutex rebuiltMu;
  // Tile "z/x/y" to the second it was rebuilt, on the Hub's clock.
  std::map<std::string, int64_t> rebuilt;
  // Hub time minus local time in seconds: with the Hub at 1000 and this machine at 940 it is 60.
  int64_t offset = 0;
  bool refreshing = false;
  std::optional<Clock::time_point> lastRefresh;
};
CacheState& cs() {
  static CacheState s;
  return s;
}
// Normalised so that two spellings of one path, such as a/./b and a/b, give the same key and
// cannot get two builders.
std::string flightKey(const fs::path& p) { return p.lexically_normal().generic_string(); }

// The registration of one folder's builder; its end wakes every waiter.
class Registration {
 public:
  Registration() = default;
  Registration(std::string key, std::promise<void> p) : key_(std::move(key)), p_(std::move(p)), live_(true) {}
  // The moved-from object is marked dead, otherwise its destructor would erase the entry while the
  // new owner is still building.
  Registration(Registration&& o) noexcept : key_(std::move(o.key_)), p_(std::move(o.p_)), live_(o.live_) {
    o.live_ = false;
  }
  ~Registration() {
    if (!live_) return;
    {
      std::scoped_lock lk(cs().flightMu);
      // Erased before the waiters are woken: a waiter that retried and still found the entry would
      // get an already finished future and spin on it.
      cs().inFlight.erase(key_);
    }
    // A failure is not passed on. Waiters only learn that the builder is gone, look at the folder
    // again, and one of them registers if there is still no tile.
    p_.set_value();
  }

 private:
  std::string key_;
  std::promise<void> p_;
  bool live_ = false;
};

// Registers this task as the folder's builder, or answers the signal of the one that is.
std::unique_ptr<Registration> tryRegister(const fs::path& folder, std::shared_future<void>& wait) {
  // Lookup and insert happen under one lock, so exactly one of several simultaneous callers gets
  // the registration. The others get null, with wait set to the builder's future.
  auto key = flightKey(folder);
  std::scoped_lock lk(cs().flightMu);
  if (auto it = cs().inFlight.find(key); it != cs().inFlight.end()) {
    wait = it->second;
    return nullptr;
  }
  std::promise<void> p;
  cs().inFlight[key] = p.get_future().share();
  return std::make_unique<Registration>(key, std::move(p));
}

std::optional<std::string> readIf(const fs::path& p) {
  try {
    return wtReadFileRetry(p);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<Clock::time_point> mtime(const fs::path& p) {
  std::error_code ec;
  auto t = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  return fileTimeToSystem(t);
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace((unsigned char)s.front())) s.remove_prefix(1);
  while (!s.empty() && std::isspace((unsigned char)s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The root element's attributes of tile.xml.
struct RootAttrs {
  double hmin = 0, size = 0;
  bool synthetic = false;
  int64_t build = 0, x = 0, y = 0, z = 0;
};
// A small scan of name="value" pairs, not an XML parser. Unknown attributes are skipped and
// missing ones keep their zero defaults, but a known attribute that does not parse rejects the
// whole element.
std::optional<RootAttrs> rootAttrs(std::string_view xml) {
  auto a = xml.find("<tile");
  if (a == std::string_view::npos) return std::nullopt;
  auto b = xml.find('>', a);
  if (b == std::string_view::npos) return std::nullopt;
  std::string_view el = xml.substr(a + 5, b - a - 5);
  RootAttrs r;
  size_t i = 0;
  while (i < el.size()) {
    while (i < el.size() && std::isspace((unsigned char)el[i])) ++i;
    auto eq = el.find('=', i);
    // No further '=' means only trailing space or a closing slash is left.
    if (eq == std::string_view::npos) break;
    std::string name = trimmed(el.substr(i, eq - i));
    auto q1 = el.find('"', eq);
    if (q1 == std::string_view::npos) return std::nullopt;
    auto q2 = el.find('"', q1 + 1);
    if (q2 == std::string_view::npos) return std::nullopt;
    std::string v = trimmed(el.substr(q1 + 1, q2 - q1 - 1));
    i = q2 + 1;
    auto asF = [&](double& out) {
      char* end = nullptr;
      out = std::strtod(v.c_str(), &end);
      // The end pointer must reach the end of the text, so "12abc" is refused rather than read as
      // 12.
      return !v.empty() && end == v.c_str() + v.size() && std::isfinite(out);
    };
    auto asI = [&](int64_t& out) {
      char* end = nullptr;
      // strtoll reports overflow only through errno, which it never clears itself.
      errno = 0;
      out = std::strtoll(v.c_str(), &end, 10);
      return !v.empty() && end == v.c_str() + v.size() && errno == 0;
    };
    bool ok = true;
    if (name == "hmin") ok = asF(r.hmin);
    else if (name == "size") ok = asF(r.size);
    else if (name == "build") ok = asI(r.build);
    else if (name == "x") ok = asI(r.x);
    else if (name == "y") ok = asI(r.y);
    else if (name == "z") ok = asI(r.z);
    else if (name == "synthetic") {
      if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") r.synthetic = true;
      else if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False") r.synthetic = false;
      else ok = false;
    }
    if (!ok) return std::nullopt;
  }
  return r;
}

// A zoom level has 2^z tiles on each axis: z = 3 allows x and y from 0 to 7. The zoom limit is
// tested first, which keeps the shift in range.
bool plausibleTile(int64_t z, int64_t x, int64_t y, double mpu) {
  if (z < 0 || z > 24) return false;
  int64_t n = int64_t(1) << z;
  return x >= 0 && x < n && y >= 0 && y < n && std::isfinite(mpu) && mpu >= 0.01 && mpu <= 10;
}

void removeAll(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}
// Moves only the folder's own time. The freshness rules read the time of tile.xml, so using a tile
// does not make it look newly built.
void touch(const fs::path& folder) {
  std::error_code ec;
  fs::last_write_time(folder, fs::file_time_type::clock::now(), ec);  // a failed touch only ages the folder
}
}  // namespace

wtCacheEnv& wtCache() {
  static wtCacheEnv e = realEnv();
  return e;
}

// Restores the real hooks and clears the shared state lock by lock. The build slots are left
// alone, since running builds give back their own.
void wtCacheResetForTest() {
  wtCache() = realEnv();
  auto& s = cs();
  {
    std::scoped_lock lk(s.flightMu);
    s.inFlight.clear();
    s.farBldRetry.clear();
    s.lastSweep.reset();
  }
  {
    std::scoped_lock lk(s.backoffMu);
    s.backoffUntil.reset();
  }
  std::scoped_lock lk(s.rebuiltMu);
  s.rebuilt.clear();
  s.offset = 0;
  s.refreshing = false;
  s.lastRefresh.reset();
}

fs::path worldTilesRoot(const fs::path& gameFolder) { return shell::vornFolder(gameFolder) / "world" / "tiles"; }

// Metres are kept to four decimals to make a whole number for the folder name: 0.5 gives "s5000".
// Values that round alike share a folder.
std::string wtScaleKey(double mpu) { return "s" + std::to_string(int64_t(std::llround(mpu * 10000))); }

// Generation 1 tiles lie directly under the scale folder, later ones in g2, or in g3 when detail
// is above 2. For example generation 2, detail 3, scale 0.5 gives s5000/g3/z_x_y. wl3Stale relies
// on the g3 name.
fs::path wtTileDirDetail(const fs::path& G, int64_t generation, int64_t detail, int64_t z, int64_t x, int64_t y,
                         double mpu) {
  fs::path p = worldTilesRoot(G) / wtScaleKey(mpu);
  if (generation > 1 && detail > 2)
    p /= "g3";
  else if (generation > 1)
    p /= "g2";
  return p / fmt::format("{}_{}_{}", z, x, y);
}

std::string wtTexKey(const wtOptions& options) {
  uint32_t h = kFnv1aBasis;
  auto mix = [&](std::string_view s) { h = fnv1a32(s, h); };
  for (auto& [k, v] : options) {  // std::map: ascending byte order
    // The separators are hashed too, so {a: bc} and {ab: c} feed different text, "a=bc;" and
    // "ab=c;".
    mix(k);
    mix("=");
    mix(v);
    mix(";");
  }
  // The loop below would give an empty string for zero.
  if (h == 0) return "0";
  std::string s;
  // Base 36 with the lowest digit found first and each one put in front: 37 gives "1", then "1"
  // again, so "11".
  for (uint32_t v = h; v; v /= 36) s.insert(s.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
  return s;
}

// True when the XML mentions Mapterhorn and the tile's centre falls in one of the boxes;
// wtReadBuilt then refuses the tile. For z = 4, x = 3, y = 6 the centre is longitude 3.5 / 16 *
// 360 - 180 = -101.25 and latitude about 31.95, which is inside the first box.
bool wtMapterhornUS(std::string_view xml, int64_t z, int64_t x, int64_t y) {
  if (z < 1 || z > 24 || xml.find("Mapterhorn") == std::string_view::npos) return false;
  double n = std::ldexp(1.0, int(z));
  double lon = (double(x) + 0.5) / n * 360 - 180;
  double lat = std::atan(std::sinh(M_PI * (1 - 2 * (double(y) + 0.5) / n))) * 180 / M_PI;
  struct Box {
    double lo0, lo1, la0, la1;
  } boxes[] = {{-125, -66.5, 24.4, 49.4}, {-170, -129.5, 51, 71.6}, {-160.6, -154.6, 18.8, 22.4}, {-67.4, -65.1, 17.8, 18.6}};
  for (auto& b : boxes)
    if (lon > b.lo0 && lon < b.lo1 && lat > b.la0 && lat < b.la1) return true;
  return false;
}

// Applies only to folders directly under g3. A missing or unreadable l3 value counts as stale, as
// does any number below 28: "27" is stale, "28" is not.
bool wl3Stale(const fs::path& folder, std::string_view xml) {
  if (folder.parent_path().filename() != "g3") return false;
  // The leading space keeps the key from matching the tail of a longer attribute name.
  constexpr std::string_view key = " l3=\"";
  auto a = xml.find(key);
  if (a == std::string_view::npos) return true;
  a += key.size();
  auto b = xml.find('"', a);
  if (b == std::string_view::npos) return true;
  auto v = xml.substr(a, b - a);
  // At most nine digits, so stoi below can neither overflow nor meet a non-digit.
  if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string_view::npos) return true;
  return std::stoi(std::string(v)) < 28;
}

// Answers a tile only if its three files exist, its shapes file has at least one part and no
// staleness rule applies. Each failed check gives nullopt, which callers treat as "not built", so
// tightening a rule here makes existing tiles rebuild on their next request.
std::optional<wtBuilt> wtReadBuilt(const fs::path& folder) {
  std::error_code ec;
  for (const char* f : {"tile.xml", "tile.i3d", "tile.i3d.shapes"})
    if (!fs::exists(folder / f, ec)) return std::nullopt;
  auto xml = readIf(folder / "tile.xml");
  if (!xml) return std::nullopt;
  try {
    if (wsShapesFileParts(folder / "tile.i3d.shapes") < 1) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  auto r = rootAttrs(*xml);
  if (!r) return std::nullopt;
  if (wtMapterhornUS(*xml, r->z, r->x, r->y)) return std::nullopt;
  if (xml->find("<ground ") == std::string::npos || r->build < kWtTileBuild || wl3Stale(folder, *xml)) return std::nullopt;
  if (auto mt = mtime(folder / "tile.xml"); mt && wta3Stale(folder, *xml, *mt)) return std::nullopt;
  // A tile may name a shared set that lies beside it in the parent folder; without the whole set
  // the tile is not usable.
  if (auto shared = wl3SharedOf(*xml); !shared.empty() && !wl3SharedWhole(folder.parent_path() / shared))
    return std::nullopt;
  wtBuilt b;
  b.Dir = folder.string();
  b.I3D = (folder / "tile.i3d").string();
  b.HMin = r->hmin;
  b.Size = r->size;
  b.Synth = r->synthetic;
  return b;
}

// Adds the Hub's rebuilt list to the checks of wtReadBuilt. Partial tiles do not pass through
// here.
std::optional<wtBuilt> wtReadFresh(const fs::path& folder, int64_t z, int64_t x, int64_t y) {
  if (wtRebuiltStale(folder, z, x, y)) return std::nullopt;
  return wtReadBuilt(folder);
}

// Takes the whole tile's folder and adds "_pt" itself. Up to 20 seconds old a partial tile is
// accepted as it is, from there to 75 seconds only if it has a road, and after that not at all.
// One without roads is thus refused at 30 seconds.
std::optional<wtBuilt> wtPartialFreshBuilt(const fs::path& folder) {
  fs::path pt = folder;
  pt += "_pt";
  auto mt = mtime(pt / "tile.xml");
  if (!mt) return std::nullopt;
  auto age = Clock::now() - *mt;
  if (age > std::chrono::seconds(75)) return std::nullopt;
  auto b = wtReadBuilt(pt);
  if (!b) return std::nullopt;
  if (age > std::chrono::seconds(20)) {
    auto xml = readIf(pt / "tile.xml");
    if (!xml || xml->find("<road ") == std::string::npos) return std::nullopt;
  }
  b->Partial = true;
  return b;
}

bool wtInFlightHas(const fs::path& folder) {
  std::scoped_lock lk(cs().flightMu);
  return cs().inFlight.count(flightKey(folder)) > 0;
}

std::shared_ptr<void> wtInFlightTake(const fs::path& folder, std::shared_future<void>& wait) {
  auto reg = tryRegister(folder, wait);
  if (!reg) return nullptr;
  // The void pointer keeps Registration's deleter, so the folder stays taken until the caller
  // drops the last copy.
  return std::shared_ptr<Registration>(std::move(reg));
}

namespace {
// Drops the retry times that have passed; the caller holds flightMu.
void dropPassedRetries(std::chrono::steady_clock::time_point now) {
  auto& r = cs().farBldRetry;
  for (auto it = r.begin(); it != r.end();) it = it->second <= now ? r.erase(it) : std::next(it);
}
}  // namespace

// Unlike the tile path this never waits: a folder that is being built, or whose retry time has not
// passed, gives null.
std::shared_ptr<void> wtFarBldTake(const fs::path& folder) {
  auto now = wtCache().now();
  auto key = flightKey(folder);
  std::scoped_lock lk(cs().flightMu);
  dropPassedRetries(now);
  if (cs().farBldRetry.count(key) || cs().inFlight.count(key)) return nullptr;
  // Registers by hand because tryRegister would lock flightMu a second time, and std::mutex is not
  // recursive.
  std::promise<void> p;
  cs().inFlight[key] = p.get_future().share();
  return std::make_shared<Registration>(key, std::move(p));
}

void wtFarBldRetryIn(const fs::path& folder, std::chrono::milliseconds delay) {
  auto now = wtCache().now();
  std::scoped_lock lk(cs().flightMu);
  dropPassedRetries(now);
  // Replaces an earlier retry time for the same folder, even a later one.
  cs().farBldRetry[flightKey(folder)] = now + delay;
}

bool wtGen2BackedOff() {
  std::scoped_lock lk(cs().backoffMu);
  return cs().backoffUntil && Clock::now() < *cs().backoffUntil;
}

// Reads the reply leniently: fields and entries of the wrong type are skipped, not treated as
// errors. Only the call itself can make the refresh fail.
wtRebuiltAnswer wtFetchRebuilt(const shell::Config& c) {
  nlohmann::json v;
  wtCache().hub(c, "GET", "/api/world/rebuilt", &v);
  wtRebuiltAnswer a;
  if (!v.is_object()) return a;
  if (auto n = v.find("now"); n != v.end() && n->is_number_integer()) a.now = n->get<int64_t>();
  if (auto t = v.find("tiles"); t != v.end() && t->is_object())
    for (auto& [k, val] : t->items())
      if (val.is_number_integer()) a.tiles[k] = val.get<int64_t>();
  return a;
}

// Returns at once; the answer takes effect for later requests.
void wtRebuiltRefresh(const shell::Config& c) {
  auto& s = cs();
  {
    std::scoped_lock lk(s.rebuiltMu);
    auto now = Clock::now();
    if (s.refreshing || (s.lastRefresh && now - *s.lastRefresh < std::chrono::seconds(180))) return;
    s.refreshing = true;
    // Set before the call is made, so a failing Hub is also asked at most once in 180 seconds.
    s.lastRefresh = now;
  }
  // The configuration is copied because the task may outlive the caller's reference.
  wtCache().background([c] {
    std::optional<wtRebuiltAnswer> a;
    try {
      a = wtFetchRebuilt(c);
    } catch (const std::exception&) {
      // a failed refresh keeps the list in force
    }
    auto& s2 = cs();
    std::scoped_lock lk(s2.rebuiltMu);
    s2.refreshing = false;
    if (!a) return;
    // Replaces the list rather than merging, so tiles the Hub no longer names stop being stale.
    s2.rebuilt = std::move(a->tiles);
    if (a->now > 0)
      s2.offset = a->now - std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
  });
}

namespace {
std::atomic<int> gAskingHub{0};
// One tile input asked of the Hub, for as long as it is asked; the status reply is built
// again when the count moves.
struct AskingHub {
  AskingHub() {
    ++gAskingHub;
    bumpChanges();
  }
  ~AskingHub() {
    --gAskingHub;
    bumpChanges();
  }
  AskingHub(const AskingHub&) = delete;
  AskingHub& operator=(const AskingHub&) = delete;
};
}  // namespace

int wtTileInputsAsked() { return gAskingHub.load(); }

bool wtRebuiltStale(const fs::path& folder, int64_t z, int64_t x, int64_t y) {
  // Copied out so that the file's time is read without holding the lock.
  int64_t at, offset;
  {
    std::scoped_lock lk(cs().rebuiltMu);
    auto it = cs().rebuilt.find(fmt::format("{}/{}/{}", z, x, y));
    if (it == cs().rebuilt.end()) return false;
    at = it->second;
    offset = cs().offset;
  }
  auto mt = mtime(folder / "tile.xml");
  // No tile.xml means there is nothing to be stale; wtReadBuilt refuses such a folder anyway.
  if (!mt) return false;
  // Brings the local file time onto the Hub's clock. With offset 60 and a file written at 930, a
  // rebuild at 995 is newer than 990 and makes the tile stale; one at 985 does not.
  return at > offset + std::chrono::duration_cast<std::chrono::seconds>(mt->time_since_epoch()).count();
}

// Answers from disk when it can. Otherwise it registers as the folder's builder, fetches the
// input, builds in a separate folder and renames that into place. The registration lives until
// return or throw, so waiters wake only once the result is settled.
wtBuilt worldTileReadyDetail(const fs::path& G, int64_t z, int64_t x, int64_t y, int64_t generation,
                             const wtOptions& options, int64_t detail, double mpu, const shell::Config& c) {
  // The path is made from these numbers alone; anything outside the tile grid never reaches it.
  if (!plausibleTile(z, x, y, mpu)) throw Error("bad tile request");
  // While backed off, a generation 2 request becomes generation 1, and the next line then drops
  // its detail to 0, so the folder name matches what will be built.
  if (generation >= 2 && wtGen2BackedOff()) generation = 1;
  if (generation < 2 || detail < 3) detail = 0;
  fs::path folder = wtTileDirDetail(G, generation, detail, z, x, y, mpu);
  // Each set of options gets a folder of its own, so tiles with different textures do not
  // overwrite each other.
  if (generation >= 2 && !options.empty()) folder += "_bt" + wtTexKey(options);
  wtSweepDeadBuildsOnce(worldTilesRoot(G));
  wtRebuiltRefresh(c);

  std::unique_ptr<Registration> reg;
  // After each wait the folder is checked again from the start, since the other builder may have
  // finished, left a partial tile or failed.
  for (;;) {
    if (auto b = wtReadFresh(folder, z, x, y)) {
      touch(folder);
      wtInUseMark(folder);
      return *b;
    }
    if (auto b = wtPartialFreshBuilt(folder)) return *b;
    std::shared_future<void> wait;
    reg = tryRegister(folder, wait);
    if (reg) break;
    wait.wait();
  }

  auto& env = wtCache();
  wtTileIn in;
  {
    // The scope ends the count right after the fetch, also when it throws.
    AskingHub asking;
    in = wtFetchWithRetries([&] { return wtFetchTileFn()(z, x, y, generation, c); }, env.sleep);
  }
  // Without this check another tile's data would be stored under this tile's folder.
  if (in.Z != z || in.X != x || in.Y != y) throw Error("the server sent a different tile");

  // The generation-1 fallback folder gets its own registration, like every build.
  std::unique_ptr<Registration> reg1;
  if (generation >= 2 && in.V < 2) {
    {
      std::scoped_lock lk(cs().backoffMu);
      // For ten minutes new requests go straight to generation 1 instead of asking for generation
      // 2 again.
      cs().backoffUntil = Clock::now() + std::chrono::minutes(10);
    }
    folder = wtTileDirDetail(G, 1, 0, z, x, y, mpu);
    for (;;) {
      if (auto b = wtReadFresh(folder, z, x, y)) {
        touch(folder);
        wtInUseMark(folder);
        return *b;
      }
      std::shared_future<void> wait;
      // The first registration is still held while waiting here. This cannot lock up against
      // another call of this function, because one that holds a generation 1 folder never goes on
      // to wait for a generation 2 one.
      reg1 = tryRegister(folder, wait);
      if (reg1) break;
      wait.wait();
    }
    detail = 0;
  }
  if (generation >= 2) in.BaseTex = options;
  // A partial tile has its own folder, fresh only under the partial rule: an age limit
  // and no rebuilt list, so an aged one is replaced by the new build.
  const fs::path whole = folder;
  if (in.Partial) folder += "_pt";
  auto freshThere = [&]() -> std::optional<wtBuilt> {
    if (in.Partial) return wtPartialFreshBuilt(whole);
    return wtReadFresh(folder, z, x, y);
  };
  in.Detail = detail;
  in.DetailSet = true;
  if (detail >= 3) wa3SandCheck(c);
  if (detail >= 3 && generation >= 2 && in.V >= 2 && !in.Partial) {
    auto ph = wta3Fetch(G, in, c);
    in.AerState = ph.state;
    if (ph.photo) {
      in.Aer = std::move(*ph.photo);
      // The credit is added only once, even if the attribution already carries it.
      if (!ph.credit.empty() && in.Attr.find(ph.credit) == std::string::npos)
        in.Attr = trimmed(in.Attr + "; ground photo: " + ph.credit);
      wta3AddPonds(in, mpu);
      wta3Trees(in, mpu);
    }
  }
  // Building happens beside the final folder, so readers do not see a half-written tile there.
  const fs::path build = wtBuildFolder(folder);
  std::optional<std::string> source;
  if (detail >= 3) source = wtSourceCopy(in);

  // A failed or abandoned build never leaves its folder behind.
  struct BuildDirGuard {
    fs::path p;
    bool keep = false;
    ~BuildDirGuard() {
      if (!keep) removeAll(p);
    }
  } guard{build};

  wtBuilt result;
  {
    // Taken before the guard object exists, so a slot is released only after it was really
    // acquired.
    cs().slots.acquire();
    struct Slot {
      ~Slot() {
        cs().slots.release();
        // The build's meshes and pictures are freed by now: give their pages back
        // rather than hold a build's peak for the idle hours after it. Only the
        // allocator is trimmed here; the idle watch looks after the rest.
        returnIdleMemory(SIZE_MAX);
      }
    } slot;
    result = env.build(in, build, mpu);
  }
  if (source) {
    try {
      // Written before the rename so that it moves into place together with the tile.
      wtWriteFile(build / "src.json.gz", *source);
      fs::permissions(build / "src.json.gz", fs::perms(0644));
    } catch (const std::exception&) {
      // the source copy is a convenience; the tile is complete without it
    }
  }
  // Registration holds only within this process, so a fresh tile may have appeared in the folder
  // during the build.
  if (auto b = freshThere()) return *b;  // the guard removes our copy
  // A directory cannot be renamed onto one that still has files in it.
  removeAll(folder);
  bool moved = false;
  for (int i = 1; i <= 5 && !moved; ++i) {
    std::error_code ec;
    env.rename(build, folder, ec);
    if (!ec) {
      moved = true;
      break;
    }
    // The pauses grow from 200 to 1000 ms, 3 seconds in all if every attempt fails.
    env.sleep(std::chrono::milliseconds(200 * i));
    removeAll(folder);
  }
  if (moved) {
    guard.keep = true;
  } else {
    removeAll(build);
    if (auto b = freshThere()) return *b;
    removeAll(folder);
    // Built straight in place; tile.xml is written last, so an interrupted build is never taken for a tile.
    BuildDirGuard inPlace{folder};
    result = env.build(in, folder, mpu);
    inPlace.keep = true;
  }
  // The build reported paths in its own folder, which no longer holds after the rename.
  result.Dir = folder.string();
  result.I3D = (folder / "tile.i3d").string();
  result.Partial = in.Partial;
  wtInUseMark(folder);
  bool sweep = false;
  {
    std::scoped_lock lk(cs().flightMu);
    auto now = Clock::now();
    // At most one sweep starts per minute, and the first finished build starts one. The time is
    // set under the lock, so two builds ending together cannot both start it.
    if (!cs().lastSweep || now - *cs().lastSweep > std::chrono::seconds(60)) {
      cs().lastSweep = now;
      sweep = true;
    }
  }
  if (sweep) {
    int64_t budget = env.sweepBudget;
    // Runs in the background so the caller gets the tile without waiting for the sweep.
    env.background([G, budget] { worldTileSweep(G, budget); });
  }
  return result;
}
}  // namespace ov::tile
