// Shared game content against the real program, the fake mod and the fake Hub: the
// custom wear sync and its textures, community designs, the character editor bridge,
// shared tunes, wheel packs and the tunes-and-wheels page; every file written is whole XML.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/crypto.h"
#include "fake_hub.h"
#include "game_home.h"
#include "mod_builder.h"
#include "phone_replies.h"
#include "test_zip.h"
#include "world/tile/kit/dds.h"

namespace {
namespace fs = std::filesystem;
using e2e::GameHome;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;
using namespace std::chrono_literals;

// One design record as the fake Hub hands it out. The fixed ver becomes part of each texture's
// file name, as in aaaaaaaaaaaa_0a0b0c0d_teeM.dds, so a change here breaks the names the tests
// look for. The colour is in capitals and the sync test expects #ff8800, so this value also checks
// the lowering.
json sharedDesign(const std::string& id, const std::string& kind, bool mine = true) {
  return {{"id", id},     {"name", "Design " + id}, {"ownerName", "Anna"}, {"kind", kind},   {"mode", ""},
          {"zone", ""},   {"placement", "front"},    {"color", "#FF8800"},  {"status", "approved"},
          {"note", ""},   {"ver", "0a0b0c0d"},       {"mine", mine},        {"saved", false}, {"w", 100},
          {"h", 50}};
}

// What the command prints, without the last line's newline.
std::string sharedOutputOf(const std::string& cmd) {
  std::string out;
  // The exit status is dropped: a command that can't start or prints nothing gives "", which
  // callers read as "not there yet" or "no such node".
  if (FILE* f = popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf{};
    // Appends by the count fread returns, so bytes after a NUL are kept; a count of 0 means the
    // end or an error and ends the loop.
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), f)) > 0;) out.append(buf.data(), n);
    pclose(f);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();  // newer xmllint ends its answer with one too
  return out;
}

// What xmllint reads at the XPath (a string() expression), "" when it finds nothing.
std::string sharedXPath(const fs::path& file, const std::string& expr) {
  // The shell sees expr and the path inside single quotes, so neither may hold one; string
  // literals in an XPath use double quotes. Errors are thrown away, so a list that doesn't exist
  // yet reads as "" and can be polled with waitFor.
  return sharedOutputOf("/usr/bin/xmllint --xpath '" + expr + "' '" + file.string() + "' 2>/dev/null");
}

// True only when xmllint parses the file to its end. A missing file fails too, so this also checks
// that the file exists, and the parser's complaint stays visible in the test output.
bool sharedWholeXML(const fs::path& file) {
  return std::system(("/usr/bin/xmllint --noout '" + file.string() + "'").c_str()) == 0;
}

// Hands over the first 40 bytes alone, so the stamp has to lie in that part of the header. A
// shorter file gives a shorter string and no exception, as the cut starts at 0.
uint32_t sharedStamp(const fs::path& dds) { return ov::tile::ddsStamp(e2e::readBytes(dds).substr(0, 40)); }

// "W H MODE" as Pillow reads the picture.
std::string sharedPillowInfo(const fs::path& dir, const std::string& bytes) {
  // The same probe file is overwritten by each call. The unnamed stream closes at the end of its
  // statement, so the bytes are on disk before Python opens them.
  const fs::path f = dir / "probe.bin";
  std::ofstream(f, std::ios::binary) << bytes;
  return sharedOutputOf("/usr/bin/python3 " + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py info '" +
                        f.string() + "'");
}

