/*
 * Drives the TV slots mostly through web requests sent with ask(), then checks the reply fields,
 * the commands a recording engine took and the slot itself. The slot is reached by casting the
 * engine's source back to fwTVSlot. Tests that depend on time replace the clock with a local
 * variable and step it by hand. Direct reads of slot fields or the counter take the TV lock, as
 * the code under test does.
 */
#include "browser/tvs.h"

#include <future>

#include <gtest/gtest.h>

#include "browser/browser_test_env.h"
#include "browser/services.h"
namespace ov::browser {
namespace {
using testing::ask;
using testing::BrowserEnv;
using testing::req;

// Extra fields go in front of the defaults, so that the first of two fields with one name wins:
// passing x 0.5 and w 0.6 overrides the 0.1 and 0.5 set here.
testing::Reply place(const std::string& tv, std::string open, std::initializer_list<std::pair<const char*, std::string>> more = {}) {
  auto r = req("webPlace", {{"tv", tv}, {"open", open}, {"x", "0.1"}, {"y", "0.1"}, {"w", "0.5"}, {"h", "0.5"}});
  for (auto& [n, v] : more) r.Fields.insert(r.Fields.begin(), {n, v});
  return ask(r);
}

// Gives null when no engine was made for the key. The cast is valid only for an engine marked as a
// TV, which is why e->tv is tested first.
std::shared_ptr<testing::RecEngine> tvEngine(BrowserEnv& env, const std::string& key) {
  std::scoped_lock l(env.mu);
  for (auto& e : env.made)
    if (e->tv && static_cast<fwTVSlot*>(e->src)->key == key) return e;
  return nullptr;
}

TEST(TVSlots, KeysLimitAndEviction) {
  BrowserEnv env;
  Clock::time_point now = Clock::now();
  // The lambda reads the variable by reference, so each later step of now moves the clock that the
  // slots see.
  setClockForTests([&] { return now; });
  // A space is outside the allowed characters, and 25 letters are one more than the key may have
  // after its prefix.
  EXPECT_EQ(ask(req("webOpen", {{"tv", "tv|a b"}, {"app", "wiki"}})).error, "bad tv");
  EXPECT_EQ(ask(req("webOpen", {{"tv", "tv|" + std::string(25, 'a')}, {"app", "wiki"}})).error, "bad tv");
  auto r = ask(req("webOpen", {{"tv", "tv|Living_Room-1"}, {"app", "wiki"}}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.get("vol"), "80");
  EXPECT_EQ(r.get("mute"), "false");
  EXPECT_EQ(r.get("tv"), "tv|Living_Room-1");
  for (const char* k : {"tv|b", "tv|c", "tv|d"}) {
    now += std::chrono::seconds(1);
    ASSERT_TRUE(place(k, "1").ok) << k;
  }
  // Four open TVs: no room.
  now += std::chrono::seconds(1);
  // Places the first TV as open too, so that no slot is left to evict when a fifth is asked for.
  ASSERT_TRUE(place("tv|Living_Room-1", "1").ok);
  EXPECT_EQ(place("tv|e", "1").error, "4 TVs at most at once");
  // Close two; the least recently used closed one goes.
  now += std::chrono::seconds(1);
  // In seconds from the start, c is last used at 5 and b at 6, so the fifth TV takes the place of
  // c. b was placed before c, which shows that last use decides and not the order of making.
  ASSERT_TRUE(place("tv|c", "0").ok);
  now += std::chrono::seconds(1);
  ASSERT_TRUE(place("tv|b", "0").ok);
  now += std::chrono::seconds(1);
  ASSERT_TRUE(place("tv|e", "1").ok);
  EXPECT_EQ(ask(req("webNav", {{"tv", "tv|c"}, {"action", "home"}})).error, "no such tv");
  EXPECT_TRUE(ask(req("webNav", {{"tv", "tv|b"}, {"action", "home"}})).ok);
  // A closing placement for an unknown TV makes no slot.
  auto none = place("tv|zz", "0");
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.get("shown"), "false");
  EXPECT_EQ(none.get("why"), "closed");
  EXPECT_EQ(none.get("tvsUsed"), "4");
  // Seven fields that each reply carries, plus shown and why.
  EXPECT_EQ(none.names().size(), 9u);
}

TEST(TVRequests, PlaceRulesAndWatch) {
  BrowserEnv env;
  auto seq = [] {
    std::scoped_lock l(fwTVs().mu);
    return fwTVs().seq;
  };
  ASSERT_TRUE(place("tv|a", "1", {{"pseq", "120"}}).ok);
  auto e = tvEngine(env, "tv|a");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->wakeCount(), 1);
  int64_t s = seq();
  // After 120, the number 100 is taken as a late placement: the reply is fine but the counter
  // stays. The number 60 lies further back and is accepted, which raises the counter by one.
  EXPECT_TRUE(place("tv|a", "1", {{"pseq", "100"}}).ok);
  EXPECT_EQ(seq(), s);
  EXPECT_TRUE(place("tv|a", "1", {{"pseq", "60"}}).ok);
  EXPECT_EQ(seq(), s + 1);
  // 0.5 + 0.6 = 1.1 would reach past the right edge.
  EXPECT_EQ(place("tv|a", "1", {{"x", "0.5"}, {"w", "0.6"}}).error, "bad rectangle");
  EXPECT_EQ(place("tv|a", "1", {{"surface", "desk"}}).error, "bad surface");
  // A cut only 0.01 wide is no error, but it is dropped: the wish below holds an empty one.
  ASSERT_TRUE(place("tv|a", "1", {{"cx", "0.2"}, {"cy", "0.2"}, {"cw", "0.01"}, {"ch", "0.1"}}).ok);
  auto* slot = static_cast<fwTVSlot*>(e->src);
  fwDesire d = slot->desired();
  EXPECT_EQ(d.Want.cut, fwRectF{});
  EXPECT_EQ(d.Want.surface, "drive");
  EXPECT_FALSE(d.Want.ptr);
  // Sent without a rectangle, so the width of 0.5 from the earlier placement has to survive.
  ASSERT_TRUE(ask(req("webPlace", {{"tv", "tv|a"}, {"open", "1"}, {"cover", "1"}})).ok);
  EXPECT_EQ(slot->desired().Want.rect.W, 0.5);
  // The long poll returns on any TV change.
  setPollLengthForTests(std::chrono::milliseconds(5000));
  // Watching from the current counter leaves nothing to report, so the request has to block.
  std::string now = std::to_string(seq());
  auto waiting = std::async(std::launch::async, [&] { return ask(req("webWatch", {{"tv", "tv|a"}, {"since", now}})); });
  // Still waiting after 100 ms, well inside the 5 s poll, shows that the answer below comes from
  // the status change and not from the poll running out.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  slot->setStatus("ready", "");
  EXPECT_EQ(waiting.get().get("status"), "ready");
  s = seq();
  // The same status again must not raise the counter, or each repeat would end a long poll for
  // nothing.
  slot->setStatus("ready", "");
  EXPECT_EQ(seq(), s);
}

TEST(TVRequests, VolNavOpenHome) {
  BrowserEnv env;
  ASSERT_TRUE(place("tv|a", "1", {{"duck", "1"}}).ok);
  auto e = tvEngine(env, "tv|a");
  auto r = ask(req("webVol", {{"tv", "tv|a"}, {"level", "60"}, {"duckOn", "1"}}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.get("vol"), "60");
  // While ducked, 60 reaches the engine as 15, a quarter, and the reply still shows the level the
  // user set.
  EXPECT_EQ(e->taken().back(), (fwCmd{.Op = "vol", .Vol = 15, .Mute = false}));
  EXPECT_EQ(ask(req("webVol", {{"tv", "tv|a"}, {"level", "150"}})).error, "bad level");
  std::string text;
  // 3000 characters, of which the engine is to get the first 2000.
  for (int i = 0; i < 1000; ++i) text += "abc";
  ASSERT_TRUE(ask(req("webNav", {{"tv", "tv|a"}, {"action", "type"}, {"text", text}})).ok);
  EXPECT_EQ(e->taken().back().URL.size(), 2000u);
  EXPECT_EQ(ask(req("webNav", {{"tv", "tv|a"}, {"action", "key"}, {"key", "nope"}})).error, "bad key");
  EXPECT_EQ(ask(req("webNav", {{"tv", "tv|a"}, {"action", "go"}, {"url", "localhost"}})).error,
            "that address can't be opened");
  r = ask(req("webOpen", {{"tv", "tv|a"}, {"app", "home"}, {"accent", "#ff0000"}}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.get("title"), "OV TV");
  // The home page is shown by a command of its own, so the reported address stays blank while the
  // slot's home text is filled.
  EXPECT_EQ(r.get("url"), "about:blank");
  EXPECT_EQ(e->taken().back().Op, "home");
  auto* slot = static_cast<fwTVSlot*>(e->src);
  {
    std::scoped_lock l(fwTVs().mu);
    EXPECT_FALSE(slot->home.empty());
  }
  r = ask(req("webOpen", {{"tv", "tv|a"}, {"app", "wiki"}}));
  {
    std::scoped_lock l(fwTVs().mu);
    EXPECT_TRUE(slot->home.empty());
  }
  EXPECT_EQ(r.get("title"), "Wiki");
  // A browser-kind app keeps the page unless fresh.
  r = ask(req("webOpen", {{"tv", "tv|a"}, {"app", "browser"}}));
  // The title stays as it was because the page was kept; fresh below replaces it.
  EXPECT_EQ(r.get("title"), "Wiki");
  r = ask(req("webOpen", {{"tv", "tv|a"}, {"app", "browser"}, {"fresh", "1"}}));
  EXPECT_EQ(r.get("title"), "Browser");
  // Pointer input for a TV without a view is dropped; with one it is queued.
  ASSERT_TRUE(ask(req("webNav", {{"tv", "tv|a"}, {"action", "mouse"}, {"kind", "up"}, {"x", "0.5"}, {"y", "0.5"}})).ok);
  EXPECT_EQ(e->taken().back().Kind, "up");
}

TEST(TVHome, Events) {
  BrowserEnv env;
  ASSERT_TRUE(ask(req("webOpen", {{"tv", "tv|a"}, {"app", "home"}})).ok);
  auto e = tvEngine(env, "tv|a");
  auto* slot = static_cast<fwTVSlot*>(e->src);
  const std::string ev = "https://home.ovtv.invalid/ev?k=";
  // This kind has no target: the event and its number change, the address does not.
  slot->homeEvent(ev + "set&v=page");
  // No counter value is as low as -1, so the watch answers at once with the present state.
  auto r = ask(req("webWatch", {{"tv", "tv|a"}, {"since", "-1"}}));
  EXPECT_EQ(r.get("ev"), "set:page");
  EXPECT_EQ(r.get("evSeq"), "1");
  EXPECT_EQ(r.get("url"), "about:blank");
  slot->homeEvent(ev + "open&v=flix");  // hidden until the DRM probe: nothing at all
  EXPECT_EQ(ask(req("webWatch", {{"tv", "tv|a"}, {"since", "-1"}})).get("evSeq"), "1");
  slot->homeEvent(ev + "open&v=wiki");
  r = ask(req("webWatch", {{"tv", "tv|a"}, {"since", "-1"}}));
  EXPECT_EQ(r.get("ev"), "open:wiki");
  EXPECT_EQ(r.get("title"), "Wiki");
  EXPECT_EQ(e->taken().back().Op, "go");
  // The plus sign is decoded to a space in the recorded event and encoded again in the search
  // address.
  slot->homeEvent(ev + "search&v=red+tractor");
  r = ask(req("webWatch", {{"tv", "tv|a"}, {"since", "-1"}}));
  EXPECT_EQ(r.get("ev"), "search:red tractor");
  EXPECT_EQ(r.get("url"), "https://duckduckgo.com/search?q=red+tractor");
}

TEST(TVSource, EscGameGoneNewGameAndBusy) {
  BrowserEnv env;
  Clock::time_point now = Clock::now();
  setClockForTests([&] { return now; });
  ASSERT_TRUE(place("tv|a", "1", {{"pseq", "7"}}).ok);
  auto e = tvEngine(env, "tv|a");
  auto* slot = static_cast<fwTVSlot*>(e->src);
  EXPECT_TRUE(fwBusy());
  slot->esc();
  auto r = ask(req("webWatch", {{"tv", "tv|a"}, {"since", "-1"}}));
  EXPECT_EQ(r.get("closedBy"), "esc");
  // Nothing has signalled since the key press, so the closing number is still the newest one.
  EXPECT_EQ(r.get("closedSeq"), r.get("seq"));
  EXPECT_FALSE(fwBusy());
  ASSERT_TRUE(place("tv|a", "1").ok);
  EXPECT_FALSE(ask(req("webWatch", {{"tv", "tv|a"}, {"since", "-1"}})).has("closedBy"));
  // Exactly ten minutes after the placement, the first moment at which the open TV no longer
  // counts as busy.
  now += std::chrono::minutes(10);
  EXPECT_FALSE(fwBusy());
  int wakes = e->wakeCount();
  fwNewGame();
  EXPECT_EQ(e->wakeCount(), wakes + 1);
  EXPECT_FALSE(slot->desired().Want.open);
  {
    std::scoped_lock l(fwTVs().mu);
    EXPECT_EQ(slot->placeSeq, 0);
  }
  // One character over the limit of 120: the reply keeps 119 and ends in an ellipsis.
  std::string longTitle(121, 't');
  slot->setPage("https://x.example/", longTitle, false, false, false);
  EXPECT_EQ(ask(req("webWatch", {{"tv", "tv|a"}, {"since", "-1"}})).get("title"), std::string(119, 't') + "…");
  EXPECT_EQ(slot->startURL(), "https://x.example/");
}
}  // namespace
}  // namespace ov::browser
