/*
 * Checks the guide code at four levels: the XMLTV time parser, the two guide decoders, the
 * fetcher, and the cached now and next answers. The decoder tests feed built text straight in,
 * while the later ones run inside GuideEnv, whose clock starts at kNoon and moves only by `later`.
 * Background loads wait in `tasks` until `runTasks`, and `asked` lists the addresses fetched, so a
 * test can tell an answer from the cache from one that caused work. The steps inside a test depend
 * on each other, since the clock and the cache carry over from one expectation to the next.
 */
#include "livetv/guide.h"

#include <gtest/gtest.h>

#include <ctime>

#include "base/error.h"
#include "livetv/loader.h"
#include "livetv/mine.h"
#include "livetv/livetv_test_env.h"
#include "test_zip.h"
namespace ov::livetv {
namespace {
constexpr int64_t kNoon = 1704110400;  // 2024-01-01 12:00:00 UTC

// Formats in UTC and says so with "+0000", so the result doesn't hang on the time zone of the
// machine running the tests.
std::string xmltvTime(int64_t t) {
  const time_t tt = time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S +0000", &tm);
  return buf;
}

// The title goes in without XML escaping, so callers must keep "&" and "<" out of it. The desc
// element gives the parser a sibling it has to pass over.
std::string prog(const std::string& ch, int64_t start, int64_t stop, const std::string& title) {
  return "<programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(stop) + "\" channel=\"" + ch +
         "\"><title lang=\"en\">" + title + "</title><desc>d</desc></programme>\n";
}

using testzip::gzipOf;

// Hands out `doc` in pieces of at most `step` bytes. The offset is shared because a std::function
// may be copied, and every copy must go on from the same place.
ltvReader readerOf(const std::string& doc, size_t step, size_t breakAfter = std::string::npos) {
  auto at = std::make_shared<size_t>(0);
  return [doc, step, breakAfter, at](std::string& piece) {
    // Tested before the end of the document and only between pieces: with step 64 and breakAfter
    // 64 the first call delivers 64 bytes and the second throws.
    if (*at >= breakAfter) throw Error("the guide broke off");
    if (*at >= doc.size()) return false;
    piece = doc.substr(*at, step);
    *at += piece.size();
    return true;
  };
}

std::vector<std::string> titles(const std::vector<ltvProg>& ps) {
  std::vector<std::string> out;
  for (const auto& p : ps) out.push_back(p.Title);
  return out;
}

// The offset is taken away to reach UTC: 12:00 +0100 is 11:00 UTC, and 12:00 -0130 is 13:30 UTC,
// 5400 seconds later. A malformed offset is ignored, but a wrong digit count or an impossible
// date, such as 29 February 2023 or hour 24, gives 0.
TEST(LtvXMLTVTime, Table) {
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {
      {"20240101120000", kNoon},
      {"  20240101120000 +0000 ", kNoon},
      {"20240101120000 +0100", kNoon - 3600},
      {"20240101120000 -0130", kNoon + 5400},
      {"20240101120000+0100", kNoon},   // no blank: the digits alone, in UTC
      {"20240101120000 +01", kNoon},
      {"20240101120000  +0100", kNoon},
      {"20240229000000", 1709164800},
      {"2024010112000", 0},
      {"2024010112000x", 0},
      {"20241301120000", 0},
      {"20230229120000", 0},
      {"20240101240000", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ltvXMLTVTime(c.text), c.want) << c.text;
}

TEST(LtvParseXtreamEPG, TitlesAndListings) {
  const std::string body = R"({"epg_listings":[
    {"title":"TW9ybmluZyBOZXdz","start_timestamp":"100","stop_timestamp":"200"},
    {"title":" Not base64! ","start_timestamp":300,"stop_timestamp":400.0},
    {"title":"News","start_timestamp":500,"stop_timestamp":600},
    {"title":"   ","start_timestamp":700,"stop_timestamp":800},
    {"title":"No start","start_timestamp":0,"stop_timestamp":800},
    {"title":"Backwards","start_timestamp":900,"stop_timestamp":900},
    {"title":")" + std::string(100, 'L') + R"(!","start_timestamp":1000,"stop_timestamp":1100},
    7]})";
  const auto ps = ltvParseXtreamEPG(body);
  // "News" happens to be valid base64, so it comes out as the three bytes 35 EC 2C, while the "!"
  // in other titles keeps them as plain text, trimmed. The blank title, the zero start, the stop
  // equal to its start and the bare 7 are dropped. The long title is cut to 79 letters and an
  // ellipsis.
  EXPECT_EQ(titles(ps), (std::vector<std::string>{"Morning News", "Not base64!", "5\xEC,",
                                                  std::string(79, 'L') + "…"}));
  ASSERT_EQ(ps.size(), 4u);
  // Times are accepted as strings, integers or fractions: "100" and 400.0 both arrive as whole
  // seconds.
  EXPECT_EQ(ps[0].Start, 100);
  EXPECT_EQ(ps[1].Stop, 400);
  // Valid JSON of the wrong shape must end in the same error as text that isn't JSON.
  for (const char* bad : {"[]", "{}", "{\"epg_listings\":{}}", "nonsense"})
    EXPECT_EQ(testing::errText([&] { ltvParseXtreamEPG(bad); }), "no guide") << bad;
}