// Takes one running program through four states of the Hub: a first list, the same designs under a
// new revision, a 404, and a cut connection. Each part builds on the list file the part before it
// left, so their order matters.
TEST(SharedContent, CustomWearSyncListsDesignsAndKeepsThemWhenTheHubHasNone) {
  FakeHub hub;
  // Five designs, each a case of its own: a plain tee, a tattoo with a zone, a vinyl of 300 by
  // 100, a hoodie still pending, and a cap. The cap is left out of the list, which makes the
  // expected count 4 and shows that a pending design of one's own stays in.
  json tee = sharedDesign("aaaaaaaaaaaa", "tee");
  json tattoo = sharedDesign("bbbbbbbbbbbb", "tattoo");
  tattoo["zone"] = "sleeve";
  json vinyl = sharedDesign("cccccccccccc", "vinyl");
  vinyl["w"] = 300;
  vinyl["h"] = 100;
  json hoodie = sharedDesign("dddddddddddd", "hoodie");
  hoodie["status"] = "pending";
  const json own = json::array({tee, tattoo, vinyl, hoodie, sharedDesign("eeeeeeeeeeee", "cap")});
  hub.on("GET", "/api/designs/sync", Reply::json({{"rev", 7}, {"on", true}, {"designs", own}}));
  // The tee is the player's own and is also asked for in want.xml, so it reaches the program by
  // both routes. The info reply adds mine and saved to it, and neither may show on an "other"
  // entry.
  json wantedTee = tee;
  wantedTee["saved"] = true;
  hub.on("GET", "/api/designs/info",
         Reply::json({{"designs", json::array({wantedTee, sharedDesign("ffffffffffff", "hoodie", false)})}}));
  hub.on("POST", "/api/designs/save", Reply::json({}));
  // The home has to exist before the picture route can be set, since pillowPicture works in its
  // folder; both come before the program starts and may ask for images.
  GameHome g(e2e::phoneSignedIn(hub.url()));
  hub.on("GET", "/api/designs/img", Reply::make(200, e2e::pillowPicture(g.home->path(), 300, 100, "PNG"), "image/png"));
  const fs::path designs = g.mod.exchange() / "designs";
  fs::create_directories(designs);
  // Names one own design and one of another player, and lies there before the start, so the first
  // pass already finds it.
  std::ofstream(designs / "want.xml") << R"(<want><design id="aaaaaaaaaaaa"/><design id="ffffffffffff"/></want>)";
  const fs::path list = designs / "designs.xml";
  e2e::Program p(g.opts());

  // A save asks for a pass of its own, without the reply waiting for it.
  auto save = g.mod.ask("s1", "cwSave", {{"id", "ffffffffffff"}});
  ASSERT_TRUE(save);
  ASSERT_TRUE(save->ok) << save->error;
  // The request carried no "on" field, and the Hub still gets on: true; leaving the field out
  // means saving.
  EXPECT_EQ(hub.requests("POST", "/api/designs/save").at(0).json, (json{{"id", "ffffffffffff"}, {"on", true}}));
  // Revision 7 in the list marks the end of the pass. The textures below are checked without a
  // further wait, so they have to be written before the list is.
  ASSERT_TRUE(e2e::waitFor([&] { return sharedXPath(list, "string(/designs/@rev)") == "7"; }, 30s));
  ASSERT_TRUE(sharedWholeXML(list));
  EXPECT_EQ(sharedXPath(list, "string(/designs/@online)"), "1");
  // XML gives attributes no order, but the written one is held fixed here: @*[1] to @*[4] are read
  // one by one in the order they stand in the file.
  EXPECT_EQ(sharedXPath(list, "name(/designs/@*[1])") + " " + sharedXPath(list, "name(/designs/@*[2])") + " " +
                sharedXPath(list, "name(/designs/@*[3])") + " " + sharedXPath(list, "name(/designs/@*[4])"),
            "rev updated online on");
  EXPECT_EQ(sharedXPath(list, "count(/designs/design)"), "4");
  EXPECT_EQ(sharedXPath(list, "count(/designs/design[@id=\"eeeeeeeeeeee\"])"), "0");  // no caps
  EXPECT_EQ(sharedXPath(list, "string(/designs/design[@id=\"aaaaaaaaaaaa\"]/@color)"), "#ff8800");
  EXPECT_NE(sharedXPath(list, "string(/designs/design[@id=\"aaaaaaaaaaaa\"]/@mine)"), "");
  EXPECT_EQ(sharedXPath(list, "count(/designs/other[@id=\"aaaaaaaaaaaa\"]/@mine)"), "0");
  EXPECT_EQ(sharedXPath(list, "count(/designs/other[@id=\"aaaaaaaaaaaa\"]/@saved)"), "0");
  // 300 / 100, written with four decimals.
  EXPECT_EQ(sharedXPath(list, "string(/designs/design[@id=\"cccccccccccc\"]/@aspect)"), "3.0000");
  // One design can give several textures: the tee has M and F cuts and an icon, the vinyl a second
  // file ending in X. The hoodM file belongs to the design that only want.xml asked for, so wanted
  // designs are drawn as well as own ones.
  for (const char* f : {"aaaaaaaaaaaa_0a0b0c0d_teeM", "aaaaaaaaaaaa_0a0b0c0d_teeF", "aaaaaaaaaaaa_0a0b0c0d_icon",
                        "bbbbbbbbbbbb_0a0b0c0d_tattoo", "cccccccccccc_0a0b0c0d_vinyl", "cccccccccccc_0a0b0c0d_vinylX",
                        "ffffffffffff_0a0b0c0d_hoodM"})
    EXPECT_EQ(sharedStamp(designs / (std::string(f) + ".dds")), 2u) << f;

  // A pass over unchanged designs fetches no picture.
  const size_t pictures = hub.count("GET", "/api/designs/img");
  // Only the revision moves, from 7 to 8, while ids and ver stay the same. Revision 8 in the list
  // then proves that a whole pass ran, and the picture count can be compared without guessing at a
  // delay.
  hub.on("GET", "/api/designs/sync", Reply::json({{"rev", 8}, {"on", true}, {"designs", own}}));
  ASSERT_TRUE(g.mod.ask("s2", "cwSave", {{"id", "ffffffffffff"}, {"on", "0"}}));
  ASSERT_TRUE(e2e::waitFor([&] { return sharedXPath(list, "string(/designs/@rev)") == "8"; }, 30s));
  EXPECT_EQ(hub.count("GET", "/api/designs/img"), pictures);

  // A Hub without custom designs: the note, offline, the last list kept, nothing logged.
  hub.on("GET", "/api/designs/sync", Reply::error(404, "not found"));
  // The save itself still succeeds at the Hub; it is used here to set off a pass that meets the
  // 404.
  ASSERT_TRUE(g.mod.ask("s3", "cwSave", {{"id", "ffffffffffff"}}));
  ASSERT_TRUE(e2e::waitFor([&] { return sharedXPath(list, "string(/designs/@online)") == "0"; }, 30s));
  EXPECT_EQ(sharedXPath(list, "string(/designs/@err)"), "This server has no custom designs yet");
  // The four designs of the last good pass are still listed while online is 0, so a Hub that stops
  // answering takes nothing from the player.
  EXPECT_EQ(sharedXPath(list, "count(/designs/design)"), "4");
  EXPECT_TRUE(sharedWholeXML(list));
  EXPECT_FALSE(e2e::logHas(p, "custom designs: This server"));

  // The same transport failure in three passes is logged once.
  Reply cut = Reply::json({{"rev", 9}});
  // The reply is cut off instead of carrying an error status, so the program sees a failed
  // transfer and not an answer from the server.
  cut.drop = true;
  hub.on("GET", "/api/designs/sync", cut);
  // Taken before the three saves, because earlier passes have already raised this count.
  const size_t before = hub.count("GET", "/api/designs/sync");
  // The digit in the id is the number of passes to wait for: with a count of 3 before, f1 waits
  // for 4, f2 for 5 and f3 for 6. Waiting inside the loop keeps the saves from merging into a
  // single pass, which would make "logged once" prove nothing.
  for (const char* id : {"f1", "f2", "f3"}) {
    ASSERT_TRUE(g.mod.ask(id, "cwSave", {{"id", "ffffffffffff"}}));
    ASSERT_TRUE(hub.waitCount("GET", "/api/designs/sync", before + (id[1] - '0'), 30s));
  }
  // Counts log lines about failed passes. Lines on new textures share the same prefix and are
  // normal, so they are left out.
  auto failures = [&] {
    size_t n = 0;
    for (const auto& l : p.logLines())
      if (l.find("custom designs: ") != std::string::npos && l.find("new texture") == std::string::npos) ++n;
    return n;
  };
  // The Hub counts a request when it arrives, before the program has dealt with the failure, so
  // both the log line and the note in the list need a wait of their own before the exact count is
  // checked.
  ASSERT_TRUE(e2e::waitFor([&] { return failures() > 0; }, 60s));
  ASSERT_TRUE(e2e::waitFor([&] { return sharedXPath(list, "string(/designs/@err)").rfind("Can't reach the server: ", 0) == 0; }, 60s));
  EXPECT_EQ(sharedXPath(list, "count(/designs/design)"), "4");
  EXPECT_EQ(failures(), 1u);
  e2e::everyReplyIsXML(g);
}

