/*
 * Checks the document, picture and media answers on files written to a temporary exchange folder.
 * The document tests look at which elements survive the caps and in what order, and one of them
 * holds the cut made on the outline against building the whole tree and trimming that. The picture
 * tests send generated pixels through scaling, encoding and the path rules. Error texts are
 * compared word for word, because the phone gets them as they are.
 */
#include "games/ats/phone_files.h"
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "games/ats/ats_test_env.h"
#include <random>
#include "base/base64.h"
#include "base/files.h"
#include "base/jpeg_writer.h"
#include "games/ats/neighbours.h"
#include "games/beamng/documents.h"
#include "media/services.h"
#include "platform/test_env.h"
#include "shell/reply.h"
namespace ov::ats {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

using testing::put;

// An empty result means that nothing was thrown, so a call that wrongly succeeds fails the
// comparison with the expected text.
std::string errorOf(const std::function<json()>& f) {
  try {
    f();
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

Picture solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Picture p;
  p.width = w, p.height = h;
  for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, a});
  return p;
}
// The fixed seed gives the same pixels on each run. Random pixels hardly compress, which is what
// drives the encoders over kPicLimit.
Picture noise(int w, int h) {
  Picture p;
  p.width = w, p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  std::mt19937 rng(7);
  for (auto& v : p.rgba) v = uint8_t(rng());
  // Made opaque, so that only the colours are noise.
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return p;
}

// A document with n elements of that name under one parent, each with a time.
std::string listDoc(const std::string& parent, const std::string& el, int n, bool times = true) {
  // The root is social whatever file the text goes into. 7 shares no factor with 500 or 200, the
  // lengths used below, so the times there are each of 1 to n exactly once and no tie blurs which
  // elements must stay.
  std::string s = "<social><" + parent + ">";
  for (int i = 0; i < n; ++i) {
    s += "<" + el + " id=\"" + std::to_string(i) + "\"";
    // times not in list order: element i has time (i * 7) % n + 1
    if (times) s += " time=\"" + std::to_string((i * 7) % n + 1) + "\"";
    s += "/>";
  }
  return s + "</" + parent + "></social>";
}

// gtest builds a new fixture for each test, so each one starts with its own folder.
struct Files : ::testing::Test {
  platform::testing::TempDir dir;
  fs::path ex() const { return dir.path(); }
};

TEST_F(Files, DocumentNamesAndMissing) {
  put(ex() / "social.xml", R"(<social><me id="p1"/></social>)");
  // The name works with and without its suffix.
  json a = atsData(ex(), "social.xml"), b = atsData(ex(), "social");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a["_tag"], "social");
  EXPECT_EQ(a["me"][0]["id"], "p1");
  struct stat sb{};
  ASSERT_EQ(::stat((ex() / "social.xml").c_str(), &sb), 0);
  EXPECT_EQ(a["_mtime"], int64_t(sb.st_mtim.tv_sec) * 1000 + sb.st_mtim.tv_nsec / 1000000);
  EXPECT_FALSE(a.contains("_trimmed"));

  EXPECT_EQ(atsData(ex(), "calls"), (json{{"_tag", "calls"}, {"_missing", true}}));
  // Covers wrong case, a suffix left over after one is removed, and paths. The whole text is
  // looked up, so "s6/../social" fails although both of its ends are readable names.
  for (const char* bad : {"SOCIAL", "social.XML", "../x", "social.xml.xml", "", "pcmedia", "s6/../social"})
    EXPECT_EQ(errorOf([&] { return atsData(ex(), bad); }), "that isn't available in American Truck Simulator") << bad;

  put(ex() / "live.xml", "<live><weather t=\"1\"");  // cut mid-write
  EXPECT_EQ(errorOf([&] { return atsData(ex(), "live"); }), "the file is being written - try again");
  // A link is not followed out of the exchange folder.
  put(dir.path() / "elsewhere" / "secret.xml", "<secret/>");
  fs::create_symlink(dir.path() / "elsewhere" / "secret.xml", ex() / "status.xml");
  // status is a readable name, so it is the reading that turns the link down, and the answer is
  // the same as for a file that does not exist.
  EXPECT_EQ(atsData(ex(), "status")["_missing"], true);
}

