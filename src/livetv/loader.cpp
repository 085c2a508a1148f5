/*
 * Downloads the channel database, caches its files and publishes the filtered list in one shared
 * state. ltvEnsure decides under the state lock whether a run is due and starts at most one at a
 * time; ltvLoad picks the fresh cache, a new download or the old cache, adds the Hub's list and
 * hands the parsed data to ltvApply. ltvApply builds outside the lock, then swaps everything in at
 * once with a new key index, which ltvChan searches. A run has to end in ltvEndRun, or no later
 * run could start.
 */
#include "livetv/loader.h"

#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "base/error.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "livetv/hub_list.h"
#include "livetv/mine.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::livetv {
namespace {
constexpr size_t kLtvMaxFile = size_t(64) << 20;
constexpr auto kLtvDay = std::chrono::hours(24);

int64_t ltvUnix(ltvClockTime t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// The files follow the order of kLtvFiles, and complete is set only when each of them was read.
// Without a readable meta.json the stamp stays at the epoch, so the cache counts as old.
struct LtvCache {
  bool complete = false;
  ltvClockTime stamp{};
  std::vector<std::string> files;
};

LtvCache ltvReadCache(const fs::path& dir) {
  LtvCache c;
  if (auto meta = readRegularFile(dir / "meta.json", 4096); meta.outcome == ReadOutcome::ok) {
    json m = parseJSON(meta.data);
    int64_t at = 0;
    if (m.is_object() && readJSON(m, "fetched", at)) c.stamp = ltvClockTime(std::chrono::seconds(at));
  }
  for (const char* f : kLtvFiles) {
    auto r = readRegularFile(dir / f, kLtvMaxFile);
    if (r.outcome != ReadOutcome::ok) return c;
    c.files.push_back(std::move(r.data));
  }
  c.complete = true;
  return c;
}

// ltvLoad calls this as its last step; a run that throws skips that, so the catch in ltvEnsure
// calls it instead.
void ltvEndRun() {
  auto& s = ltvS();
  {
    std::scoped_lock l(s.mu);
    s.loading = false;
  }
  s.idle.notify_all();
}
}  // namespace

ltvState& ltvS() {
  static ltvState s;
  return s;
}

ltvHooks& ltvHook() {
  static ltvHooks h;
  return h;
}

ltvClockTime ltvNow() {
  auto& h = ltvHook();
  return h.now ? h.now() : std::chrono::system_clock::now();
}

std::string ltvBaseURL() {
  static const std::string base = [] {
    const char* v = std::getenv("DADERURURARIZ_IPTV");
    return std::string(v && *v ? v : "https://iptv-org.github.io/api");
  }();
  return base;
}

std::string ltvFetchFileFrom(const std::string& baseIn, const std::string& file) {
  std::string base = baseIn;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string low = toLowerASCII(base);
  if (low.rfind("https://", 0) != 0 && low.rfind("http://", 0) != 0)
    throw Error("the channel list can't be reached right now");
  http::FetchOptions opt;
  opt.timeout = std::chrono::seconds(90);
  // One byte over the limit is let through so that a body of exactly 67,108,864 bytes can be told
  // from a longer one, which is refused below.
  opt.maxBody = kLtvMaxFile + 1;
  http::FetchResult res;
  try {
    res = http::fetch(base + "/" + file, opt);
  } catch (const std::exception&) {
    throw Error("the channel list can't be reached right now");
  }
  if (res.status != 200) throw Error("the channel list answered " + std::to_string(res.status));
  if (res.body.size() > kLtvMaxFile) throw Error("the channel list didn't come through");
  return std::move(res.body);
}

std::string ltvFetchFile(const std::string& file) { return ltvFetchFileFrom(ltvBaseURL(), file); }

fs::path ltvDir() { return shell::configDir() / "livetv"; }

void writeFileAtomicLTV(const fs::path& path, std::string_view bytes) {
  writeFileAtomic(path, bytes, fs::perms(0644), false);
}

void ltvEnsure() {
  auto& s = ltvS();
  bool start = false;
  {
    std::scoped_lock l(s.mu);
    const auto now = ltvNow();
    if (!s.started) {
      s.started = true;
      start = true;
    } else if (!s.loading) {
      // After a failed download fetchedAt stays old, so lastTry spaces the attempts an hour apart.
      // A Hub refresh is due after six hours, and more than ten minutes after the last run began.
      const bool dataOld = now - s.fetchedAt > kLtvDay && now - s.lastTry > std::chrono::hours(1);
      const bool hubOld = now - s.hubAt > std::chrono::hours(6) && now - s.lastTry > std::chrono::minutes(10);
      start = dataOld || hubOld;
    }
    if (start) {
      s.loading = true;
      s.lastTry = now;
      // A list that is ready stays "ready" while it is refreshed.
      if (s.status.empty()) s.status = "loading";
    }
  }
  if (start) {
    auto& h = ltvHook();
    auto run = [] {
      try {
        ltvLoad();
      } catch (const std::exception& e) {
        // A run must never take the process down; the next one is due at the usual time.
        shell::logf("live tv: {}", oneLine(e.what()));
        ltvEndRun();
      }
    };
    // Started after the lock is released: a spawn hook may run the load inline, and ltvLoad takes
    // the same lock.
    if (h.spawn) h.spawn(run);
    else std::thread(run).detach();
  }
  ltvMineEnsure();
}

void ltvLoad() {
  auto& s = ltvS();
  const fs::path dir = ltvDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0755);
  LtvCache cache = ltvReadCache(dir);
  const auto now = ltvNow();
  const bool fresh = cache.complete && now - cache.stamp < kLtvDay;
  bool rebuild;
  {
    std::scoped_lock l(s.mu);
    // False on a plain Hub refresh: the parsed database in memory is then reused and only the
    // filter runs again.
    rebuild = !s.raw || s.raw->empty() || !fresh || now - s.fetchedAt > kLtvDay;
  }
  std::vector<std::string> data;
  ltvClockTime dataTime{};
  std::string failure;
  if (!fresh) {
    // All files are collected before the first is written, so a failure midway leaves the cache as
    // it was.
    std::vector<std::string> got;
    try {
      for (const char* f : kLtvFiles) {
        auto& h = ltvHook();
        got.push_back(h.fetch ? h.fetch(f) : ltvFetchFile(f));
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (failure.empty()) {
      for (size_t i = 0; i < got.size(); ++i) {
        try {
          writeFileAtomicLTV(dir / kLtvFiles[i], got[i]);
        } catch (const std::exception&) {
          // ignored: the next run finds the cache incomplete and downloads again
        }
      }
      try {
        writeFileAtomicLTV(dir / "meta.json", json{{"fetched", ltvUnix(ltvNow())}}.dump());
      } catch (const std::exception&) {
        // ignored, as above
      }
      data = std::move(got);
      dataTime = ltvNow();
    } else {
      shell::logf("live tv: couldn't get a fresh channel list ({}){}", failure,
                  cache.complete ? ": using the saved one" : "");
      if (cache.complete) {
        data = std::move(cache.files);
        // The old stamp goes along, so fetchedAt stays old and the download is tried again hourly.
        dataTime = cache.stamp;
      }
    }
  } else {
    data = std::move(cache.files);
    dataTime = cache.stamp;
  }

  const ltvHubList hub = ltvHubFetch();

  if (!data.empty()) {
    std::shared_ptr<const ltvRaw> raw;
    {
      std::scoped_lock l(s.mu);
      raw = s.raw;
    }
    if (!raw || raw->empty() || rebuild) {
      auto fresh = std::make_shared<ltvRaw>();
      for (size_t i = 0; i < data.size(); ++i) {
        if (!ltvParseRawFile(kLtvFiles[i], data[i], *fresh)) shell::logf("live tv: {} couldn't be read", kLtvFiles[i]);
        std::string().swap(data[i]);  // the bytes are no longer needed once parsed
      }
      raw = std::move(fresh);
    }
    ltvApply(std::move(raw), dataTime, hub);
  } else {
    std::scoped_lock l(s.mu);
    // An earlier list in memory stays in use; only with nothing to show does the state turn to
    // "error".
    if (!s.raw || s.raw->empty()) {
      s.status = "error";
      s.err = failure;
    }
    s.hub = hub;
    // Without this the Hub rule in ltvEnsure could find hubAt still at the epoch and start the
    // download again after ten minutes instead of an hour.
    s.hubAt = ltvNow();
  }
  ltvEndRun();
}

void ltvApply(std::shared_ptr<const ltvRaw> raw, ltvClockTime dataTime, const ltvHubList& hub) {
  const ltvRulesPtr rules = ltvLoadRules();
  ltvBuilt built = ltvBuild(*rules, *raw, hub);
  auto countries = std::make_shared<std::map<std::string, std::string>>();
  for (const auto& c : raw->Countries) {
    std::string code = c.Code;
    for (auto& ch : code)
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    (*countries)[code] = c.Name;
  }
  int left = 0;
  for (const auto& [why, n] : built.dropped) left += n;
  // Counted now, because the vector is moved away below.
  const size_t kept = built.channels.size();
  auto& s = ltvS();
  {
    std::scoped_lock l(s.mu);
    s.raw = std::move(raw);
    s.channels = std::make_shared<const std::vector<ltvChannelPtr>>(std::move(built.channels));
    s.cats = std::make_shared<const std::vector<ltvCat>>(std::move(built.cats));
    s.countries = std::move(countries);
    s.dropped = std::move(built.dropped);
    s.hub = hub;
    s.hubAt = ltvNow();
    s.fetchedAt = dataTime;
    s.status = "ready";
    s.err.clear();
    ltvIndexLocked();
  }
  shell::logf("live tv: {} free channels ready ({} left out by the filter)", kept, left);
}

// emplace keeps the first entry, so a free channel wins over an own one with the same key. A new
// map is built and swapped in; the old one is not touched.
void ltvIndexLocked() {
  auto& s = ltvS();
  auto idx = std::make_shared<ltvIndexMap>();
  if (s.channels)
    for (const auto& c : *s.channels) idx->emplace(c->Key, c);
  for (const auto& c : ltvMineChannels()) idx->emplace(c->Key, c);
  s.index = std::move(idx);
}

// Takes the state lock itself, so a caller must not hold it, nor the own-channel store's lock.
void ltvReindex() {
  auto& s = ltvS();
  std::scoped_lock l(s.mu);
  ltvIndexLocked();
}

ltvChannelPtr ltvChan(std::string_view key) {
  auto& s = ltvS();
  std::scoped_lock l(s.mu);
  if (!s.index) return nullptr;
  auto it = s.index->find(std::string(key));
  return it == s.index->end() ? nullptr : it->second;
}

bool ltvWaitIdle(std::chrono::milliseconds limit) {
  auto& s = ltvS();
  std::unique_lock l(s.mu);
  return s.idle.wait_for(l, limit, [&] { return !s.loading; });
}

void ltvResetForTest() {
  // Comes first because a running load still uses the hooks and the state cleared below. The files
  // on disk stay, so a reset can also stand for a restart.
  ltvWaitIdle(std::chrono::seconds(30));
  ltvHook() = {};
  ltvMineResetForTest();
  auto& s = ltvS();
  std::scoped_lock l(s.mu);
  s.started = s.loading = false;
  s.status.clear();
  s.err.clear();
  s.fetchedAt = s.lastTry = s.hubAt = {};
  s.channels.reset();
  s.cats.reset();
  s.countries.reset();
  s.dropped.clear();
  s.index.reset();
  s.hub = {};
  s.raw.reset();
}
}  // namespace ov::livetv
