#include "bridge/bus_loop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <pugixml.hpp>

#include "base/files.h"
#include "bridge/bridge_test_env.h"
#include "bridge/feature_hooks.h"
#include "hub/hub_request.h"

namespace ov::bridge {
namespace {
using namespace std::chrono_literals;
using testing::setMTime;

// A bus with a fixed clock, recorded sleeps and an echo handler.
struct BusFixture {
  testing::BridgeEnv env;
  fs::path G = env.useGame();
  fs::path V = shell::vornFolder(G);
  Clock::time_point now = Clock::now();
  Steady::time_point mono = Steady::now();
  std::vector<std::chrono::milliseconds> sleeps;
  bool idle = false, fast = false;
  std::function<void()> inject;  // runs at the start of each pass (via the idle probe)
  std::atomic<int> handled{0};
  std::mutex seenMu;
  std::map<std::string, std::string> playerSeen;  // request id -> the player name of its settings
  std::function<void(std::chrono::milliseconds)> onSleep;  // runs at each recorded sleep
  BusShared shared;
  Bus bus{BusDeps{.now = [this] { return now; },
                  .mono = [this] { return mono; },
                  .sleep =
                      [this](std::chrono::milliseconds d) {
                        sleeps.push_back(d);
                        if (onSleep) onSleep(d);
                      },
                  .idle =
                      [this] {
                        if (inject) inject();
                        return idle;
                      },
                  .fast = [this] { return fast; },
                  .handle =
                      [this](const fs::path&, const fs::path&, const shell::Config& c, const Request& r) {
                        ++handled;
                        {
                          std::scoped_lock l(seenMu);
                          playerSeen[r.ID] = c.PlayerName;
                        }
                        Response res;
                        res.ID = r.ID, res.Kind = r.Kind, res.OK = true;
                        res.add("echo", r.get("x"));
                        return res;
                      },
                  .ticks = false},
          &shared};