// Without a hubToken, requests from the game are refused at once and the background loop writes a
// list that holds only a note. The two messages differ: one speaks of Community uploads, the other
// of the player's own designs.
TEST(SharedContent, SignedOutTheLoopNotesItAndCommunityKindsRefuse) {
  FakeHub hub;
  json cfg = e2e::phoneSignedIn(hub.url());
  cfg.erase("hubToken");
  GameHome g(cfg);
  e2e::Program p(g.opts());
  for (const char* kind : {"cwSave", "cwColor", "cwCommunity", "cwCommunityWear"}) {
    auto r = g.mod.ask(std::string("n_") + kind, kind, {{"id", "aaaaaaaaaaaa"}});
    ASSERT_TRUE(r) << kind;
    EXPECT_EQ(r->error, "Sign in to Ostrevane Vorn to see Community uploads") << kind;
  }
  // The loop's first pass comes 12 s after the start.
  const fs::path list = g.mod.exchange() / "designs" / "designs.xml";
  // The 40 s leave room for the 12 s before the first pass and for a slow machine.
  ASSERT_TRUE(e2e::waitFor([&] { return fs::exists(list); }, 40s));
  EXPECT_TRUE(sharedWholeXML(list));
  EXPECT_EQ(sharedXPath(list, "string(/designs/@err)"), "Sign in to Ostrevane Vorn to get your custom designs");
  EXPECT_EQ(sharedXPath(list, "string(/designs/@online)"), "0");
  // rfind with position 0 matches only at the start of the path, so npos means "does not begin
  // with /api/designs". Nothing about designs may be asked of the Hub while signed out.
  for (const auto& seen : hub.requests()) EXPECT_EQ(seen.path.rfind("/api/designs", 0), std::string::npos) << seen.path;
  e2e::everyReplyIsXML(g);
}

