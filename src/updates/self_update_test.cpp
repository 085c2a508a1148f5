#include "updates/self_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "fake_hub.h"
#include "release_signer.h"
#include "shell/version.h"
#include "platform/test_children.h"
#include "updates/updates_test_env.h"

namespace ov::updates {
namespace {
using namespace std::chrono_literals;
using fakehub::Reply;
using testing::errorOf;

// A real program of this machine carrying the marker of `version`.
std::string programBytes(const std::string& version) {
  std::string bytes = *readFile("/bin/true");
  return bytes + "\nOVVORNVERSION=" + version + ";\n";
}

struct SelfTest : ::testing::Test {
  testing::Env env;
  fakehub::FakeHub hub;
  testsign::KeyPair key;
  shell::Config cfg = shell::defaultConfig();
  fs::path exe = env.path("bin/daderururariz");
  std::vector<fs::path> started;
  bool gameOn = false;
  std::string startError;
  std::unique_ptr<SelfUpdater> s;

  void SetUp() override {
    fs::create_directories(exe.parent_path());
    writeFileAtomic(exe, programBytes(shell::kVersion), fs::perms(0755));
    cfg.HubURL = hub.url();
    cfg.AllowServerSigned = true;
    hub.on("GET", "/api/mod/pubkey", Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
    SelfUpdater::Hooks h;
    h.exePath = [this] { return exe; };
    h.selfStart = [this](const fs::path& p) {
      if (!startError.empty()) throw Error(startError);
      started.push_back(p);
    };
    h.gameRunning = [this] { return gameOn; };
    h.sleep = [](std::chrono::seconds) {};
    h.hold = [] { return true; };
    h.release = [] {};
    h.random = [] { return 0.0; };
    s = std::make_unique<SelfUpdater>(h);
  }
  std::string serve(const std::string& version, std::string bytes = "", std::string sigSuffix = "") {
    if (bytes.empty()) bytes = programBytes(version);
    nlohmann::json rec = testsign::record(key, testsign::kVornTag, version, bytes, "/dl/vorn");
    rec["sig"] = rec["sig"].get<std::string>() + sigSuffix;
    hub.on("GET", "/api/vorn/latest", Reply::json(rec));
    hub.on("GET", "/dl/vorn", Reply::file({.content = bytes}));
    return bytes;
  }
  std::string check() {
    return errorOf([&] { s->selfCheck(cfg); });
  }
  std::string state() { return s->status()["state"]; }
};

// The new copy gets the limit of open descriptors this one started with, not the raised
// one, and none of its descriptors beyond the standard three.
TEST(SelfStart, TheNewCopyGetsTheStartingLimitAndNoDescriptorOfOurs) {
  const uint64_t start = platform::testing::startWithLowFileLimit();
  if (start == 0) GTEST_SKIP() << "no room under the hard limit of open descriptors";
  testing::Env env;
  const fs::path exe = env.path("DaderururAriz-3.43.5"), report = env.path("report");
  platform::testing::writeProbe(exe, report);
  platform::testing::StrayFD stray;
  defaultSelfStart(exe);
  EXPECT_EQ(platform::testing::probeReport(report), platform::testing::probeWants(start));
}

TEST_F(SelfTest, DownloadCheckSwapAndStart) {
  std::string bytes = serve("3.43.5", "", "\n");  // the program's record tolerates a trailing line break
  EXPECT_EQ(check(), "");
  EXPECT_EQ(state(), "ready");
  EXPECT_EQ(s->status()["latest"], "3.43.5");
  EXPECT_GT(s->status()["checked"].get<int64_t>(), 0);
  EXPECT_EQ(s->status()["version"], shell::kVersion);
  fs::path file = selfDir() / "DaderururAriz-3.43.5";
  EXPECT_TRUE(readFile(file) == bytes);
  EXPECT_FALSE(fs::exists(file.string() + ".part"));

  gameOn = true;
  EXPECT_FALSE(s->selfTryApply());
  EXPECT_TRUE(readFile(exe) == programBytes(shell::kVersion)) << "nothing replaced while the game runs";
  gameOn = false;
  EXPECT_TRUE(s->selfTryApply());
  EXPECT_EQ(started, std::vector<fs::path>{exe});
  EXPECT_TRUE(readFile(exe) == bytes);
  EXPECT_TRUE(readFile(exe.string() + ".old") == programBytes(shell::kVersion));
  struct stat st{};
  ::stat(exe.c_str(), &st);
  EXPECT_TRUE(st.st_mode & S_IXUSR);

  // the next start removes the old file
  s->selfCleanup();
  EXPECT_FALSE(fs::exists(exe.string() + ".old"));

  // a file verified in an earlier run is used without a download
  SelfUpdater::Hooks h;
  h.exePath = [this] { return exe; };
  h.hold = [] { return true; };
  h.release = [] {};
  SelfUpdater again(h);
  hub.clear();
  fs::create_directories(selfDir());
  writeFileAtomic(file, bytes);
  EXPECT_EQ(errorOf([&] { again.selfCheck(cfg); }), "");
  EXPECT_EQ(again.status()["state"], "ready");
  EXPECT_EQ(hub.count("GET", "/dl/vorn"), 0u);
}

TEST_F(SelfTest, RefusedFiles) {
  struct Case { std::string name, version, bytes, err; } cases[] = {
      {"not a program", "3.43.5", "#!/bin/sh\necho OVVORNVERSION=3.43.5;\n", "the server's Ostrevane Vorn release is not for this system"},
      {"another machine's program", "3.43.5",
       [] {
         std::string b = programBytes("3.43.5");
         b[18] = char(183);  // e_machine: aarch64
         b[19] = 0;
         return b;
       }(),
       "the server's Ostrevane Vorn release is not for this system"},
      {"another build than signed", "3.43.5", programBytes("3.43.6"),
       "the downloaded Ostrevane Vorn is not the version the server announced - thrown away"},
  };
  for (const auto& c : cases) {
    serve(c.version, c.bytes);
    EXPECT_EQ(check(), c.err) << c.name;
    EXPECT_EQ(state(), "error") << c.name;
    EXPECT_EQ(s->status()["error"], c.err) << c.name;
    EXPECT_FALSE(fs::exists(selfDir() / "DaderururAriz-3.43.5")) << c.name;
    EXPECT_FALSE(fs::exists(selfDir() / "DaderururAriz-3.43.5.part")) << c.name << ": thrown away";
  }
  EXPECT_FALSE(s->selfTryApply());
  EXPECT_TRUE(started.empty());
}

TEST_F(SelfTest, RecordsAndServers) {
  serve(shell::kVersion);
  EXPECT_EQ(check(), "");
  EXPECT_EQ(state(), "uptodate");

  hub.on("GET", "/api/vorn/latest", Reply::error(404, "none"));
  EXPECT_EQ(check(), "the server has no mod release yet");
  EXPECT_EQ(state(), "error");

  std::string bytes = programBytes("3.43.5");
  nlohmann::json rec = testsign::record(key, testsign::kVornTag, "3.43.5", bytes, "/dl/vorn");
  struct Case { std::string name; nlohmann::json patch; std::string err; } cases[] = {
      {"too big", {{"size", 209715201}}, "the server's Ostrevane Vorn info is incomplete"},
      {"signed as a mod release",
       {{"sig", key.signB64(testsign::message(testsign::kModTag, "3.43.5", rec["sha256"], int64_t(bytes.size())))}},
       "the Ostrevane Vorn update's signature does not match - not installed"},
      {"short signature", {{"sig", "AAAA"}}, "the Ostrevane Vorn update has no valid signature"},
      {"plain http elsewhere", {{"url", "http://downloads.example/vorn"}}, "refusing to download over plain http: http://downloads.example/vorn"},
  };
  for (const auto& c : cases) {
    nlohmann::json r = rec;
    r.update(c.patch);
    hub.on("GET", "/api/vorn/latest", Reply::json(r));
    EXPECT_EQ(check(), c.err) << c.name;
  }
  cfg.HubURL = "";
  EXPECT_EQ(check(), "no server set");
}

TEST_F(SelfTest, SwapFailuresKeepTheOldProgram) {
  std::string bytes = serve("3.43.5");
  ASSERT_EQ(check(), "");
  startError = "exec format error";
  EXPECT_FALSE(s->selfTryApply());
  EXPECT_EQ(state(), "error");
  EXPECT_EQ(s->status()["error"], "the new Ostrevane Vorn didn't start (exec format error) - kept this one");
  EXPECT_TRUE(readFile(exe) == programBytes(shell::kVersion));
  EXPECT_FALSE(fs::exists(exe.string() + ".old"));
  EXPECT_FALSE(s->selfTryApply()) << "the ready file is forgotten";

  // the program file's folder is gone: nothing to rename
  startError.clear();
  ASSERT_EQ(check(), "");
  fs::path keep = exe;
  exe = env.path("nowhere/daderururariz");
  EXPECT_FALSE(s->selfTryApply());
  EXPECT_TRUE(std::string(s->status()["error"]).starts_with("can't replace daderururariz (")) << s->status()["error"];
  exe = keep;

  // the ready file edited after its checks is not put in place
  ASSERT_EQ(check(), "");
  writeFileAtomic(selfDir() / "DaderururAriz-3.43.5", programBytes("3.43.5") + "tampered");
  EXPECT_FALSE(s->selfTryApply());
  EXPECT_EQ(s->status()["error"], "the downloaded Ostrevane Vorn changed on disk - thrown away");
  EXPECT_TRUE(readFile(exe) == programBytes(shell::kVersion));
}

TEST_F(SelfTest, LoopPassesAndTheSwitch) {
  serve("3.43.5");
  cfg.NoSelfUpdate = true;
  EXPECT_FALSE(s->pass(cfg));
  EXPECT_EQ(state(), "off");
  EXPECT_EQ(hub.count("GET", "/api/vorn/latest"), 0u);
  cfg.NoSelfUpdate = false;
  EXPECT_TRUE(s->pass(cfg));
  EXPECT_EQ(started.size(), 1u);
  s->notTakenOver();
  EXPECT_EQ(state(), "error");
  EXPECT_EQ(s->status()["error"], "the new version didn't start; it will be used next time Ostrevane Vorn starts");
}

// A check that found the Hub away names that Hub. Another Hub in the settings drops it at
// once (the page no longer names the old Hub beside the new address), wakes the loop, and
// the next pass asks the new Hub; a check of the old Hub still under way when the address
// changed doesn't put its outcome back.
TEST_F(SelfTest, AnotherHubDropsWhatTheOldOneSaidAndIsCheckedAtOnce) {
  fakehub::FakeHub second;
  cfg.HubURL = "http://127.0.0.1:1";  // nothing listens there
  EXPECT_NE(check(), "");
  nlohmann::json st = s->status();
  EXPECT_EQ(st["state"], "error");
  EXPECT_EQ(st.value("away", ""), "The Hub at http://127.0.0.1:1 can't be reached");

  s->hubChanged("http://127.0.0.1:1/");  // the same Hub written another way: nothing changes
  EXPECT_EQ(s->status().value("away", ""), "The Hub at http://127.0.0.1:1 can't be reached");
  std::atomic<int> pokes{0};
  s->onHubChange([&] { ++pokes; });
  EXPECT_EQ(pokes, 0);

  cfg.HubURL = second.url();
  s->hubChanged(cfg.HubURL);
  st = s->status();
  EXPECT_EQ(st["state"], "checking");
  EXPECT_EQ(st["error"], "");
  EXPECT_FALSE(st.contains("away")) << st;
  EXPECT_EQ(pokes, 1) << "the loop is asked for a pass";

  // The next pass asks the new Hub at once, though a check failed moments ago.
  second.on("GET", "/api/mod/pubkey", Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
  second.on("GET", "/api/vorn/latest", Reply::json(testsign::record(key, testsign::kVornTag, shell::kVersion,
                                                                      programBytes(shell::kVersion), "/dl/vorn")));
  EXPECT_FALSE(s->pass(cfg));
  EXPECT_EQ(second.count("GET", "/api/vorn/latest"), 1u);
  EXPECT_EQ(state(), "uptodate");

  // Saved by another road: the pass itself sees the settings name another Hub.
  cfg.HubURL = "http://127.0.0.1:1";
  EXPECT_FALSE(s->pass(cfg));
  EXPECT_EQ(s->status().value("away", ""), "The Hub at http://127.0.0.1:1 can't be reached");

  // A check of the old Hub that ends after the address changed: its failure isn't kept.
  hub.on("GET", "/api/vorn/latest", [&](const fakehub::Seen&) {
    s->hubChanged(second.url());  // saved while the old Hub was being asked
    return Reply::error(503, "");
  });
  cfg.HubURL = hub.url();
  EXPECT_NE(check(), "");
  st = s->status();
  EXPECT_EQ(st["state"], "checking") << st;
  EXPECT_FALSE(st.contains("away")) << st;
  EXPECT_EQ(st["error"], "");
}

// The loop sets its poke some seconds after the start: a Hub changed before still gets
// its pass at once, when the poke is set; after that each change asks for one.
TEST_F(SelfTest, AHubChangedBeforeTheLoopStartsIsCheckedAsItStarts) {
  s->hubChanged("http://127.0.0.1:1");
  int pokes = 0;
  s->onHubChange([&] { ++pokes; });
  EXPECT_EQ(pokes, 1);
  s->onHubChange([&] { ++pokes; });  // set again: the change was passed on already
  EXPECT_EQ(pokes, 1);
  s->hubChanged("http://127.0.0.1:2");
  EXPECT_EQ(pokes, 2);
}

TEST(VersionMarker, TheProgramsVersionComesFromItsMarker) {
  EXPECT_STREQ(shell::kVersion, "3.43.4");
  testing::Env env;
  writeFileAtomic(env.path("p"), std::string(3 << 20, 'x') + "OVVORNVERSION=9.1;" + std::string(100, 'y'));
  EXPECT_TRUE(hasVersionMarker(env.path("p"), "9.1"));
  EXPECT_FALSE(hasVersionMarker(env.path("p"), "9"));
  EXPECT_FALSE(hasVersionMarker(env.path("missing"), "9.1"));
}

}  // namespace
}  // namespace ov::updates
