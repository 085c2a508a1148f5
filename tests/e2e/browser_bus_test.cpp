// The in-game browser's requests through the file bus against the real program: who may
// drive it, the switched-off answers, the long poll woken by a placement and the store
// across a restart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e::GameHome;

// Each Program starts in the same home. The inner block ends the first run before webOff is
// written, so the second run starts with the browser switched off.
TEST(BrowserBus, GuestsAndTheSwitchedOffBrowserGetTheirAnswers) {
  GameHome g;
  {
    e2e::Program p(g.opts());
    auto r = g.mod.ask("g1", "webApps", {{"as", "guest"}});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, "the browser only works for the game on this PC");
  }
  g.writeConfig({{"hubURL", ""}, {"webOff", true}});
  e2e::Program p(g.opts());
  // The counter runs on through both loops, giving off0 to off5, so no request reuses an earlier
  // id and picks up its reply.
  int n = 0;
  // These three kinds still succeed while switched off and say so in the field on, whereas the
  // kinds in the next loop fail with an error text.
  for (const char* kind : {"webApps", "webWatch", "webPlace"}) {
    auto r = g.mod.ask("off" + std::to_string(n++), kind, {{"since", "0"}});
    ASSERT_TRUE(r) << kind;
    EXPECT_TRUE(r->ok) << kind;
    EXPECT_EQ(r->get("on"), "false") << kind;
  }
  for (const char* kind : {"webNav", "webVol", "webMarks"}) {
    auto r = g.mod.ask("off" + std::to_string(n++), kind, {{"action", "list"}, {"level", "50"}});
    ASSERT_TRUE(r) << kind;
    EXPECT_FALSE(r->ok) << kind;
    EXPECT_EQ(r->error, "the in-game browser is off in Ostrevane Vorn (Settings)") << kind;
  }
}

TEST(BrowserBus, WaitingWatchReturnsWhenAPlacementChangesTheState) {
  GameHome g;
  e2e::Program p(g.opts());
  auto first = g.mod.ask("p1", "webPlace", {{"open", "0"}});
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->ok) << first->error;
  EXPECT_EQ(first->get("on"), "true");
  const std::string seq = first->get("seq");
  ASSERT_FALSE(seq.empty());

  // send does not wait for a reply as ask does. Passing the seq just read means the watch has
  // nothing newer to report.
  g.mod.send("w1", "webWatch", {{"since", seq}});
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(g.mod.replied("w1"));  // nothing changed yet: it waits

  // Across, 0.5 + 0.6 makes 1.1; down, 0.1 + 0.5 makes 0.6. Only the width runs past 1.
  auto bad = g.mod.ask("p2", "webPlace", {{"open", "1"}, {"x", "0.5"}, {"y", "0.1"}, {"w", "0.6"}, {"h", "0.5"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->error, "bad rectangle");
  EXPECT_FALSE(g.mod.replied("w1"));  // a refused placement changes nothing

  // The surface is new compared with p1, and this change has to wake w1.
  ASSERT_TRUE(g.mod.ask("p3", "webPlace", {{"open", "0"}, {"surface", "drive"}}));
  auto woke = g.mod.wait("w1", 5s);
  ASSERT_TRUE(woke);
  EXPECT_TRUE(woke->ok);
  // Compared as numbers, because as text "10" would sort before "9".
  EXPECT_GT(std::stoll(woke->get("seq")), std::stoll(seq));
  ASSERT_GE(woke->fields.size(), 3u);  // the state fields in their order
  EXPECT_EQ(woke->fields[0].first, "on");
  EXPECT_EQ(woke->fields[1].first, "seq");
}

TEST(BrowserBus, VolumeAndBookmarksSurviveARestartInAPrivateStore) {
  GameHome g;
  {
    e2e::Program p(g.opts());
    // The half is rounded up before it is stored: 50.5 is answered as 51 and is still 51 after the
    // restart.
    auto v = g.mod.ask("v1", "webVol", {{"level", "50.5"}});
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->ok) << v->error;
    EXPECT_EQ(v->get("vol"), "51");
    auto m = g.mod.ask("m1", "webMarks", {{"action", "add"}, {"url", "https://example.org/page"}, {"title", "Ex"}});
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->ok) << m->error;
    // A loopback page is refused, so one bookmark is stored and the list after the restart has n =
    // 1.
    auto local = g.mod.ask("m2", "webMarks", {{"action", "add"}, {"url", "http://127.0.0.1/"}});
    ASSERT_TRUE(local);
    EXPECT_EQ(local->error, "that page can't be saved");
  }
  const fs::path store = g.home->configDir() / "fs25web_store.json";
  struct stat st {};
  ASSERT_EQ(::stat(store.c_str(), &st), 0);
  // The mask strips the file type bits from st_mode. What remains must be read and write for the
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  e2e::Program p(g.opts());
  auto m = g.mod.ask("m3", "webMarks", {{"action", "list"}});
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->ok) << m->error;
  EXPECT_EQ(m->get("n"), "1");
  EXPECT_EQ(m->get("m0_url"), "https://example.org/page");
  EXPECT_EQ(m->get("m0_title"), "Ex");
  auto w = g.mod.ask("w2", "webPlace", {{"open", "0"}});
  ASSERT_TRUE(w);
  EXPECT_EQ(w->get("vol"), "51");
}

}  // namespace
