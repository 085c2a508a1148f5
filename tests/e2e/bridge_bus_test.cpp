// The file bus against the real program: a fake game user folder with a fresh beacon,
// requests written the way the mod writes them, replies and status.xml read back.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <random>
#include <thread>

#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using e2e::GameHome;
using e2e::logHas;

// The steps build on each other: replies can only arrive once the log names the game folder and
// the exchange folders exist, so both waits come before the first request.
TEST(BridgeBus, FindsTheGameAndAnswers) {
  GameHome g;
  e2e::Program p(g.opts());
  ASSERT_TRUE(e2e::waitFor([&] { return logHas(p, "the game is using " + g.game.string() + " - connecting there"); }, 15s));
  ASSERT_TRUE(e2e::waitFor([&] { return fs::is_directory(g.mod.exchange() / "inbox"); }, 10s));
  EXPECT_TRUE(fs::is_directory(g.mod.exchange() / "outbox"));

  // With no hub connected, noSuchKind gets the same error as the known kind pool. Only a later
  // test, which sets hubURL, gets the unknown-request text.
  struct Case {
    const char* kind;
    bool ok;
    const char* error;
  } cases[] = {
      {"pool", false, "not connected to a Ostrevane Hub server"},
      {"noSuchKind", false, "not connected to a Ostrevane Hub server"},
      {"zorrinFeed", false, "this page isn't on Ostrevane any more"},
      {"webNav", false, "bad action"},
      {"playInfo", true, ""},
  };
  // Gives the five requests the ids q0 to q4. They must differ, because the bus answers an id only
  // once.
  int n = 0;
  for (auto& c : cases) {
    std::string id = "q" + std::to_string(n++);
    auto r = g.mod.ask(id, c.kind, {{"map", "Riverbend"}});
    ASSERT_TRUE(r) << c.kind;
    EXPECT_EQ(r->id, id);
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->ok, c.ok) << c.kind;
    EXPECT_EQ(r->error, c.error) << c.kind;
    EXPECT_EQ(r->hasError, !c.ok) << c.kind;
  }
  // A failure normally leaves a log line, but the retired zorrinFeed kind is refused in the reply
  // alone.
  EXPECT_TRUE(logHas(p, "pool failed: not connected to a Ostrevane Hub server"));
  EXPECT_TRUE(logHas(p, "webNav failed: bad action"));
  EXPECT_FALSE(logHas(p, "zorrinFeed failed"));

  // status.xml: whole and counting up (its 3 s spacing is a unit test's matter).
  auto s1 = g.mod.status();
  ASSERT_TRUE(s1);
  EXPECT_EQ((*s1)["version"], "3.43.4");
  EXPECT_EQ((*s1)["proto"], "2");
  EXPECT_EQ((*s1)["hub"], "false");
  int64_t seq1 = std::stoll((*s1)["seq"]);
  // Starting at seq1 means a failed read of status.xml leaves the condition false, so the poll
  // simply goes on.
  int64_t seq2 = seq1, epoch2 = 0;
  ASSERT_TRUE(e2e::waitFor(
      [&] {
        auto s2 = g.mod.status();
        if (s2) seq2 = std::stoll((*s2)["seq"]), epoch2 = std::stoll((*s2)["epoch"]);
        return seq2 > seq1;
      },
      15s));
  // Exactly one step: if seq1 is 7, the first newer file seen must say 8. A jump to 9 would mean
  // the program counted or wrote more often than the poll could see.
  EXPECT_EQ(seq2, seq1 + 1);
  // Rewriting on each pass would leave the epochs 0 or 1 apart. Asking for 2 instead of 3 leaves
  // room for rounding to whole seconds.
  EXPECT_GE(epoch2 - std::stoll((*s1)["epoch"]), 2);  // not rewritten on every 700 ms pass

  auto st = p.get("/api/status").json();
  EXPECT_EQ(st["folder"]["why"], "beacon");
  EXPECT_EQ(st["folder"]["dir"], g.game.string());
  EXPECT_TRUE(st["folder"]["beacon"]["fresh"].get<bool>());
  EXPECT_TRUE(st["candidates"].is_array());
  EXPECT_TRUE(st["gameRun"]["watching"].get<bool>());
  EXPECT_TRUE(st["gameRun"].contains("launchError"));
}

// The bus keeps its settings copy while nothing changes; a save on the page must still
// reach what it writes next.
TEST(BridgeBus, SavedSettingsReachTheNextStatus) {
  GameHome g;
  e2e::Program p(g.opts());
  // An empty string means no status could be read yet, which the first wait relies on.
  auto video = [&] {
    auto s = g.mod.status();
    return s ? (*s)["video"] : std::string();
  };
  ASSERT_TRUE(e2e::waitFor([&] { return !video().empty(); }, 15s));
  // The current value is read, not assumed, so the save is a real change and the old file can't
  // satisfy the last wait.
  const bool on = video() == "true";
  const auto place = p.get("/api/status").json()["config"]["place"];  // an empty place is refused
  ASSERT_EQ(p.post("/api/config", nlohmann::json{{"videoOn", !on}, {"place", place}}.dump()).status, 204);
  EXPECT_TRUE(e2e::waitFor([&] { return video() == (on ? "false" : "true"); }, 10s));
}

TEST(BridgeBus, UnknownKindWithHubGoesToTheHubDispatcher) {
  // A loopback address is enough, since the test expects the kind to be refused and needs no
  // working hub behind it.
  GameHome g(nlohmann::json{{"hubURL", "http://127.0.0.1:9/"}});
  e2e::Program p(g.opts());
  auto r = g.mod.ask("h1", "noSuchKind");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->error, "unknown request \"noSuchKind\"");
  EXPECT_TRUE(logHas(p, "noSuchKind failed: unknown request \"noSuchKind\""));
}

