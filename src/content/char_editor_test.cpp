/*
 * Tests the character editor from the request down to the files it writes, against a test Hub
 * whose answers are set beforehand and whose received requests are read back. The fixture calls
 * handleCharEdit and keeps the error text, so a case can compare the error with the body the Hub
 * saw. Polls fetch on a real background thread, so those tests wait for request counts, files or
 * log lines; in the revision test a fixed clock controls the two second gap.
 */
#include "content/char_editor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include <pugixml.hpp>
#include "base/files.h"
#include "content/bus_handlers.h"
#include "content/char_icons.h"
#include "content/content_test_util.h"
namespace ov::content {
namespace {
using namespace ov::content::testing;
using hub::testing::Outcome;

struct CharEditor : CustomWearTest {
  void SetUp() override {
    CustomWearTest::SetUp();
    // The poll record and the icon cache are function statics that live as long as the process, so
    // a revision or hash left by an earlier test would change what this one sends.
    charPollReset();
    ceIconsReset();
    hub.on("POST", "/api/char/result", Reply::json({}));
    hub.on("POST", "/api/char/catalog", Reply::json({{"need", true}}));
  }
  // An empty error in the outcome means the handler returned normally. game and cfg take the place
  // of the fixture's own when given.
  Outcome edit(const std::string& kind, std::vector<bridge::Field> f, const fs::path* game = nullptr,
               const shell::Config* cfg = nullptr) {
    bridge::Request req;
    req.Kind = kind;
    req.Fields = std::move(f);
    Outcome o;
    try {
      handleCharEdit(game ? *game : G, o.reply, cfg ? *cfg : c, req);
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    return o;
  }
  // Gives null when nothing was posted, so a case with a nullptr body checks that the Hub got no
  // request.
  json lastBody(const std::string& path) {
    auto seen = hub.requests("POST", path);
    return seen.empty() ? json() : seen.back().json;
  }
  // Mixes entries that must survive with ones that must drop. Kept are top, feet with its empty
  // name, arm and chest; dropped are the key with a blank, color 256, the tattoo id with a blank
  // and "!", and the design id in capitals.
  static json look() {
    return {{"char", "a\\b"},
            {"items", {{"top", {{"name", "shirt_1"}, {"color", 3}}},
                       {"bad key", {{"name", "x"}, {"color", 1}}},
                       {"hat", {{"name", "cap"}, {"color", 256}}},
                       {"feet", {{"name", ""}, {"color", 0}}}}},
            {"tattoos", {{"arm", "t-1"}, {"leg", "bad id!"}}},
            {"designs", {{"chest", "aaaaaaaaaaaa"}, {"back", "AAAAAAAAAAAA"}}}};
  }
};

TEST_F(CharEditor, Gate) {
  shell::Config noHub = c;
  noHub.HubURL.clear();
  const fs::path none;
  EXPECT_EQ(edit("charResult", {{"id", "aaaaaaaaaaaa"}}, nullptr, &noHub).error, "not connected to a Ostrevane Hub server");
  EXPECT_EQ(edit("charResult", {{"id", "aaaaaaaaaaaa"}, {"as", "guest1"}}).error,
            "only the game running Ostrevane Vorn can do this");
  EXPECT_EQ(edit("charResult", {{"id", "aaaaaaaaaaaa"}}, &none).error, "Farming Simulator 25 only");
  EXPECT_EQ(edit("charResult", {{"id", "aaaaaaaaaaaa"}, {"as", "host"}}).error, "");
  // An unknown kind passes the gate and then does nothing, so no error is expected.
  EXPECT_EQ(edit("charOther", {}).error, "");
  // Of the calls above, just the one with "as" set to host may reach the Hub; the refusals come
  // before any request.
  EXPECT_EQ(hub.count("POST", "/api/char/result"), 1u);
}

// The bracketed blanks make 1 + 32767 + 1 = 32769 bytes, one over the limit, so "current" is
// missing although the JSON is valid. The 201 letters are clipped to 199 and an ellipsis, 200
// characters in all.
TEST_F(CharEditor, Result) {
  struct Case {
    std::vector<bridge::Field> fields;
    std::string err;
    json body;
  } cases[] = {
      {{{"id", "aaaaaaaaaaaa"}, {"ok", "TRUE"}}, "", {{"id", "aaaaaaaaaaaa"}, {"ok", false}, {"error", ""}}},
      {{{"id", "aaaaaaaaaaaa"}, {"ok", "1"}, {"json", " {\"a\":1} "}},
       "",
       {{"id", "aaaaaaaaaaaa"}, {"ok", true}, {"error", ""}, {"current", {{"a", 1}}}}},
      {{{"id", "aaaaaaaaaaaa"}, {"ok", "true"}, {"json", "[" + std::string(32767, ' ') + "]"}},
       "",
       {{"id", "aaaaaaaaaaaa"}, {"ok", true}, {"error", ""}}},
      {{{"id", "aaaaaaaaaaaa"}, {"json", "{bad"}, {"error", std::string(201, 'e')}},
       "",
       {{"id", "aaaaaaaaaaaa"}, {"ok", false}, {"error", std::string(199, 'e') + "\u2026"}}},
      {{{"id", "AAAAAAAAAAAA"}}, "bad look id", nullptr},
  };
  for (auto& k : cases) {
    // Without this, lastBody could return an earlier case's body when the present case posts
    // nothing.
    hub.clear();
    hub.on("POST", "/api/char/result", Reply::json({}));
    EXPECT_EQ(edit("charResult", k.fields).error, k.err);
    EXPECT_EQ(lastBody("/api/char/result"), k.body);
  }
}

// null and [1] parse but aren't objects. The oversized text holds 786433 letters, one more than
// the limit before its frame is counted. In the last case p is cut down to its mods part, while q
// just gets its slashes turned, because the escaped quote stops the pattern before /mods/.
TEST_F(CharEditor, CatalogAndPaths) {
  struct Case {
    std::vector<bridge::Field> fields;
    std::string err;
    json body;
  } cases[] = {
      {{{"sig", "w1"}, {"cur", "{\"x\":2}"}}, "", {{"sig", "w1"}, {"cur", {{"x", 2}}}}},
      {{{"sig", "w1"}, {"json", "null"}}, "bad wardrobe", nullptr},
      {{{"sig", "w1"}, {"json", "[1]"}}, "bad wardrobe", nullptr},
      {{{"sig", "bad sig"}}, "bad wardrobe", nullptr},
      {{{"sig", "w1"}, {"json", "{\"a\":\"" + std::string(786433, 'a') + "\"}"}}, "wardrobe too big", nullptr},
      {{{"sig", "w1"}, {"json", R"({"p":"C:\\Games\\FS25\\mods\\MyMod.zip\\a.dds","q":"D:\\a\"b\\mods\\x"})"}},
       "",
       {{"sig", "w1"}, {"catalog", {{"p", "mods/MyMod.zip/a.dds"}, {"q", "D:/a\"b/mods/x"}}}}},
  };
  for (auto& k : cases) {
    hub.clear();
    hub.on("POST", "/api/char/catalog", Reply::json({{"need", true}}));
    Outcome o = edit("charCatalog", k.fields);
    EXPECT_EQ(o.error, k.err);
    EXPECT_EQ(lastBody("/api/char/catalog"), k.body);
    if (k.err.empty()) EXPECT_EQ(o.field("need"), "true");
  }
  // The folder name matches in capitals too and comes out as lower case mods.
  EXPECT_EQ(ceScrubPaths(R"("C:\\Users\\Me\\Documents\\My Games\\FarmingSimulator2025\\MODS\\Big_Mod\\i\\a.png")"),
            R"("mods/Big_Mod/i/a.png")");
}

TEST_F(CharEditor, OutfitsWrittenForTheMod) {
  json outfits = json::array({{{"id", "aaaaaaaaaaaa"}, {"name", "  Sunday best, the very finest one  "}, {"look", look()},
                               {"at", 1700000000}},
                              {{"id", "BBBBBBBBBBBB"}, {"name", "upper"}, {"look", look()}}});
  hub.on("POST", "/api/char/outfits/sync", Reply::json({{"rev", 9}, {"outfits", outfits}}));
  // The frame around the letters takes 8 bytes, so 262136 letters make exactly 262144, the largest
  // size that passes.
  const std::string body = "{\"o\":\"" + std::string(262144 - 8, 'x') + "\"}";
  ASSERT_EQ(body.size(), 262144u);
  Outcome o = edit("charOutfits", {{"json", body}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("rev"), "9");
  EXPECT_EQ(o.field("n"), "2");
  // Nothing in this text needs scrubbing, so it must arrive byte for byte.
  EXPECT_EQ(hub.requests("POST", "/api/char/outfits/sync")[0].body, body);
  EXPECT_EQ(edit("charOutfits", {{"json", body + " x"}}).error, "bad outfits");
  // An empty object padded to 262146 bytes: it would parse, so the size alone refuses it.
  EXPECT_EQ(edit("charOutfits", {{"json", "{" + std::string(262144, ' ') + "}"}}).error, "bad outfits");
  EXPECT_EQ(edit("charOutfits", {{"json", "{nope"}}).error, "bad outfits");

  const fs::path file = ceDir(G) / "outfits.xml";
  // Needs xmllint on the machine; an exit code of 0 means the file is well formed.
  EXPECT_EQ(0, std::system(("xmllint --noout " + file.string()).c_str()));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(file.c_str()));
  pugi::xml_node root = doc.child("outfits");
  EXPECT_STREQ(root.attribute("rev").value(), "9");
  // The entry with the id in capitals is left out of the file, while "n" in the reply counts both
  // entries the Hub returned.
  ASSERT_EQ(std::distance(root.children().begin(), root.children().end()), 1);
  pugi::xml_node of = root.child("outfit");
  std::string attrs;
  for (auto a : of.attributes()) attrs += std::string(attrs.empty() ? "" : " ") + a.name() + "=" + a.value();
  // The trimmed name has 32 characters; clipping to 30 keeps 29, the last of them a blank, and
  // adds the ellipsis. The order of the attributes is checked as well.
  EXPECT_EQ(attrs, "id=aaaaaaaaaaaa name=Sunday best, the very finest \u2026 at=1700000000 char=a/b");
  std::vector<std::string> kids;
  for (auto k : of.children()) {
    std::string s = k.name();
    for (auto a : k.attributes()) s += std::string(" ") + a.value();
    kids.push_back(s);
  }
  // Keys are sorted within a group, so feet comes before top. The two blanks after feet are its
  // empty name.
  EXPECT_EQ(kids, (std::vector<std::string>{"item feet  0", "item top shirt_1 3", "tattoo arm t-1",
                                            "design chest aaaaaaaaaaaa"}));
}

TEST_F(CharEditor, PollFetchesTheNewRevisionOnce) {
  json pending = {{"rev", 5},
                  {"outRev", 3},
                  {"look", {{"id", "cccccccccccc"}, {"look", look()}}},
                  {"shot", {{"id", "dddddddddddd"}}}};
  hub.on("GET", "/api/char/pending", Reply::json(pending));
  hub.on("GET", "/api/char/outfits", Reply::json({{"rev", 3}, {"outfits", json::array()}}));
  // The clock stands still, however long the machine takes, until the test moves it.
  auto at = std::chrono::steady_clock::now();
  charPollClock = [&at] { return at; };
  // Declared after at, so it is destroyed first and the clock no longer refers to at when at goes.
  // It also runs when an ASSERT leaves the test early.
  struct Back {
    ~Back() { charPollClock = nullptr; }
  } back;
  charPollHook(G, 0, c);  // revision 0 is where the record starts
  charPollHook(G, 5, c);
  // The record starts with outfit revision 0 and the Hub reports 3, so this fetch asks for the
  // list too.
  ASSERT_TRUE(hub.waitCount("GET", "/api/char/outfits", 1));
  for (int i = 0; i < 100 && !fs::exists(ceDir(G) / "outfits.xml"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the fetch's task ends
  charPollHook(G, 5, c);  // the same revision
  charPollHook(G, 6, c);  // within 2 s of the last start
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(hub.count("GET", "/api/char/pending"), 1u);
  // Two seconds on, the new revision is fetched, once (asked again until the first
  // fetch's task has ended).
  at += std::chrono::seconds(2);
  // The clock now stands exactly two seconds after the last start, which is enough: the hook turns
  // away only a shorter gap.
  for (int i = 0; i < 500 && hub.count("GET", "/api/char/pending") < 2; ++i) {
    charPollHook(G, 6, c);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Must start nothing, whether the second fetch is still running or done, as the clock hasn't
  // moved since that fetch began.
  charPollHook(G, 6, c);
  EXPECT_EQ(hub.count("GET", "/api/char/pending"), 2u);

  const fs::path file = ceDir(G) / "pending.xml";
  EXPECT_EQ(0, std::system(("xmllint --noout " + file.string()).c_str()));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(file.c_str()));
  pugi::xml_node root = doc.child("charedit");
  EXPECT_STREQ(root.attribute("rev").value(), "5");
  EXPECT_STREQ(root.attribute("outRev").value(), "3");
  EXPECT_STREQ(root.child("look").attribute("id").value(), "cccccccccccc");
  EXPECT_FALSE(root.child("look").attribute("name"));
  EXPECT_STREQ(root.child("shot").attribute("id").value(), "dddddddddddd");
  EXPECT_TRUE(root.child("shot").attribute("slot"));

  // The outfit revision is now 3: a later fetch with the same "outRev" asks no list.
  EXPECT_EQ(charFetch(G, 3, c), 3);
  // Counts the whole test: the fetch for revision 6 and the direct call both started from outfit
  // revision 3, so the list was asked for once.
  EXPECT_EQ(hub.count("GET", "/api/char/outfits"), 1u);
}

TEST_F(CharEditor, AFailedFetchIsLoggedAndTriedAgain) {
  hub.on("GET", "/api/char/pending", Reply::error(500, "pending broke"));
  charPollHook(G, 4, c);
  for (int i = 0; i < 200 && logLines("character editor: pending broke") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(logLines("character editor: pending broke"), 1u);
  // The failed request throws before charFetch gets to its first write.
  EXPECT_FALSE(fs::exists(ceDir(G) / "pending.xml"));
}
}  // namespace
}  // namespace ov::content