TEST_F(Files, NewestByTimeInListOrder) {
  auto ids = [](const json& l) {
    std::string s;
    for (auto& e : l) s += (s.empty() ? "" : ",") + e.value("id", "?");
    return s;
  };
  json l = json::parse(R"([{"id":"a","time":"5"},{"id":"b","time":"9"},{"id":"c","time":"5"},
                          {"id":"d","time":"x"},{"id":"e","time":"7"},{"id":"f"}])");
  EXPECT_EQ(ids(atsNewest(l, 3)), "a,b,e") << "9, 7 and the first of the two 5s, in list order";
  // Ranks 9 and 7 first; the two 5s are out.
  EXPECT_EQ(ids(atsNewest(l, 2)), "b,e");
  // Both 5s fit now, while the junk time "x" and the missing one count as 0 and stay out.
  EXPECT_EQ(ids(atsNewest(l, 4)), "a,b,c,e");
  EXPECT_EQ(ids(atsNewest(l, 10)), "a,b,c,d,e,f");
  // No time is above 0, so the first two stay. Ranking them would have given a and c, since -3 is
  // below 0. The plain string at the end is cut off before ids asks it for an id.
  json untimed = json::parse(R"([{"id":"a"},{"id":"b","time":"-3"},{"id":"c","time":"0"},"x"])");
  EXPECT_EQ(ids(atsNewest(untimed, 2)), "a,b");
  // The times beyond the range become its two ends and "12a" becomes 0, so the ranking is b, a, d,
  // c.
  json huge = json::parse(R"([{"id":"a","time":"5"},{"id":"b","time":"99999999999999999999"},
                              {"id":"c","time":"-99999999999999999999"},{"id":"d","time":"12a"}])");
  EXPECT_EQ(ids(atsNewest(huge, 1)), "b");
  EXPECT_EQ(ids(atsNewest(huge, 2)), "a,b");
}

TEST_F(Files, DocumentsCutToTheirCaps) {
  // 500 notifications: the 60 with the largest times stay, in document order.
  put(ex() / "social.xml", listDoc("notifs", "n", 500));
  json d = atsData(ex(), "social");
  const json& ns = d["notifs"][0]["n"];
  ASSERT_EQ(ns.size(), 60u);
  int64_t prevId = -1;
  for (auto& n : ns) {
    int id = std::stoi(n["id"].get<std::string>());
    // With times 1 to 500 the newest 60 are those from 441 up.
    EXPECT_GT((id * 7) % 500 + 1, 440) << id;
    // Rising ids show that the survivors were put back in document order after ranking.
    EXPECT_GT(id, prevId);
    prevId = id;
  }
  EXPECT_EQ(d["_trimmed"], true);

  // Lists under the root take 1000 whatever their name; untimed lists keep their start.
  std::string root = "<social>";
  // post has a named cap of 40, which must not count directly under the root.
  for (int i = 0; i < 1200; ++i) root += "<post id=\"" + std::to_string(i) + "\"/>";
  put(ex() / "social.xml", root + "</social>");
  d = atsData(ex(), "social");
  ASSERT_EQ(d["post"].size(), 1000u);
  EXPECT_EQ(d["post"][0]["id"], "0");
  EXPECT_EQ(d["post"][999]["id"], "999");
  EXPECT_EQ(d["_trimmed"], true);

  // Short lists are left alone and the record carries no mark.
  put(ex() / "groups.xml", listDoc("list", "msg", 200));
  d = atsData(ex(), "groups");
  EXPECT_EQ(d["list"][0]["msg"].size(), 200u);
  EXPECT_FALSE(d.contains("_trimmed"));
}