  void request(const std::string& file, const std::string& id, const std::string& kind = "k") {
    env.write(V / "outbox" / file, "<req id=\"" + id + "\" kind=\"" + kind + "\"><f name=\"x\">" + id + "</f></req>");
  }
  PassPlan pass() {
    auto p = bus.pass();
    bus.waitIdle();
    return p;
  }
  // The clocks move on by d between passes.
  void later(std::chrono::milliseconds d) {
    now += d;
    mono += d;
  }
  int64_t statusSeq() {
    auto text = readFile(V / "status.xml");
    if (!text) return -1;
    pugi::xml_document d;
    if (!d.load_string(text->c_str())) return -1;
    return d.child("status").attribute("seq").as_llong();
  }
  bool replied(const std::string& id) { return fileExists(V / "inbox" / (id + ".xml")); }
  std::vector<std::string> outbox() {
    std::vector<std::string> n;
    for (auto& e : fs::directory_iterator(V / "outbox")) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
};

TEST(BusPass, Rhythm) {
  BusFixture f;
  auto p = f.bus.runOnce();
  EXPECT_TRUE(p.folder);
  EXPECT_EQ(f.sleeps, std::vector<std::chrono::milliseconds>{700ms});

  f.sleeps.clear();
  f.fast = true;
  f.request("a.xml", "a");
  p = f.bus.runOnce();
  f.bus.waitIdle();
  EXPECT_EQ(p.fastScans, 20);
  EXPECT_EQ(f.sleeps, std::vector<std::chrono::milliseconds>(20, 35ms));  // then the next pass at once
  EXPECT_TRUE(f.replied("a"));

  f.sleeps.clear();
  f.idle = true;  // idleness wins over the fast scans
  p = f.bus.runOnce();
  EXPECT_EQ(p.fastScans, 0);
  EXPECT_EQ(f.sleeps, std::vector<std::chrono::milliseconds>{3000ms});
}

// The features' per-pass work and their fast-scan wishes reach them through the hook
// lists, in the order given; a bus without ticks, or without a folder, runs no work.
TEST(BusPass, HooksInTheirOrder) {
  FeatureHooks saved = featureHooks();
  std::vector<std::string> seen;
  bool wantFast = false;
  auto& h = featureHooks();
  h.busPass = {[&](const fs::path& V, const fs::path&) {
                 seen.push_back("work 1 " + V.filename().string());
                 return 0ms;
               },
               [&](const fs::path&, const fs::path& G) {
                 seen.push_back("work 2 " + G.filename().string());
                 return 0ms;
               }};
  h.fastScans = {[&] {
                   seen.push_back("fast 1");
                   return wantFast;
                 },
                 [&] {
                   seen.push_back("fast 2");
                   return false;
                 }};
  {
    BusFixture f;  // ticks off, its own fast probe: the hooks stay out
    f.pass();
    EXPECT_TRUE(seen.empty());
  }
  testing::BridgeEnv env;
  fs::path G = env.useGame();
  BusShared shared;
  BusDeps deps;
  deps.sleep = [](std::chrono::milliseconds) {};
  deps.idle = [] { return false; };
  deps.handle = [](const fs::path&, const fs::path&, const shell::Config&, const Request& r) {
    Response res;
    res.ID = r.ID;
    return res;
  };
  Bus bus(deps, &shared);
  auto p = bus.pass();
  const std::string v = shell::vornFolder(G).filename().string(), g = G.filename().string();
  EXPECT_EQ(seen, (std::vector<std::string>{"work 1 " + v, "work 2 " + g, "fast 1", "fast 2"}));
  EXPECT_EQ(p.fastScans, 0);
  seen.clear();
  wantFast = true;
  p = bus.pass();
  EXPECT_EQ(seen, (std::vector<std::string>{"work 1 " + v, "work 2 " + g, "fast 1"}));
  EXPECT_EQ(p.fastScans, 20);
  featureHooks() = saved;
}

// A pass that finds nothing changed waits for a change until the first duty it knows
// of is due, on the rhythm's grid, so each duty still comes on the pass it came on: the
// status file every fifth pass, a feature's work when it says. A pass that found a
// change, one whose watches are just starting, or one with a request under way keeps
// the rhythm.
TEST(BusPass, QuietPassesWaitUntilTheirFirstDuty) {
  BusFixture f;
  EXPECT_EQ(f.pass().quiet, 0ms);  // the watches start
  // (the first pass made the folders the bus keeps: the next one sees them change)
  PassPlan p = f.pass();
  if (p.quiet == 0ms) p = f.pass();
  EXPECT_EQ(p.quiet, 3500ms);  // the status is due 3 s after the first pass
  EXPECT_EQ(f.statusSeq(), 1);
  f.later(700ms);
  EXPECT_EQ(f.pass().quiet, 2800ms);
  f.later(2800ms);
  EXPECT_EQ(f.pass().quiet, 3500ms);
  EXPECT_EQ(f.statusSeq(), 2);  // written 3.5 s after the first, as five passes apart
  f.request("a.xml", "a");
  EXPECT_EQ(f.pass().quiet, 0ms);  // a request came
  EXPECT_TRUE(f.replied("a"));
  // A feature's work due sooner than the status sets the wait; one at every pass the rhythm.
  FeatureHooks saved = featureHooks();
  for (const auto& [due, quiet] : {std::pair{1000ms, 1400ms}, {200ms, 0ms}, {0ms, 0ms}, {1h, 3500ms}}) {
    featureHooks().busPass = {[due = due](const fs::path&, const fs::path&) { return due; }};
    BusFixture g;
    Bus bus(BusDeps{.mono = [&g] { return g.mono; }, .sleep = [](auto) {}, .idle = [] { return false; }}, &g.shared);
    bus.pass(), bus.pass();
    EXPECT_EQ(bus.pass().quiet, quiet) << due.count();
  }
  featureHooks() = saved;
}

// The wait of a quiet pass ends at the changes that wake the bus: a request, or the mod's
// files beside the folders; not at the files the bus itself rewrites, nor at the
// program's replies and pictures.
TEST(BusPass, WhatWakesAQuietWait) {
  BusFixture f;
  f.pass();
  const std::string V = f.V.native(), outbox = (f.V / "outbox").native();
  const struct {
    std::string dir, name;
    bool wakes;
  } cases[] = {
      {outbox, "a.xml", true},
      {outbox, ".a.xml.12.3.tmp", true},  // even a request still being written
      {V, "pcmedia_watch.xml", true},
      {V, "outbox", true},
      {V, "status.xml", false},
      {V, "netradio.xml", false},
      {V, ".status.xml.12.3.tmp", false},
      {(f.V / "inbox").native(), "a.xml", false},
      {(f.V / "thumbs").native(), "p.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(f.bus.wakes(c.dir, c.name), c.wakes) << c.dir << " " << c.name;
}

// The program's bus waits on its folder watch: a request written while it waits ends
// the wait, the bus's own status file does not (that wait runs out). Each file is
// written at the end of the pass, after its scan and before its wait, so it is there
// when the wait starts: the verdict never rests on the machine's speed.
TEST(BusPass, AQuietWaitEndsAtARequestNotAtTheStatusFile) {
  testing::BridgeEnv env;
  const fs::path G = env.useGame(), V = shell::vornFolder(G);
  BusShared shared;
  Steady::time_point mono = Steady::now();  // the bus's clock, moved by hand
  std::function<void()> atEnd;
  Bus bus(BusDeps{.mono = [&] { return mono; },
                  .idle =
                      [&] {
                        if (atEnd) std::exchange(atEnd, nullptr)();
                        return false;
                      },
                  .handle =
                      [](const fs::path&, const fs::path&, const shell::Config&, const Request& r) {
                        Response res;
                        res.ID = r.ID, res.OK = true;
                        return res;
                      },
                  .ticks = false},
          &shared);
  for (int i = 0; i < 3 && bus.pass().quiet == 0ms; ++i) {
  }
  // 1.6 s on, the status is due in 1.4 s: the wait that its rewrite does not end runs out.
  mono += 1600ms;
  atEnd = [&] { writeFileAtomic(V / "status.xml", "<status/>"); };
  PassPlan p = bus.runOnce();
  EXPECT_EQ(p.quiet, 1400ms);
  EXPECT_FALSE(p.woke);
  atEnd = [&] { env.write(V / "outbox" / "a.xml", "<req id=\"a\" kind=\"k\"></req>"); };
  p = bus.runOnce();
  EXPECT_EQ(p.quiet, 1400ms);
  EXPECT_TRUE(p.woke);
  bus.runOnce();  // the pass after the wake reads it
  bus.waitIdle();
  EXPECT_TRUE(fileExists(V / "inbox" / "a.xml"));
}

// Passes keep what they can from the pass before: none of it may hide a change.
TEST(BusPass, SettingsChangedBetweenPassesReachTheNextRequests) {
  BusFixture f;
  auto setPlayer = [](const std::string& name) {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.cfg.PlayerName = name;
  };
  auto seen = [&](const std::string& id) {
    std::scoped_lock l(f.seenMu);
    return f.playerSeen.count(id) ? f.playerSeen[id] : "<not handled>";
  };
  setPlayer("Ann");
  f.request("a.xml", "a");
  f.pass();
  EXPECT_EQ(seen("a"), "Ann");
  // Only read since: the same settings.
  shell::c0();
  f.request("b.xml", "b");
  f.pass();
  EXPECT_EQ(seen("b"), "Ann");
  setPlayer("Bob");
  f.request("c.xml", "c");
  f.pass();
  EXPECT_EQ(seen("c"), "Bob");
  // The fast scans go on with their pass's settings; the pass after them has the new ones.
  f.fast = true;
  f.onSleep = [&](std::chrono::milliseconds) {
    if (f.sleeps.size() == 3) {
      setPlayer("Cy");
      f.request("d.xml", "d");
    }
  };
  f.bus.runOnce();
  f.bus.waitIdle();
  EXPECT_EQ(seen("d"), "Bob");
  f.request("e.xml", "e");
  f.pass();
  EXPECT_EQ(seen("e"), "Cy");
}

// A request written during the fast scans is taken by the next of them, not a pass later.
TEST(BusPass, FastScansSeeFilesWrittenAfterThePass) {
  BusFixture f;
  f.fast = true;
  f.onSleep = [&](std::chrono::milliseconds) {
    if (f.sleeps.size() == 5) f.request("late.xml", "late");
  };
  auto p = f.bus.runOnce();
  f.bus.waitIdle();
  EXPECT_EQ(p.accepted, 1);
  EXPECT_TRUE(f.replied("late"));
}

// Whatever of the exchange folder someone removed is there again after the next pass,
// status.xml included, and the bus answers in it as before.
TEST(BusPass, RemovedFoldersAreMadeAgain) {
  const char* removed[] = {"outbox", "inbox", ".", "inbox-and-outbox"};
  for (const char* what : removed) {
    BusFixture f;
    f.pass();
    std::string w = what;
    if (w == "inbox-and-outbox") {
      fs::remove_all(f.V / "inbox");
      fs::remove_all(f.V / "outbox");
    } else {
      fs::remove_all(w == "." ? f.V : f.V / w);
    }
    f.later(3s);
    f.pass();
    EXPECT_TRUE(fs::is_directory(f.V / "outbox")) << what;
    EXPECT_TRUE(fs::is_directory(f.V / "inbox")) << what;
    EXPECT_TRUE(fileExists(f.V / "status.xml")) << what;
    EXPECT_EQ(f.statusSeq(), 2) << what;
    f.request("r.xml", "r");
    f.later(1s);
    f.pass();
    EXPECT_TRUE(f.replied("r")) << what;
  }
}

// Idle passes skip what the watches vouch for; whatever the mod does between passes is
// still taken by the next one.
TEST(BusPass, RequestsWrittenBetweenQuietPassesAreTakenByTheNext) {
  BusFixture f;
  const fs::path out = f.V / "outbox";
  struct Case {
    const char* what;
    std::function<void()> write;
  } cases[] = {
      {"renamed in", [&] {
         f.env.write(out / ".a.tmp", "<req id=\"a\" kind=\"k\"/>");
         fs::rename(out / ".a.tmp", out / "a.xml");
       }},
      {"written in place", [&] { f.request("b.xml", "b"); }},
      {"a rejected file made a request", [&] {
         f.env.write(out / "c.xml", "<req kind=");
         f.later(700ms);
         f.pass();
         f.request("c.xml", "c");
       }},
  };
  f.pass();
  for (const auto& c : cases) {
    for (int i = 0; i < 2; ++i) {
      f.later(700ms);
      f.pass();
    }
    c.write();
    f.later(700ms);
    f.pass();
    EXPECT_EQ(f.outbox(), std::vector<std::string>{}) << c.what;
  }
  EXPECT_TRUE(f.replied("a"));
  EXPECT_TRUE(f.replied("b"));
  EXPECT_TRUE(f.replied("c"));
}

// A bus whose watch never reports a change: what it finds, a full look found.
std::unique_ptr<Bus> blindBus(BusFixture& f) {
  return std::make_unique<Bus>(BusDeps{.now = [&f] { return f.now; },
                                       .mono = [&f] { return f.mono; },
                                       .sleep = [](std::chrono::milliseconds) {},
                                       .idle = [] { return false; },
                                       .fast = [] { return false; },
                                       .handle =
                                           [](const fs::path&, const fs::path&, const shell::Config&, const Request& r) {
                                             Response res;
                                             res.ID = r.ID, res.OK = true;
                                             return res;
                                           },
                                       .ticks = false,
                                       .unchanged = [](const fs::path&) { return true; }},
                               &f.shared);
}

// Where a watch misses a change, the full look every few seconds still finds it.
TEST(BusPass, FullLookFindsWhatNoWatchReported) {
  BusFixture f;
  auto owned = blindBus(f);
  Bus& blind = *owned;
  blind.pass();  // a folder's first pass looks at everything
  f.request("a.xml", "a");
  f.later(kFullLookEvery - 1s);
  blind.pass();
  blind.waitIdle();
  EXPECT_FALSE(f.replied("a"));  // the watch said nothing changed
  f.later(1s);
  blind.pass();
  blind.waitIdle();
  EXPECT_TRUE(f.replied("a"));
}

// While the watch vouches for the folders, idle passes (3 s apart) look at the whole
// exchange folder once a minute, not every other pass.
TEST(BusPass, IdlePassesLookAtEverythingOnceAMinute) {
  BusFixture f;
  auto blind = blindBus(f);
  blind->pass();
  f.request("a.xml", "a");
  for (int i = 1; i < 20; ++i) {
    f.later(3s);
    blind->pass();
    blind->waitIdle();
    ASSERT_FALSE(f.replied("a")) << "a full look after " << 3 * i << " s";
  }
  f.later(3s);
  blind->pass();
  blind->waitIdle();
  EXPECT_TRUE(f.replied("a"));
}

// A new game folder moves the bus with it at the next pass.
TEST(BusPass, FollowsTheGameFolder) {
  BusFixture f;
  f.request("a.xml", "a");
  f.pass();
  EXPECT_TRUE(f.replied("a"));
  const fs::path G2 = f.env.useGame("other-game");
  const fs::path V2 = shell::vornFolder(G2);
  f.later(3s);
  auto p = f.pass();
  EXPECT_EQ(p.V, V2);
  EXPECT_EQ(p.G, G2);
  EXPECT_TRUE(fileExists(V2 / "status.xml"));
  f.env.write(V2 / "outbox" / "b.xml", "<req id=\"b\" kind=\"k\"/>");
  f.pass();
  EXPECT_TRUE(fileExists(V2 / "inbox" / "b.xml"));
  EXPECT_FALSE(f.replied("b"));
}

TEST(BusPass, NoFolderDoesNoFileWork) {
  testing::BridgeEnv env;
  {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.gameOK = false;
    st.cfg.GameFolder = "";
  }
  std::vector<std::chrono::milliseconds> sleeps;
  bool idle = false;
  BusShared shared;
  Bus bus(BusDeps{.sleep = [&](auto d) { sleeps.push_back(d); }, .idle = [&] { return idle; },
                  .fast = [] { return true; }, .ticks = false},
          &shared);
  EXPECT_FALSE(bus.runOnce().folder);
  idle = true;
  bus.runOnce();
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{700ms, 3000ms}));  // never the fast scans
  EXPECT_EQ(bus.status().seq(), 0);
}

TEST(BusScan, FileRules) {
  BusFixture f;
  std::string id65(65, 'a');
  f.request("1-ok.xml", "ok1");
  f.request("2-upper.XML", "up");
  f.request("3-slash.xml", "a/b");
  f.request("4-dots.xml", "..");
  f.request("5-long.xml", id65);
  f.request("6-dup.xml", "ok1");
  f.env.write(f.V / "outbox" / "7-half.xml", "<req id=\"h\" kind=");
  f.env.write(f.V / "outbox" / "8-noid.xml", "<req kind=\"k\"/>");
  f.env.write(f.V / "outbox" / "9-junk.xml", std::string(10 << 20, 'z'));
  f.env.write(f.V / "outbox" / "a-utf8.xml", "<req id=\"\xff\xfe\" kind=\"k\"/>");
  f.pass();
  EXPECT_EQ(f.handled, 1);
  EXPECT_TRUE(f.replied("ok1"));
  EXPECT_EQ(f.outbox(), (std::vector<std::string>{"2-upper.XML", "7-half.xml", "8-noid.xml", "9-junk.xml"}));

  // Malformed files go 30 s after the bus first saw them fail.
  f.later(31s);
  f.pass();
  EXPECT_EQ(f.outbox(), std::vector<std::string>{"2-upper.XML"});
  EXPECT_EQ(f.handled, 1);

  // Never answered twice, also when the file comes back.
  fs::remove(f.V / "inbox" / "ok1.xml");
  f.request("b.xml", "ok1");
  f.pass();
  EXPECT_FALSE(f.replied("ok1"));
}

TEST(BusScan, SeenSetStartsOver) {
  BusShared b;
  EXPECT_TRUE(noteSeen(b, "first"));
  EXPECT_FALSE(noteSeen(b, "first"));
  for (size_t i = 1; i < kSeenLimit; ++i) noteSeen(b, "id" + std::to_string(i));
  EXPECT_EQ(b.seenIDs.size(), kSeenLimit);
  EXPECT_TRUE(noteSeen(b, "new"));   // the set starts over here
  EXPECT_TRUE(noteSeen(b, "first"));  // so an old id is handled again
}

TEST(BusClean, Ages) {
  BusFixture f;
  struct Case {
    const char* path;
    std::chrono::seconds age;
    bool stays;
  } cases[] = {
      {"inbox/new.xml", 590s, true},
      {"inbox/old.xml", 601s, false},
      {"thumbs/new.jpg", 86000s, true},
      {"thumbs/old.jpg", 86401s, false},
  };
  for (auto& c : cases) {
    f.env.write(f.V / c.path, "x");
    setMTime(f.V / c.path, f.now - c.age);
  }
  cleanInbox(f.V, f.now);
  for (auto& c : cases) EXPECT_EQ(fileExists(f.V / c.path), c.stays) << c.path;
}

// Old replies and thumbnails go on time also when nothing in their folders changed.
TEST(BusClean, OldEntriesGoOnQuietPasses) {
  BusFixture f;
  struct Case {
    const char* path;
    std::chrono::seconds age;
  } cases[] = {{"inbox/r.xml", 599s}, {"thumbs/t.jpg", 86399s}};
  for (auto& c : cases) {
    f.env.write(f.V / c.path, "x");
    setMTime(f.V / c.path, f.now - c.age);
  }
  f.pass();
  f.later(700ms);
  f.pass();
  for (auto& c : cases) EXPECT_TRUE(fileExists(f.V / c.path)) << c.path;
  f.later(700ms);
  f.pass();
  for (auto& c : cases) EXPECT_FALSE(fileExists(f.V / c.path)) << c.path;
}

// An entry's own time (a link's, not its target's).
void setOwnTime(const fs::path& p, Clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec ts[2] = {{time_t(ns / 1000000000), long(ns % 1000000000)}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Every entry below dir, links as links.
std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
    out.push_back(it->path().lexically_relative(dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

// A folder elsewhere with a file three days old and an old folder holding a new file.
fs::path oldTarget(const fs::path& at, Clock::time_point now) {
  fs::create_directories(at / "oldsub");
  writeFileAtomic(at / "old.txt", "x");
  writeFileAtomic(at / "oldsub" / "new.txt", "x");
  setOwnTime(at / "old.txt", now - 72h);
  setOwnTime(at / "oldsub", now - 72h);
  return at;
}
const std::vector<std::string> kWholeTarget{"old.txt", "oldsub", "oldsub/new.txt"};

// A link in place of inbox or thumbs (a mod's, or a junction a user made) is removed as a
// link and a real folder made; the folder it pointed to keeps every file, by the clean-up
// alone and by the bus's passes, and replies go to the real inbox.
TEST(BusClean, LinksInPlaceOfFoldersAreReplaced) {
  for (const char* name : {"inbox", "thumbs"})
    for (bool byPass : {false, true}) {
      BusFixture f;
      f.pass();
      const fs::path target = oldTarget(f.env.dir.path() / "elsewhere", f.now);
      fs::remove_all(f.V / name);
      fs::create_directory_symlink(target, f.V / name);
      if (byPass) {
        f.request("r.xml", "r");
        f.later(3s);
        f.pass();
        f.later(5s);
        f.pass();
      } else {
        cleanInbox(f.V, f.now);
      }
      EXPECT_EQ(tree(target), kWholeTarget) << name << " " << byPass;
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(f.V / name))) << name << " " << byPass;
      if (byPass) EXPECT_TRUE(fileExists(f.V / "inbox" / "r.xml")) << name;
    }
}

// Old links inside inbox and thumbs go as links, whatever they point to; a new link to
// an old folder stays (its own time counts); an old folder goes with what it holds,
// without going through a link inside it.
TEST(BusClean, OldLinksInsideGoAsLinks) {
  BusFixture f;
  f.pass();
  const fs::path target = oldTarget(f.env.dir.path() / "elsewhere", f.now);
  for (const char* name : {"inbox", "thumbs"}) {
    const fs::path d = f.V / name;
    fs::create_directories(d / "olddir");
    fs::create_directory_symlink(target, d / "old-link");
    fs::create_directory_symlink(target, d / "new-link");
    fs::create_directory_symlink(target, d / "olddir" / "inner-link");
    setOwnTime(d / "old-link", f.now - 72h);
    setOwnTime(d / "olddir" / "inner-link", f.now - 72h);
    setOwnTime(d / "olddir", f.now - 72h);
  }
  cleanInbox(f.V, f.now);
  for (const char* name : {"inbox", "thumbs"}) EXPECT_EQ(tree(f.V / name), std::vector<std::string>{"new-link"}) << name;
  EXPECT_EQ(tree(target), kWholeTarget);
}

// What a killed atomic write leaves behind goes once its writer is gone, however young,
// in the exchange folder, the folders below it and the configuration folder: a process
// that ended, or one that started after the file was last written (its id given again).
// A write of a process that still runs stays however old, and so does every other name.
TEST(BusClean, TemporaryFilesOfKilledWrites) {
  BusFixture f;
  const fs::path C = shell::configDir();
  // A writer that is certainly gone: a child that ended and was reaped.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string self = std::to_string(::getpid()), gone = std::to_string(dead);
  struct Case {
    fs::path path;
    std::chrono::seconds age;
    bool stays;
  } cases[] = {
      {C / (".config.json." + gone + ".7.tmp"), 5s, false},
      {C / (".config.json." + self + ".8.tmp"), 0s, true},  // a write of this process, under way
      {C / (".config.json." + self + ".9.tmp"), 86400s, false},  // before this process began
      {C / "config.json", 9999s, true},
      {f.V / (".status.xml." + gone + ".0.tmp"), 3600s, false},
      {f.V / "p" / "k1" / (".social.xml." + gone + ".3.tmp"), 5s, false},
      {f.V / "avatars" / (".00000000000000aa_r.png." + gone + ".9.tmp"), 3600s, false},
      {f.V / "inbox" / (".r1.xml." + gone + ".2.tmp"), 601s, false},
      {f.V / (".live.xml." + self + ".4.tmp"), 0s, true},
      {f.V / ".live.xml.1.5.tmp", 5s, true},  // the machine's first process, running since before
      {f.V / (".status.xml." + gone + ".tmp"), 3600s, true},  // not our form: one number only
      {f.V / ".notes.tmp", 3600s, true},
      {f.V / ("status.xml." + gone + ".0.tmp"), 3600s, true},  // no leading dot
      {f.V / (".status.xml." + gone + ".0x.tmp"), 3600s, true},
      {f.V / "p" / "k1" / "social.xml", 3600s, true},
  };
  for (auto& c : cases) {
    f.env.write(c.path, "x");
    setMTime(c.path, f.now - c.age);
  }
  // A link of the temporary form is not ours to follow or remove, nor what it names.
  fs::create_symlink(C / "config.json", f.V / (".link.xml." + gone + ".1.tmp"));
  f.pass();
  for (auto& c : cases) EXPECT_EQ(fs::exists(c.path), c.stays) << c.path;
  EXPECT_TRUE(fs::is_symlink(f.V / (".link.xml." + gone + ".1.tmp")));

  // Later kills are swept at the next round, not at every pass.
  const fs::path late = f.V / (".status.xml." + gone + ".18.tmp");
  f.env.write(late, "x");
  setMTime(late, f.now - 5s);
  f.later(1s);
  f.pass();
  EXPECT_TRUE(fs::exists(late));
  f.later(kTempSweepEvery);
  f.pass();
  EXPECT_FALSE(fs::exists(late));
}

TEST(Status, DueEveryThreeSecondsAndAttributeOrder) {
  BusFixture f;
  fs::create_directories(f.V);
  {
    // Downloads other tests of this binary left in the shared record would add children.
    auto& b = busShared();
    std::scoped_lock l(b.mu);
    b.downloadOrder.clear();
    b.downloads.clear();
  }
  StatusWriter w;
  shell::Config c;
  c.AIOn = true;
  c.AIKey = "  ";
  c.VideoOn = true;
  EXPECT_TRUE(w.write(f.V, c, f.now, f.mono));
  EXPECT_FALSE(w.write(f.V, c, f.now + 2900ms, f.mono + 2900ms));
  EXPECT_EQ(w.seq(), 1);
  EXPECT_TRUE(w.write(f.V, c, f.now + 3s, f.mono + 3s));
  EXPECT_EQ(w.seq(), 2);

  auto text = readFile(f.V / "status.xml");
  ASSERT_TRUE(text);
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(text->c_str()));
  std::vector<std::string> names;
  for (auto a : d.child("status").attributes()) names.push_back(a.name());
  EXPECT_EQ(names, (std::vector<std::string>{"time", "version", "ai", "aiName", "video", "hub", "hubName", "hubCode",
                                             "crof", "messages", "boards", "dealer", "folv", "stories", "calls",
                                             "games", "aiLeft", "seq", "epoch", "proto"}));
  auto s = d.child("status");
  EXPECT_STREQ(s.attribute("ai").value(), "false");  // blank key
  EXPECT_STREQ(s.attribute("aiName").value(), "Claude");
  EXPECT_STREQ(s.attribute("seq").value(), "2");
  EXPECT_STREQ(s.attribute("proto").value(), "2");
  EXPECT_STREQ(s.attribute("version").value(), "3.43.4");
  EXPECT_EQ(std::string(s.attribute("time").value()).size(), 19u);
  EXPECT_TRUE(text->ends_with("></status>"));  // no downloads: never self-closing
}

// The game reads status.xml at its own start, which can follow a power cut before this
// program runs again: each write, the first and those over an old file, waits for the
// disk before its file takes the name, never trading places unwaited.
TEST(Status, EachWriteIsOnTheDiskBeforeItTakesTheName) {
  BusFixture f;
  fs::create_directories(f.V);
  // In order: each wait for the disk that happens (with whether the file then holds a
  // whole status document, read through the write's own descriptor) and each rename.
  std::vector<std::string> seen;
  setFileSyncForTests([&](int fd, const fs::path& t) {
    if (t == f.V / "status.xml") {
      const std::string held = readFile("/proc/self/fd/" + std::to_string(fd)).value_or("");
      seen.push_back(held.find("<status ") != std::string::npos && held.ends_with("></status>") ? "synced whole"
                                                                                                : "synced torn");
    }
    return ::fsync(fd);
  });
  setFileReplaceSeenForTests([&](const fs::path& t, FileReplace how) {
    if (t == f.V / "status.xml") seen.push_back(how == FileReplace::waitedRename ? "renamed" : "put in place unwaited");
  });
  StatusWriter w;
  shell::Config c;
  EXPECT_TRUE(w.write(f.V, c, f.now, f.mono));
  EXPECT_TRUE(w.write(f.V, c, f.now + 3s, f.mono + 3s));
  setFileReplaceSeenForTests({});
  setFileSyncForTests({});
  EXPECT_EQ(seen, (std::vector<std::string>{"synced whole", "renamed", "synced whole", "renamed"}));
}

TEST(Status, WallClockStepsDoNotStopOrRushIt) {
  BusFixture f;
  fs::create_directories(f.V);
  StatusWriter w;
  shell::Config c;
  EXPECT_TRUE(w.write(f.V, c, f.now, f.mono));
  // The wall clock is set back an hour: the next write still comes 3 s later.
  EXPECT_FALSE(w.write(f.V, c, f.now - 1h + 1s, f.mono + 1s));
  EXPECT_TRUE(w.write(f.V, c, f.now - 1h + 3s, f.mono + 3s));
  EXPECT_TRUE(w.write(f.V, c, f.now - 1h + 6s, f.mono + 6s));
  // Set forward a day: no extra write before 3 s have really passed.
  EXPECT_FALSE(w.write(f.V, c, f.now + 24h, f.mono + 7s));
  EXPECT_EQ(w.seq(), 3);
  auto text = readFile(f.V / "status.xml");
  ASSERT_TRUE(text);
  // What is written still shows the wall clock.
  EXPECT_NE(text->find("epoch=\"" + std::to_string(Clock::to_time_t(f.now - 1h + 6s)) + "\""), std::string::npos);
}

TEST(Status, HubBlockedAndDownloads) {
  BusFixture f;
  {
    auto& h = hub::hubStatusRecord();
    std::scoped_lock l(h.mu);
    h.error = "Your account is BANNED";
  }
  {
    auto& b = busShared();
    std::scoped_lock l(b.mu);
    b.downloadOrder = {"d2", "d1"};
    b.downloads["d1"] = {"d1", "One", 1, "done", "videos/d1.mp4", ""};
    b.downloads["d2"] = {"d2", "Two", 0.5, "downloading", "", ""};
  }
  auto rec = statusRecord(shell::Config{}, f.now, 7);
  {
    auto& h = hub::hubStatusRecord();
    std::scoped_lock l(h.mu);
    h.error.clear();
    auto& b = busShared();
    std::scoped_lock l2(b.mu);
    b.downloadOrder.clear();
    b.downloads.clear();
  }
  std::string x = xmlMarshal(rec);
  EXPECT_NE(x.find("hub=\"false\""), std::string::npos);
  EXPECT_NE(x.find("hubBlocked=\"banned\" seq=\"7\""), std::string::npos);
  EXPECT_LT(x.find("id=\"d2\""), x.find("id=\"d1\""));  // start order
  EXPECT_NE(x.find("progress=\"0.5\" state=\"downloading\" file=\"\"></download>"), std::string::npos);
}

TEST(TaskPool, LongTaskDoesNotBlockShortOnes) {
  std::atomic<bool> release{false}, shortDone{false};
  {
    TaskPool pool(8);
    pool.submit([&] {
      while (!release) std::this_thread::sleep_for(1ms);
    });
    pool.submit([&] { shortDone = true; });
    while (!shortDone) std::this_thread::sleep_for(1ms);  // would hang with one worker
    release = true;
    pool.waitIdle();
  }
  // Beyond the cap, work waits its turn and is not lost.
  std::atomic<int> n{0};
  {
    TaskPool one(1);
    for (int i = 0; i < 50; ++i) one.submit([&] { ++n; });
    one.waitIdle();
    EXPECT_EQ(one.threads(), 1u);
  }
  EXPECT_EQ(n, 50);
}

// Files in outbox that are not plain request files must neither stop the bus nor
// keep it from answering the next request.
TEST(BusScan, HostileOutboxEntries) {
  BusFixture f;
  fs::path out = f.V / "outbox";
  fs::create_directories(out);
  fs::create_symlink("/dev/zero", out / "a-zero.xml");
  ASSERT_EQ(::mkfifo((out / "b-fifo.xml").c_str(), 0600), 0);  // nobody writes to it
  f.env.write(out / "c-big.xml", "<req id=\"big\" kind=\"k\">" + std::string(20u << 20, ' ') + "</req>");
  setMTime(out / "c-big.xml", f.now);  // its age counts from the fixed clock, however slow the write
  fs::create_directory(out / "d-dir.xml");
  f.request("e-real.xml", "real");
  fs::create_symlink(out / "e-real.xml", out / "f-link.xml");
  f.request("g-next.xml", "next");
  f.pass();
  EXPECT_TRUE(f.replied("real"));
  EXPECT_TRUE(f.replied("next"));
  EXPECT_EQ(f.handled, 2);
  EXPECT_FALSE(f.replied("big"));  // over the cap: malformed, never answered
  EXPECT_EQ(f.outbox(), (std::vector<std::string>{"a-zero.xml", "b-fifo.xml", "c-big.xml", "d-dir.xml", "f-link.xml"}));
  // Past 30 s the oversized file goes like any malformed one, and the links and the FIFO
  // as entries; the folder is left alone.
  f.later(31s);
  f.pass();
  EXPECT_EQ(f.outbox(), (std::vector<std::string>{"d-dir.xml"}));
  f.request("h-after.xml", "after");
  f.pass();
  EXPECT_TRUE(f.replied("after"));
  EXPECT_GE(f.statusSeq(), 2);
}

// A file that makes no request is parsed once per content, however many passes see it,
// and goes 30 s after the bus first saw it fail on its own clock, also when the file
// claims a time a year ahead; a change of content is judged anew.
TEST(BusScan, UnparsableFileIsJudgedOncePerContent) {
  BusFixture f;
  const fs::path out = f.V / "outbox";
  std::string unclosed;
  for (int i = 0; i < 2000; ++i) unclosed += "<a>";
  f.env.write(out / "a-unclosed.xml", unclosed);
  f.env.write(out / "b-future.xml", "<req id=\"x\" kind=");
  setMTime(out / "b-future.xml", f.now + 8760h);
  f.env.write(out / "c-noid.xml", "<req kind=\"k\"/>");
  f.pass();
  EXPECT_EQ(f.bus.parses(), 3u);
  for (int i = 0; i < 20; ++i) {
    f.later(700ms);
    f.pass();
  }
  EXPECT_EQ(f.bus.parses(), 3u);  // 14 s of passes read none again
  f.env.write(out / "c-noid.xml", "<req kind=\"k2\"/>");
  f.later(700ms);
  f.pass();
  EXPECT_EQ(f.bus.parses(), 4u);
  EXPECT_EQ(f.outbox(), (std::vector<std::string>{"a-unclosed.xml", "b-future.xml", "c-noid.xml"}));
  f.later(16s);  // 30.7 s after the first failure
  f.pass();
  EXPECT_EQ(f.outbox(), std::vector<std::string>{});
  EXPECT_EQ(f.bus.parses(), 4u);

  // Made right before its time is up, a file is answered.
  f.env.write(out / "d-late.xml", "<req id=\"late\" kind=");
  f.pass();
  f.request("d-late.xml", "late");
  f.later(20s);
  f.pass();
  EXPECT_TRUE(f.replied("late"));
}

// Links, FIFOs and folders in the outbox are never opened. The links and the FIFO go as
// entries 30 s after the bus first saw them, and what the links point to stays whole;
// a folder stays, and is logged once.
TEST(BusScan, LinksAndFifosGoWithoutTheirTargets) {
  BusFixture f;
  const fs::path out = f.V / "outbox", elsewhere = f.env.dir.path() / "elsewhere";
  const std::string request = "<req id=\"t\" kind=\"k\"/>";
  f.env.write(elsewhere / "target.xml", request);
  f.env.write(elsewhere / "folder" / "keep.txt", "x");
  f.env.write(out / "d-folder.xml" / "inside.txt", "x");
  fs::create_symlink(elsewhere / "target.xml", out / "a-link.xml");
  fs::create_directory_symlink(elsewhere / "folder", out / "b-folder-link.xml");
  ASSERT_EQ(::mkfifo((out / "c-fifo.xml").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((elsewhere / "fifo").c_str(), 0600), 0);
  fs::create_symlink(elsewhere / "fifo", out / "e-fifo-link.xml");
  const std::vector<std::string> all{"a-link.xml", "b-folder-link.xml", "c-fifo.xml", "d-folder.xml", "e-fifo-link.xml"};
  auto folderLines = [] {
    int n = 0;
    for (const auto& l : shell::state().log) n += l.find("d-folder.xml is a folder") != std::string::npos;
    return n;
  };
  f.pass();
  f.later(29s);
  f.pass();
  EXPECT_EQ(f.outbox(), all);
  f.later(2s);
  f.pass();
  f.later(1s);
  f.pass();
  EXPECT_EQ(f.outbox(), std::vector<std::string>{"d-folder.xml"});
  EXPECT_TRUE(fs::exists(out / "d-folder.xml" / "inside.txt"));
  EXPECT_EQ(f.bus.parses(), 0u);
  EXPECT_EQ(f.handled, 0);
  EXPECT_EQ(readFile(elsewhere / "target.xml"), request);
  EXPECT_TRUE(fs::exists(elsewhere / "folder" / "keep.txt"));
  EXPECT_TRUE(fs::is_fifo(elsewhere / "fifo"));
  EXPECT_EQ(folderLines(), 1);
}

TEST(BusLoop, ThrowingPassIsLoggedOnceAndTheLoopGoesOn) {
  std::vector<std::string> lines;
  setPassLog([&](std::string_view l) { lines.emplace_back(l); });
  BusFixture f;
  int fail = 3;
  f.inject = [&] {
    if (fail > 0) {
      --fail;
      throw std::bad_alloc();
    }
  };
  f.request("a.xml", "a");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(f.bus.loopPass());
  EXPECT_EQ(f.sleeps, std::vector<std::chrono::milliseconds>(3, 700ms));  // the rhythm, not a spin
  f.request("b.xml", "b");
  f.later(3s);
  EXPECT_TRUE(f.bus.loopPass());
  f.bus.waitIdle();
  setPassLog(nullptr);
  EXPECT_TRUE(f.replied("a"));
  EXPECT_TRUE(f.replied("b"));
  EXPECT_EQ(lines, std::vector<std::string>{std::string("bus: ") + std::bad_alloc().what()});
  int64_t seq = f.statusSeq();
  f.later(3s);
  f.bus.loopPass();
  EXPECT_EQ(f.statusSeq(), seq + 1);  // status.xml keeps counting
}

TEST(TaskPool, BurstThreadsRetireDownToTheCore) {
  std::atomic<bool> release{false};
  std::atomic<int> done{0};
  TaskPool pool(64, 2, 20ms);
  for (int i = 0; i < 40; ++i)
    pool.submit([&] {
      while (!release) std::this_thread::sleep_for(1ms);
      ++done;
    });
  EXPECT_EQ(pool.threads(), 40u);
  release = true;
  pool.waitIdle();
  // Not a timing check: waits (bounded) for the extra threads to end.
  for (int i = 0; i < 5000 && pool.threads() > 2; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(pool.threads(), 2u);
  EXPECT_EQ(done, 40);
  // The ended ones are joined without waiting for the next task.
  EXPECT_EQ(pool.reapRetired(), 38u);
  EXPECT_EQ(pool.reapRetired(), 0u);
  // The pool still takes work, and grows again for a new burst.
  pool.submit([&] { ++done; });
  pool.waitIdle();
  EXPECT_EQ(done, 41);
}

}  // namespace
}  // namespace ov::bridge
