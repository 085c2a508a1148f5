/*
 * Runs passes of the custom design sync with cwTick against a fake Hub and checks what they leave
 * in the designs folder. Typically a test sets the Hub's answers through serveSync or hub.on,
 * calls cwTick, then parses designs.xml with rootOf. Wanted ids enter through want.xml, which
 * writeWant fills and cwWanted reads. Sign-in, address and game folder state sit in the shared
 * shell state, so they are changed under its lock before a pass. Answers have to be set before
 * cwTick, because the checks straight after it expect the finished list and textures.
 */
#include "content/custom_wear.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>
#include <pugixml.hpp>
#include "base/files.h"
#include "content/content_test_util.h"
namespace ov::content {
namespace {
using namespace ov::content::testing;

// Adds both ends of a pass to the shared fixture: what the Hub and want.xml feed in, and readers
// for the list that comes out. Several passes may run in one folder, so what an earlier pass left
// there is part of what later checks see.
struct CustomWearSync : CustomWearTest {
  void signedIn(bool on) {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubToken = on ? "host-token" : "";
  }
  // The default revision 7 is what the failure tests look for later, as proof that the old list
  // survived.
  void serveSync(const json& list, int64_t rev = 7) {
    hub.on("GET", "/api/designs/sync", Reply::json({{"rev", rev}, {"on", true}, {"designs", list}}));
  }
  std::string list() const { return readDoc(designs / "designs.xml"); }
  // The caller owns the document because the returned node is only a handle into it and must not
  // outlive it. If parsing fails the test goes on with a null node, whose attributes read as empty
  // strings.
  pugi::xml_node rootOf(pugi::xml_document& doc) const {
    const std::string t = list();
    EXPECT_TRUE(doc.load_string(t.c_str())) << t;
    return doc.child("designs");
  }
  // Binary mode keeps the byte count exact, which the size limit case needs. The temporary stream
  // closes at the end of its statement, so the text is on disk before a reader opens it.
  void writeWant(const std::string& body) {
    fs::create_directories(designs);
    std::ofstream(designs / "want.xml", std::ios::binary) << body;
  }
  // Ids are pasted in without XML escaping, so malformed ids used here still have to be free of
  // quotes and angle brackets.
  static std::string wantOf(const std::vector<std::string>& ids) {
    std::string s = "<want>";
    for (const auto& id : ids) s += "<design id=\"" + id + "\"/>";
    return s + "</want>";
  }
  // The attribute names of the element, in order.
  static std::string attrNames(pugi::xml_node e) {
    // Joining the names into one string lets a single comparison catch a missing, an extra or a
    // reordered attribute.
    std::string s;
    for (auto a : e.attributes()) s += std::string(s.empty() ? "" : " ") + a.name();
    return s;
  }
};

TEST_F(CustomWearSync, ListsOwnAndWantedDesignsWithTheirTextures) {
  json tee = cwDesign("aaaaaaaaaaaa", "tee");
  json tattoo = cwDesign("bbbbbbbbbbbb", "tattoo");
  tattoo["zone"] = "sleeve";
  json vinyl = cwDesign("cccccccccccc", "vinyl");
  vinyl["w"] = 300;
  vinyl["h"] = 100;
  json hoodie = cwDesign("dddddddddddd", "hoodie");
  hoodie["status"] = "pending";
  json cap = cwDesign("eeeeeeeeeeee", "cap");
  serveSync(json::array({tee, tattoo, vinyl, hoodie, cap}));
  json wantedHoodie = cwDesign("ffffffffffff", "hoodie", false);
  // The same design is both owned and wanted, so its id has to show up twice in the list, once as
  // "design" and once as "other".
  json wantedTee = tee;
  wantedTee["saved"] = true;
  hub.on("GET", "/api/designs/info", Reply::json({{"designs", json::array({wantedTee, wantedHoodie})}}));
  writeWant(wantOf({"aaaaaaaaaaaa", "ffffffffffff"}));

  cwTick();
  pugi::xml_document doc;
  pugi::xml_node root = rootOf(doc);
  EXPECT_EQ(attrNames(root), "rev updated online on");
  EXPECT_STREQ(root.attribute("online").value(), "1");
  std::vector<std::string> seen;
  for (auto e : root.children()) seen.push_back(std::string(e.name()) + ":" + e.attribute("id").value());
  // The cap is absent although the Hub sent it, while the pending hoodie is listed. Own designs
  // come first in the Hub's order, then the wanted ones.
  EXPECT_EQ(seen, (std::vector<std::string>{"design:aaaaaaaaaaaa", "design:bbbbbbbbbbbb", "design:cccccccccccc",
                                            "design:dddddddddddd", "other:aaaaaaaaaaaa", "other:ffffffffffff"}));
  pugi::xml_node own = root.find_child_by_attribute("design", "id", "aaaaaaaaaaaa");
  EXPECT_EQ(attrNames(own), "id name kind placement color status mine ver icon teeM teeF");
  EXPECT_STREQ(own.attribute("color").value(), "#ff8800");
  pugi::xml_node other = root.find_child_by_attribute("other", "id", "aaaaaaaaaaaa");
  EXPECT_FALSE(other.attribute("mine"));
  EXPECT_FALSE(other.attribute("saved"));
  EXPECT_STREQ(other.attribute("by").value(), "Anna");
  // The aspect is width over height with four decimals: 300 / 100 gives 3.0000.
  EXPECT_STREQ(root.find_child_by_attribute("design", "id", "cccccccccccc").attribute("aspect").value(), "3.0000");
  pugi::xml_node pending = root.find_child_by_attribute("design", "id", "dddddddddddd");
  // A pending design is listed without a version, an icon or texture attributes.
  EXPECT_EQ(attrNames(pending), "id name kind placement color status mine");
  for (const char* f : {"aaaaaaaaaaaa_0a0b0c0d_teeM", "aaaaaaaaaaaa_0a0b0c0d_teeF", "aaaaaaaaaaaa_0a0b0c0d_icon",
                        "bbbbbbbbbbbb_0a0b0c0d_tattoo", "cccccccccccc_0a0b0c0d_vinyl", "cccccccccccc_0a0b0c0d_vinylX",
                        "ffffffffffff_0a0b0c0d_hoodM"}) {
    const fs::path p = designs / (std::string(f) + ".dds");
    // The stamp is read from the file's first 40 bytes. The assert stops the test before an empty
    // result could be dereferenced.
    auto head = readRegularPrefix(p, 40);
    ASSERT_TRUE(head) << f;
    EXPECT_EQ(tile::ddsStamp(*head), 2u) << f;
  }
  // Six designs are the four "design" and two "other" elements, so the tee counts twice here.
  EXPECT_EQ(logLines("custom designs: 10 new texture(s), 6 design(s)"), 1u);
  // A second parser checks the XML. This needs xmllint on the PATH, as the shell returns a nonzero
  // status when it can't find the command.
  EXPECT_EQ(0, std::system(("xmllint --noout " + (designs / "designs.xml").string()).c_str()));

  // A second pass over unchanged designs must reuse the textures on disk: the picture request
  // count stays put, while the wanted designs are asked for again with the comma between ids
  // encoded as %2C.
  const size_t pictures = hub.count("GET", "/api/designs/img");
  cwTick();
  EXPECT_EQ(hub.count("GET", "/api/designs/img"), pictures);
  EXPECT_EQ(hub.requests("GET", "/api/designs/info").back().target,
            "/api/designs/info?ids=aaaaaaaaaaaa%2Cffffffffffff");
}

// The first pass stores revision 7 with one hat. The failing answers then follow one another in
// the same folder, so that list has to survive the whole run of them, with only online and err
// telling of the trouble.
TEST_F(CustomWearSync, NotesKeepTheLastList) {
  serveSync(json::array({cwDesign("aaaaaaaaaaaa", "hat")}));
  cwTick();
  struct Case {
    std::string what;
    bool signedIn;
    Reply answer;
    std::string err;
  } cases[] = {
      {"not signed in", false, Reply::json({}), "Sign in to Ostrevane Vorn to get your custom designs"},
      {"no designs", true, Reply::error(404, "not found"), "This server has no custom designs yet"},
      {"html", true, Reply::make(200, "<html>", "text/html"), "Can't reach the server: "},
      {"wrong types", true, Reply::json({{"designs", json::object({{"a", 1}})}}), "Can't reach the server: "},
      {"huge rev", true, Reply::make(200, R"({"rev": 1180591620717411303424, "designs": []})", "application/json"),
       "Can't reach the server: "},
  };
  for (auto& k : cases) {
    signedIn(k.signedIn);
    hub.on("GET", "/api/designs/sync", k.answer);
    cwTick();
    pugi::xml_document doc;
    pugi::xml_node root = rootOf(doc);
    EXPECT_STREQ(root.attribute("online").value(), "0") << k.what;
    // Finding the text at position 0 makes this a prefix test, since the "Can't reach the server"
    // notes go on with a reason that differs by case. The huge revision is 2^70, which doesn't fit
    // in 64 bits.
    EXPECT_EQ(std::string(root.attribute("err").value()).rfind(k.err, 0), 0u) << k.what << ": " << list();
    EXPECT_STREQ(root.attribute("rev").value(), "7") << k.what;
    EXPECT_TRUE(root.find_child_by_attribute("design", "id", "aaaaaaaaaaaa").attribute("hat")) << k.what;
  }
  // Being signed out and a Hub without designs are ordinary states: they are shown in the list but
  // leave no log line.
  EXPECT_EQ(logLines("custom designs: Sign in"), 0u);
  EXPECT_EQ(logLines("no custom designs"), 0u);
}

TEST_F(CustomWearSync, LogsTheSameFailureOnceUntilASuccess) {
  serveSync(json::array());
  hub.on("GET", "/api/designs/sync", Reply::error(500, "broken"));
  // Three equal failures in a row give one log line. The good pass after them resets that memory,
  // so the same error is logged a second time.
  for (int i = 0; i < 3; ++i) cwTick();
  EXPECT_EQ(logLines("custom designs: broken"), 1u);
  serveSync(json::array());
  cwTick();
  hub.on("GET", "/api/designs/sync", Reply::error(500, "broken"));
  cwTick();
  EXPECT_EQ(logLines("custom designs: broken"), 2u);
}

// A Hub address may hold "404" (a port such as 40404, a path), and so does the text of
// every failed request to it: a pass that got no answer there failed, and is logged once,
// while the Hub's own 404 there still means no designs.
TEST_F(CustomWearSync, NoAnswerFromAnAddressHolding404IsAFailure) {
  serveSync(json::array({cwDesign("aaaaaaaaaaaa", "hat")}));
  cwTick();
  // The cut answer carries revision 9, so a list still showing 7 proves that nothing was taken
  // from it.
  Reply cut = Reply::json({{"rev", 9}});
  cut.drop = true;
  hub.on("GET", "/404/api/designs/sync", cut);
  fakehub::RawPeer noHTTP("no http here\r\n\r\n");
  struct Case {
    std::string what, url;
  } cases[] = {
      {"a cut answer", hub.url() + "/404"},
      {"an answer in no HTTP", noHTTP.url() + "/404"},
  };
  // Both address fields change together under one lock, which is released before the next pass
  // starts.
  auto at = [&](const std::string& url) {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = shell::state().cfg.HubFor = url;
  };
  for (auto& k : cases) {
    at(k.url);
    for (int i = 0; i < 3; ++i) cwTick();
    pugi::xml_document doc;
    pugi::xml_node root = rootOf(doc);
    EXPECT_STREQ(root.attribute("online").value(), "0") << k.what;
    EXPECT_EQ(std::string(root.attribute("err").value()).rfind("Can't reach the server: ", 0), 0u) << k.what << ": " << list();
    EXPECT_STREQ(root.attribute("rev").value(), "7") << k.what;
    EXPECT_TRUE(root.find_child_by_attribute("design", "id", "aaaaaaaaaaaa").attribute("hat")) << k.what;
    EXPECT_EQ(logLines("custom designs: Get \"" + k.url + "/api/designs/sync\""), 1u) << k.what;
  }
  // Same address as the cut answer, but now with a real 404 reply, which must give the note about
  // no designs and no log line.
  at(hub.url() + "/404");
  hub.on("GET", "/404/api/designs/sync", Reply::error(404, "not found"));
  cwTick();
  pugi::xml_document doc;
  EXPECT_STREQ(rootOf(doc).attribute("err").value(), "This server has no custom designs yet");
  EXPECT_EQ(logLines("no custom designs"), 0u);
}

TEST_F(CustomWearSync, WantedIds) {
  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) {
    char id[16];
    // Twelve hex digits padded with zeros, from 000000abc000 upward, plus the terminator take 13
    // of the 16 bytes.
    std::snprintf(id, sizeof id, "%012x", 0xabc000 + i);
    forty.push_back(id);
  }
  const std::vector<std::string> firstThirtyTwo(forty.begin(), forty.begin() + 32);
  std::string big = wantOf({"aaaaaaaaaaaa"});
  // Spaces go in just before the 7 characters of the closing tag and bring the file to 65537
  // bytes, one more than 64 KiB. The id inside is valid, so only the size can explain an empty
  // result.
  big.insert(big.size() - 7, std::string(65537 - big.size(), ' '));
  struct Case {
    std::string what, body;
    std::vector<std::string> want;
  } cases[] = {
      {"forty", wantOf(forty), firstThirtyTwo},
      {"too big", big, {}},
      {"bad ids and a repeat",
       wantOf({"AAAAAAAAAAAA", "aaaaaaaaaaa", "aaaaaaaaaaaaa", "bbbbbbbbbbbb", "bbbbbbbbbbbb", "cccccccccccc"}),
       {"bbbbbbbbbbbb", "cccccccccccc"}},
      {"not xml", "<want><design id=", {}},
      {"deep", std::string(10000, '<') + "a", {}},
  };
  for (auto& k : cases) {
    writeWant(k.body);
    EXPECT_EQ(cwWanted(designs), k.want) << k.what;
  }
  fs::remove(designs / "want.xml");
  // A directory in place of the file has to read as nothing wanted.
  fs::create_directory(designs / "want.xml");
  EXPECT_TRUE(cwWanted(designs).empty());
}

// Each case changes one design and checks one attribute. An absent attribute reads as an empty
// string, so an empty expectation also covers attributes left out. Aspect is held between 0.1 and
// 10: 2000 / 100 would be 20 and becomes 10.0000. A name of 41 characters keeps 39 and gains an
// ellipsis.
TEST_F(CustomWearSync, DesignAttributes) {
  struct Case {
    std::string what;
    json change;
    std::string attr, want;
  } cases[] = {
      {"wide vinyl", {{"kind", "vinyl"}, {"w", 2000}, {"h", 100}}, "aspect", "10.0000"},
      {"tall vinyl", {{"kind", "vinyl"}, {"w", 10}, {"h", 1000}}, "aspect", "0.1000"},
      {"vinyl without size", {{"kind", "vinyl"}, {"w", 0}}, "aspect", ""},
      {"no hash", {{"color", "ff8800"}}, "color", ""},
      {"five digits", {{"color", "#ff880"}}, "color", ""},
      {"long name", {{"name", std::string(41, 'n')}}, "name", std::string(39, 'n') + "\u2026"},
      {"name lines", {{"name", "a\n b\tc"}}, "name", "a b c"},
      {"garment texture", {{"mode", "texture"}}, "full", "designs/aaaaaaaaaaaa_0a0b0c0d_full.dds"},
      {"tattoo texture mode", {{"kind", "tattoo"}, {"mode", "texture"}}, "mode", ""},
      {"bad version", {{"ver", "0A0B0C0D"}}, "ver", ""},
      {"someone else's", {{"mine", false}}, "by", "Anna"},
  };
  for (auto& k : cases) {
    json d = cwDesign("aaaaaaaaaaaa", "tee");
    d.update(k.change);
    serveSync(json::array({d}));
    cwTick();
    pugi::xml_document doc;
    pugi::xml_node e = rootOf(doc).child("design");
    EXPECT_EQ(e.attribute(k.attr.c_str()).value(), k.want) << k.what;
  }
}

TEST_F(CustomWearSync, SleeveWithAnOldStampIsRedrawn) {
  json sleeve = cwDesign("aaaaaaaaaaaa", "tattoo");
  sleeve["zone"] = "sleeve";
  json small = cwDesign("bbbbbbbbbbbb", "tattoo");
  small["zone"] = "small";
  serveSync(json::array({sleeve, small}));
  cwTick();
  // An older writer's files: stamp 1.
  for (const char* f : {"aaaaaaaaaaaa_0a0b0c0d_tattoo.dds", "bbbbbbbbbbbb_0a0b0c0d_tattoo.dds"}) {
    std::fstream io(designs / f, std::ios::in | std::ios::out | std::ios::binary);
    // Byte 36 holds the stamp's low byte. Opening for both input and output keeps the rest of the
    // file, where output alone would empty it.
    io.seekp(36);
    io.put('\1');
  }
  // Requests of the first pass are forgotten here, so the one picture request counted below
  // belongs to the second pass.
  hub.clear();
  serveSync(json::array({sleeve, small}));
  hub.on("GET", "/api/designs/img", Reply::make(200, cwTestPNG(30, 10), "image/png"));
  cwTick();
  auto pics = hub.requests("GET", "/api/designs/img");
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0].query("id"), "aaaaaaaaaaaa");
  EXPECT_EQ(pics[0].query("s"), "f");
  EXPECT_EQ(pics[0].header("authorization"), "Bearer host-token");
  EXPECT_EQ(tile::ddsStamp(*readRegularPrefix(designs / "aaaaaaaaaaaa_0a0b0c0d_tattoo.dds", 40)), 2u);
  // The small tattoo had the same old stamp, yet it is neither fetched nor rewritten: only the
  // sleeve depends on the newer drawing.
  EXPECT_EQ(tile::ddsStamp(*readRegularPrefix(designs / "bbbbbbbbbbbb_0a0b0c0d_tattoo.dds", 40)), 1u);
}