TEST_F(Files, NamedCapsHalvedUntilItFits) {
  // 40 posts of 8 KiB each (about 330 KB) with an unnamed list of 60 beside them: the
  // post cap goes 40, 20 and stops there (about 165 KB); the other list stays at 60.
  std::string big(8000, 'x');
  std::string s = "<page><feed>";
  for (int i = 0; i < 40; ++i) s += "<post id=\"" + std::to_string(i) + "\" text=\"" + big + "\"/>";
  s += "</feed><other>";
  // Ten more than an unnamed list may hold, so this list is cut once and then left alone while the
  // post cap is halved.
  for (int i = 0; i < 70; ++i) s += "<row id=\"" + std::to_string(i) + "\"/>";
  put(ex() / "page.xml", s + "</other></page>");
  json d = atsData(ex(), "page");
  EXPECT_EQ(d["feed"][0]["post"].size(), 20u);
  EXPECT_EQ(d["other"][0]["row"].size(), 60u);
  EXPECT_EQ(d["_trimmed"], true);
  EXPECT_LE(d.dump().size(), kDataLimit);

  // Single elements that are too big on their own: eight passes, then as it is.
  json one = {{"_tag", "x"}, {"feed", json::array({{{"post", json::array({{{"t", std::string(300000, 'y')}}})}}})}};
  atsTrim(one, kDataLimit);
  EXPECT_EQ(one["_trimmed"], true);
  // A cap does not fall below 1, so the one post stays although the text is still over the limit.
  EXPECT_EQ(one["feed"][0]["post"].size(), 1u);
}

