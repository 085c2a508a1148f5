/*
 * Checks how Hub JSON turns into the mod's XML, from single field readers through record and list
 * writers to whole documents. A typical case builds a small JSON record, passes it to a writer and
 * inspects the returned element through attrOf, its children or its marshalled text; the widest
 * tests load stored replies and compare against another writer or a golden file. Times are passed
 * in as a fixed now, so expected ages do not depend on the clock. Tests that need pictures create
 * them in a temporary folder and use kDeadHub as Hub address, and the others leave pictures off.
 */
#include "hub/social_records.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "base/xml.h"
#include "hub/hub_test_util.h"
#include "hub/social_sync.h"

namespace ov::hub {
namespace {
using json = nlohmann::json;
using platform::testing::TempDir;
using namespace testing;

std::string attrOf(const XmlElem& e, std::string_view k) {
  for (const auto& [n, v] : e.attrs)
    if (n == k) return v;
  return "<none>";
}
// Each name is followed by a blank, the last one too, so an expected list has to end in a blank.
// The order is that of writing, which makes a comparison check order as well as presence.
std::string attrNames(const XmlElem& e) {
  std::string s;
  for (const auto& [n, v] : e.attrs) s += n + " ";
  return s;
}
// Pictures are off in a default Picker, so lookups answer "" and the tests using it need neither
// files nor a Hub.
const Picker kOff{};

TEST(SocialFields, WrongTypesAreRefused) {
  const json o = json::parse(R"({"t": 5, "i": 1.5, "n": "x", "b": 1, "l": {}, "o": [], "big": 18446744073709551615,
                                 "nul": null, "ok": "text", "neg": -3})");
  EXPECT_THROW(jText(o, "t"), BadReply);
  EXPECT_THROW(jInt(o, "i"), BadReply);
  // 18446744073709551615 is the largest unsigned 64-bit value. A plain cast to int64_t would turn
  // it into -1, so the reader has to check the range and not just that the number is whole.
  EXPECT_THROW(jInt(o, "big"), BadReply);
  EXPECT_THROW(jNum(o, "n"), BadReply);
  EXPECT_THROW(jTruth(o, "b"), BadReply);
  EXPECT_THROW(jList(o, "l"), BadReply);
  EXPECT_THROW(jObj(o, "o"), BadReply);
  // Missing and null read as empty.
  EXPECT_EQ(jText(o, "nul"), "");
  EXPECT_EQ(jInt(o, "missing"), 0);
  EXPECT_TRUE(jList(o, "nul").empty());
  EXPECT_EQ(jText(o, "ok"), "text");
  EXPECT_EQ(jInt(o, "neg"), -3);
  // jNum also takes a number that JSON holds as an integer, while jInt refuses one with a fraction
  // such as 1.5.
  EXPECT_EQ(jNum(o, "neg"), -3.0);
  try {
    // That this call throws is already required by the first check of the test; here the wording
    // matters, which names the offending field.
    jText(o, "t");
  } catch (const BadReply& e) {
    EXPECT_STREQ(e.what(), "bad reply from the server: \"t\" is not a text");
  }
}

// The two forms overlap: 16 lower-case hex digits are also a valid key, while 15 or 17 of them are
// a key but no picture id. The last entry has 25 letters, one more than a key may have.
TEST(SocialFields, PictureIDsAndKeys) {
  struct Case {
    const char* s;
    bool pic, key;
  } cases[] = {
      {"0123456789abcdef", true, true}, {"0123456789ABCDEF", false, false}, {"0123456789abcde", false, true},
      {"0123456789abcdef0", false, true}, {"", false, false}, {"0123456789abcdeg", false, true},
      {"gold", false, true}, {"Gold!", false, false}, {"a_b_9", false, true}, {"abcdefghijklmnopqrstuvwxy", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isPictureID(c.s), c.pic) << c.s;
    EXPECT_EQ(isKey(c.s), c.key) << c.s;
  }
}

// Each part of the marks is judged by itself: tier 9 is not written, yet the name and frame beside
// it still are. In a name, a usable "g" wins over "s" (neon over gold), and an empty or malformed
// "g" falls back to "s". A malformed colour such as "#12345" is dropped alone, but a frame whose
// "s" is no key loses its colours too.
TEST(SupporterMarks, Table) {
  struct Case {
    const char* sup;
    const char* want;  // attribute=value list
  } cases[] = {
      {R"(null)", ""},
      {R"({"tier": 5})", ""},
      {R"({"tier": -1})", ""},
      {R"({"tier": 4})", "supT=4 "},
      {R"({"tier": 1, "name": {"s": "gold", "g": "", "c1": "#FFaa00"}})", "supT=1 supN=gold supNa=#FFaa00 "},
      {R"({"tier": 9, "name": {"s": "gold", "g": "Gold!", "c2": "#12345"}})", "supN=gold "},
      {R"({"tier": 9, "name": {"s": "gold", "g": "neon"}, "frame": {"s": "Bad", "c1": "#000000"}})", "supN=neon "},
      {R"({"tier": 9, "frame": {"s": "ring", "c1": "#000000", "c2": "#ffffff"}})", "supF=ring supFa=#000000 supFb=#ffffff "},
  };
  for (const auto& c : cases) {
    XmlElem e("x");
    json rec = json::object();
    rec["sup"] = json::parse(c.sup);
    flatSup(e, rec);
    std::string got;
    for (const auto& [k, v] : e.attrs) got += k + "=" + v + " ";
    EXPECT_EQ(got, c.want) << c.sup;
  }
}

TEST(SupporterMarks, EmotesKeepTheFirst32Keys) {
  json emotes = json::array();
  for (int i = 0; i < 40; ++i) emotes.push_back(i % 8 == 7 ? "Not key" : "e" + std::to_string(i));  // 35 keys
  XmlElem e("x");
  flatSup(e, json{{"sup", {{"tier", 99}, {"emotes", emotes}}}});
  std::string supE = attrOf(e, "supE");
  // 32 keys are joined by 31 commas, hence the + 1. The last one is e35, because entries 0 to 35
  // hold 36 texts of which 7, 15, 23 and 31 are no keys. If bad entries used up places, the list
  // would end at e30.
  EXPECT_EQ(std::count(supE.begin(), supE.end(), ',') + 1, 32);
  EXPECT_EQ(supE.substr(0, 12), "e0,e1,e2,e3,");
  EXPECT_EQ(supE.substr(supE.size() - 4), ",e35");
}

TEST(PinAndKeyList, TextForms) {
  // A bad key drops the whole pin, however good its label.
  EXPECT_EQ(hubPinAttr(json{{"key", "Top"}, {"label", "x"}}), "");
  // The bar parts key from label, so one inside the label becomes a blank, like the line breaks.
  // The result then holds a single bar.
  EXPECT_EQ(hubPinAttr(json{{"key", "top"}, {"label", "a|b\nc\rd"}}), "top|a b c d");
  // The limit of 40 applies to the label alone; "top|" comes on top of it.
  EXPECT_EQ(hubPinAttr(json{{"key", "top"}, {"label", std::string(50, 'x')}}), "top|" + std::string(40, 'x'));
  // A cut never splits a character: 13 × "€" (3 bytes) is 39 bytes, the 14th would pass 40.
  std::string euros;
  for (int i = 0; i < 20; ++i) euros += "€";
  std::string cut = hubPinAttr(json{{"key", "k"}, {"label", euros}});
  EXPECT_EQ(cut, "k|" + euros.substr(0, 39));
  EXPECT_EQ(hubPinAttr(json()), "");
  // Null counts as no pin, but a value of another type is refused.
  EXPECT_THROW(hubPinAttr(json("top")), BadReply);

  json many = json::array();
  for (int i = 0; i < 45; ++i) many.push_back("k" + std::to_string(i));
  std::string list = csvListAttr(many);
  EXPECT_EQ(std::count(list.begin(), list.end(), ',') + 1, 40);
  // Texts that are not keys are skipped and the rest keep their order. An entry that is not text
  // at all refuses the list instead, as the last check shows.
  EXPECT_EQ(csvListAttr(json{"Bad", "ok", "x y", "fine_2"}), "ok,fine_2");
  EXPECT_EQ(csvListAttr(json{"Bad"}), "");
  EXPECT_THROW(csvListAttr(json{1, 2}), BadReply);
}

// The rows fix where plain digits give way to an exponent: 999999 stays plain and 1500000 becomes
// 1.5e+06, 0.0001 stays plain and 0.00005 becomes 5e-05. Expected values are texts, since an equal
// number in another form would still change the document.
TEST(PlayerRecord, NumberFormsAndOmissions) {
  struct Case {
    double money;
    const char* want;
  } cases[] = {{1500000, "1.5e+06"}, {250.5, "250.5"}, {0, "0"}, {999999, "999999"}, {0.0001, "0.0001"},
               {0.00005, "5e-05"}, {-2.25, "-2.25"}};
  for (const auto& c : cases) {
    XmlElem e = xPlayerElem(json{{"id", "p"}, {"money", c.money}}, kOff, true);
    EXPECT_EQ(attrOf(e, "money"), c.want) << c.money;
  }
  XmlElem plain = xPlayerElem(json{{"id", "p"}}, kOff, true);
  // Numbers, map and online are written even when the Hub sent nothing for them, while avatar,
  // badge and similar texts are left out when empty.
  EXPECT_EQ(attrNames(plain), "id name farm money hectares munchie map posts online ");
  // Pokes and other plain lists keep no supporter marks.
  XmlElem poke = xPlayerElem(json{{"id", "p"}, {"sup", {{"tier", 2}}}}, kOff, false);
  EXPECT_EQ(attrOf(poke, "supT"), "<none>");
}

TEST(Reactions, SortedByKey) {
  XmlElem e("post");
  reactList(e, json{{"wow", 2}, {"like", 5}});
  ASSERT_EQ(e.children.size(), 2u);
  EXPECT_EQ(xmlMarshal(e), "<post>\n  <react k=\"like\" n=\"5\"></react>\n  <react k=\"wow\" n=\"2\"></react>\n</post>");
}

// A before-and-after post needs two ready photos; the second then replaces the record's own image.
// With comparePosts both photos stay as media and the ba and format marks are written; without it
// one photo stays and the marks are absent. With fewer than two ready photos, image and media come
// out empty here, where pictures are off.
TEST(PostRecord, BeforeAndAfter) {
  const json photo6 = {{"kind", "photo"}, {"stem", "6666666666666666"}, {"ready", true}};
  const json photo7 = {{"kind", "photo"}, {"stem", "7777777777777777"}, {"ready", true}};
  const json notReady = {{"kind", "photo"}, {"stem", "7777777777777777"}, {"ready", false}};
  struct Case {
    const char* name;
    json media;
    bool compare;
    const char* image;
    size_t mediaLeft;
    bool ba;
  } cases[] = {
      {"two photos, no compare", json::array({photo6, photo7}), false, "7777777777777777", 1, false},
      {"two photos, compare", json::array({photo6, photo7}), true, "7777777777777777", 2, true},
      {"second not ready", json::array({photo6, notReady}), true, "", 0, false},
      {"one photo", json::array({photo7}), true, "", 0, false},
  };
  for (const auto& c : cases) {
    Picker pk;
    pk.c.comparePosts = c.compare;
    json post = {{"id", "x"}, {"ba", true}, {"image", "5555555555555555"}, {"media", c.media}};
    XmlElem e = xPostElem(post, pk);
    EXPECT_EQ(attrOf(e, "image"), c.image) << c.name;
    // Counts the m elements alone, so children of another kind cannot disturb the result.
    size_t media = std::count_if(e.children.begin(), e.children.end(), [](const XmlElem& x) { return x.name == "m"; });
    EXPECT_EQ(media, c.mediaLeft) << c.name;
    EXPECT_EQ(attrOf(e, "ba"), c.ba ? "true" : "<none>") << c.name;
    EXPECT_EQ(attrOf(e, "format"), c.ba ? "beforeAfter" : "<none>") << c.name;
  }
}

// The feed lists are written straight as text: each post comes out as the tree
// writer's element would, pictures on (some on disk, some failing) and off.
TEST(PostRecord, TextWriterMatchesTheTree) {
  TempDir tmp;
  const fs::path D = tmp.path() / "vorn";
  for (const char* f : {"avatars/0123456789abcdef_r.png", "crof/7777777777777777_1080x1350.png",
                        "covers/1111111111111111_1280x720.png"})
    touch(D / f);
  forgetPictureFolders();
  Picker on;
  on.c.HubURL = kDeadHub;
  on.dir = D;
  on.on = true;
  Picker compare;
  compare.c.comparePosts = true;
  // Pickers are held by pointer because a copy would start with an empty memo. Shared this way,
  // both writers get the same kept answer for a picture, and a failed fetch is not repeated for
  // each list.
  const struct {
    const char* fixture;
    const Picker* pk;
  } cases[] = {{"sync_small.json", &on}, {"sync_small.json", &kOff}, {"sync_big.json", &kOff}, {"sync_big.json", &compare}};
  for (const auto& c : cases) {
    // Feeds must be asked for: otherwise the four lists would be empty and the comparison would
    // hold without checking a post.
    const SyncReply r = syncReplyFrom(fixtureJSON(c.fixture), true, false);
    for (const auto* posts : {&r.crof, &r.crofFollowing, &r.folv, &r.reels}) {
      XmlElem tree("w");
      tree.add("feed");
      std::string text;
      {
        // The inner block ends the stream before text is read, so whatever it still writes on
        // destruction is included.
        XmlStream w(text, 1);
        XmlStream::Elem& list = w.add("feed");
        for (const Post& p : *posts) {
          tree.children[0].add(postElem(p, *c.pk));
          writePost(list.add("post"), p, *c.pk);
        }
      }
      const std::string want = xmlMarshal(tree);
      // The stream writes no root element, so the test adds the <w> tags and the line break before
      // the closing one.
      EXPECT_EQ("<w>" + text + "\n</w>", want) << c.fixture;
    }
  }
}

// photoId is written for a folv post whose image is a valid picture id and which is neither a clip
// nor a share. It is an id and not a local path, so it appears with pictures off as well.
TEST(PostRecord, AcrefolioPhotoID) {
  struct Case {
    json post;
    const char* photoId;
  } cases[] = {
      {{{"kind", "folv"}, {"image", "8888888888888888"}}, "8888888888888888"},
      {{{"kind", "folv"}, {"image", "8888888888888888"}, {"clip", true}}, "<none>"},
      {{{"kind", "folv"}, {"image", "8888888888888888"}, {"shared", {{"id", "s"}}}}, "<none>"},
      {{{"kind", "crof"}, {"image", "8888888888888888"}}, "<none>"},
      {{{"kind", "folv"}, {"image", "not-an-id"}}, "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(attrOf(xPostElem(c.post, kOff), "photoId"), c.photoId) << c.post.dump();
}

TEST(StoryRecord, ViewersOnlyOnOwnStories) {
  json viewers = json::array();
  for (int i = 0; i < 3; ++i) viewers.push_back({{"id", "v" + std::to_string(i)}, {"name", "V"}});
  XmlElem own = xStoryElem(json{{"id", "s"}, {"mine", true}, {"viewers", viewers}}, kOff);
  EXPECT_EQ(attrOf(own, "viewers"), "3");
  EXPECT_EQ(own.children.size(), 3u);
  // With viewersOK an own story without viewers still gets a count of 0.
  XmlElem ownNone = xStoryElem(json{{"id", "s"}, {"mine", true}, {"viewersOK", true}}, kOff);
  EXPECT_EQ(attrOf(ownNone, "viewers"), "0");
  XmlElem other = xStoryElem(json{{"id", "s"}, {"viewers", viewers}}, kOff);
  EXPECT_EQ(attrOf(other, "viewers"), "<none>");
  EXPECT_TRUE(other.children.empty());
  // Sticker positions the Hub sent are written, 0 included; others are absent.
  XmlElem st = xStoryElem(json{{"id", "s"}, {"songX", 0}, {"songY", 0.5}}, kOff);
  // The value alone cannot tell a position of 0 from one that was not sent; Story keeps
  // stickerSent beside the numbers for that.
  EXPECT_EQ(attrOf(st, "songX"), "0");
  EXPECT_EQ(attrOf(st, "songY"), "0.5");
  EXPECT_EQ(attrOf(st, "questionX"), "<none>");
}

TEST(SmallLists, MutesInvitesTickerRadio) {
  const int64_t now = 1700000000000;
  // An end of 0 means muted for good. p4 ended a millisecond ago and is dropped, as is the
  // 41-character id. The 30 seconds left for g:a round up to 1, so a running mute does not show 0
  // minutes. Rows come out in chat id order.
  EXPECT_EQ(xmlMarshal(muteList(json{{"p3", 0}, {"p4", now - 1}, {"g:a", now + 30000}, {std::string(41, 'x'), 0}}, now)),
            "<mutes>\n  <m with=\"g:a\" mins=\"1\"></m>\n  <m with=\"p3\" mins=\"0\" forever=\"true\"></m>\n</mutes>");

  json inv = json::array();
  inv.push_back({{"id", "i1"}, {"from", "p2"}, {"name", std::string(50, 'n')}, {"time", now - 30 * 60000}});
  inv.push_back({{"id", "i2"}, {"from", "p2"}, {"time", now - 31 * 60000}});  // too old
  inv.push_back({{"id", "i3"}, {"from", ""}});                                // no sender
  inv.push_back({{"id", "i4"}, {"from", "p2"}, {"server", " S\x01 "}});       // no time: kept
  XmlElem invites = inviteList(inv, now);
  // i1, exactly 30 minutes old, and i4 remain, so children[1] below is i4.
  ASSERT_EQ(invites.children.size(), 2u);
  EXPECT_EQ(charCount(attrOf(invites.children[0], "name")), 40u);
  EXPECT_EQ(attrOf(invites.children[0], "mins"), "30");
  EXPECT_EQ(attrOf(invites.children[1], "server"), "S");
  json eleven = json::array();
  for (int i = 0; i < 11; ++i) eleven.push_back({{"id", "i" + std::to_string(i)}, {"from", "p"}});
  EXPECT_EQ(inviteList(eleven, now).children.size(), 10u);

  json tick = json::array();
  for (int i = 0; i < 14; ++i) tick.push_back({{"id", "t" + std::to_string(i)}, {"text", "a\tb "}, {"time", 1699999940}});
  // The blank entry goes in front to show that it takes no place: if the list were cut to 12
  // before blank texts are dropped, 11 would be left.
  tick.insert(tick.begin(), json{{"id", "empty"}, {"text", "  "}});
  XmlElem ticker = tickList(tick, now);
  ASSERT_EQ(ticker.children.size(), 12u);
  EXPECT_EQ(attrOf(ticker.children[0], "text"), "a b");
  EXPECT_EQ(attrOf(ticker.children[0], "mins"), "1");  // a time in seconds
  // Text of line breaks only is dropped; a long text is cut to 140 characters; an empty kind is left out.
  XmlElem cut = tickList(json::array({json{{"id", "a"}, {"text", "\n\r\t"}}, json{{"id", "b"}, {"text", std::string(200, 'x')}, {"kind", ""}}}), now);
  ASSERT_EQ(cut.children.size(), 1u);
  // The ellipsis counts towards the 140 characters, as one character despite its three bytes,
  // which leaves room for 139 of the text.
  EXPECT_EQ(attrOf(cut.children[0], "text"), std::string(139, 'x') + "…");
  EXPECT_EQ(attrOf(cut.children[0], "kind"), "<none>");

  XmlElem radio = radioOf(json{{"id", "r-1"}, {"title", "T"}, {"secs", 125.9}, {"time", now - 3 * 1440 * 60000LL}}, now);
  EXPECT_EQ(xmlMarshal(radio), "<radio id=\"r-1\" title=\"T\" secs=\"126\" days=\"3\"></radio>");
  // The length is rounded to the nearest second, halves away from zero; the age in days is truncated.
  struct RadioCase {
    // 1e300 and NaN must come out as 0: converting a double that the integer type cannot hold is
    // undefined in C++, so the writer has to catch these before it converts.
    double secs;
    int64_t ageMins;
    const char *wantSecs, *wantDays;
  } radioCases[] = {{59.5, 0, "60", "0"},  {59.49, 0, "59", "0"},     {-0.5, 0, "-1", "0"},
                    {0.49, 1439, "0", "0"}, {1e300, 1440, "0", "1"},  {std::nan(""), 2880, "0", "2"}};
  for (const auto& rc : radioCases) {
    // The record is built in memory, as JSON text has no form for NaN.
    XmlElem e = radioOf(json{{"id", "r"}, {"secs", rc.secs}, {"time", now - rc.ageMins * 60000}}, now);
    EXPECT_EQ(attrOf(e, "secs"), rc.wantSecs) << rc.secs;
    EXPECT_EQ(attrOf(e, "days"), rc.wantDays) << rc.ageMins;
  }
  // The empty name is the sign for no radio, so callers have to test it before adding the element
  // to a document.
  EXPECT_TRUE(radioOf(json{{"id", "bad id"}}, now).name.empty());
  EXPECT_TRUE(radioOf(json(), now).name.empty());
}

// Minutes are truncated: 59999 ms give 0 and 60000 give 1. 99999999999 lies just below 1e11 and so
// counts as seconds, far ahead of now, which gives 0; taken as milliseconds it would give over 26
// million minutes.
TEST(SmallLists, MinsAgo) {
  const int64_t now = 1700000000000;
  struct Case {
    int64_t t, want;
  } cases[] = {{0, 0}, {-5, 0}, {now + 1000, 0}, {now - 59999, 0}, {now - 60000, 1}, {1700000000 - 120, 2}, {99999999999, 0}};
  for (const auto& c : cases) EXPECT_EQ(minsAgo(c.t, now), c.want) << c.t;
}

// The whole document of a small reply, with every picture already on disk.
TEST(SocialDocument, GoldenWithPictures) {
  TempDir tmp;
  const fs::path D = tmp.path() / "vorn";
  for (const char* f : {"avatars/0123456789abcdef_r.png", "avatars/2222222222222222_r.png",
                        "covers/1111111111111111_1280x720.png", "covers/bbbbbbbbbbbbbbbb_640x360.png",
                        "crof/7777777777777777_1080x1350.png", "crof/8888888888888888_1080x1080.png",
                        "stories/3333333333333333_1080x1920.png", "msgpics/0000000000a2_640x480.png",
                        "voice/0000000000a3.ogg"})
    touch(D / f);
  touch(D / "videos/aaaaaaaaaaaaaaab.ogv", theoraHeader(30, 1));
  forgetPictureFolders();

  Picker pk;
  pk.c.HubURL = kDeadHub;
  pk.c.HubID = "p1";
  pk.dir = D;
  pk.on = true;
  IdRun run;
  run.key = "host";
  bool changed = false;
  // A fixed time keeps the ages in the document, and with them the golden file, the same on every
  // run.
  const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000000));
  XmlElem doc = syncDocument(fixtureJSON("sync_small.json"), run, true, true, pk, now, changed);
  // changed starts out false, so the true has to come from syncDocument.
  EXPECT_TRUE(changed);
  expectGolden("social_small.xml", xmlDocument(doc));
}

// A guest gets the same document without any local picture, voice or video.
TEST(SocialDocument, GoldenGuestWithoutPictures) {
  Picker pk;
  pk.c.HubID = "p1";
  IdRun run;
  run.key = "anna_2";
  bool changed = false;
  const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000000));
  json reply = fixtureJSON("sync_small.json");
  // A missing list reads as empty, so a reply without these two must still give a complete
  // document.
  reply.erase("crof");
  reply.erase("friends");
  std::string doc = xmlDocument(syncDocument(reply, run, false, false, pk, now, changed));
  // These searches state the rule apart from the golden file, so a path that slips into a newly
  // recorded golden file still fails the test.
  EXPECT_EQ(doc.find("avatars/"), std::string::npos);
  EXPECT_EQ(doc.find("voice/"), std::string::npos);
  EXPECT_NE(doc.find("pictures=\"false\""), std::string::npos);
  expectGolden("social_guest.xml", doc);
}

}  // namespace
}  // namespace ov::hub