// Leftover .part and .tmp files go by age, with 23 hours kept and 25 removed. A texture of an
// unlisted design goes at once, even when brand new. Names that don't look like a design's texture
// stay, and so does the community subfolder.
TEST_F(CustomWearSync, CleanUpKeepsOnlyWhatTheListNames) {
  serveSync(json::array({cwDesign("aaaaaaaaaaaa", "hat")}));
  fs::create_directories(designs / "community");
  const auto now = fs::file_time_type::clock::now();
  struct File {
    std::string name;
    std::chrono::hours age;
    bool stays;
  } files[] = {
      {"old.part", std::chrono::hours(25), false},
      {"new.part", std::chrono::hours(23), true},
      {"old.tmp", std::chrono::hours(25), false},
      {"readme.dds", std::chrono::hours(100), true},
      {"999999999999_0a0b0c0d_icon.dds", std::chrono::hours(0), false},
      {"community/999999999999_0a0b0c0d_icon.dds", std::chrono::hours(0), true},
  };
  for (auto& f : files) {
    hub::testing::touch(designs / f.name);
    fs::last_write_time(designs / f.name, now - f.age);
  }
  cwTick();
  for (auto& f : files) EXPECT_EQ(fs::exists(designs / f.name), f.stays) << f.name;
  EXPECT_TRUE(fs::exists(designs / "aaaaaaaaaaaa_0a0b0c0d_hat.dds"));
}