// The answer chosen on the document's outline before building is the one that building
// everything and then cutting gives, also where names, times and nesting are awkward.
TEST_F(Files, FirstCutBeforeBuildingAnswersAsCuttingTheWholeTree) {
  auto many = [](const std::string& el, int n, const std::function<std::string(int)>& attrs) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<" + el + " id=\"" + std::to_string(i) + "\"" + attrs(i) + "/>";
    return s;
  };
  // Times repeat as soon as a list is longer than mod, and some are 0, so the two ways of cutting
  // have to agree on ties as well.
  auto timed = [](int mod) {
    return [mod](int i) { return " time=\"" + std::to_string((i * 7) % mod) + "\""; };
  };
  auto none = [](int) { return std::string(); };
  // Below the root, f is at depth 6 and g at depth 7. The 80 elements in f are therefore cut to
  // 60, while the 90 in g are out of the caps' reach and all stay.
  std::string deep = "<a><b><c><d><e><f>" + many("n", 80, timed(50)) + "<g>" + many("n", 90, timed(50)) +
                     "</g></f></e></d></c></b></a>";
  // 120 posts with 31 comments each, against caps of 40 and 20: a list that is cut sits inside
  // elements of another list that is cut.
  std::string bigPosts;
  for (int i = 0; i < 120; ++i)
    bigPosts += "<post id=\"" + std::to_string(i) + "\" time=\"" + std::to_string(i % 9) + "\"><comment>" +
                std::string(6000, 'z') + "</comment>" + many("comment", 30, timed(11)) + "</post>";
  const std::vector<std::pair<const char*, std::string>> docs = {
      {"ties and untimed lists", "<social><notifs>" + many("n", 300, timed(20)) + "</notifs><feed>" +
                                     many("post", 90, none) + "</feed></social>"},
      {"times with entities, signs and junk",
       "<social><notifs>" + many("n", 70, [](int i) {
         // The reference &#49; is the character 1, so element 4 has the time 14. Element 5 has -5,
         // element 6 has 6, and element 7 with "x7" counts as 0. The outline has to read such
         // values just as the built objects do.
         return std::string(" time=\"") + (i % 4 == 0 ? "&#49;" : i % 4 == 1 ? "-" : i % 4 == 2 ? "+" : "x") +
                std::to_string(i) + "\"";
       }) + "</notifs></social>"},
      {"namespaced names", "<s:social><x:feed>" + many("y:post", 60, [](int i) {
                             return " z:time=\"" + std::to_string(i % 13) + "\"";
                           }) + "</x:feed></s:social>"},
      {"a list deeper than the caps reach", "<social>" + deep + "</social>"},
      {"more than 1000 under the root", "<social>" + many("row", 1300, timed(600)) + "<me/></social>"},
      {"an attribute named like a child list",
       "<social><feed post=\"attr\">" + many("post", 50, timed(30)) + "</feed></social>"},
      {"a mismatched end tag", "<social><feed>" + many("post", 45, timed(40)) + "</oops>" +
                                   many("post", 45, timed(40)) + "</social>"},
      {"caps halved over several passes", "<page><feed>" + bigPosts + "</feed></page>"},
      {"text and CDATA beside the lists", "<social>hi &amp; <![CDATA[raw <b>]]><feed>x" +
                                              many("post", 41, timed(40)) + "y</feed></social>"},
      // Where the outline cannot tell the lists, the whole tree is built as before.
      {"an attribute _tag", "<social><feed>" + many("post", 45, [](int i) {
                               return std::string(" _tag=\"") + (i % 2 ? "story" : "msg") + "\" time=\"" +
                                      std::to_string(i) + "\"";
                             }) + "</feed></social>"},
      {"an element named time", "<social><feed>" + many("post", 30, timed(30)) +
                                    "<post time=\"1\"><time/></post>" + many("post", 30, timed(30)) +
                                    "</feed></social>"},
      {"an element named _text", "<social><feed>t" + many("_text", 70, none) + "</feed></social>"},
      {"a second root", "<social>" + many("post", 1001, none) + "</social><social>" + many("n", 1001, none) +
                            "</social>"},
  };
  for (const auto& [what, xml] : docs) {
    put(ex() / "social.xml", xml);
    // The reference answer: everything is built first and cut afterwards by atsTrim alone.
    json want = beamng::xmlToJSON(xml);
    struct stat sb{};
    ASSERT_EQ(::stat((ex() / "social.xml").c_str(), &sb), 0);
    // Added before trimming, as atsData does, because it counts towards the size that is measured.
    want["_mtime"] = int64_t(sb.st_mtim.tv_sec) * 1000 + sb.st_mtim.tv_nsec / 1000000;
    atsTrim(want, kDataLimit);
    // Comparing the written text covers the marks and the order of the elements too.
    EXPECT_EQ(atsData(ex(), "social").dump(), want.dump()) << what;
  }
  // Broken documents fail as before, also where the break sits inside a cut element.
  for (std::string bad : {"<social><feed>" + many("post", 80, timed(9)) + "<post id=\"x\" time=1/></feed></social>",
                          "<social><feed>" + many("post", 80, timed(9)) + "</feed>",
                          std::string("<social>\xff</social>")}) {
    // The first text breaks at an attribute without quotes in a list over its cap, the second
    // lacks its closing root tag, and the third holds a byte that UTF-8 does not allow.
    put(ex() / "social.xml", bad);
    EXPECT_EQ(errorOf([&] { return atsData(ex(), "social"); }), "the file is being written - try again");
  }
}

