/*
 * Checks when the loader downloads, what it falls back on and what it leaves on disk, then the
 * real file fetch and the Hub's list. LoaderEnv replaces the clock, the database, the Hub and the
 * thread start, so a load has finished when ltvEnsure returns and hours pass by adding to a
 * variable. Restarts are played by resetting the state over the same folder. The tests that check
 * server answers use a local fake server instead of the scripted database.
 */
#include "livetv/loader.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "fake_hub.h"
#include "livetv/hub_list.h"
#include "shell/shell_test_env.h"
namespace ov::livetv {
namespace {
using namespace std::chrono_literals;

// Beta has no categories and still passes the filter, so a full load gives two channels and leaves
// out none.
const char* kChannels = R"([{"id":"a.us","name":"Alpha","country":"us","categories":["news"]},
                            {"id":"b.us","name":"Beta","country":"us"}])";
const char* kStreams = R"([{"channel":"a.us","url":"https://cdn.example.com/a.m3u8"},
                           {"channel":"b.us","url":"https://cdn.example.com/b.m3u8"}])";

std::map<std::string, std::string> dbFiles() {
  return {{"channels.json", kChannels},
          {"streams.json", kStreams},
          {"categories.json", R"([{"id":"news","name":"News"}])"},
          {"countries.json", R"([{"code":"us","name":"United States"}])"},
          {"blocklist.json", "[]"}};
}

bool logHas(const std::string& part) {
  auto& s = shell::state();
  std::scoped_lock l(s.mu);
  for (const auto& line : s.log)
    if (line.find(part) != std::string::npos) return true;
  return false;
}
// Lines from an earlier load could satisfy logHas, so a test clears the log before the step it
// checks.
void clearLog() {
  auto& s = shell::state();
  std::scoped_lock l(s.mu);
  s.log.clear();
}