// Limits are probed one step past the edge: 12 MiB plus one byte, and 4097 pixels of width. The
// cut PNG keeps 60 bytes, enough for its signature and header, so its size is readable but its
// pixels are not.
TEST_F(CustomWearSync, PictureFailuresStayWithTheDesign) {
  Reply lying = Reply::make(200, cwTestPNG(4, 4), "image/png");
  std::string wide = cwTestPNG(4097, 1);
  struct Case {
    std::string what;
    Reply pic;
    std::string err;
  } cases[] = {
      {"refused", Reply::error(500, "no"), "picture: server said 500"},
      {"too big", Reply::make(200, std::string((12u << 20) + 1, 'x'), "image/png"), "picture too big"},
      {"too wide", Reply::make(200, wide, "image/png"), "picture can't be used"},
      {"not a picture", Reply::make(200, "hello", "text/plain"), "picture can't be used"},
      {"cut short", Reply::make(200, cwTestPNG(64, 64).substr(0, 60), "image/png"), "picture can't be read"},
  };
  for (auto& k : cases) {
    hub.on("GET", "/api/designs/img", k.pic);
    serveSync(json::array({cwDesign("aaaaaaaaaaaa", "hat"), cwDesign("bbbbbbbbbbbb", "tattoo")}));
    // Starting from an empty folder keeps one case's list and textures from standing in for the
    // next one's.
    fs::remove_all(designs);
    cwTick();
    pugi::xml_document doc;
    pugi::xml_node root = rootOf(doc);
    for (auto e : root.children("design")) {
      EXPECT_EQ(e.attribute("err").value(), k.err) << k.what;
      EXPECT_FALSE(e.attribute("icon")) << k.what;
    }
  }
}

// Without a game folder a pass must end before it creates the designs folder or sends a request.
// The inner block gives the lock back first, leaving the pass free to take it.
TEST_F(CustomWearSync, NoGameFolderDoesNothing) {
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().gameOK = false;
  }
  cwTick();
  EXPECT_FALSE(fs::exists(designs));
  EXPECT_EQ(hub.requests().size(), 0u);
}
}  // namespace
}  // namespace ov::content