TEST_F(Files, PicturePathsAndWidths) {
  put(ex() / "avatars" / "ab.png", shell::pngBytes(solid(300, 150, 200, 10, 10, 128)));
  put(ex() / "covers" / "ab.png", shell::pngBytes(solid(600, 300, 200, 10, 10, 128)));
  put(ex() / "shots" / "s.jpg", encodeJPEG(100, 50, solid(100, 50, 1, 2, 3, 255).rgba, 90));
  put(ex() / "shots" / "bad.jpeg", "not a picture");
  put(ex() / "x.gif", "GIF89a");

  json a = atsPic(ex(), "avatars/ab.png", 200);
  EXPECT_EQ(a["mime"], "image/png");
  // 300 x 150 shrunk to width 200 keeps its proportions, 150 * 200 / 300 = 100.
  EXPECT_EQ(a["w"], 200);
  EXPECT_EQ(a["h"], 100);
  std::string raw;
  ASSERT_TRUE(base64Decode(a["b64"].get<std::string>(), raw));
  Picture back = decodePicture(raw);
  EXPECT_EQ(back.width, 200);
  EXPECT_NEAR(back.rgba[3], 128, 1) << "alpha kept";
  // Backslashes and a leading "./" are normalised away, so all three spellings give the same
  // answer.
  EXPECT_EQ(atsPic(ex(), ".\\avatars\\ab.png", 200), a);
  EXPECT_EQ(atsPic(ex(), "./avatars/ab.png", 200), a);
  // The same kind of half-transparent PNG, but outside avatars/, so it loses its alpha and comes
  // back as JPEG.
  json c = atsPic(ex(), "covers/ab.png", 200);
  EXPECT_EQ(c["mime"], "image/jpeg");
  ASSERT_TRUE(base64Decode(c["b64"].get<std::string>(), raw));
  EXPECT_EQ(decodePicture(raw).rgba[3], 255) << "opaque";

  // 64 and 480 are the ends still accepted; 63 and 481 already fall back to 160.
  struct W { int asked, want; } widths[] = {{40, 160}, {500, 160}, {0, 160}, {64, 64}, {480, 480}, {63, 160}, {481, 160}};
  for (auto& w : widths) EXPECT_EQ(atsPic(ex(), "covers/ab.png", w.asked)["w"], w.want) << w.asked;
  json small = atsPic(ex(), "shots/s.jpg", 480);  // narrower than the width: its own size
  EXPECT_EQ(small["w"], 100);
  EXPECT_EQ(small["h"], 50);

  // Most of these are refused on the path alone. "shots/none.png" passes the path check and fails
  // at reading, "shots/bad.jpeg" fails at decoding, and the bramb name is turned down by the
  // operation that supplies those portraits.
  struct E { const char* rel; const char* err; } errs[] = {
      {"P/guest/x.png", "bad picture"},      {"p/x.png", "bad picture"},
      {"Inbox/a.png", "bad picture"},        {"OUTBOX/a.jpg", "bad picture"},
      {"a/../b.png", "bad picture"},         {"c:/x.png", "bad picture"},
      {"/etc/x.png", "bad picture"},         {"x.gif", "bad picture"},
      {"shots/s.jpg.txt", "bad picture"},    {"dir.png/file", "bad picture"},
      {"", "bad picture"},                   {"shots/none.png", "that picture isn't here (yet)"},
      {"shots/bad.jpeg", "that picture can't be read"},
      {"bramb/k7.jpg", "that picture isn't here"},
  };
  for (auto& e : errs) EXPECT_EQ(errorOf([&] { return atsPic(ex(), e.rel, 160); }), e.err) << e.rel;
  // The dating chat's portraits come from the program itself.
  json portrait = atsPic(ex(), "bramb/hank.jpg", 160);
  EXPECT_EQ(portrait["mime"], "image/jpeg");
  EXPECT_EQ(portrait["w"], 160);
  // Upper-case extensions count.
  put(ex() / "shots" / "U.JPG", encodeJPEG(10, 10, solid(10, 10, 1, 2, 3, 255).rgba, 90));
  EXPECT_EQ(atsPic(ex(), "shots/U.JPG", 160)["mime"], "image/jpeg");
}

TEST_F(Files, EncodingLadder) {
  // A detailed picture too big even at quality 35.
  EXPECT_EQ(errorOf([] { return atsEncodePic(noise(480, 1400), 480, false); }),
            "that picture is too big for the game");
  // A PNG too big falls back to JPEG; the JPEG keeps the shrunk size.
  json j = atsEncodePic(noise(480, 200), 480, true);
  EXPECT_EQ(j["mime"], "image/jpeg");
  EXPECT_EQ(j["w"], 480);
  std::string raw;
  ASSERT_TRUE(base64Decode(j["b64"].get<std::string>(), raw));
  EXPECT_LE(raw.size(), kPicLimit);
  EXPECT_EQ(decodePicture(raw).height, 200);
}