TEST(LtvParseXMLTV, WindowCapAndBreaks) {
  const int64_t h = 3600;
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n<channel id=\"one.tv\"/>\n";
  doc += prog("one.tv", kNoon - 8 * h, kNoon - 7 * h, "Ended seven hours ago");
  // Both edges of the window are inclusive: a stop at exactly 06:00 is kept here, and so is the
  // start at exactly midnight two entries below.
  doc += prog("one.tv", kNoon - 7 * h, kNoon - 6 * h, "Ends at the window's start");
  doc += prog("one.tv", kNoon - 1 * h, kNoon + 1 * h, "  Now on  ");
  doc += prog("one.tv", kNoon + 12 * h, kNoon + 13 * h, "Starts at the window's end");
  doc += prog("one.tv", kNoon + 13 * h, kNoon + 14 * h, "Starts in thirteen hours");
  doc += prog("other.tv", kNoon, kNoon + h, "Not wanted");
  // This entry and the backwards one after it must vanish without ending the read, because the
  // entry with two titles that follows is expected in the result.
  doc += "<programme start=\"" + xmltvTime(kNoon) + "\" stop=\"" + xmltvTime(kNoon + h) +
         "\" channel=\"one.tv\"><desc>no title</desc></programme>\n";
  doc += "<programme start=\"" + xmltvTime(kNoon + h) + "\" stop=\"" + xmltvTime(kNoon) +
         "\" channel=\"one.tv\"><title>Backwards</title></programme>\n";
  doc += "<programme start=\"" + xmltvTime(kNoon + 2 * h) + "\" stop=\"" + xmltvTime(kNoon + 3 * h) +
         "\" channel=\"one.tv\"><title>First</title><title>Second</title></programme>\n";
  // 45 programmes of one minute each, all inside the window, so only the cap of 40 can drop M40 to
  // M44.
  for (int i = 0; i < 45; ++i) doc += prog("many.tv", kNoon + i * 60, kNoon + (i + 1) * 60, "M" + std::to_string(i));
  doc += "</tv>\n";
  const std::set<std::string> wanted{"one.tv", "many.tv", "absent.tv"};
  // The first step delivers the document whole; the second, of 13 bytes, splits tags, attributes
  // and titles across pieces. Both must give the same guide.
  for (size_t step : {size_t(1) << 20, size_t(13)}) {
    const ltvGuide g = ltvParseXMLTV(readerOf(doc, step), wanted, kNoon);
    // Two and not three: a wanted id without programmes, here absent.tv, gets no entry at all.
    ASSERT_EQ(g.size(), 2u) << step;
    EXPECT_EQ(titles(g.at("one.tv")),
              (std::vector<std::string>{"Ends at the window's start", "Now on", "Starts at the window's end", "First"}));
    EXPECT_EQ(g.at("one.tv")[1].Start, kNoon - h);
    EXPECT_EQ(g.at("many.tv").size(), 40u);
    EXPECT_EQ(g.at("many.tv").back().Title, "M39");
  }
  // A break keeps what came before it; a break before any programme is a failure.
  const size_t cut = doc.find("Starts in thirteen");
  // Rounding down to a multiple of 64 puts the break at the last piece boundary before the title.
  // That is still inside the fifth programme's opening tags, so the fourth one has been read
  // whole.
  const ltvGuide part = ltvParseXMLTV(readerOf(doc, 64, cut - cut % 64), wanted, kNoon);
  EXPECT_EQ(titles(part.at("one.tv")),
            (std::vector<std::string>{"Ends at the window's start", "Now on", "Starts at the window's end"}));
  // The first 64 bytes hold only the XML header and the start of the tv element, so nothing was
  // gathered when the reader throws.
  EXPECT_EQ(testing::errText([&] { ltvParseXMLTV(readerOf(doc, 64, 64), wanted, kNoon); }), "the guide couldn't be read");
  // A document that ends normally without programmes is an empty guide, not a failure.
  EXPECT_EQ(ltvParseXMLTV(readerOf("<tv></tv>", 64), wanted, kNoon).size(), 0u);
}

struct GuideEnv : testing::OwnListsEnv {
  GuideEnv() : OwnListsEnv(kNoon) {}
};

