/*
 * Runs the TV requests against a fake Hub and a scripted archive search, so that caching, fallback
 * and error texts can be checked without a network. The guide and the search text are tested
 * directly as plain functions. The last test calls atsArchiveSearchAt on a fake server to cover
 * the real request and the parsing of its reply.
 */
#include "games/ats/apps/tv.h"
#include <gtest/gtest.h>
#include <time.h>
#include "games/ats/apps/apps_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;

// The TV over a scripted archive that counts its searches.
struct TvEnv : testing::AppsEnv {
  std::vector<std::string> queries;
  std::string fail;
  // Copied while members are initialised, before the constructor body installs the scripted
  // search.
  decltype(atsArchiveSearch) saved = atsArchiveSearch;
  explicit TvEnv(bool signedIn = true) : AppsEnv(signedIn) {
    atsTvCacheClearForTest();
    atsArchiveSearch = [this](const std::string& q, int rows) -> std::pair<std::vector<atsTvItem>, std::string> {
      queries.push_back(q);
      EXPECT_EQ(rows, 40);
      if (!fail.empty()) return {{}, fail};
      return {{atsTvItem{"show1", "Show", "1950", 10}}, ""};
    };
  }
  ~TvEnv() {
    // The scripted search captures `this`, so the global hook must be put back before the object
    // goes. The cache is global as well and would carry lists into the next test.
    atsArchiveSearch = saved;
    atsTvCacheClearForTest();
  }
};

TEST(AtsTv, HubChannel) {
  TvEnv env;
  // Six entries, four kept: the capitals and the 15-digit stem are dropped. The remaining lengths
  // of 20, 89, 90 and 0 seconds give 1, 1, 2 and 1 minutes.
  env.hub.on("GET", "/api/tv/channel",
             fakehub::Reply::json({{"videos",
                                    {{{"stem", "0123456789abcdef"}, {"title", "a"}, {"byName", "Jo"}, {"dur", 20.0}},
                                     {{"stem", "0123456789ABCDEF"}, {"dur", 60}},
                                     {{"stem", "0123456789abcde"}, {"dur", 60}},
                                     {{"stem", "1123456789abcdef"}, {"dur", 89.0}},
                                     {{"stem", "2123456789abcdef"}, {"dur", 90.0}},
                                     {{"stem", "3123456789abcdef"}, {"dur", 0}}}}}));
  json tv = atsXTv();
  ASSERT_EQ(tv["channels"].size(), 4u);
  json hub = tv["channels"][0];
  EXPECT_EQ(hub["id"], "ovtv");
  ASSERT_EQ(hub["items"].size(), 4u);
  std::vector<int> mins;
  for (auto& it : hub["items"]) mins.push_back(it["min"]);
  EXPECT_EQ(mins, (std::vector<int>{1, 1, 2, 1}));
  EXPECT_EQ(hub["items"][0]["url"], env.hub.url() + "/vid/0123456789abcdef.mp4");
  // Four items fill six guide entries because the list loops.
  EXPECT_EQ(hub["guide"].size(), 6u);
  EXPECT_FALSE(tv.contains("ovtvErr"));
  EXPECT_EQ(tv["shortcuts"].size(), 5u);
}

TEST(AtsTv, SignedOut) {
  TvEnv env(false);
  json tv = atsXTv();
  // The Hub's channel is left out rather than shown empty, so "cartoons" moves to the front; the
  // archive channels need no sign-in.
  ASSERT_EQ(tv["channels"].size(), 3u);
  EXPECT_EQ(tv["channels"][0]["id"], "cartoons");
  EXPECT_EQ(tv["ovtvErr"], "sign in to a Ostrevane Hub in Ostrevane Vorn first");
}

TEST(AtsTv, ArchiveCacheAndSearch) {
  TvEnv env;
  atsXTv();
  atsXTv();
  EXPECT_EQ(env.queries.size(), 3u);  // three channels, once in six hours
  json r = atsXTvSearch(testing::fields({{"q", "title:(x)"}}));
  EXPECT_EQ(r["channel"], "classictv");
  // The colon and the bracket each became a blank, hence two between the words, and the closing
  // bracket's blank was trimmed.
  EXPECT_EQ(env.queries.back(), "(title  x) AND collection:classic_tv");
  atsXTvSearch(testing::fields({{"q", "TITLE:(X)"}}));
  // Capitals give the same lower-cased cache key, so the count stays at three listings and one
  // search.
  EXPECT_EQ(env.queries.size(), 4u);
  EXPECT_EQ(testing::errorOf([] { atsXTvSearch(testing::fields({{"channel", "x"}})); }), "which channel?");
  // Seven hours on the archive fails: the old list answers.
  env.now += 7 * 3600;
  env.fail = "the Internet Archive didn't answer - try again later";
  json tv = atsXTv();
  EXPECT_FALSE(tv["channels"][1].contains("err"));
  EXPECT_EQ(tv["channels"][1]["items"].size(), 1u);
  // "new" was never searched, so there is no old list to fall back on and the error comes through.
  EXPECT_EQ(testing::errorOf([] { atsXTvSearch(testing::fields({{"q", "new"}})); }), env.fail);
  // Never listed: the channel shows the error.
  atsTvCacheClearForTest();
  tv = atsXTv();
  EXPECT_EQ(tv["channels"][1]["err"], env.fail);
  EXPECT_EQ(tv["channels"][1]["guide"], json::array());
}