// Browsing, wearing and colouring share the community folder and its one list file, so the later
// checks also show what an earlier step left there.
TEST(SharedContent, CommunityDesignsBrowseAndWear) {
  FakeHub hub;
  json page = json::array();
  // Sixty ids of 12 hex digits, from 000000000100 to 00000000013b. That is more than the list
  // takes, so the cut to 48 below can be seen.
  for (int i = 0; i < 60; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "%012x", 0x100 + i);
    page.push_back(sharedDesign(id, "tee", false));
  }
  hub.on("GET", "/api/designs/community",
         Reply::json({{"designs", page}, {"page", 2}, {"pages", 5}, {"total", 99}, {"more", true}, {"gallery", true}}));
  hub.on("GET", "/api/designs/info", Reply::json({{"designs", json::array({sharedDesign("ffffffffffff", "hat", false)})}}));
  hub.on("POST", "/api/designs/use", Reply::json({{"uses", 12}}));
  hub.on("POST", "/api/designs/update", Reply::json({}));
  // A colour change sets off a sync pass, so this route has to answer even though the test never
  // reads the designs from it.
  hub.on("GET", "/api/designs/sync", Reply::json({{"rev", 1}, {"designs", json::array()}}));
  GameHome g(e2e::phoneSignedIn(hub.url()));
  hub.on("GET", "/api/designs/img", Reply::make(200, e2e::pillowPicture(g.home->path(), 300, 100, "PNG"), "image/png"));
  const fs::path comm = g.mod.exchange() / "designs" / "community";
  e2e::Program p(g.opts());

  // None of these three values is taken over: the page that isn't a number becomes 1, and the sort
  // and kind become new and all, as the request target below shows.
  auto browse = g.mod.ask("c1", "cwCommunity", {{"page", "abc"}, {"sort", "top"}, {"kind", "tattoo"}});
  ASSERT_TRUE(browse);
  ASSERT_TRUE(browse->ok) << browse->error;
  // The numbers come from the Hub's reply and not from the request: page 1 was asked for and the
  // reply says 2.
  EXPECT_EQ(browse->get("page") + "/" + browse->get("pages") + "/" + browse->get("total"), "2/5/99");
  EXPECT_EQ(hub.requests("GET", "/api/designs/community").at(0).target,
            "/api/designs/community?others=1&n=24&sort=new&kind=all&page=1");
  const fs::path listed = comm / "community.xml";
  ASSERT_TRUE(sharedWholeXML(listed));
  EXPECT_EQ(sharedXPath(listed, "count(/community/design)"), "48");
  EXPECT_EQ(sharedXPath(listed, "string(/community/@online)"), "1");

  // This design isn't on the page browsed before, so its details have to come from the info route.
  // It then gets a "have" entry in the list and a texture beside it.
  auto wear = g.mod.ask("c2", "cwCommunityWear", {{"id", "ffffffffffff"}});
  ASSERT_TRUE(wear);
  ASSERT_TRUE(wear->ok) << wear->error;
  ASSERT_TRUE(sharedWholeXML(listed));
  EXPECT_EQ(sharedXPath(listed, "count(/community/have[@id=\"ffffffffffff\"])"), "1");
  EXPECT_EQ(sharedStamp(comm / "ffffffffffff_0a0b0c0d_hat.dds"), 2u);

  auto colour = g.mod.ask("c3", "cwColor", {{"id", "aaaaaaaaaaaa"}, {"color", "#00FF00"}});
  ASSERT_TRUE(colour);
  ASSERT_TRUE(colour->ok) << colour->error;
  // Sent to the Hub in lower case, though the game gave #00FF00.
  EXPECT_EQ(hub.requests("POST", "/api/designs/update").at(0).json, (json{{"id", "aaaaaaaaaaaa"}, {"color", "#00ff00"}}));
  // The colour is valid here; the id has 11 characters instead of 12. Both faults get the same
  // answer.
  auto badColour = g.mod.ask("c4", "cwColor", {{"id", "aaaaaaaaaaa"}, {"color", "#00ff00"}});
  ASSERT_TRUE(badColour);
  EXPECT_EQ(badColour->error, "bad color");
  EXPECT_TRUE(hub.waitCount("GET", "/api/designs/sync", 1));  // the colour pass

  hub.on("GET", "/api/designs/community", Reply::error(404, "gone"));
  auto gone = g.mod.ask("c5", "cwCommunity");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->error, "This server doesn't have Community uploads yet");
  ASSERT_TRUE(sharedWholeXML(listed));
  EXPECT_EQ(sharedXPath(listed, "string(/community/@err)"), "This server doesn't have Community uploads yet");
  EXPECT_EQ(sharedXPath(listed, "string(/community/@online)"), "0");
  // The worn design keeps its entry when the gallery is gone, so what the player already has on
  // isn't lost with the page.
  EXPECT_EQ(sharedXPath(listed, "count(/community/have[@id=\"ffffffffffff\"])"), "1");
  e2e::everyReplyIsXML(g);
}