// A fixed environment: temporary configuration folder, a clock the test moves, a
// scripted database, and the loader run inline.
struct LoaderEnv {
  shell::testing::ShellEnv env;
  // Whole seconds, because meta.json stores no fraction and the stamps are later compared for
  // equality.
  ltvClockTime now = ltvClockTime(std::chrono::seconds(1'800'000'000));
  std::map<std::string, std::string> files = dbFiles();
  std::string failOn;  // file name that fails with failText
  std::string failText = "the channel list can't be reached right now";
  std::vector<std::string> asked;
  // Taken before the constructor replaces the function, and put back by the destructor, because
  // ltvResetForTest doesn't restore it.
  std::function<void(ltvHubList&)> savedHubGet = ltvHubListGet;
  ltvHubList hub;
  // By default the Hub is out, so ltvHubFetch gives the saved copy or an empty list.
  bool hubFails = true;
  int hubAsks = 0;

  LoaderEnv() {
    ltvResetForTest();
    clearLog();
    fs::create_directories(env.cfgDir());
    install();
    ltvHubListGet = [this](ltvHubList& out) {
      ++hubAsks;
      if (hubFails) throw Error("no hub");
      out = hub;
    };
  }
  // Hooks again (after ltvResetForTest, as at a restart).
  void install() {
    auto& h = ltvHook();
    h.now = [this] { return now; };
    h.fetch = [this](const std::string& f) {
      asked.push_back(f);
      if (f == failOn) throw Error(failText);
      return files.at(f);
    };
    h.spawn = [](std::function<void()> run) { run(); };
  }
  // A restart of the program: a fresh state, the same folder.
  void restart() {
    ltvResetForTest();
    install();
  }
  ~LoaderEnv() {
    // The hooks hold this object's address, so they go before its members do.
    ltvResetForTest();
    ltvHubListGet = savedHubGet;
  }
  ltvState& st() { return ltvS(); }
  // This helper and channelCount lock the state themselves, so neither may be called while the
  // test holds that lock.
  std::string status() {
    std::scoped_lock l(st().mu);
    return st().status;
  }
  size_t channelCount() {
    std::scoped_lock l(st().mu);
    return st().channels ? st().channels->size() : 0;
  }
};

TEST(LtvLoader, FirstStartWithoutNetworkOrCache) {
  LoaderEnv e;
  e.failOn = "channels.json";
  EXPECT_EQ(ltvChan(ltvFreeKey("a.us")), nullptr);
  ltvEnsure();
  EXPECT_EQ(e.status(), "error");
  {
    std::scoped_lock l(e.st().mu);
    EXPECT_EQ(e.st().err, "the channel list can't be reached right now");
    EXPECT_FALSE(e.st().loading);
  }
  EXPECT_TRUE(logHas("live tv: couldn't get a fresh channel list (the channel list can't be reached right now)"));
  EXPECT_FALSE(logHas("using the saved one"));
  // The first failure ends the round: the other four files are not asked for.
  EXPECT_EQ(e.asked, std::vector<std::string>{"channels.json"});
  // Retried at most once an hour.
  e.now += 59min;
  // 59 minutes is past the ten-minute spacing of Hub refreshes, but the failed run has set hubAt,
  // so that rule doesn't start a load either.
  ltvEnsure();
  EXPECT_EQ(e.asked.size(), 1u);
  e.now += 2min;
  e.failOn.clear();
  // 61 minutes after the failed try the hour is over, and fetchedAt was never set, so the download
  // runs.
  ltvEnsure();
  EXPECT_EQ(e.status(), "ready");
  EXPECT_NE(ltvChan(ltvFreeKey("a.us")), nullptr);
  EXPECT_TRUE(logHas("live tv: 2 free channels ready (0 left out by the filter)"));
}

TEST(LtvLoader, OldCacheServesWhenTheFetchFails) {
  LoaderEnv e;
  ltvEnsure();
  ASSERT_EQ(e.status(), "ready");
  const auto stamp = e.now;
  // A restart two days later, offline.
  e.now += 48h;
  e.restart();
  e.failOn = "channels.json";
  clearLog();
  ltvEnsure();
  EXPECT_TRUE(logHas("live tv: couldn't get a fresh channel list (the channel list can't be reached right now): "
                     "using the saved one"));
  EXPECT_EQ(e.status(), "ready");
  EXPECT_EQ(e.channelCount(), 2u);
  std::scoped_lock l(e.st().mu);
  // The list keeps the time of its download, not of the restart, so it still counts as old and is
  // tried again.
  EXPECT_EQ(e.st().fetchedAt, stamp);
}

TEST(LtvLoader, CacheAndRestarts) {
  LoaderEnv e;
  ltvEnsure();
  ASSERT_EQ(e.asked.size(), 5u);
  const fs::path dir = ltvDir();
  EXPECT_EQ(readFile(dir / "streams.json").value_or(""), kStreams);
  json meta = parseJSON(readFile(dir / "meta.json").value_or(""));
  EXPECT_EQ(meta["fetched"].get<int64_t>(), 1'800'000'000);
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms(0755));

  // A restart within 24 hours: no request at all.
  e.asked.clear();
  e.now += 23h;
  e.restart();
  // The files are 23 hours old, under the limit of 24, so the new state is filled from disk alone.
  ltvEnsure();
  EXPECT_TRUE(e.asked.empty());
  EXPECT_EQ(e.status(), "ready");

  // One cached file missing: downloaded again though meta.json is recent.
  fs::remove(dir / "countries.json");
  e.restart();
  ltvEnsure();
  // All five are fetched, not just the missing one, as an incomplete cache is not used at all.
  EXPECT_EQ(e.asked.size(), 5u);
  EXPECT_TRUE(fileExists(dir / "countries.json"));
}

TEST(LtvLoader, FailureMidwayWritesNothing) {
  LoaderEnv e;
  e.failOn = "streams.json";
  e.failText = "the channel list answered 503";
  ltvEnsure();
  EXPECT_EQ(e.asked, (std::vector<std::string>{"channels.json", "streams.json"}));
  EXPECT_TRUE(logHas("live tv: couldn't get a fresh channel list (the channel list answered 503)"));
  // channels.json did arrive, yet it isn't written: files are saved only after the whole set is
  // there.
  EXPECT_FALSE(fileExists(ltvDir() / "channels.json"));
  EXPECT_FALSE(fileExists(ltvDir() / "meta.json"));
}

TEST(LtvLoader, TwentyCallsStartOneLoader) {
  LoaderEnv e;
  std::vector<std::function<void()>> tasks;
  // Holds the runs back, so the state stays "loading" while the other 19 calls come in.
  ltvHook().spawn = [&](std::function<void()> run) { tasks.push_back(std::move(run)); };
  for (int i = 0; i < 20; ++i) ltvEnsure();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(e.status(), "loading");
  tasks[0]();
  EXPECT_EQ(e.status(), "ready");
  for (int i = 0; i < 20; ++i) ltvEnsure();
  EXPECT_EQ(tasks.size(), 1u);
}

TEST(LtvLoader, SixHourHubRefreshRebuildsFromRaw) {
  LoaderEnv e;
  ltvEnsure();
  std::shared_ptr<const ltvRaw> raw;
  {
    std::scoped_lock l(e.st().mu);
    raw = e.st().raw;
  }
  ASSERT_EQ(e.channelCount(), 2u);
  e.asked.clear();
  e.hubFails = false;
  e.hub.Channels = {"b.us"};
  // Within six hours nothing starts.
  e.now += 5h;
  ltvEnsure();
  // The one request is from the first load, which asks the Hub even though that attempt fails.
  EXPECT_EQ(e.hubAsks, 1);
  // 5 h and 61 min make 6 h 1 min: past the six hours for the Hub, well under the 24 for the
  // database.
  e.now += 61min;
  ltvEnsure();
  EXPECT_EQ(e.hubAsks, 2);
  EXPECT_TRUE(e.asked.empty()) << "no download";
  std::scoped_lock l(e.st().mu);
  // The same pointer shows that the parsed database was reused; a new parse would have made
  // another object.
  EXPECT_EQ(e.st().raw, raw) << "no parse";
  ASSERT_EQ(e.st().channels->size(), 1u);
  EXPECT_EQ(e.st().channels->front()->ID, "a.us");
  EXPECT_EQ(e.st().dropped.at("hub"), 1);
  EXPECT_EQ(e.st().hubAt, e.now);
  EXPECT_EQ(e.st().countries->at("US"), "United States");
}

TEST(LtvLoader, UndecodableFileIsLoggedAndKept) {
  LoaderEnv e;
  e.files["categories.json"] = "{not json";
  ltvEnsure();
  EXPECT_TRUE(logHas("live tv: categories.json couldn't be read"));
  EXPECT_EQ(e.status(), "ready");
  // The cache holds the bytes as they came, so the broken text is on disk as well.
  EXPECT_EQ(readFile(ltvDir() / "categories.json").value_or(""), "{not json");
}

TEST(LtvFetchFile, AnswersOfTheServer) {
  fakehub::FakeHub srv;
  srv.on("GET", "/api/channels.json", fakehub::Reply::make(200, "[]", "application/json"));
  srv.on("GET", "/api/streams.json", fakehub::Reply::make(503, "busy", "text/plain"));
  // Exactly 67,108,864 bytes must pass and one byte more must fail, which pins the limit from both
  // sides.
  srv.on("GET", "/api/big.json", fakehub::Reply::make(200, std::string(size_t(64) << 20, ' '), "application/json"));
  srv.on("GET", "/api/bigger.json",
         fakehub::Reply::make(200, std::string((size_t(64) << 20) + 1, ' '), "application/json"));
  // Two trailing slashes check that the joined path still has a single one.
  const std::string base = srv.url() + "/api//";
  EXPECT_EQ(ltvFetchFileFrom(base, "channels.json"), "[]");
  auto seen = srv.requests("GET", "/api/channels.json");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("user-agent"), "DaderururAriz/3.0 (FS25 OV Ostrevane mod companion)");
  auto failure = [&](const std::string& file) {
    try {
      ltvFetchFileFrom(base, file);
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(failure("streams.json"), "the channel list answered 503");
  EXPECT_EQ(failure("missing.json"), "the channel list answered 404");
  EXPECT_EQ(ltvFetchFileFrom(base, "big.json").size(), size_t(64) << 20);
  EXPECT_EQ(failure("bigger.json"), "the channel list didn't come through");
  EXPECT_EQ(ltvFetchFileFrom(srv.url() + "/api", "channels.json"), "[]");
  EXPECT_THROW(ltvFetchFileFrom("ftp://x", "a"), Error);
  // The server goes away at the end of the block, leaving an address where nothing answers.
  std::string closedPort;
  {
    fakehub::FakeHub gone;
    closedPort = gone.url() + "/api";
  }
  try {
    ltvFetchFileFrom(closedPort, "channels.json");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the channel list can't be reached right now");
  }
}

TEST(LtvLoader, StreamsAnswer503StopsTheRest) {
  LoaderEnv e;
  fakehub::FakeHub srv;
  srv.on("GET", "/api/channels.json", fakehub::Reply::make(200, kChannels, "application/json"));
  srv.on("GET", "/api/streams.json", fakehub::Reply::make(503, "", "text/plain"));
  ltvHook().fetch = [&](const std::string& f) { return ltvFetchFileFrom(srv.url() + "/api", f); };
  ltvEnsure();
  EXPECT_TRUE(logHas("live tv: couldn't get a fresh channel list (the channel list answered 503)"));
  EXPECT_EQ(srv.count("GET", "/api/categories.json"), 0u);
  EXPECT_EQ(srv.count("GET", "/api/countries.json"), 0u);
  EXPECT_EQ(srv.count("GET", "/api/blocklist.json"), 0u);
  EXPECT_EQ(e.status(), "error");
  EXPECT_EQ(e.st().err, "the channel list answered 503");
}

TEST(LtvHubList, SavedCopyAcrossOutages) {
  LoaderEnv e;
  // No Hub and no copy: an empty list, nothing logged about it.
  EXPECT_TRUE(ltvHubFetch().Channels.empty());
  EXPECT_FALSE(logHas("hub"));
  e.hubFails = false;
  e.hub.Channels = {"b.us"};
  e.hub.Patterns = {"bad.example"};
  // Updated holds JSON text, so the quotes belong to the value; the file then carries a plain
  // string.
  e.hub.Updated = "\"2026-12-01T00:00:00Z\"";
  EXPECT_EQ(ltvHubFetch().Channels, std::vector<std::string>{"b.us"});
  json saved = parseJSON(readFile(ltvDir() / "hubblock.json").value_or(""));
  EXPECT_EQ(saved["updated"], "2026-12-01T00:00:00Z");
  e.hubFails = true;
  auto l = ltvHubFetch();
  EXPECT_EQ(l.Patterns, std::vector<std::string>{"bad.example"});
  EXPECT_EQ(l.Updated, "\"2026-12-01T00:00:00Z\"");
  // A saved copy that can't be parsed gives an empty list, not an exception.
  writeFileAtomic(ltvDir() / "hubblock.json", "[broken");
  EXPECT_TRUE(ltvHubFetch().Patterns.empty());
}

TEST(LtvHubList, AskedWithoutAuthorization) {
  // No LoaderEnv here, since it would replace ltvHubListGet, the function under test.
  shell::testing::ShellEnv env;
  fakehub::FakeHub hub;
  hub.on("GET", "/api/livetv/blocklist", fakehub::Reply::json({{"channels", {"x.us"}}, {"patterns", json::array()}}));
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = hub.url();
    // A token must be configured, or the missing header below would prove nothing.
    shell::state().cfg.HubToken = "secret-token";
    shell::state().cfg.HubFor = hub.url();
  }
  ltvHubList got;
  ltvHubListGet(got);
  EXPECT_EQ(got.Channels, std::vector<std::string>{"x.us"});
  auto seen = hub.requests("GET", "/api/livetv/blocklist");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].hasHeader("authorization"));
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = "";
  }
  EXPECT_THROW(ltvHubListGet(got), Error);
}
}  // namespace
}  // namespace ov::livetv