TEST(LtvFetchXMLTV, GzipToldByItsFirstBytes) {
  GuideEnv e;
  const std::string doc = "<tv>" + prog("one.tv", kNoon - 60, kNoon + 60, "Packed") + "</tv>";
  size_t limit = 0;
  // The names mislead on purpose: the address ending in .gz answers plain text and the one without
  // an ending answers gzip. Any other address gets the two gzip marker bytes followed by junk.
  ltvMineGetHook() = [&](const std::string& a, size_t l) -> std::string {
    limit = l;
    if (a == "https://g.test/plain.xml.gz") return doc;
    if (a == "https://g.test/guide") return gzipOf(doc);
    if (a == "https://g.test/cut") return gzipOf(doc).substr(0, 30);
    return "\x1F\x8B not gzip at all";
  };
  for (const char* a : {"https://g.test/guide", "https://g.test/plain.xml.gz"})
    EXPECT_EQ(titles(ltvFetchXMLTV(a, {"one.tv"}).at("one.tv")), std::vector<std::string>{"Packed"}) << a;
  // The fetcher must hand the getter a size limit of 48 MiB, which is 50331648 bytes.
  EXPECT_EQ(limit, size_t(48) << 20);
  EXPECT_EQ(testing::errText([] { ltvFetchXMLTV("https://g.test/bad", {"one.tv"}); }), "the guide couldn't be read");
  EXPECT_EQ(testing::errText([] { ltvFetchXMLTV("https://g.test/cut", {"one.tv"}); }), "the guide couldn't be read");
  // An address that isn't http or https has its own error, unlike data that was fetched but
  // couldn't be read.
  EXPECT_EQ(testing::errText([] { ltvFetchXMLTV("ftp://g.test/guide", {"one.tv"}); }), "no guide");
}

TEST(LtvEPG, XMLTVListsLoadInTheBackground) {
  GuideEnv e;
  ltvChannel free;
  free.Key = "f0123456789";
  EXPECT_EQ(ltvEPG(free).kind, "later");
  const std::string list =
      "#EXTM3U url-tvg=\"https://g.test/guide.xml\"\n"
      "#EXTINF:-1 tvg-id=\"one.tv\",One\nhttps://s.test/1.m3u8\n"
      "#EXTINF:-1,No id\nhttps://s.test/2.m3u8\n";
  ltvMineAdd("file", "", "", list, "", "", "");
  ltvMineAdd("file", "", "", "#EXTM3U\n#EXTINF:-1 tvg-id=\"one.tv\",Three\nhttps://s.test/3.m3u8\n", "", "", "");
  // The channels come in the order the lists were added: 0 and 1 from the first list, 2 from the
  // second.
  const auto own = ltvMineChannels();
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(ltvEPG(*own[1]).kind, "none");  // no guide id
  EXPECT_EQ(ltvEPG(*own[2]).kind, "none");  // a list without a guide address
  // Without a guide id or a guide address there is nothing to load, so neither request may queue a
  // task.
  EXPECT_TRUE(e.tasks.empty());
  EXPECT_TRUE(e.asked.empty());

  // The request doesn't wait for the load: it answers "none" at once and leaves the fetch to the
  // queued task.
  const ltvEPGAnswer first = ltvEPG(*own[0]);
  EXPECT_EQ(first.kind, "none");
  EXPECT_EQ(first.at, kNoon);
  ASSERT_EQ(e.tasks.size(), 1u);  // the first request starts the load
  e.later(60);
  EXPECT_EQ(ltvEPG(*own[0]).kind, "none");  // cached
  EXPECT_EQ(e.tasks.size(), 1u);
  EXPECT_EQ(ltvEPGCached(*own[0]), (std::pair<std::string, std::string>{"", ""}));

  e.get = [](const std::string&, size_t) {
    return "<tv>" + prog("one.tv", kNoon - 600, kNoon + 1800, "Now") + prog("one.tv", kNoon + 1800, kNoon + 3600, "Next") +
           "</tv>";
  };
  e.runTasks();
  EXPECT_EQ(e.asked, std::vector<std::string>{"https://g.test/guide.xml"});
  // The "none" made at noon would still be young enough to serve, so this shows that a finished
  // load replaces it.
  const ltvEPGAnswer ok = ltvEPG(*own[0]);  // within 10 minutes of the first answer
  EXPECT_EQ(ok.kind, "ok");
  ASSERT_TRUE(ok.now && ok.next);
  EXPECT_EQ(ok.now->Title, "Now");
  EXPECT_EQ(ok.next->Title, "Next");
  EXPECT_TRUE(e.tasks.empty());
  e.later(20 * 60);  // 20 minutes after the answer: still shown in rows
  EXPECT_EQ(ltvEPGCached(*own[0]), (std::pair<std::string, std::string>{"Now", "Next"}));
  // Now 21 minutes after the answer. "Now" runs until kNoon + 1800 and is still on at kNoon +
  // 1320, so it is the answer's age that empties the rows, not the programme's end.
  e.later(60);
  EXPECT_EQ(ltvEPGCached(*own[0]), (std::pair<std::string, std::string>{"", ""}));
  EXPECT_EQ(e.asked.size(), 1u);  // rows never fetch

  // Six hours after the load the next request loads again; a failed load keeps the guide.
  e.later(6 * 3600);
  // Leaves the fake server without an answer, so the coming load fails.
  e.get = nullptr;
  // The clock is past the end of both programmes, so "ok" means that the guide holds this
  // channel's id, not that something is on. The old guide keeps answering while the new load
  // waits.
  EXPECT_EQ(ltvEPG(*own[0]).kind, "ok");
  ASSERT_EQ(e.tasks.size(), 1u);
  e.runTasks();
  EXPECT_EQ(e.asked.size(), 2u);
  EXPECT_EQ(ltvEPG(*own[0]).kind, "ok");
  // A failed try counts as a try: the next one is due six hours after it, not at the next request.
  EXPECT_TRUE(e.tasks.empty());
}

