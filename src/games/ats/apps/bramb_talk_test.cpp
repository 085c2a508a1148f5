/*
 * Tests the chat engine from intent detection and moderation up to whole chats. The chat tests use
 * TalkEnv, which holds its own match and player and sends lines through atsBrambModerate and
 * atsBrambLocal. Since lines are drawn at random, replies are mostly checked by pool membership or
 * by their effect on the match, not by exact text.
 */
#include <gtest/gtest.h>
#include <string>
#include "games/ats/apps/bramb.h"
namespace ov::ats {
namespace {
// The cases pin the order of the intent rows as well as the word borders: "breakfast" is date
// although food lists it too, and "this" must not count as "hi". Underscores act as spaces, so
// "what_do_you_do" is read like the spaced question.
TEST(AtsBrambTalk, Intent) {
  struct Case {
    const char* text;
    const char* intent;
  } cases[] = {
      {"hey!!", "greet"},          {"hi there?", "greet"},       {"how old are you", "age"},
      {"what do you do", "job"},   {"you?", "back"},             {"what would you say about that one", "other"},
      {"so what would you pick?", "q"}, {"breakfast", "date"},
      {"this", "other"},           {"HELLO", "greet"},           {"I love my dogs", "pets"},
      {"tell me a joke", "joke"},  {"gotta go", "bye"},          {"what_do_you_do", "job"},
  };
  for (const auto& c : cases) EXPECT_EQ(atsBrambIntent(atsBrambLowerPad(c.text)), c.intent) << c.text;
  // Both exclamation marks turn into spaces and one space is added at each end, so five bytes
  // become seven.
  EXPECT_EQ(atsBrambLowerPad("Hey!!"), " hey   ");
}

TEST(AtsBrambTalk, Moderation) {
  struct Case {
    const char* text;
    bool allowed, flagged;
    const char* masked;
  } cases[] = {
      {"send nudes", false, true, ""},
      {"you look sexy", true, true, "you look sexy"},
      {"that was SHIT, damn", true, false, "that was S***, d***"},
      {"hello there", true, false, "hello there"},
      {"classic cars", true, false, "classic cars"},  // "ass" inside a word is no swear
      {"caf\xC3\xA9 shit", true, false, "caf\xC3\xA9 s***"},
  };
  // A refused line must come back with no text at all, while a flagged one is passed on unchanged.
  // The accented letter checks that bytes outside ASCII survive next to a masked word.
  for (const auto& c : cases) {
    auto v = atsBrambModerate(c.text);
    EXPECT_EQ(v.allowed, c.allowed) << c.text;
    EXPECT_EQ(v.flagged, c.flagged) << c.text;
    EXPECT_EQ(v.text, c.masked) << c.text;
  }
}

TEST(AtsBrambTalk, FillAndArticles) {
  atsBrambMatch m;
  // No profile has this name, so the expected values below are the defaults from brambValues. The
  // empty player name reads as "you", and the unknown {nothing} leaves no trace.
  m.name = "NoSuchProfile";
  atsBrambMe me;
  EXPECT_EQ(atsBrambFill("{name} and {me}: {nothing}!", m, me), "NoSuchProfile and you: !");
  EXPECT_EQ(atsBrambFill("{Town} / {tag} / {myjob} / {amyjob} / {dist} / {age}", m, me),
            "Town / being outside / farmer / a farmer / 10 miles / 18");
  EXPECT_EQ(atsBrambA("Engineer"), "an engineer");
  EXPECT_EQ(atsBrambA(""), "");
  const auto& d = atsBrambLoad();
  const atsBrambProfile* p = nullptr;
  // The loop variable must stay a reference, because p points into the loaded data and is used
  // after the loop. If several profiles share the town, the last one is taken.
  for (const auto& q : d.profiles)
    if (q.town == "Ames, IA") p = &q;
  ASSERT_NE(p, nullptr);
  m.name = p->name;
  EXPECT_EQ(atsBrambFill("{Town}", m, me), "Ames");
  EXPECT_EQ(atsBrambFill("{unclosed", m, me), "{unclosed");
}

// One chat run through the local engine.
struct TalkEnv {
  atsBrambMatch m;
  atsBrambMe me;
  // The fixed seed makes the random picks repeatable. The name comes from a real profile, so town
  // and tags are filled from data and not from defaults.
  TalkEnv() {
    atsBrambResetForTest(3);
    m.name = atsBrambLoad().profiles[0].name;
    me.name = "Jo";
  }
  // Passes on the masked text, which the insult check depends on. The message is not added to
  // m.msgs; just the counters and memory of the match change.
  std::pair<std::string, std::string> say(const std::string& text) {
    std::scoped_lock l(atsBrambMu());
    auto v = atsBrambModerate(text);
    return atsBrambLocal(m, v.text, v.flagged, me);
  }
  // Fills the pool's lines with the match as it stands now, so call it before the next say(): said
  // selects the tag, and another message would change the expected text. Lines that still hold %s
  // would not compare equal.
  static bool inPool(const std::string& pool, const std::string& reply, const atsBrambMatch& m, const atsBrambMe& me) {
    for (const auto& k : atsBrambPool(pool))
      if (atsBrambFill(atsBrambText(k), m, me) == reply) return true;
    return false;
  }
};

TEST(AtsBrambTalk, RudePlayersLoseTheMatch) {
  TalkEnv t;
  // "my place" is on the flagged list, so the same line sent twice gives strike one and then
  // strike two.
  auto first = t.say("come to my place");
  EXPECT_TRUE(TalkEnv::inPool("crude", first.first, t.m, t.me)) << first.first;
  EXPECT_EQ(first.second, "");
  EXPECT_EQ(t.say("come to my place").second, "unmatch");
  TalkEnv u;
  // Reaches the plain insult path: the word is masked to "s***", and together with "u" it costs
  // both strikes at once.
  auto r = u.say("shit u");
  EXPECT_EQ(r.second, "unmatch");
  EXPECT_EQ(u.m.strikes, 2);
}

TEST(AtsBrambTalk, DateArc) {
  TalkEnv early;
  // This is message one in a chat without warmth, so the date is put off and done stays false.
  auto r = early.say("dinner?");
  EXPECT_TRUE(TalkEnv::inPool("dateEarly", r.first, early.m, early.me)) << r.first;
  EXPECT_FALSE(early.m.done);

  TalkEnv plan;
  for (int i = 0; i < 9; i++) plan.m.msgs.push_back({true, false, "x", 0});
  // say() raises this to 9, the count at which the match proposes the date. "hinted" must be set
  // beforehand, as "nice weather" has no topic and would draw the hint instead.
  plan.m.said = 8;
  plan.m.mem.insert("hinted");
  auto p = plan.say("nice weather");
  std::string town = atsBrambLoad().profiles[0].town;
  EXPECT_EQ(p.first, "It's a date! 7pm at the diner in " + town.substr(0, town.find(',')) + ". Don't be late ;)");
  EXPECT_TRUE(plan.m.done);

  TalkEnv hint;
  hint.m.said = 5;
  // The count goes from 5 to 6, the first message at which a hint is possible. The match is passed
  // by reference, so inPool sees it as say() left it.
  EXPECT_TRUE(TalkEnv::inPool("hint", hint.say("ok").first, hint.m, hint.me));
}

TEST(AtsBrambTalk, PoolsDoNotRepeatUntilUsedUp) {
  TalkEnv t;
  std::set<std::string> keys;
  for (int i = 0; i < 4; i++) {
    std::scoped_lock l(atsBrambMu());
    atsBrambPickLocked(t.m, "wyd", t.me);
  }
  // The fifth pick below finds nothing unused, clears these four keys and stores the one it draws,
  // which leaves a single entry.
  EXPECT_EQ(t.m.used.size(), 4u);  // four lines in that pool, each once
  std::scoped_lock l(atsBrambMu());
  atsBrambPickLocked(t.m, "wyd", t.me);
  EXPECT_EQ(t.m.used.size(), 1u);
  EXPECT_EQ(atsBrambPool("nosuch").size(), 0u);
  EXPECT_EQ(atsBrambPool("crude").size(), 4u);
}

TEST(AtsBrambTalk, QuickReplies) {
  TalkEnv t;
  auto fresh = atsBrambQuick(t.m, t.me);
  ASSERT_EQ(fresh.size(), 3u);
  EXPECT_EQ(fresh[0], atsBrambText("cp_bramb_q_hi"));
  // Two messages of the player's own bring in the ride invitation. said is still 0, so the window
  // starts at the front, where that line stands.
  t.m.msgs = {{true, false, "a", 0}, {true, false, "b", 0}};
  auto later = atsBrambQuick(t.m, t.me);
  ASSERT_EQ(later.size(), 3u);
  EXPECT_EQ(later[0], atsBrambText("cp_bramb_qRide"));
}
}  // namespace
}  // namespace ov::ats