// Covers the requests that carry free text from the game: what is passed on, what is cut or
// rewritten, and what is refused before the Hub hears of it.
TEST(SharedContent, CharacterEditorBridgeAndTunes) {
  FakeHub hub;
  hub.on("POST", "/api/char/result", Reply::json({}));
  hub.on("POST", "/api/char/catalog", Reply::json({{"need", true}}));
  // Ids run from abc100 to abc174. Only number 59 is the player's own, the last one that fits into
  // a reply of 60, so t59_mine checks the edge of the cut.
  json tunes = json::array();
  for (int i = 0; i < 75; ++i)
    tunes.push_back({{"id", "abc" + std::to_string(100 + i)}, {"name", "Tune " + std::to_string(i)}, {"vehicle", "Tractor"},
                     {"code", "UT1:x" + std::to_string(i)}, {"authorName", "Anna"}, {"likes", i}, {"liked", i % 2 == 1},
                     {"mine", i == 59}});
  hub.on("GET", "/api/tunes", Reply::json({{"tunes", tunes}}));
  GameHome g(e2e::phoneSignedIn(hub.url()));
  e2e::Program p(g.opts());

  // Only the exact text "1" counts as success; "TRUE" is sent on as false.
  struct Case {
    std::string ok;
    bool sent;
  } results[] = {{"TRUE", false}, {"1", true}};
  for (auto& k : results) {
    auto r = g.mod.ask("e_" + k.ok, "charResult", {{"id", "aaaaaaaaaaaa"}, {"ok", k.ok}, {"json", "{\"a\":1}"}});
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->ok) << r->error;
    EXPECT_EQ(hub.requests("POST", "/api/char/result").back().json["ok"], k.sent) << k.ok;
  }
  // The json field arrives as text and goes to the Hub as a parsed object under "current".
  EXPECT_EQ(hub.requests("POST", "/api/char/result").back().json["current"], (json{{"a", 1}}));
  // Valid JSON of 32769 bytes, one more than 32 KiB. The request still succeeds and the result is
  // still sent, only without "current".
  auto big = g.mod.ask("e2", "charResult", {{"id", "aaaaaaaaaaaa"}, {"ok", "1"}, {"json", "[" + std::string(32767, ' ') + "]"}});
  ASSERT_TRUE(big);
  ASSERT_TRUE(big->ok) << big->error;
  EXPECT_FALSE(hub.requests("POST", "/api/char/result").back().json.contains("current"));

  // The raw string holds JSON escapes, so the path is C:\Games\FS25\mods\MyMod.zip\a.dds. The Hub
  // gets it from "mods" on and with forward slashes: the player's own folders are cut away.
  auto catalog = g.mod.ask("e3", "charCatalog", {{"sig", "w1"}, {"json", R"({"p":"C:\\Games\\FS25\\mods\\MyMod.zip\\a.dds"})"}});
  ASSERT_TRUE(catalog);
  ASSERT_TRUE(catalog->ok) << catalog->error;
  EXPECT_EQ(hub.requests("POST", "/api/char/catalog").back().json["catalog"], (json{{"p", "mods/MyMod.zip/a.dds"}}));

  auto list = g.mod.ask("t1", "utTunes", {{"act", "list"}});
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->ok) << list->error;
  EXPECT_EQ(list->get("n"), "60");
  EXPECT_EQ(list->get("t0_id"), "abc100");
  EXPECT_EQ(list->get("t59_mine"), "true");
  // Sixty entries are numbered t0 to t59, so t60 is the first one missing, and a missing field
  // reads as "".
  EXPECT_EQ(list->get("t60_id"), "");
  EXPECT_EQ(hub.requests("GET", "/api/tunes").at(0).target, "/api/tunes?sort=");
  // An unknown sort becomes "new", while the empty one above was passed on as it is. The 61
  // letters are cut to 59 and an ellipsis, 60 characters in all; %E2%80%A6 is that ellipsis in
  // UTF-8.
  ASSERT_TRUE(g.mod.ask("t2", "utTunes", {{"act", "list"}, {"sort", "best"}, {"vehicle", std::string(61, 'v')}}));
  EXPECT_EQ(hub.requests("GET", "/api/tunes").at(1).target, "/api/tunes?sort=new&vehicle=" + std::string(59, 'v') + "%E2%80%A6");
  // Refusals reach no Hub (the program's other loops may still ask their own).
  auto asks = [&] {
    // Each request adds 0 or 1, as the two comparisons are joined before the sum. Only the
    // character and tune routes count, so other loops can't upset the comparison.
    size_t n = 0;
    for (const auto& seen : hub.requests()) n += seen.path.rfind("/api/char/", 0) == 0 || seen.path.rfind("/api/tunes", 0) == 0;
    return n;
  };
  const size_t asked = asks();
  // Each case breaks one rule: a guest's request, a catalog that is null, outfits one byte over
  // 256 KiB, a tune id in capitals, a code with a space, and a code of 1401 characters.
  struct Refusal {
    std::string id, kind;
    fakemod::Fields fields;
    std::string err;
  } refusals[] = {
      {"r1", "charResult", {{"id", "aaaaaaaaaaaa"}, {"as", "guest1"}}, "only the game running Ostrevane Vorn can do this"},
      {"r2", "charCatalog", {{"sig", "w1"}, {"json", "null"}}, "bad wardrobe"},
      {"r3", "charOutfits", {{"json", std::string(262145, ' ')}}, "bad outfits"},
      {"r4", "utTunes", {{"act", "get"}, {"id", "ABCDEF"}}, "bad tune"},
      {"r5", "utTunes", {{"act", "share"}, {"code", "UT1:ab cd"}}, "that's not a tune code"},
      {"r6", "utTunes", {{"act", "share"}, {"code", "UT1:" + std::string(1397, 'a')}}, "that's not a tune code"},
  };
  for (const auto& k : refusals) {
    auto r = g.mod.ask(k.id, k.kind, k.fields);
    ASSERT_TRUE(r) << k.id;
    EXPECT_EQ(r->error, k.err) << k.id;
  }
  EXPECT_EQ(asks(), asked);
  e2e::everyReplyIsXML(g);
}