TEST(LtvEPG, XtreamShortGuide) {
  GuideEnv e;
  int epgCalls = 0;
  bool fail = false;
  int64_t stop = kNoon + 300;
  // `fail` and `stop` are captured by reference, so the test changes the server's answers between
  // requests. The short guide must be matched before the general "action=" test, which would
  // answer it with an empty list.
  e.get = [&](const std::string& a, size_t) -> std::string {
    if (a.find("action=get_short_epg") != std::string::npos) {
      ++epgCalls;
      EXPECT_NE(a.find("limit=4&password=p&stream_id=11&username=u"), std::string::npos) << a;
      if (fail) throw Error("the server answered 500");
      return json{{"epg_listings",
                   {{{"title", "Tm93"}, {"start_timestamp", kNoon - 60}, {"stop_timestamp", stop}},
                    {{"title", "Later"}, {"start_timestamp", kNoon + 7200}, {"stop_timestamp", kNoon + 9000}},
                    {{"title", "Soon!"}, {"start_timestamp", stop}, {"stop_timestamp", kNoon + 7200}}}}}
          .dump();
    }
    if (a.find("action=get_live_streams") != std::string::npos) return R"([{"stream_id":11,"name":"One"}])";
    if (a.find("action=") != std::string::npos) return "[]";
    return R"({"user_info":{"auth":1,"status":"Active"}})";
  };
  ltvMineAdd("xtream", "", "", "", "tv.test", "u", "p");
  const auto own = ltvMineChannels();
  ASSERT_EQ(own.size(), 1u);
  ltvEPGAnswer a = ltvEPG(*own[0]);
  EXPECT_EQ(a.kind, "ok");
  ASSERT_TRUE(a.now && a.next);
  EXPECT_EQ(a.now->Title, "Now");
  EXPECT_EQ(a.next->Title, "Soon!");  // the smallest start after now, not the first listed
  // Unlike an XMLTV list, the short guide is fetched within the call itself; no task has to run
  // first.
  EXPECT_EQ(epgCalls, 1);
  e.later(240);
  ltvEPG(*own[0]);
  EXPECT_EQ(epgCalls, 1);
  e.later(60);  // the programme now on has ended: made afresh though the answer is 5 minutes old
  // Moves the end of "Now" to kNoon + 3600, so that the new answer isn't outdated at once and the
  // next refetch comes from age alone.
  stop = kNoon + 3600;
  ltvEPG(*own[0]);
  EXPECT_EQ(epgCalls, 2);

  fail = true;
  // The answer is now exactly 600 seconds old, which is enough for it to be made again.
  e.later(600);
  a = ltvEPG(*own[0]);
  EXPECT_EQ(a.kind, "none");
  EXPECT_FALSE(a.now || a.next);
  EXPECT_EQ(epgCalls, 3);
  // A failure is cached as long as a success: at 599 seconds the "none" still stands, and one
  // second later the server is asked again.
  e.later(599);
  EXPECT_EQ(ltvEPG(*own[0]).kind, "none");
  EXPECT_EQ(epgCalls, 3);
  fail = false;
  e.later(1);
  EXPECT_EQ(ltvEPG(*own[0]).kind, "ok");
  EXPECT_EQ(epgCalls, 4);

  // Without its list the channel has no guide.
  ltvEPGResetForTest();
  // The reset before this empties the cache, so the "none" below must come from the missing list
  // and not from a stored answer.
  ltvMineRemove(own[0]->Source);
  EXPECT_EQ(ltvEPG(*own[0]).kind, "none");
  EXPECT_EQ(epgCalls, 4);
}
}  // namespace
}  // namespace ov::livetv
