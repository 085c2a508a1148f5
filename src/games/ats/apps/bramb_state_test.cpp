/*
 * Checks the built-in profile data, the saved player state and the deck and matching rules against
 * the real data set. The tests that touch saved state go through BrambEnv, which resets the shared
 * state, and take atsBrambMu() before calling the Locked functions. A state file has to be written
 * after that reset and before the first atsBrambStLocked() call, because that call returns what
 * was loaded from it.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "games/ats/apps/apps_test_env.h"
#include "games/ats/apps/bramb.h"
#include "games/ats/logbook/event_log.h"
namespace ov::ats {
namespace {
using nlohmann::json;

// Resets with the same seed on both sides of a test, so no state leaks in or out. Tests declare
// the env before the lock; destruction runs in reverse, so the mutex is free again when the
// destructor resets.
struct BrambEnv : testing::AppsEnv {
  BrambEnv() { atsBrambResetForTest(7); }
  ~BrambEnv() { atsBrambResetForTest(7); }
  void store(const json& j) {
    fs::create_directories(atsDataDir());
    testing::put(atsBrambFile(), j.dump());
  }
};

TEST(AtsBrambData, BuiltInSetKeepsItsShape) {
  const auto& d = atsBrambLoad();
  // The counts here tie in with the Deck test: 86 profiles less 44 with g "f" leaves the 42
  // expected there for "m". Adding a profile means changing both tests.
  ASSERT_EQ(d.profiles.size(), 86u);
  EXPECT_EQ(std::count_if(d.profiles.begin(), d.profiles.end(), [](const auto& p) { return p.g == "f"; }), 44);
  EXPECT_EQ(d.text.size(), 187u);
  for (const auto& p : d.profiles) {
    EXPECT_EQ(p.photo, toLowerASCII(p.name));
    EXPECT_TRUE(p.age >= 22 && p.age <= 62) << p.name;
    EXPECT_EQ(p.tags.size(), 4u);
    EXPECT_EQ(p.prompts.size(), 3u);
    EXPECT_NO_THROW(atsBrambPhoto(p.photo)) << p.name;
  }
}

TEST(AtsBrambData, PhotoNames) {
  // Separators, dots, a colon and the empty name are turned down by their form alone. A
  // well-formed name without a picture must fail with a different error, as "nobody" does below.
  for (const char* bad : {"", "a/b", "a.b", "a\\b", "c:x", ".."}) EXPECT_EQ(testing::errorOf([&] { atsBrambPhoto(bad); }), "bad picture") << bad;
  std::string err = testing::errorOf([] { atsBrambPhoto("nobody"); });
  EXPECT_FALSE(err.empty());
  EXPECT_NE(err, "bad picture");
  std::string jpg = atsBrambPhoto(atsBrambLoad().profiles[0].photo);
  // FF D8 are the two bytes that open a JPEG file.
  EXPECT_EQ(jpg.substr(0, 2), "\xFF\xD8");
}

TEST(AtsBrambState, LoadRepairsAndSaveCutsTheChat) {
  BrambEnv env;
  json msgs = json::array();
  for (int i = 0; i < 130; i++) msgs.push_back({{"text", std::to_string(i)}, {"t", i}});
  // Age 17, g "x" and show "both" are out of range and must come back as 25, "m" and "f". The bare
  // 5 among the matches is dropped, and of the used keys just the true one survives.
  env.store({{"me", {{"age", 17}, {"g", "x"}, {"show", "both"}, {"made", true}}},
             {"matches", {{{"name", "Hank"}, {"msgs", msgs}, {"said", 3}, {"used", {{"k", true}, {"j", false}}}}, 5}}});
  std::scoped_lock l(atsBrambMu());
  auto& st = atsBrambStLocked();
  EXPECT_EQ(st.me.age, 25);
  EXPECT_EQ(st.me.g, "m");
  EXPECT_EQ(st.me.show, "f");
  ASSERT_EQ(st.matches.size(), 1u);
  EXPECT_EQ(st.matches[0]->used, std::set<std::string>{"k"});
  atsBrambSaveLocked();
  // Saving trims the list in memory as well as in the file. Of 130 messages the newest 120 stay,
  // so texts "0" to "9" go and "10" becomes the first.
  EXPECT_EQ(st.matches[0]->msgs.size(), 120u);
  json saved = json::parse(*readFile(atsBrambFile()));
  EXPECT_EQ(saved["matches"][0]["msgs"].size(), 120u);
  EXPECT_EQ(saved["matches"][0]["msgs"][0]["text"], "10");
  EXPECT_EQ(saved["matches"][0]["said"], 3);
  EXPECT_FALSE(saved["matches"][0].contains("gone"));
}

TEST(AtsBrambState, BrokenFileGivesAFreshState) {
  BrambEnv env;
  fs::create_directories(atsDataDir());
  testing::put(atsBrambFile(), "{not json");
  std::scoped_lock l(atsBrambMu());
  auto& st = atsBrambStLocked();
  EXPECT_FALSE(st.me.made);
  EXPECT_TRUE(st.matches.empty());
}

TEST(AtsBrambState, Deck) {
  BrambEnv env;
  std::scoped_lock l(atsBrambMu());
  auto& st = atsBrambStLocked();
  struct Case {
    std::string show, job;
    size_t size;
  } cases[] = {{"m", "", 42}, {"f", "", 44}, {"all", "", 86}};
  for (const auto& c : cases) {
    st.me.show = c.show;
    auto deck = atsBrambDeckLocked(st);
    EXPECT_EQ(deck.size(), c.size) << c.show;
    for (const auto* p : deck)
      if (c.show != "all") EXPECT_EQ(p->g, c.show);
  }
  st.me.show = "all";
  // The job text mentions hiking, so the profiles tagged "Hiking" must fill the first places of
  // the deck, with no other profile between them. Show is "all" here so that the hiker count over
  // the full data set applies.
  st.me.job = "I go hiking on days off";
  auto deck = atsBrambDeckLocked(st);
  size_t hikers = 0;
  for (const auto& p : atsBrambLoad().profiles) hikers += std::count(p.tags.begin(), p.tags.end(), "Hiking");
  ASSERT_GT(hikers, 0u);
  for (size_t i = 0; i < deck.size(); i++) {
    bool hikes = std::count(deck[i]->tags.begin(), deck[i]->tags.end(), "Hiking") > 0;
    EXPECT_EQ(hikes, i < hikers) << i;
  }
  // A name with an entry in seen leaves the deck, which takes 86 down to 85.
  st.seen[deck[0]->name] = "pass";
  EXPECT_EQ(atsBrambDeckLocked(st).size(), 85u);
}

TEST(AtsBrambState, HashLikesAndSharedTags) {
  EXPECT_EQ(atsBrambHash("abc"), 919011u);
  atsBrambProfile p;
  p.name = "Hank";
  p.tags = {"Hiking", "TV", "Dogs"};
  atsBrambMe me;
  me.job = "tv and dogs and hiking";
  // Tags match the job text whatever their case: "Hiking" and "Dogs" count.
  EXPECT_EQ(atsBrambSharedTags(p, me), 2);  // "TV" is too short to count
  // Fixed for a pair of names, and the name changes the set.
  size_t sameSet = 0, all = 0;
  for (const auto& q : atsBrambLoad().profiles) {
    atsBrambMe a, b;
    a.name = "Jo";
    b.name = "Sam";
    EXPECT_EQ(atsBrambLikesYou(q, a), atsBrambLikesYou(q, a));
    sameSet += atsBrambLikesYou(q, a) == atsBrambLikesYou(q, b);
    all++;
  }
  EXPECT_LT(sameSet, all);
}

TEST(AtsBrambState, SuperLikeChance) {
  BrambEnv env;
  std::scoped_lock l(atsBrambMu());
  auto& st = atsBrambStLocked();
  st.me.made = true;
  st.me.job = "hiking fishing camping";
  atsBrambProfile p;
  p.likes = 0.8;
  p.tags = {"Hiking", "Fishing", "Camping", "Cats"};
  int matched = 0, tried = 0;
  // Counts tries, not rounds, because profiles that already like the player are skipped and would
  // distort the measured chance. The new name in each round makes it a new profile to the swipe
  // code.
  for (int i = 0; tried < 400; i++) {
    p.name = "P" + std::to_string(i);
    st.me.name = "Me";
    if (atsBrambLikesYou(p, st.me)) continue;
    tried++;
    matched += atsBrambSwipeLocked(p, true, true);
  }
  // The tolerance of 0.04 accepts roughly 364 to 396 matches out of 400.
  EXPECT_NEAR(matched / 400.0, 0.95, 0.04);
  // A like is recorded in seen whether or not it led to a match.
  EXPECT_EQ(st.seen.size(), size_t(std::count_if(st.seen.begin(), st.seen.end(), [](auto& kv) { return kv.second == "like"; })));
}
}  // namespace
}  // namespace ov::ats