// A pack is installed from the game's request, then two bad downloads try to replace it, then the
// page lists, removes and restores it. The file rims/a.dds from the first install is the witness
// all the way through.
TEST(SharedContent, WheelPacksInstallOnlyWhenCheckedAndThePage) {
  FakeHub hub;
  GameHome g(e2e::phoneSignedIn(hub.url()));
  const fs::path zipFile = g.home->path() / "pack.zip";
  testzip::makeZip(zipFile, {{"wheelpack.xml", "<pack/>"}, {"rims/a.dds", "DDS data"}});
  const std::string zip = e2e::readBytes(zipFile);
  const std::string sum = ov::hexLower(ov::sha256(zip));
  // The first listing gives the hash in capitals, so the install passes only if the comparison
  // ignores case. The cast is needed because toupper is undefined for negative char values.
  std::string upper = sum;
  for (auto& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  // Builds the list with a chosen hash, the one value that varies between the steps. The four
  // tires are given as an array, and the page answers with their number.
  auto listing = [](const std::string& sha) {
    return Reply::json({{"packs", json::array({{{"id", "0123456789ab"}, {"name", "Pack"}, {"version", "12"},
                                                {"authorName", "Anna"}, {"tires", json::array({1, 2, 3, 4})},
                                                {"size", 10}, {"sha256", sha}, {"status", "approved"},
                                                {"downloads", 3}, {"mine", false}}})}});
  };
  hub.on("GET", "/api/wheelpacks", listing(upper));
  hub.on("GET", "/api/wheelpacks/file", Reply::make(200, zip, "application/zip"));
  const fs::path comm = g.game / "modSettings" / "QM25_Gyrelle" / "community";
  e2e::Program p(g.opts());
  ASSERT_TRUE(e2e::gameKnown(p));  // the packs' folder is the game's, as the state knows it

  auto get = g.mod.ask("w1", "gyPacks", {{"act", "get"}, {"id", "0123456789ab"}});
  ASSERT_TRUE(get);
  ASSERT_TRUE(get->ok) << get->error;
  EXPECT_EQ(get->get("files"), "2");
  EXPECT_EQ(e2e::readBytes(comm / "0123456789ab" / "rims" / "a.dds"), "DDS data");
  EXPECT_EQ(hub.requests("GET", "/api/wheelpacks/file").at(0).header("authorization"), "Bearer host-tok");
  ASSERT_TRUE(sharedWholeXML(comm / "packs.xml"));
  EXPECT_NE(e2e::readBytes(comm / "packs.xml").find("\n    <pack id="), std::string::npos);

  // A download that is not the listed pack changes nothing.
  const std::string index = e2e::readBytes(comm / "packs.xml");
  // The same bytes as before, but the header claims another hash. The header alone is enough for a
  // refusal.
  Reply other = Reply::make(200, zip, "application/zip");
  other.headers.emplace_back("X-Content-SHA256", std::string(64, 'f'));
  hub.on("GET", "/api/wheelpacks/file", other);
  auto mismatch = g.mod.ask("w2", "gyPacks", {{"act", "get"}, {"id", "0123456789ab"}});
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->error, "the download doesn't match the checked pack - not installed");
  // A pack listed with no hash can't be checked, so it is refused like one that doesn't match.
  hub.on("GET", "/api/wheelpacks", listing(""));
  auto unlisted = g.mod.ask("w3", "gyPacks", {{"act", "get"}, {"id", "0123456789ab"}});
  ASSERT_TRUE(unlisted);
  EXPECT_EQ(unlisted->error, "the download doesn't match the checked pack - not installed");
  // Both refusals leave the index byte for byte as it was, and the installed files too.
  EXPECT_EQ(e2e::readBytes(comm / "packs.xml"), index);
  EXPECT_EQ(e2e::readBytes(comm / "0123456789ab" / "rims" / "a.dds"), "DDS data");
  // The prefix must not stand at the start of a name: a refused download leaves no temporary
  // folder behind.
  for (const auto& e : fs::directory_iterator(comm)) EXPECT_NE(e.path().filename().string().rfind(".tmp_", 0), 0u);

  hub.on("GET", "/api/wheelpacks", listing(sum));
  auto page = p.get("/api/tw/packs");
  ASSERT_EQ(page.status, 200) << page.body;
  json r = page.json();
  ASSERT_EQ(r["ok"], true) << page.body;
  ASSERT_EQ(r["result"]["packs"].size(), 1u);
  EXPECT_EQ(r["result"]["packs"][0]["tires"], 4);
  EXPECT_EQ(r["result"]["packs"][0]["version"], "12");
  EXPECT_EQ(r["result"]["removed"], json::array());
  EXPECT_EQ(r["result"]["running"], false);
  // The page's route refuses a PUT with 403, while a POST with an unreadable body gets a normal
  // answer that names the error.
  EXPECT_EQ(p.request("PUT", "/api/tw/tunes", "{}").status, 403);
  EXPECT_EQ(p.post("/api/tw/tunes", "not json").json()["error"], "unknown request");
  EXPECT_EQ(p.post("/api/tw/packs", "not json").json()["error"], "bad pack");

  {
    // The game counts as running only while this object lives. The block ends before the real
    // remove and restore, which would be refused otherwise.
    e2e::FakeGame game;
    hub.on("POST", "/api/wheelpacks/report", Reply::json({}));
    struct Case {
      std::string act, err;
    } refused[] = {
        {"get", "close Farming Simulator 25 first, or get it from the phone in the game"},
        {"remove", "close Farming Simulator 25 first: the game reads the wheel packs when a save loads"},
        {"restore", "close Farming Simulator 25 first"},
    };
    for (const auto& k : refused)
      EXPECT_EQ(p.post("/api/tw/packs", R"({"act":")" + k.act + R"(","id":"0123456789ab"})").json()["error"], k.err) << k.act;
    EXPECT_TRUE(fs::exists(comm / "0123456789ab"));
    // A report touches no pack files, so it goes through while the game runs.
    auto report = p.post("/api/tw/packs", R"({"act":"report","id":"0123456789ab"})").json();
    EXPECT_EQ(report["ok"], true) << report.dump();
    EXPECT_EQ(hub.count("POST", "/api/wheelpacks/report"), 1u);
  }
  // Removing takes the folder out of the community folder but keeps what restore needs: the same
  // file is back afterwards with the same content.
  auto aside = p.post("/api/tw/packs", R"({"act":"remove","id":"0123456789ab"})").json();
  ASSERT_EQ(aside["ok"], true) << aside.dump();
  EXPECT_FALSE(fs::exists(comm / "0123456789ab"));
  auto back = p.post("/api/tw/packs", R"({"act":"restore","id":"0123456789ab"})").json();
  ASSERT_EQ(back["ok"], true) << back.dump();
  EXPECT_EQ(e2e::readBytes(comm / "0123456789ab" / "rims" / "a.dds"), "DDS data");
  e2e::everyReplyIsXML(g);
}
TEST(SharedContent, CharacterPictureAndTheHostPollsRevision) {
  FakeHub hub;
  // The poll repeats the same character revision, 5, each time. Only a change brings a fetch,
  // which is why the pending route is asked exactly once below.
  hub.on("GET", "/api/poll", Reply::json({{"rev", 1}, {"char", 5}}));
  hub.on("GET", "/api/char/pending",
         Reply::json({{"rev", 5}, {"outRev", 3}, {"look", {{"id", "cccccccccccc"}}}, {"shot", {{"id", "dddddddddddd"}}}}));
  hub.on("GET", "/api/char/outfits", Reply::json({{"rev", 3}, {"outfits", json::array()}}));
  hub.on("POST", "/api/char/shot", Reply::json({}));
  // Answers whatever else the program's loops ask with an empty object, so those requests don't
  // fail.
  hub.fallback(Reply::json(json::object()));
  GameHome g(e2e::phoneSignedIn(hub.url()));
  const fs::path dir = g.mod.exchange() / "charedit";
  fs::create_directories(dir);
  // Both pictures lie there before the start. The large one is sent; the small one belongs to
  // another id and serves for the refusal.
  std::ofstream(dir / "charshot_aaaaaaaaaaaa.png", std::ios::binary) << e2e::pillowPicture(g.home->path(), 1920, 1080, "PNG");
  std::ofstream(dir / "charshot_bbbbbbbbbbbb.png", std::ios::binary) << e2e::pillowPicture(g.home->path(), 10, 10, "PNG");
  e2e::Program p(g.opts());

  // The poll's new character revision brings the pending look and the outfits.
  ASSERT_TRUE(e2e::waitFor([&] { return fs::exists(dir / "pending.xml") && fs::exists(dir / "outfits.xml"); }, 40s));
  ASSERT_TRUE(e2e::waitFor([&] { return sharedXPath(dir / "pending.xml", "string(/charedit/@rev)") == "5"; }, 5s));
  EXPECT_TRUE(sharedWholeXML(dir / "pending.xml"));
  EXPECT_TRUE(sharedWholeXML(dir / "outfits.xml"));
  EXPECT_EQ(sharedXPath(dir / "pending.xml", "string(/charedit/look/@id)"), "cccccccccccc");
  EXPECT_EQ(hub.count("GET", "/api/char/pending"), 1u);

  const std::string rel = "modSettings/QM25_Ostrevane_Mod/vorn/charedit/";
  // The id and the id in the file name differ, so the picture is refused and the file stays. A
  // request can only send the picture that carries its own id.
  auto other = g.mod.ask("h1", "charShot", {{"id", "aaaaaaaaaaaa"}, {"file", rel + "charshot_bbbbbbbbbbbb.png"}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->error, "that picture can't be sent");
  EXPECT_TRUE(fs::exists(dir / "charshot_bbbbbbbbbbbb.png"));
  auto shot = g.mod.ask("h2", "charShot", {{"id", "aaaaaaaaaaaa"}, {"file", rel + "charshot_aaaaaaaaaaaa.png"}});
  ASSERT_TRUE(shot);
  ASSERT_TRUE(shot->ok) << shot->error;
  // The picture is deleted once it has been sent.
  EXPECT_FALSE(fs::exists(dir / "charshot_aaaaaaaaaaaa.png"));
  auto sent = hub.requests("POST", "/api/char/shot");
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].parts.size(), 2u);
  EXPECT_EQ(sent[0].parts[1].filename, "character.jpg");
  // The PNG of 1920 by 1080 reaches the Hub as a portrait picture of 750 by 1000 with three colour
  // channels, under a .jpg name.
  EXPECT_EQ(sharedPillowInfo(g.home->path(), sent[0].parts[1].content), "750 1000 RGB");
  e2e::everyReplyIsXML(g);
}
// Each case is a pack that passes the hash check and must fail on its content, with the exact
// message and nothing left on disk.
TEST(SharedContent, HostilePacksAreRefusedOverTheBus) {
  FakeHub hub;
  GameHome g(e2e::phoneSignedIn(hub.url()));
  const fs::path comm = g.game / "modSettings" / "QM25_Gyrelle" / "community";
  e2e::Program p(g.opts());
  ASSERT_TRUE(e2e::gameKnown(p));  // the packs' folder is the game's, as the state knows it
  const testmod::RawEntry desc{.name = "wheelpack.xml", .data = "<pack/>"};
  // 301 entries in all: the first is replaced by the descriptor below, so the pack fails on its
  // number of files and not on a missing wheelpack.xml.
  std::vector<testmod::RawEntry> many(301, testmod::RawEntry{.name = "", .data = "x"});
  for (size_t i = 0; i < many.size(); ++i) many[i].name = "f" + std::to_string(i) + ".dds";
  many[0] = desc;
  // Two cases turn on letter case: Rims/A.dds and rims/a.dds count as the same file, yet
  // WheelPack.xml doesn't count as wheelpack.xml. The one with externalAttr is a symbolic link:
  // the upper 16 bits hold the Unix mode, and 0120000 in it marks a link.
  struct Case {
    std::vector<testmod::RawEntry> entries;
    std::string err;
  } cases[] = {
      {many, "too many files in the pack"},
      {{desc, {.name = "README", .data = "r"}}, "file type not allowed in a pack: \"README\""},
      {{desc, {.name = "Rims/A.dds", .data = "1"}, {.name = "rims/a.dds", .data = "2"}}, "the same file twice: \"rims/a.dds\""},
      {{desc, {.name = "x/../a.dds", .data = "1"}}, "unsafe file name in the pack: \"x/../a.dds\""},
      {{desc, {.name = "a.dds", .data = "/etc/passwd", .externalAttr = 0120777u << 16}}, "unsafe file name in the pack: \"a.dds\""},
      {{{.name = "WheelPack.xml", .data = "<pack/>"}}, "the pack has no wheelpack.xml"},
  };
  int n = 0;
  for (const auto& k : cases) {
    const fs::path zipFile = g.home->path() / "hostile.zip";
    testmod::writeRawZip(zipFile, k.entries);
    const std::string zip = e2e::readBytes(zipFile);
    // The listed hash is taken from this very zip. With any other value the download would be
    // turned away earlier, and the content checks wouldn't be reached.
    hub.on("GET", "/api/wheelpacks",
           Reply::json({{"packs", json::array({{{"id", "0123456789ab"}, {"name", "Pack"}, {"version", "1"},
                                                {"sha256", ov::hexLower(ov::sha256(zip))}, {"status", "approved"}}})}}));
    hub.on("GET", "/api/wheelpacks/file", Reply::make(200, zip, "application/zip"));
    auto r = g.mod.ask("x" + std::to_string(n++), "gyPacks", {{"act", "get"}, {"id", "0123456789ab"}});
    ASSERT_TRUE(r) << k.err;
    EXPECT_EQ(r->error, k.err);
    EXPECT_FALSE(fs::exists(comm / "0123456789ab")) << k.err;
    // directory_iterator throws on a folder that doesn't exist, and a refused pack need not have
    // created it.
    if (fs::exists(comm))
      for (const auto& e : fs::directory_iterator(comm)) EXPECT_NE(e.path().filename().string().rfind(".tmp_", 0), 0u) << k.err;
  }
  e2e::everyReplyIsXML(g);
}
// An icon goes from a DDS in a mod folder to a PNG at the Hub. The same hash ties three things
// together: the item in the catalog, the name of the upload and the bytes uploaded.
TEST(SharedContent, WardrobeIconsReachTheHubAsPNGsKeyedByHash) {
  FakeHub hub;
  hub.on("POST", "/api/char/catalog", Reply::json({{"need", true}}));
  // Reports each hash it is asked about as missing, so nothing is skipped as already known.
  hub.on("POST", "/api/char/icons/has",
         [](const fakehub::Seen& s) { return Reply::json({{"missing", s.json.value("h", json::array())}}); });
  hub.on("POST", "/api/char/icon/up", Reply::json({}));
  GameHome g(e2e::phoneSignedIn(hub.url()));
  // A plain picture of 192 by 96 with four bytes a pixel, twice the size the icon is expected to
  // have.
  std::vector<uint8_t> px(192 * 96 * 4, 120);
  testmod::Mod mod;
  mod.files = {{"icons/wide.dds", ov::tile::encodeDDS(ov::tile::ddsView(px.data(), 192, 96, 192 * 4, px.size()))}};
  testmod::buildFolder(g.game / "mods" / "MyMod", mod);
  e2e::Program p(g.opts());

  // The second item's path climbs out of its mod with "..", so it gets no hash and no upload; the
  // item itself stays in the catalog.
  const json cat = {{"slots", json::array({{{"items", json::array({{{"k", "x"}, {"i", "mods/MyMod/icons/wide.dds"}},
                                                                   {{"k", "y"}, {"i", "mods/MyMod/../x.png"}}})}}})}};
  auto r = g.mod.ask("i1", "charCatalog", {{"sig", "w1"}, {"json", cat.dump()}});
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->ok) << r->error;
  const json sent = hub.requests("POST", "/api/char/catalog").at(0).json["catalog"]["slots"][0]["items"];
  const std::string h = sent[0].value("h", "");
  EXPECT_EQ(h.size(), 32u);
  EXPECT_FALSE(sent[1].contains("h"));
  auto ups = hub.requests("POST", "/api/char/icon/up");
  ASSERT_EQ(ups.size(), 1u);
  ASSERT_EQ(ups[0].parts.size(), 2u);
  EXPECT_EQ(ups[0].parts[0].content, h);
  EXPECT_EQ(ups[0].parts[1].filename, h + ".png");
  // The key is the first 32 hex digits of the SHA-256 of the PNG as sent, not of the DDS it was
  // made from.
  EXPECT_EQ(ov::hexLower(ov::sha256(ups[0].parts[1].content)).substr(0, 32), h);
  // Half of 192 by 96. The six characters end after the second number, so the colour mode is left
  // open.
  EXPECT_EQ(sharedPillowInfo(g.home->path(), ups[0].parts[1].content).substr(0, 6), "96 48 ");
  e2e::everyReplyIsXML(g);
}
}  // namespace