TEST_F(Files, ScaleAlphaBoxes) {
  // Two pixels into one: half-transparent red keeps its colour, not darkened by the
  // transparent black beside it.
  Picture p;
  p.width = 2, p.height = 1;
  p.rgba = {255, 0, 0, 255, 0, 0, 0, 0};
  Picture q = atsScaleAlpha(p, 1);
  ASSERT_EQ(q.width, 1);
  ASSERT_EQ(q.height, 1);
  // The alpha sum is 65535 over two pixels; the average 32767 shifted down by 8 bits is 127. Red
  // is 65535 * 255 / 65535 = 255, at full strength.
  EXPECT_EQ(std::vector<int>(q.rgba.begin(), q.rgba.end()), (std::vector<int>{255, 0, 0, 127}));
  // All transparent stays transparent black; a wider target keeps the source.
  p.rgba = {9, 9, 9, 0, 7, 7, 7, 0};
  Picture clear = atsScaleAlpha(p, 1);
  // The colours 9 and 7 have no weight at alpha 0, so they do not come through.
  EXPECT_EQ(std::vector<int>(clear.rgba.begin(), clear.rgba.end()), (std::vector<int>{0, 0, 0, 0}));
  // Width 2 is the source's own width, so the pixels come back untouched, hidden colours included.
  EXPECT_EQ(atsScaleAlpha(p, 2).rgba, p.rgba);
  // 5 x 3 into 2 x 1: columns 0-1 and 2-4, rows 0-2 (height 3 * 2 / 5 = 1).
  Picture r = atsScaleAlpha(solid(5, 3, 10, 20, 30, 255), 2);
  // The bottom row and the wider right-hand box must not change the average of an even colour.
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 1);
  EXPECT_EQ(std::vector<int>(r.rgba.begin(), r.rgba.begin() + 4), (std::vector<int>{10, 20, 30, 255}));
}

TEST_F(Files, PcMedia) {
  json empty = {{"title", ""}, {"artist", ""}, {"source", ""}, {"playing", false}};
  // Without a pcmedia.xml the answer is empty, yet the call has already written the watch file
  // checked next.
  EXPECT_EQ(atsMedia(ex()), empty);
  std::string watch = readFile(ex() / "pcmedia_watch.xml").value_or("");
  EXPECT_EQ(watch, R"(<?xml version="1.0"?><watch by="ats"/>)");
  // The exact length shows that no newline or other byte is added after the text.
  EXPECT_EQ(watch.size(), 38u);
  EXPECT_EQ(fs::status(ex() / "pcmedia_watch.xml").permissions() & fs::perms::all, fs::perms(0644));

  // Both ok and active have to be true, as "1" or "true". A different root name and a tag that is
  // never closed give the empty answer instead of an error.
  struct C { const char* xml; json want; } cases[] = {
      {R"(<pcmedia ok="1" active="1" playing="1" app="spot.exe" title="Song" artist="Band" album="A"/>)",
       {{"title", "Song"}, {"artist", "Band"}, {"source", media::pcAppName("spot.exe")}, {"playing", true}}},
      {R"(<pcmedia ok="true" active="true" playing="false" app="" title="T" artist=""/>)",
       {{"title", "T"}, {"artist", ""}, {"source", ""}, {"playing", false}}},
      {R"(<pcmedia ok="0" active="1" playing="1" title="T"/>)", empty},
      {R"(<pcmedia ok="1" active="0" playing="1" title="T"/>)", empty},
      {R"(<other ok="1" active="1" title="T"/>)", empty},
      {R"(<pcmedia ok="1" active="1" title="T")", empty},
  };
  for (auto& c : cases) {
    // Overwrites the file of the case before, so each answer comes from its own XML.
    put(ex() / "pcmedia.xml", c.xml);
    EXPECT_EQ(atsMedia(ex()), c.want) << c.xml;
  }
}
}  // namespace
}  // namespace ov::ats
