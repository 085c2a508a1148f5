/*
 * Drives the browser's request families through ask() and checks the reply fields, the exact error
 * texts and the effects behind them. Those effects are read from fwMain(), whose fields are locked
 * with its mu, from fwDesired(), and from the commands that env.mainEngine()->taken() returns.
 * Each test creates a BrowserEnv before its first request. Within a test the requests build on
 * each other's state, so their order matters. Where fwResetForTests() stands in for a restart, the
 * values read afterwards must come from what was saved.
 */
#include "browser/requests.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.h"
#include "browser/browser_test_env.h"
#include "browser/policy.h"
#include "browser/services.h"
#include "shell/state.h"
namespace ov::browser {
namespace {
using testing::ask;
using testing::BrowserEnv;
using testing::req;

// Default settings with only WebOff changed, so a refusal seen with them comes from that switch.
shell::Config offCfg() {
  auto c = shell::defaultConfig();
  c.WebOff = true;
  return c;
}

TEST(WebFrame, GuestOffAndUnknown) {
  BrowserEnv env;
  // A request marked as a guest's is refused before its action matters: the same "home" succeeds
  // when "as" is "host".
  auto r = ask(req("webNav", {{"as", "guest1"}, {"action", "home"}}));
  EXPECT_EQ(r.error, "the browser only works for the game on this PC");
  EXPECT_TRUE(ask(req("webNav", {{"as", "host"}, {"action", "home"}})).ok);
  // With the browser off, these three kinds still succeed and answer a lone "on" of false, even
  // for a TV. The kinds in the next loop fail with an error instead.
  for (const char* k : {"webApps", "webWatch", "webPlace"}) {
    auto o = ask(req(k, {{"tv", "tv|a"}}), offCfg());
    EXPECT_TRUE(o.ok) << k;
    EXPECT_EQ(o.names(), std::vector<std::string>{"on"}) << k;
    EXPECT_EQ(o.get("on"), "false");
  }
  for (const char* k : {"webNav", "webVol", "webOpen", "webMarks", "webCustom"})
    EXPECT_EQ(ask(req(k, {}), offCfg()).error, "the in-game browser is off in Ostrevane Vorn (Settings)") << k;
  EXPECT_EQ(ask(req("webFoo", {})).error, "unknown");
}

TEST(WebFrame, StateFieldsOrderAndMine) {
  BrowserEnv env;
  auto r = ask(req("webPlace", {{"open", "1"}, {"x", "0"}, {"y", "0"}, {"w", "0.5"}, {"h", "0.5"}}));
  ASSERT_TRUE(r.ok) << r.error;
  // The whole list of names is compared in order, so adding, dropping or moving a field in the
  // reply fails here. The names are exact, which also means that a placement alone yields no t0_
  // fields.
  std::vector<std::string> want = {"on",   "seq",  "cut",     "keys", "tvs", "status", "mine",    "shown",
                                   "why",  "url",  "title",   "loading", "back", "fwd", "editSeq", "tab",
                                   "tabs", "vol",  "mute",    "duckOn", "marked", "drmChecked", "widevine",
                                   "playready"};
  EXPECT_EQ(r.names(), want);
  EXPECT_EQ(r.get("mine"), "true");
  auto cfg = shell::defaultConfig();
  // The placement above was made under the default settings' game. A request with another
  // ClientGame still gets the state, but with "mine" false and without "editSeq".
  cfg.ClientGame = "beamng";
  auto b = ask(req("webWatch", {{"since", "0"}}), cfg);
  EXPECT_EQ(b.get("mine"), "false");
  EXPECT_FALSE(b.has("editSeq"));
}

TEST(WebPlace, SequenceAndRectangleRules) {
  BrowserEnv env;
  // Sends a valid open placement with optional overrides. The extras go in at the front of Fields,
  // ahead of the defaults of the same name, so the test relies on a lookup taking the first match:
  // with {"w", "0.01"} the request holds two "w" fields and the small one counts.
  auto open = [](std::string pseq, std::initializer_list<std::pair<const char*, std::string>> more = {}) {
    auto r = req("webPlace", {{"pseq", pseq}, {"open", "1"}, {"x", "0.1"}, {"y", "0.1"}, {"w", "0.5"}, {"h", "0.5"}});
    for (auto& [n, v] : more) r.Fields.insert(r.Fields.begin(), {n, v});
    return ask(r);
  };
  // The difference in seq tells whether a placement was taken, since a stale one answers ok as
  // well.
  auto seqOf = [] {
    std::scoped_lock l(fwMain().mu);
    return fwMain().seq;
  };
  ASSERT_TRUE(open("10").ok);
  int64_t s = seqOf();
  EXPECT_TRUE(open("5").ok);
  EXPECT_EQ(seqOf(), s);  // stale: nothing changed
  EXPECT_TRUE(open("10").ok);
  // An equal number is not stale: the second "10" is taken and moves seq by one, although the
  // rectangle is the same.
  EXPECT_EQ(seqOf(), s + 1);
  ASSERT_TRUE(open("100").ok);
  EXPECT_TRUE(open("5").ok);  // far below: a new count
  // Two steps since the last check, one for 100 and one for 5. The same 5 was stale after 10, so
  // it is the size of the drop that decides.
  EXPECT_EQ(seqOf(), s + 3);
  ASSERT_TRUE(open("3").ok);  // stale after 5
  EXPECT_EQ(seqOf(), s + 3);
  fwNewGame();  // any number is taken again
  ASSERT_TRUE(open("3").ok);
  // One step in total for fwNewGame and the placement together, so forgetting the old count must
  // not move seq by itself.
  EXPECT_EQ(seqOf(), s + 4);

  EXPECT_EQ(open("", {{"w", "0.01"}}).error, "bad w");
  // Each number is within its own range here, but 0.5 + 0.6 = 1.1 reaches past the edge at 1, so
  // the rectangle as a whole is refused.
  EXPECT_EQ(open("", {{"x", "0.5"}, {"w", "0.6"}}).error, "bad rectangle");
  // strtod would accept NaN, Inf and 0x10, and 1e400 overflows a double to infinity. These four
  // lines hold the number field to plain finite decimals.
  EXPECT_EQ(open("", {{"x", "NaN"}}).error, "bad x");
  EXPECT_EQ(open("", {{"x", "Inf"}}).error, "bad x");
  EXPECT_EQ(open("", {{"x", "1e400"}}).error, "bad x");
  EXPECT_EQ(open("", {{"x", "0x10"}}).error, "bad x");
  EXPECT_EQ(open("", {{"surface", "desk"}}).error, "bad surface");
  // The surface is checked on closing too, although a close needs no rectangle.
  EXPECT_EQ(ask(req("webPlace", {{"open", "0"}, {"surface", "desk"}})).error, "bad surface");
  EXPECT_EQ(open("", {{"r", "0.6"}}).error, "bad r");
}

TEST(WebPlace, WantedStateCutCoverAndWake) {
  BrowserEnv env;
  auto r = ask(req("webPlace", {{"open", "1"}, {"x", "0.1"}, {"y", "0.2"}, {"w", "0.5"}, {"h", "0.5"}, {"r", "0.05"},
                                {"cx", "0.2"}, {"cy", "0.2"}, {"cw", "0.1"}, {"ch", "0.1"}, {"ptr", "0"},
                                {"surface", "drive"}, {"duck", "1"}}));
  ASSERT_TRUE(r.ok) << r.error;
  auto eng = env.mainEngine();
  ASSERT_TRUE(eng);
  // Opening creates the engine if needed and must wake it exactly once, not once per changed
  // value.
  EXPECT_EQ(eng->wakeCount(), 1);
  fwDesire d = fwDesired();
  EXPECT_EQ(d.Game, "fs25");
  EXPECT_TRUE(d.Want.open);
  EXPECT_EQ(d.Want.rect, (fwRectF{0.1, 0.2, 0.5, 0.5, 0.05}));
  // The cut is kept in the same type as the window's rectangle; its last value stays 0 because the
  // request has no radius for it.
  EXPECT_EQ(d.Want.cut, (fwRectF{0.2, 0.2, 0.1, 0.1, 0}));
  EXPECT_FALSE(d.Want.ptr);
  EXPECT_EQ(d.Want.surface, "drive");
  EXPECT_TRUE(d.Duck);
  // A thin cut is dropped silently; the placement holds.
  r = ask(req("webPlace", {{"open", "1"}, {"x", "0.1"}, {"y", "0.2"}, {"w", "0.5"}, {"h", "0.5"}, {"cx", "0.2"},
                           {"cy", "0.2"}, {"cw", "0.01"}, {"ch", "0.1"}}));
  ASSERT_TRUE(r.ok);
  // An empty rectangle means no cut. The limits are alike but the outcome differs: 0.01 as the
  // window's own w is refused with "bad w", while as cw it only loses the cut.
  EXPECT_EQ(fwDesired().Want.cut, fwRectF{});
  // Covered keeps the rectangle and clears the cut.
  ask(req("webPlace", {{"open", "1"}, {"x", "0.1"}, {"y", "0.2"}, {"w", "0.5"}, {"h", "0.5"}, {"cx", "0.2"},
                       {"cy", "0.2"}, {"cw", "0.1"}, {"ch", "0.1"}}));
  // No x, y, w or h is sent: a covered placement does not need them, and the 0.5 checked below is
  // left from the request before.
  ASSERT_TRUE(ask(req("webPlace", {{"open", "1"}, {"cover", "1"}})).ok);
  d = fwDesired();
  EXPECT_TRUE(d.Want.cover);
  EXPECT_EQ(d.Want.rect.W, 0.5);
  EXPECT_EQ(d.Want.cut, fwRectF{});
  // Closing zeroes both.
  ASSERT_TRUE(ask(req("webPlace", {{"open", "0"}})).ok);
  d = fwDesired();
  EXPECT_FALSE(d.Want.open);
  EXPECT_EQ(d.Want.rect, fwRectF{});
}

// A close with nothing open must succeed without starting an engine, so mainEngine() stays null.
TEST(WebPlace, ClosingWithoutEngineMakesNone) {
  BrowserEnv env;
  ASSERT_TRUE(ask(req("webPlace", {{"open", "0"}})).ok);
  EXPECT_FALSE(env.mainEngine());
}

TEST(WebWatch, WakesOnChangeAndTimesOut) {
  BrowserEnv env;
  // A poll far longer than any wait of the test: it ends early only by the change.
  setPollLengthForTests(std::chrono::minutes(3));
  // -1 is below the current counter, so this answers at once despite the three-minute poll and
  // yields the seq to wait on.
  auto first = ask(req("webWatch", {{"since", "-1"}}));
  std::string seq = first.get("seq");
  // The future returned by std::async waits for its thread when destroyed. It is declared after
  // env and so goes first, which keeps the poll from outliving the environment even when an ASSERT
  // leaves the test early.
  auto waiting = std::async(std::launch::async, [&] { return ask(req("webWatch", {{"since", seq}})); });
  // Still waiting after 100 ms shows that the poll is held, not answered with an unchanged seq.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  ASSERT_TRUE(ask(req("webPlace", {{"open", "1"}, {"x", "0"}, {"y", "0"}, {"w", "0.5"}, {"h", "0.5"}})).ok);
  ASSERT_EQ(waiting.wait_for(std::chrono::minutes(1)), std::future_status::ready) << "not woken by the change";
  auto r = waiting.get();
  // One placement is one step of the counter.
  EXPECT_EQ(r.get("seq"), std::to_string(std::stoll(seq) + 1));
  EXPECT_EQ(r.names().front(), "on");
  // A counter above seq (the program restarted) waits the whole poll.
  setPollLengthForTests(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  auto late = ask(req("webWatch", {{"since", "999"}}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(late.get("seq"), r.get("seq"));
}

TEST(WebVol, StoresRoundedLevelAndDucks) {
  BrowserEnv env;
  auto r = ask(req("webVol", {{"level", "50.5"}}));
  ASSERT_TRUE(r.ok) << r.error;
  // Levels are stored as whole numbers, with the half rounded up: 50.5 becomes 51.
  EXPECT_EQ(r.get("vol"), "51");
  EXPECT_EQ(r.get("mute"), "false");
  // True although no "duck" field has been sent yet, so it does not report whether the sound is
  // lowered right now.
  EXPECT_EQ(r.get("duckOn"), "true");
  ask(req("webVol", {{"level", "10"}, {"mute", "1"}}));
  r = ask(req("webVol", {{"level", "80"}, {"duck", "1"}}));
  EXPECT_EQ(r.get("vol"), "80");
  EXPECT_EQ(r.get("mute"), "true");  // kept without a "mute" field
  auto cmds = env.mainEngine()->taken();
  ASSERT_FALSE(cmds.empty());
  // Ducking changes only what the engine is told: the reply keeps the stored 80 while the command
  // carries 20, a quarter of it. The mute set two requests earlier travels along.
  EXPECT_EQ(cmds.back(), (fwCmd{.Op = "vol", .Vol = 20, .Mute = true}));
  EXPECT_EQ(ask(req("webVol", {{"level", "150"}})).error, "bad level");
  // A missing level is an error like one out of range; there is no default.
  EXPECT_EQ(ask(req("webVol", {})).error, "bad level");
  // The volume survives a restart.
  fwResetForTests();
  EXPECT_EQ(ask(req("webWatch", {{"since", "-1"}})).get("vol"), "80");
  EXPECT_EQ(ask(req("webWatch", {{"since", "-1"}})).get("mute"), "true");
}

TEST(WebNav, GoHomeAndPolicy) {
  BrowserEnv env;
  auto r = ask(req("webNav", {{"action", "go"}, {"url", "example.com"}}));
  ASSERT_TRUE(r.ok) << r.error;
  // A bare host name is completed to https with a trailing slash, and the reply and the engine's
  // command both carry the completed form.
  EXPECT_EQ(r.get("url"), "https://example.com/");
  EXPECT_EQ(env.mainEngine()->taken().back(), (fwCmd{.Op = "go", .URL = "https://example.com/"}));
  // Empty text, a script address and addresses of this PC itself all get the same answer, so the
  // caller cannot tell which rule refused them.
  for (const char* u : {"", "localhost:8080", "javascript:alert(1)", "http://127.0.0.1/"})
    EXPECT_EQ(ask(req("webNav", {{"action", "go"}, {"url", u}})).error, "that address can't be opened") << u;
  // 1 << 20 is 1048576 characters: an oversized address must end in the ordinary refusal.
  EXPECT_EQ(ask(req("webNav", {{"action", "go"}, {"url", std::string(1 << 20, 'a')}})).error,
            "that address can't be opened");
  EXPECT_EQ(ask(req("webNav", {{"action", "home"}})).get("url"), std::string(fwHomeURL));
  EXPECT_EQ(ask(req("webNav", {{"action", "fly"}})).error, "bad action");
  // Key names are matched with their case: "Enter" is refused and "enter" is taken.
  EXPECT_EQ(ask(req("webNav", {{"action", "key"}, {"key", "Enter"}})).error, "bad key");
  ASSERT_TRUE(ask(req("webNav", {{"action", "key"}, {"key", "enter"}})).ok);
  // A key command has no member of its own for the key; the name travels in URL.
  EXPECT_EQ(env.mainEngine()->taken().back(), (fwCmd{.Op = "key", .URL = "enter"}));
}

TEST(WebNav, TypeCutsBytesWithoutSplitting) {
  BrowserEnv env;
  // The single "a" puts each two-byte "é" at an odd offset, so the 2000-byte limit falls inside
  // one. 1 + 2 * 999 = 1999 bytes is the longest whole text.
  std::string text = "a";
  for (int i = 0; i < 1500; ++i) text += "é";
  ASSERT_TRUE(ask(req("webNav", {{"action", "type"}, {"text", text}, {"enter", "true"}})).ok);
  // A type command reuses fwCmd's members: URL holds the text and Mute says whether Enter follows.
  auto c = env.mainEngine()->taken().back();
  EXPECT_EQ(c.Op, "type");
  EXPECT_EQ(c.URL.size(), 1999u);  // 2000 would split the last "é"
  EXPECT_FALSE(c.Mute);            // only "1" presses Enter
  ASSERT_TRUE(ask(req("webNav", {{"action", "type"}, {"text", "hi"}, {"enter", "1"}})).ok);
  EXPECT_TRUE(env.mainEngine()->taken().back().Mute);
}

TEST(WebNav, Tabs) {
  BrowserEnv env;
  // Gives the number of tabs and the index of the current one, read together under the lock so
  // that they belong to the same moment.
  auto tabsOf = [] {
    std::scoped_lock l(fwMain().mu);
    return std::make_pair(fwMain().tabs.size(), fwMain().tab);
  };
  // All eight succeed from a fresh state, so the first tabNew makes the first tab and not a second
  // one beside a default page.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(ask(req("webNav", {{"action", "tabNew"}})).ok) << i;
  EXPECT_EQ(ask(req("webNav", {{"action", "tabNew"}})).error, "8 tabs at most - close one first");
  // The valid indexes are 0 to 7, so "8" is one past the end. The last value does not fit in 64
  // bits and must be refused, not wrapped to a valid index.
  for (const char* bad : {"", "x", "-1", "8", "99999999999999999999"}) {
    EXPECT_EQ(ask(req("webNav", {{"action", "tabSwitch"}, {"tab", bad}})).error, "no such tab") << bad;
    EXPECT_EQ(ask(req("webNav", {{"action", "tabClose"}, {"tab", bad}})).error, "no such tab") << bad;
  }
  // fwSetPage writes to whichever tab is current, which after eight tabNew requests is the newest
  // one.
  fwSetPage("https://seven.example/", "Seven", false, false, false);  // tab 7 is current
  ASSERT_TRUE(ask(req("webNav", {{"action", "tabSwitch"}, {"tab", "3"}})).ok);
  fwSetPage("https://three.example/", "Three", false, false, false);
  size_t before = env.mainEngine()->taken().size();
  // Closing a tab before the current one: no command, the index follows.
  auto r = ask(req("webNav", {{"action", "tabClose"}, {"tab", "0"}}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(env.mainEngine()->taken().size(), before);
  // Eight tabs became seven and the current index moved from 3 to 2, so it still names the same
  // page. That page is already showing, which is why no command is due.
  EXPECT_EQ(tabsOf(), std::make_pair(size_t(7), 2));
  EXPECT_EQ(r.get("url"), "https://three.example/");
  // Closing the last tab while it is current opens the one before it.
  ASSERT_TRUE(ask(req("webNav", {{"action", "tabSwitch"}, {"tab", "6"}})).ok);
  ASSERT_TRUE(ask(req("webNav", {{"action", "tabClose"}, {"tab", "6"}})).ok);
  // Seven tabs became six. Index 6 no longer exists, so 5 is current, and its page has to be
  // loaded with a "go".
  EXPECT_EQ(tabsOf(), std::make_pair(size_t(6), 5));
  EXPECT_EQ(env.mainEngine()->taken().back().Op, "go");
  // Closing the only tab leaves one on the home page and opens it.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ask(req("webNav", {{"action", "tabClose"}, {"tab", "0"}})).ok);
  r = ask(req("webNav", {{"action", "tabClose"}, {"tab", "0"}}));
  ASSERT_TRUE(r.ok);
  // The count never falls to 0 by closing: the last tab is replaced by one on the home page.
  EXPECT_EQ(r.get("tabs"), "1");
  EXPECT_EQ(r.get("t0_url"), std::string(fwHomeURL));
  EXPECT_EQ(env.mainEngine()->taken().back(), (fwCmd{.Op = "go", .URL = std::string(fwHomeURL)}));
}

TEST(WebNav, MouseAndNote) {
  BrowserEnv env;
  auto r = ask(req("webNav", {{"action", "mouse"}, {"kind", "down"}, {"x", "0.5"}, {"y", "0.5"}}));
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.fields.empty());
  EXPECT_FALSE(env.mainEngine());  // dropped before any engine exists
  // There is still no engine at this point, so the kind is checked before the event would be
  // dropped.
  EXPECT_EQ(ask(req("webNav", {{"action", "mouse"}, {"kind", "click"}, {"x", "0.5"}, {"y", "0.5"}})).error,
            "bad mouse");
  ask(req("webNav", {{"action", "home"}}));
  // The "home" above created the engine, so the same sort of event now reaches it as a command.
  ASSERT_TRUE(ask(req("webNav", {{"action", "mouse"}, {"kind", "up"}, {"x", "0.5"}, {"y", "0.5"}})).ok);
  EXPECT_EQ(env.mainEngine()->taken().back().Kind, "up");
  // Ten more than are logged. Those past the limit still answer ok without fields, so the sender
  // does not see that they were left out.
  for (int i = 0; i < 70; ++i) {
    auto n = ask(req("webNav", {{"action", "note"}, {"text", "line\nnext " + std::to_string(i)}}));
    ASSERT_TRUE(n.ok);
    EXPECT_TRUE(n.fields.empty());
  }
  int lines = 0;
  bool clean = false;
  {
    // This lock ends with the block, before fwMain().mu is taken below, so the two are not held
    // together here.
    std::scoped_lock l(shell::state().mu);
    for (auto& s : shell::state().log) {
      if (s.find("browser: game: ") != std::string::npos) ++lines;
      if (s.find("browser: game: line next 0") != std::string::npos) clean = true;
    }
  }
  EXPECT_TRUE(clean);
  std::scoped_lock l(fwMain().mu);
  // The counter stops at 60 and does not go on to 70.
  EXPECT_EQ(fwMain().notes, 60);
}

// True when a log entry ends with the line. Whatever precedes it in the entry is ignored, but
// nothing may follow: "browser: game: n5" does not match an entry ending in "n59". This also makes
// the length cases below exact.
bool logged(const std::string& line) {
  std::scoped_lock l(shell::state().mu);
  for (auto& s : shell::state().log)
    if (s.find(line) != std::string::npos && s.size() - s.find(line) == line.size()) return true;
  return false;
}

TEST(GameNotes, CleanedCutAndCounted) {
  BrowserEnv env;
  // In the rows with \x escapes the letter that follows matters: C++ reads as many hex digits as
  // it finds, and "s" and "u" end the escape where an "a" to "f" would be swallowed. The last two
  // rows sit on either side of the limit: 160 characters stay whole, 200 become 159 and the
  // ellipsis.
  struct Case {
    std::string text, want;
  } cases[] = {
      // (the log folds a run of blanks into one)
      {"tab\there", "tab here"},
      {"two\r\nlines", "two lines"},
      {"caf\xC3\xA9s", "caf s"},
      {"bad\xFFutf", "bad utf"},
      {std::string(160, 'a'), std::string(160, 'a')},
      {std::string(200, 'b'), std::string(159, 'b') + "…"},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(ask(req("webNav", {{"action", "note"}, {"text", c.text}})).ok);
    EXPECT_TRUE(logged("browser: game: " + c.want)) << c.text;
  }
  // A TV's notes are the same lines and count towards the same 60 of a run.
  ASSERT_TRUE(ask(req("webPlace", {{"tv", "tv|a"}, {"open", "1"}, {"x", "0.1"}, {"y", "0.1"}, {"w", "0.5"}, {"h", "0.5"}}))
                  .ok);
  ASSERT_TRUE(ask(req("webNav", {{"tv", "tv|a"}, {"action", "note"}, {"text", "from\tthe tv"}})).ok);
  EXPECT_TRUE(logged("browser: game: from the tv"));
  // Six cases and one TV note make 7 so far. Counting i from 7 to 59 adds 53, so "n59" is the 60th
  // note and the last one logged.
  for (int i = int(std::size(cases)) + 1; i < 60; ++i) ask(req("webNav", {{"action", "note"}, {"text", "n" + std::to_string(i)}}));
  EXPECT_TRUE(logged("browser: game: n59"));
  ASSERT_TRUE(ask(req("webNav", {{"action", "note"}, {"text", "the 61st"}})).ok);
  ASSERT_TRUE(ask(req("webNav", {{"tv", "tv|a"}, {"action", "note"}, {"text", "the 62nd"}})).ok);
  EXPECT_FALSE(logged("browser: game: the 61st"));
  EXPECT_FALSE(logged("browser: game: the 62nd"));
}

TEST(WebWatch, TVWaitsItsLimitWithoutAChange) {
  BrowserEnv env;
  ASSERT_TRUE(ask(req("webPlace", {{"tv", "tv|a"}, {"open", "1"}, {"x", "0.1"}, {"y", "0.1"}, {"w", "0.5"}, {"h", "0.5"}}))
                  .ok);
  // Asks for the TV's own counter; -1 is below it, so the answer comes at once.
  const std::string seq = ask(req("webWatch", {{"tv", "tv|a"}, {"since", "-1"}})).get("seq");
  setPollLengthForTests(std::chrono::milliseconds(300));
  // Both a counter equal to the current one and one above it, as after a restart, must hold the
  // poll for its full length.
  for (const std::string& since : {seq, std::string("999")}) {
    const auto start = std::chrono::steady_clock::now();
    auto r = ask(req("webWatch", {{"tv", "tv|a"}, {"since", since}}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300)) << since;
    EXPECT_EQ(r.get("seq"), seq) << since;
  }
  // A bad since counts as 0: answered at once, long before a poll far longer than the
  // test's wait would end.
  setPollLengthForTests(std::chrono::minutes(3));
  // This works because the placement has already moved the TV's counter past 0.
  auto bad = std::async(std::launch::async, [&] { return ask(req("webWatch", {{"tv", "tv|a"}, {"since", "x"}})); });
  ASSERT_EQ(bad.wait_for(std::chrono::minutes(1)), std::future_status::ready) << "a bad since counts as 0";
  EXPECT_EQ(bad.get().get("seq"), seq);
}

TEST(WebApps, BuiltInListWithoutHubOrProbe) {
  BrowserEnv env;
  auto cfg = shell::defaultConfig();
  // Without a hub address, entries whose address starts with "hub:" cannot be resolved and drop
  // out of the counts below.
  cfg.HubURL = "";
  auto r = ask(req("webApps", {{"tv", "tv|a"}}), cfg);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.get("folders"), "7");
  EXPECT_EQ(r.get("f0_id"), "watch");
  EXPECT_EQ(r.get("sites"), "85");
  EXPECT_EQ(r.get("hiddenDrm"), "5");
  EXPECT_EQ(r.get("drmChecked"), "false");
  EXPECT_EQ(r.get("tvs"), "4");
  EXPECT_EQ(r.get("dchat"), "1");
  // Addresses stay on this side: no field name of the app list may contain "url".
  for (auto& f : r.fields) EXPECT_EQ(f.name.find("url"), std::string::npos) << f.name;
  EXPECT_EQ(r.get("s0_kind"), "browser");
  // The values are in the order of fwDRM: checked, runtime, Widevine, PlayReady. With Widevine
  // present, four of the five hidden sites appear, 85 + 4 = 89, and one stays hidden.
  fwSetDRM(true, "130", true, false);
  r = ask(req("webApps", {}), cfg);
  EXPECT_EQ(r.get("hiddenDrm"), "1");
  EXPECT_EQ(r.get("sites"), "89");
  for (auto& f : r.fields) EXPECT_NE(f.value, "flix");
}

TEST(WebOpen, OpensAppsAndKeepsBrowserPage) {
  BrowserEnv env;
  auto cfg = shell::defaultConfig();
  EXPECT_EQ(ask(req("webOpen", {{"app", "nope"}}), cfg).error, "that app can't open on this PC");
  EXPECT_EQ(ask(req("webOpen", {{"app", "flix"}}), cfg).error, "that app can't open on this PC");  // not probed
  auto r = ask(req("webOpen", {{"app", "browser"}}), cfg);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.get("tabs"), "1");
  // A newly opened app's tab carries the app's name until the page reports its own title.
  EXPECT_EQ(r.get("title"), "Browser");
  fwSetPage("https://shown.example/", "Shown", false, false, false);
  size_t n = env.mainEngine()->taken().size();
  // The browser app keeps the page already shown and sends no command; only "fresh" takes it back
  // to its start page.
  r = ask(req("webOpen", {{"app", "browser"}}), cfg);
  EXPECT_EQ(r.get("url"), "https://shown.example/");
  EXPECT_EQ(env.mainEngine()->taken().size(), n);
  r = ask(req("webOpen", {{"app", "browser"}, {"fresh", "1"}}), cfg);
  EXPECT_EQ(r.get("url"), "https://duckduckgo.com/");
  r = ask(req("webOpen", {{"app", "wiki"}}), cfg);
  EXPECT_EQ(env.mainEngine()->taken().back().Op, "go");
  r = ask(req("webOpen", {{"app", "dchat"}}), cfg);
  ASSERT_TRUE(r.ok);
  // fwAppByID makes "dchat" itself, with the kind "desktop", so it opens without being in the site
  // list. That kind shows up here as Want.desktop.
  EXPECT_TRUE(fwDesired().Want.desktop);
  EXPECT_FALSE(fwDesired().Want.open);  // opening an app does not open the window
}

TEST(WebMarks, AddListRemoveAndLimits) {
  BrowserEnv env;
  EXPECT_EQ(ask(req("webMarks", {{"action", "add"}, {"url", "about:blank"}})).error, "that page can't be saved");
  EXPECT_EQ(ask(req("webMarks", {{"action", "add"}, {"url", "http://localhost/"}})).error, "that page can't be saved");
  // The blanks around the address are trimmed before it is stored.
  auto r = ask(req("webMarks", {{"action", "add"}, {"url", " https://a.example/ "}, {"title", "A"}}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.get("n"), "1");
  EXPECT_EQ(r.get("m0_url"), "https://a.example/");
  // Adding a saved address again succeeds but changes nothing, and the empty reply is how that
  // shows.
  r = ask(req("webMarks", {{"action", "add"}, {"url", "https://a.example/"}}));
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.fields.empty());
  // 199 more, which with the first makes exactly the 200 allowed.
  for (int i = 1; i < 200; ++i)
    ASSERT_TRUE(ask(req("webMarks", {{"action", "add"}, {"url", "https://m" + std::to_string(i) + ".example/"}})).ok);
  EXPECT_EQ(ask(req("webMarks", {{"action", "add"}, {"url", "https://new.example/"}})).error, "200 bookmarks at most");
  // A known address still succeeds with the list full, since it needs no room.
  EXPECT_TRUE(ask(req("webMarks", {{"action", "add"}, {"url", "https://a.example/"}})).ok);
  r = ask(req("webMarks", {{"action", "list"}}));
  // The reply holds at most 60 of the 200, newest first, so m199 leads.
  EXPECT_EQ(r.get("n"), "60");
  EXPECT_EQ(r.get("m0_url"), "https://m199.example/");
  r = ask(req("webMarks", {{"action", "remove"}, {"url", "https://m199.example/"}}));
  EXPECT_EQ(r.get("m0_url"), "https://m198.example/");
  EXPECT_EQ(ask(req("webMarks", {{"action", "zap"}})).error, "bad action");
  fwVisited("https://h.example/", "H");
  EXPECT_EQ(ask(req("webMarks", {{"action", "list"}, {"which", "history"}})).get("n"), "1");
  EXPECT_EQ(ask(req("webMarks", {{"action", "clearHistory"}, {"which", "history"}})).get("n"), "0");
  // The bookmarks survive a restart.
  fwResetForTests();
  EXPECT_EQ(ask(req("webMarks", {{"action", "list"}})).get("m0_url"), "https://m198.example/");
}

TEST(WebCustom, AddRulesAndLimit) {
  BrowserEnv env;
  struct Case {
    std::string name, url, icon, color, err;
  } cases[] = {
      {"", "example.com", "", "", "give it a short name (24 letters at most)"},
      {"   ", "example.com", "", "", "give it a short name (24 letters at most)"},
      {std::string(25, 'a'), "example.com", "", "", "give it a short name (24 letters at most)"},
      {"Tom & Jerry", "example.com", "", "", "give it a short name (24 letters at most)"},
      {"Ok", "", "", "", "that address can't be opened"},
      {"Ok", "localhost", "", "", "that address can't be opened"},
      {"Ok", "example.com", "globe", "", "bad icon"},
      {"Ok", "example.com", "", "#12345", "bad icon"},
  };
  // "globe" lacks the uiL_ prefix and "#12345" has five digits instead of six. A bad colour is
  // reported as "bad icon" too.
  for (auto& c : cases)
    EXPECT_EQ(ask(req("webCustom", {{"action", "add"}, {"name", c.name}, {"url", c.url}, {"icon", c.icon},
                                    {"color", c.color}}))
                  .error,
              c.err)
        << c.name << " " << c.url;
  // 24 letters but 48 bytes: the name limit of this request counts letters, unlike fwCheckSites,
  // which counts bytes.
  std::string accented;
  for (int i = 0; i < 24; ++i) accented += "é";
  auto r = ask(req("webCustom", {{"action", "add"}, {"name", accented}, {"url", "example.com"}}));
  ASSERT_TRUE(r.ok) << r.error;
  std::string id = r.get("id");
  EXPECT_EQ(id.rfind("my", 0), 0u);
  auto mine = fwCustomList();
  ASSERT_EQ(mine.size(), 1u);
  // The empty icon and colour were replaced by defaults when the app was stored.
  EXPECT_EQ(mine[0].Icon, "uiL_globe");
  EXPECT_EQ(mine[0].Color, "#0091FF");
  EXPECT_EQ(mine[0].Folder, "mine");
  EXPECT_EQ(mine[0].URL, "https://example.com/");
  // 23 more bring the list to the limit of 24.
  for (int i = 1; i < 24; ++i)
    ASSERT_TRUE(ask(req("webCustom", {{"action", "add"}, {"name", "n" + std::to_string(i)}, {"url", "example.com"}})).ok);
  EXPECT_EQ(ask(req("webCustom", {{"action", "add"}, {"name", "x"}, {"url", "example.com"}})).error,
            "24 of your own apps at most");
  auto apps = ask(req("webApps", {}));
  // The seven built-in folders and "mine", which fwApps appends last and only when the player has
  // apps of their own.
  EXPECT_EQ(apps.get("folders"), "8");
  EXPECT_EQ(apps.get("f7_id"), "mine");
  ASSERT_TRUE(ask(req("webCustom", {{"action", "remove"}, {"id", id}})).ok);
  EXPECT_EQ(fwCustomList().size(), 23u);
  EXPECT_EQ(ask(req("webCustom", {{"action", "edit"}})).error, "bad action");
  fwResetForTests();
  EXPECT_EQ(fwCustomList().size(), 23u);
}
}  // namespace
}  // namespace ov::browser
