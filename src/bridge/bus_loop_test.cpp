#include "bridge/bus_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pugixml.hpp>

#include "base/files.h"
#include "bridge/bridge_test_env.h"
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
  std::vector<std::chrono::milliseconds> sleeps;
  bool idle = false, fast = false;
  std::atomic<int> handled{0};
  BusShared shared;
  Bus bus{BusDeps{.now = [this] { return now; },
                  .sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(d); },
                  .idle = [this] { return idle; },
                  .fast = [this] { return fast; },
                  .handle =
                      [this](const fs::path&, const fs::path&, const shell::Config&, const Request& r) {
                        ++handled;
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

  // Malformed files go once they are more than 30 s old.
  f.now += 31s;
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

TEST(Status, DueEveryThreeSecondsAndAttributeOrder) {
  BusFixture f;
  fs::create_directories(f.V);
  StatusWriter w;
  shell::Config c;
  c.AIOn = true;
  c.AIKey = "  ";
  c.VideoOn = true;
  EXPECT_TRUE(w.write(f.V, c, f.now));
  EXPECT_FALSE(w.write(f.V, c, f.now + 2900ms));
  EXPECT_EQ(w.seq(), 1);
  EXPECT_TRUE(w.write(f.V, c, f.now + 3s));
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

}  // namespace
}  // namespace ov::bridge
