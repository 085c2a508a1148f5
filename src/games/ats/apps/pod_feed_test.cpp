/*
 * Checks the three feed readers against tables of texts and whole XML fixtures. The tables pin
 * what counts as a duration or a date and that unreadable text gives 0 instead of an error. The
 * fixtures pin which episodes survive, their order, and how entities, bad bytes and non-XML bodies
 * come out.
 */
#include "games/ats/apps/pod_feed.h"
#include <gtest/gtest.h>
#include "base/files.h"
#include "build_paths.h"
namespace ov::ats {
namespace {
std::string podFixture(const std::string& name) {
  return *readFile(std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/ats/media" / name);
}

// Parts add up in base 60: "1:02:03" is 3600 + 120 + 3 = 3723. Signs and blanks around a part are
// accepted, so "-1:30" is -60 + 30 = -30 and "1: 02" is 62, while an empty or fractional part
// spoils the whole text.
TEST(AtsPodFeed, Durations) {
  struct Case {
    const char* text;
    int64_t secs;
  } cases[] = {{"1:02:03", 3723}, {"45:00", 2700}, {" 95 ", 95}, {"1.5", 0}, {"1::2", 0}, {"", 0}, {"a:1", 0}, {"-1:30", -30},
               {"1: 02", 62}};
  for (const auto& c : cases) EXPECT_EQ(atsDurSecs(c.text), c.secs) << c.text;
}

// A zone offset is subtracted to reach Unix time: 10:00 at +0130 is 5400 seconds earlier than
// 10:00 GMT, at -0100 3600 later. Impossible days and hours give 0 and do not roll over into the
// next month or day.
TEST(AtsPodFeed, Dates) {
  struct Case {
    const char* text;
    int64_t unix;
  } cases[] = {
      {"Tue, 05 Mar 2024 10:00:00 +0000", 1709632800},
      {"Tue, 05 Mar 2024 10:00:00 +0130", 1709632800 - 5400},
      {"Tue, 05 Mar 2024 10:00:00 GMT", 1709632800},
      {" Tue, 5 Mar 2024 10:00:00 -0100 ", 1709632800 + 3600},
      {"5 Mar 2024 10:00:00 +0000", 1709632800},
      {"Mon, 99 Foo 2024 10:00:00 GMT", 0},
      {"Thu, 30 Feb 2024 10:00:00 GMT", 0},
      {"Tue, 05 Mar 2024 25:00:00 GMT", 0},
      {"2024-03-05T10:00:00Z", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(atsPodDate(c.text), c.unix) << c.text;
}

TEST(AtsPodFeed, Feeds) {
  atsPodFeed latin = atsPodParse(podFixture("latin1_feed.xml"));
  ASSERT_EQ(latin.error, "");
  // The three bytes are U+FFFD in UTF-8, the mark put in place of a byte that could not be read.
  EXPECT_EQ(latin.title, "Caf\xEF\xBF\xBD Radio & Friends");
  ASSERT_EQ(latin.episodes.size(), 3u);  // explicit, private and missing enclosures left out
  EXPECT_EQ(latin.episodes[0].title, "Short day");
  EXPECT_EQ(latin.episodes[0].secs, 2700);
  EXPECT_EQ(latin.episodes[1].title.substr(0, 2), "Pl");
  EXPECT_EQ(latin.episodes[1].secs, 3723);
  EXPECT_EQ(latin.episodes[1].text, "First");
  EXPECT_EQ(latin.episodes[1].type, "audio/mpeg");
  EXPECT_EQ(latin.episodes[2].title, "Undated");
  EXPECT_EQ(latin.episodes[2].date, 0);
  EXPECT_EQ(latin.episodes[2].url, "https://cdn.example.com/2.mp3");

  atsPodFeed many = atsPodParse(podFixture("sixty_one.xml"));
  // The list is cut to kPodEpisodes at its old end: Ep 60 leads and Ep 1 is the last one kept.
  ASSERT_EQ(many.episodes.size(), 60u);
  EXPECT_EQ(many.episodes[0].title, "Ep 60");
  EXPECT_EQ(many.episodes[59].title, "Ep 1");

  atsPodFeed loud = atsPodParse(podFixture("explicit_show.xml"));
  EXPECT_TRUE(loud.explicitShow);
  EXPECT_EQ(loud.episodes.size(), 1u);

  atsPodFeed dtd = atsPodParse(podFixture("doctype_entities.xml"));
  EXPECT_EQ(dtd.title.find("aaaa"), std::string::npos);  // no entity of the document is expanded
  EXPECT_EQ(dtd.title.find("root:"), std::string::npos);

  for (const char* bad : {"", "not xml at all", "{\"a\":1}"}) EXPECT_EQ(atsPodParse(bad).error, "that isn't a podcast feed") << bad;
}
}  // namespace
}  // namespace ov::ats