TEST(BridgeBus, HostileFiles) {
  GameHome g;
  e2e::Program p(g.opts());
  // An answered request proves the bus is running before the bad files arrive.
  ASSERT_TRUE(g.mod.ask("warm", "playInfo"));
  std::string deep;
  // 200000 unclosed tags, 600000 bytes of pure nesting, which would exhaust the stack of a parser
  // that recurses once per level.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  std::string many = "<req id=\"many\" kind=\"playInfo\">";
  for (int i = 0; i < 20000; ++i) many += "<f name=\"x\">" + std::to_string(i) + "</f>";
  many += "</req>";
  g.mod.sendRaw("h1.xml", "this is not xml at all");
  g.mod.sendRaw("h2.xml", std::string(10 << 20, 'A'));
  g.mod.sendRaw("h3.xml", "<req id=\"deep\" kind=\"k\">" + deep);
  // An id becomes a file name in inbox, so "a/b" would need a subfolder and ".." would point at
  // the parent. Both requests are consumed without a reply.
  g.mod.sendRaw("h4.xml", fakemod::requestXML("a/b", "playInfo", {}));
  g.mod.sendRaw("h5.xml", fakemod::requestXML("..", "playInfo", {}));
  g.mod.sendRaw("h6.xml", many);
  // None of these bytes are valid UTF-8: a cut-off lead byte, a lone continuation byte and an
  // encoded surrogate, placed in the kind, the field name and the value.
  g.mod.sendRaw("h7.xml", "<req id=\"u8\" kind=\"\xff\xfe\xc3\"><f name=\"\x80\">\xed\xa0\x80</f></req>");
  g.mod.sendRaw("h8.XML", fakemod::requestXML("upper", "playInfo", {}));
  g.mod.sendRaw("h9.xml", fakemod::requestXML("dup", "playInfo", {}));
  auto many_ = g.mod.wait("many");
  ASSERT_TRUE(many_);
  EXPECT_TRUE(many_->ok);
  auto u8 = g.mod.wait("u8");
  ASSERT_TRUE(u8);  // answered, and the reply is whole XML despite the bytes it echoes
  EXPECT_FALSE(u8->ok);
  ASSERT_TRUE(g.mod.wait("dup"));
  // Removing the first reply makes a second one visible. The wait that follows spans at least two
  // 700 ms passes.
  fs::remove(g.mod.exchange() / "inbox" / "dup.xml");
  g.mod.send("dup", "playInfo");  // the same id again: never answered twice
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(g.mod.replied("dup"));
  EXPECT_FALSE(fs::exists(g.mod.exchange() / "outbox" / "dup.xml"));
  for (auto f : {"h4.xml", "h5.xml"}) EXPECT_FALSE(fs::exists(g.mod.exchange() / "outbox" / f)) << f;
  // Files that can't be read as a request stay in outbox, as does one whose extension is upper
  // case. The refused ids above and the repeated id are removed instead.
  for (auto f : {"h1.xml", "h2.xml", "h3.xml", "h8.XML"}) EXPECT_TRUE(fs::exists(g.mod.exchange() / "outbox" / f)) << f;
  EXPECT_FALSE(fs::exists(g.mod.exchange() / "inbox" / "a"));
  EXPECT_TRUE(p.running());
  auto r = g.mod.ask("after", "playInfo");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok);
}

TEST(BridgeBus, SurvivesKillsMidStream) {
  GameHome g;
  // The fixed seed repeats the same kill delays from run to run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  // Kept outside the loop so ids run from s0 to s199 over the five rounds. A reused id would go
  // unanswered.
  int next = 0;
  for (int round = 0; round < 5; ++round) {
    e2e::Program p(g.opts());
    for (int i = 0; i < 40; ++i) g.mod.send("s" + std::to_string(next++), "playInfo", {{"map", "m"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 1200)(rng)));
    p.kill();
    for (auto& e : fs::directory_iterator(g.mod.exchange() / "inbox")) {
      // Other extensions are skipped: a kill may cut a write short, but never under the .xml name
      // the mod reads.
      if (e.path().extension() != ".xml") continue;
      auto t = fakemod::slurp(e.path());
      ASSERT_TRUE(t && fakemod::wholeXML(*t)) << e.path();
    }
    if (fs::exists(g.mod.exchange() / "status.xml")) {
      auto t = fakemod::slurp(g.mod.exchange() / "status.xml");
      ASSERT_TRUE(t && fakemod::wholeXML(*t));
    }
  }
  // A restarted program answers what is still waiting.
  std::vector<std::string> waiting;
  // Collected before the restart, so only requests still on disk are owed a reply. One consumed
  // just before a kill isn't in this list.
  for (auto& e : fs::directory_iterator(g.mod.exchange() / "outbox"))
    if (e.path().extension() == ".xml") waiting.push_back(e.path().stem().string());
  e2e::Program p(g.opts());
  ASSERT_TRUE(e2e::waitFor(
      [&] {
        for (auto& e : fs::directory_iterator(g.mod.exchange() / "outbox"))
          if (e.path().extension() == ".xml") return false;
        return true;
      },
      30s));
  // An empty outbox only shows that the requests were taken, so each id is still checked for its
  // reply.
  for (auto& id : waiting) EXPECT_TRUE(g.mod.wait(id, 10s)) << id;
  EXPECT_TRUE(g.mod.ask("last", "playInfo"));
}

}  // namespace