TEST(AtsTv, SearchText) {
  struct Case {
    // In the last case the two-byte character starts at byte 60, so the cut keeps its first byte
    // alone, which becomes U+FFFD.
    std::string q, want;
  } cases[] = {{"  title:(x) ", "title  x"}, {"a\"b*c\\d", "a b c d"}, {std::string(59, 'a') + "\xC3\xA9", std::string(59, 'a') + "\xEF\xBF\xBD"}};
  for (const auto& c : cases) EXPECT_EQ(atsTvSearchText(c.q), c.want) << c.q;
}

TEST(AtsTv, Guide) {
  // Noon local time: the loop started at midnight.
  time_t t = 1700000000;
  struct tm lt {};
  localtime_r(&t, &lt);
  lt.tm_hour = 12;
  lt.tm_min = lt.tm_sec = 0;
  lt.tm_isdst = -1;
  const int64_t noon = mktime(&lt);
  // Noon is 43200 s after midnight, exactly 72 laps of 600 s. Five seconds later the lap has run 5
  // s, so the slot began at noon, and six slots reach noon + 3600.
  json one = atsTvGuide({atsTvItem{"a", "A", "", 10}}, noon + 5, 6);
  ASSERT_EQ(one.size(), 6u);
  EXPECT_EQ(one[0]["start"], noon);
  EXPECT_EQ(one[0]["end"], noon + 600);
  EXPECT_EQ(one[5]["end"], noon + 3600);
  // A slot ending exactly now is over; no runtime and over 300 minutes take 30 minutes.
  json two = atsTvGuide({atsTvItem{"a", "A", "", 0}, atsTvItem{"b", "B", "", 301}}, noon, 2);
  EXPECT_EQ(two[0]["id"], "a");  // 12 h is a whole number of hour-long loops
  EXPECT_EQ(two[0]["end"].get<int64_t>() - two[0]["start"].get<int64_t>(), 1800);
  // 45000 s leaves 1800 of the 3600 s lap. The first slot ends at that very second, so "b" is on.
  json at = atsTvGuide({atsTvItem{"a", "A", "", 0}, atsTvItem{"b", "B", "", 301}}, noon + 1800, 1);
  EXPECT_EQ(at[0]["id"], "b");
  // An empty list must return before the modulo, as its total would be zero.
  EXPECT_EQ(atsTvGuide({}, noon, 6), json::array());
}

TEST(AtsTv, ArchiveDocuments) {
  fakehub::FakeHub archive;
  // Seven entries, two kept: the others have an empty identifier, a blank, 101 characters, a
  // slash, or aren't objects at all. A runtime of 2:10:00 is 130 minutes.
  archive.on("GET", "/advancedsearch.php",
             fakehub::Reply::json({{"response",
                                    {{"docs",
                                      {{{"identifier", "good_one"}, {"title", "Good"}, {"year", "1951"}, {"runtime", "2:10:00"}},
                                       {{"identifier", ""}, {"title", "empty"}},
                                       {{"identifier", "has blank"}, {"title", "x"}},
                                       {{"identifier", std::string(101, 'a')}, {"title", "long"}},
                                       {{"identifier", "../x"}, {"title", "dots"}},
                                       {{"identifier", "noruntime"}, {"title", "N"}},
                                       7}}}}}));
  auto [items, err] = atsArchiveSearchAt(archive.url(), "collection:classic_tv", 40);
  ASSERT_EQ(err, "");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].min, 130);
  EXPECT_EQ(items[0].embed, archive.url() + "/embed/good_one");
  EXPECT_EQ(items[1].min, 0);
  // An unknown runtime is 0 in the item and has no key in the JSON.
  EXPECT_FALSE(atsTvItemJSON(items[1]).contains("min"));
  auto seen = archive.requests("GET", "/advancedsearch.php");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query("q"), "collection:classic_tv");
  EXPECT_EQ(seen[0].query("sort[]"), "downloads desc");
  archive.on("GET", "/advancedsearch.php", fakehub::Reply::json({{"response", {{"docs", 5}}}}));
  EXPECT_EQ(atsArchiveSearchAt(archive.url(), "q", 40).second, "the Internet Archive sent something unexpected");
  // A 500 status counts as no answer, unlike a readable reply of the wrong shape.
  archive.on("GET", "/advancedsearch.php", fakehub::Reply::make(500, "", "text/plain"));
  EXPECT_EQ(atsArchiveSearchAt(archive.url(), "q", 40).second, "the Internet Archive didn't answer - try again later");
}
}  // namespace
}  // namespace ov::ats
