/*
 * Drives the custom wear requests through handleCustomWearOp against a fake Hub, then compares the
 * reply, the requests the Hub received and the community folder on disk. The fixture's op turns a
 * thrown error into text, so refusals and successes are checked the same way. Tests set the Hub's
 * answers first, and have and writeList lay down earlier worn designs where one is needed. The
 * last tests call the helpers for the keep set, the worn entries, the pruning and the backup list
 * directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <pugixml.hpp>
#include "base/files.h"
#include "content/bus_handlers.h"
#include "content/community_designs.h"
#include "content/content_test_util.h"
namespace ov::content {
namespace {
using namespace ov::content::testing;
using hub::testing::Outcome;

// Gives ids that pass cwIdOk and sort by number: 1 becomes "000000abc001".
std::string cwHexId(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "%012x", 0xabc000 + i);
  return id;
}

struct CommunityDesigns : CustomWearTest {
  fs::path comm;
  void SetUp() override {
    CustomWearTest::SetUp();
    comm = designs / "community";
  }
  // An empty error in the outcome means the request went through. Without a cfg the fixture's
  // signed-in settings are used.
  Outcome op(const std::string& kind, std::vector<bridge::Field> f = {}, const shell::Config* cfg = nullptr) {
    bridge::Request req;
    req.Kind = kind;
    req.Fields = std::move(f);
    Outcome o;
    try {
      handleCustomWearOp(hostDir(), o.reply, cfg ? *cfg : c, req);
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    return o;
  }
  // A worn design whose hat and icon files are in the folder.
  cwCommEntry have(const std::string& id) {
    cwCommEntry e;
    e.tag = "have";
    e.id = id;
    e.name = "Hat " + id;
    e.kind = "hat";
    e.ver = "0a0b0c0d";
    // The files must exist, as entries whose files are gone are dropped from the list. Comparing
    // the pointer with e.hat picks the key that belongs to the field being filled.
    for (std::string* p : {&e.hat, &e.icon}) {
      const std::string name = id + "_0a0b0c0d_" + (p == &e.hat ? "hat" : "icon") + ".dds";
      hub::testing::touch(comm / name);
      *p = std::string(kCwCommPrefix) + name;
    }
    return e;
  }
  // Goes through the program's own writer, so a second call also turns the first list into the
  // backup.
  void writeList(const std::vector<cwCommEntry>& entries) {
    fs::create_directories(comm);
    cwCommList l;
    l.entries = entries;
    cwCommWrite(comm, l);
  }
  std::vector<std::string> entryIds(const std::string& tag = "") {
    std::vector<std::string> ids;
    for (const auto& e : cwCommRead(comm).entries)
      if (tag.empty() || e.tag == tag) ids.push_back(e.id);
    return ids;
  }
  // Page 2 of 5 and a total of 99 match neither the request nor the list, so a test can tell that
  // the reply repeats the Hub's numbers.
  void servePage(const json& list, int status = 200) {
    hub.on("GET", "/api/designs/community",
           status == 200 ? Reply::json({{"designs", list}, {"page", 2}, {"pages", 5}, {"total", 99}, {"more", true},
                                        {"gallery", true}})
                         : Reply::error(status, "no such page"));
  }
};

TEST_F(CommunityDesigns, EveryKindNeedsASignIn) {
  shell::Config out = c;
  out.HubToken.clear();
  for (const char* kind : {"cwSave", "cwColor", "cwCommunity", "cwCommunityWear"})
    EXPECT_EQ(op(kind, {{"id", "aaaaaaaaaaaa"}}, &out).error, "Sign in to Ostrevane Vorn to see Community uploads")
        << kind;
  // Uses the signed-in settings, because the sign-in check would otherwise answer before the
  // unknown kind is noticed.
  EXPECT_EQ(op("cwOther").error, "unknown request");
  // Covers both parts above: neither the refusals nor the unknown kind may reach the Hub.
  EXPECT_EQ(hub.requests().size(), 0u);
}

TEST_F(CommunityDesigns, PageQuery) {
  servePage(json::array());
  struct Case {
    std::vector<bridge::Field> fields;
    std::string query;
  } cases[] = {
      {{{"page", "abc"}}, "sort=new&kind=all&page=1"},
      {{{"page", "0"}}, "sort=new&kind=all&page=1"},
      {{{"page", "-3"}}, "sort=new&kind=all&page=1"},
      {{{"page", "5000"}}, "sort=new&kind=all&page=1000"},
      {{{"page", "7"}, {"sort", "top"}, {"kind", "tattoo"}}, "sort=new&kind=all&page=7"},
      {{{"sort", "popular"}, {"kind", "hoodie"}}, "sort=popular&kind=hoodie&page=1"},
  };
  for (auto& k : cases) {
    // Cleared for each case, so exactly one request is expected and index 0 is this case's own.
    hub.clear();
    servePage(json::array());
    Outcome o = op("cwCommunity", k.fields);
    EXPECT_EQ(o.error, "");
    ASSERT_EQ(hub.requests("GET", "/api/designs/community").size(), 1u);
    EXPECT_EQ(hub.requests("GET", "/api/designs/community")[0].target,
              "/api/designs/community?others=1&n=24&" + k.query);
  }
}

TEST_F(CommunityDesigns, ListsAtMost48GarmentsWithIcons) {
  json list = json::array();
  // Spoils single designs within the first 48: numbers 3 and 5 must be left out, while 0, 1 and 2
  // are listed with a value dropped or replaced.
  for (int i = 0; i < 60; ++i) {
    json d = cwDesign(cwHexId(i), i == 3 ? "tattoo" : "tee", false);
    if (i == 5) d["status"] = "pending";
    d["uses"] = i == 0 ? -4 : i;
    if (i == 1) d["name"] = "   ";
    if (i == 2) d["placement"] = "left";
    list.push_back(d);
  }
  servePage(list);
  Outcome o = op("cwCommunity");
  ASSERT_EQ(o.error, "");
  // Checks the order of the fields as well as their names.
  EXPECT_EQ(o.names(), (std::vector<std::string>{"page", "pages", "total"}));
  EXPECT_EQ(o.field("page") + "/" + o.field("pages") + "/" + o.field("total"), "2/5/99");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((comm / "community.xml").c_str()));
  pugi::xml_node root = doc.child("community");
  std::string names;
  for (auto a : root.attributes()) names += std::string(names.empty() ? "" : " ") + a.name();
  // There is no "err" among the names, as the page was read without a failure.
  EXPECT_EQ(names, "online gallery sort kind page pages total more updated");
  size_t n = 0;
  for (auto e : root.children("design")) {
    ++n;
    EXPECT_TRUE(e.attribute("icon")) << e.attribute("id").value();
  }
  EXPECT_EQ(n, 46u);  // 48 looked at, a tattoo and a pending one left out
  pugi::xml_node first = root.child("design");
  // A count of -4 isn't written, a name of blanks becomes "Untitled design" and the placement
  // "left" is left out. The siblings are reached by position, so this also relies on the Hub's
  // order being kept.
  EXPECT_FALSE(first.attribute("uses"));
  EXPECT_STREQ(first.next_sibling().attribute("name").value(), "Untitled design");
  EXPECT_FALSE(first.next_sibling().next_sibling().attribute("placement"));
  // Icons of the gallery ask for the small picture.
  EXPECT_EQ(hub.requests("GET", "/api/designs/img")[0].query("s"), "t");
  // Needs the xmllint tool on the machine; an exit code of 0 means that it could parse the file.
  EXPECT_EQ(0, std::system(("xmllint --noout " + (comm / "community.xml").string()).c_str()));
}

TEST_F(CommunityDesigns, AFailedPageKeepsTheWornDesigns) {
  writeList({have(cwHexId(1)), have(cwHexId(2))});
  // With its hat file gone the second design is incomplete, so it must vanish from the list while
  // the first one stays.
  fs::remove(comm / (cwHexId(2) + "_0a0b0c0d_hat.dds"));
  struct Case {
    Reply answer;
    std::string err;
  } cases[] = {
      {Reply::error(404, "gone"), "This server doesn't have Community uploads yet"},
      {Reply::error(500, "broken"), "Can't reach the server: broken"},
      {Reply::json({{"designs", {{"a", 1}}}}), "Can't reach the server: "},
  };
  // The cases share one folder, so the worn design has to survive three failed pages in a row.
  for (auto& k : cases) {
    hub.on("GET", "/api/designs/community", k.answer);
    Outcome o = op("cwCommunity");
    // Compares the start alone, because the third case, an object where a list belongs, ends in a
    // text that the table doesn't spell out.
    EXPECT_EQ(o.error.rfind(k.err, 0), 0u) << o.error << " / " << k.err;
    cwCommList l = cwCommRead(comm);
    EXPECT_FALSE(l.online);
    EXPECT_EQ(l.err, o.error);
    EXPECT_EQ(entryIds("have"), std::vector<std::string>{cwHexId(1)});
  }
}

// The text of a failed request names its address, page number and all: page 404 of a Hub
// that cut its answer is a failure to reach it, not a Hub without Community uploads.
TEST_F(CommunityDesigns, NoAnswerForPage404IsAFailureToReachTheHub) {
  Reply cut = Reply::json({{"designs", json::array()}});
  // The answer is cut off, so there is no status to go by; the 404 stands just in the page number.
  cut.drop = true;
  hub.on("GET", "/api/designs/community", cut);
  Outcome o = op("cwCommunity", {{"page", "404"}});
  EXPECT_EQ(hub.requests("GET", "/api/designs/community").at(0).query("page"), "404");
  EXPECT_EQ(o.error.rfind("Can't reach the server: ", 0), 0u) << o.error;
  EXPECT_EQ(cwCommRead(comm).err, o.error);
  // The same page with a real 404 status must give the other message.
  servePage(json::array(), 404);
  o = op("cwCommunity", {{"page", "404"}});
  EXPECT_EQ(o.error, "This server doesn't have Community uploads yet");
}

TEST_F(CommunityDesigns, WearingKeepsThe39LatestAndTheKeptOnes) {
  std::vector<cwCommEntry> old;
  // Number 0 is the one worn longest ago and 44 the latest, as the list runs from old to new.
  for (int i = 0; i < 45; ++i) old.push_back(have(cwHexId(i)));
  writeList(old);
  const std::string id = "ffffffffffff";
  hub.on("GET", "/api/designs/info", Reply::json({{"designs", json::array({cwDesign(id, "hat", false)})}}));
  hub.on("POST", "/api/designs/use", Reply::json({{"uses", 12}}));
  // The blank before the third id makes it no valid id, so only numbers 0 and 1 are kept by
  // request.
  Outcome o = op("cwCommunityWear", {{"id", id}, {"keep", cwHexId(0) + "," + cwHexId(1) + ", " + cwHexId(2)}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("uses"), "12");
  std::vector<std::string> want = {cwHexId(0), cwHexId(1)};
  // Numbers 6 to 44 are the 39 latest; 2 to 5 fall out, and the design just worn comes last as the
  // fortieth.
  for (int i = 6; i < 45; ++i) want.push_back(cwHexId(i));
  want.push_back(id);
  EXPECT_EQ(entryIds("have"), want);
  EXPECT_TRUE(cwCommRead(comm).online);
  EXPECT_EQ(hub.requests("POST", "/api/designs/use")[0].json, (json{{"id", id}}));
  EXPECT_EQ(logLines("community design ffffffffffff ready to wear"), 1u);

  // Worn again: the entry moves to the end, still once.
  writeList({have(id), have(cwHexId(50))});
  ASSERT_EQ(op("cwCommunityWear", {{"id", id}}).error, "");
  EXPECT_EQ(entryIds("have"), (std::vector<std::string>{cwHexId(50), id}));
}

TEST_F(CommunityDesigns, WearRefusals) {
  json pending = cwDesign("bbbbbbbbbbbb", "hat", false);
  pending["status"] = "pending";
  hub.on("GET", "/api/designs/info",
         Reply::json({{"designs", json::array({pending, cwDesign("cccccccccccc", "tattoo", false)})}}));
  struct Case {
    std::string id, err;
  } cases[] = {
      {"ABCDEFABCDEF", "bad design"},
      {"aaaaaaaaaaaa", "that design isn't available any more"},
      {"bbbbbbbbbbbb", "that design can't be worn"},
      {"cccccccccccc", "that design can't be worn"},
  };
  for (auto& k : cases) EXPECT_EQ(op("cwCommunityWear", {{"id", k.id}}).error, k.err) << k.id;
  // Now the design itself is fine, so the request gets as far as the picture, which the Hub
  // refuses.
  hub.on("GET", "/api/designs/info", Reply::json({{"designs", json::array({cwDesign("dddddddddddd", "hat")})}}));
  hub.on("GET", "/api/designs/img", Reply::error(500, "no"));
  EXPECT_EQ(op("cwCommunityWear", {{"id", "dddddddddddd"}}).error, "picture: server said 500");
  // None of the five refusals may have written a list.
  EXPECT_FALSE(fs::exists(comm / "community.xml"));
}

TEST_F(CommunityDesigns, SaveAndColourGoToTheHubThenSync) {
  hub.on("POST", "/api/designs/save", Reply::json({}));
  hub.on("POST", "/api/designs/update", Reply::json({}));
  hub.on("GET", "/api/designs/sync", Reply::json({{"rev", 1}, {"designs", json::array()}}));
  struct Case {
    std::string kind;
    std::vector<bridge::Field> fields;
    std::string err;
    json body;
  } cases[] = {
      {"cwSave", {{"id", "aaaaaaaaaaaa"}}, "", {{"id", "aaaaaaaaaaaa"}, {"on", true}}},
      {"cwSave", {{"id", "aaaaaaaaaaaa"}, {"on", "false"}}, "", {{"id", "aaaaaaaaaaaa"}, {"on", true}}},
      {"cwSave", {{"id", "aaaaaaaaaaaa"}, {"on", "0"}}, "", {{"id", "aaaaaaaaaaaa"}, {"on", false}}},
      {"cwSave", {{"id", "aaaaaaaaaaa"}}, "bad design", nullptr},
      {"cwColor", {{"id", "aaaaaaaaaaaa"}, {"color", "#00FF00"}}, "", {{"id", "aaaaaaaaaaaa"}, {"color", "#00ff00"}}},
      {"cwColor", {{"id", "aaaaaaaaaaa"}, {"color", "#00ff00"}}, "bad color", nullptr},
      {"cwColor", {{"id", "aaaaaaaaaaaa"}, {"color", "00ff00"}}, "bad color", nullptr},
  };
  // Counts the sync passes expected so far; it grows with accepted cases alone, since a refused
  // one mustn't start a pass.
  size_t passes = 0;
  for (auto& k : cases) {
    const std::string path = k.kind == "cwSave" ? "/api/designs/save" : "/api/designs/update";
    const size_t before = hub.count("POST", path);
    EXPECT_EQ(op(k.kind, k.fields).error, k.err);
    if (!k.err.empty()) {
      // A refused request is stopped before the Hub, so the count of posts stays as it was.
      EXPECT_EQ(hub.count("POST", path), before);
      continue;
    }
    EXPECT_EQ(hub.requests("POST", path).back().json, k.body);
    // The pass runs in a thread of its own after the reply, so the test has to wait for its
    // request instead of looking at once.
    EXPECT_TRUE(hub.waitCount("GET", "/api/designs/sync", ++passes));
  }
  hub.on("POST", "/api/designs/save", Reply::error(500, "refused"));
  // The Hub's own text reaches the caller unchanged.
  EXPECT_EQ(op("cwSave", {{"id", "aaaaaaaaaaaa"}}).error, "refused");
}

TEST_F(CommunityDesigns, KeepIds) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += (i ? "," : "") + cwHexId(i);
  // The first 32 ids count, numbers 0 to 31; the rest of the 40 are ignored.
  EXPECT_EQ(cwKeepIDs(forty).size(), 32u);
  EXPECT_TRUE(cwKeepIDs(forty).count(cwHexId(31)));
  EXPECT_FALSE(cwKeepIDs(forty).count(cwHexId(32)));
  // Blanks aren't trimmed, so the second id is invalid and is skipped without an error.
  EXPECT_EQ(cwKeepIDs("aaaaaaaaaaaa, bbbbbbbbbbbb"), std::set<std::string>{"aaaaaaaaaaaa"});
  EXPECT_TRUE(cwKeepIDs("").empty());
}

TEST_F(CommunityDesigns, CompleteHavesOnly) {
  cwCommEntry gone = have(cwHexId(1));
  // Names a texture that was never created, which makes the whole entry incomplete.
  gone.teeF = std::string(kCwCommPrefix) + cwHexId(1) + "_0a0b0c0d_teeF.dds";
  cwCommEntry climbs = have(cwHexId(2));
  hub::testing::touch(designs / "aaaaaaaaaaaa_0a0b0c0d_icon.dds");
  // The file behind this path exists, so the entry must be refused for the ".." that leads out of
  // the community folder.
  climbs.icon = "designs/community/../aaaaaaaaaaaa_0a0b0c0d_icon.dds";
  cwCommEntry twice = have(cwHexId(3));
  twice.name = "second";
  cwCommEntry noGarment = have(cwHexId(4));
  // An icon without a garment texture can't be worn, even though its file is there.
  noGarment.hat.clear();
  cwCommList old;
  old.entries = {have(cwHexId(3)), gone, climbs, twice, noGarment, have(cwHexId(5))};
  std::vector<std::string> ids;
  // The mark shows which of the two entries with the same id came through; the result has none, so
  // the first one wins.
  for (const auto& e : cwCommHaves(comm, old)) ids.push_back(e.id + (e.name == "second" ? "!" : ""));
  EXPECT_EQ(ids, (std::vector<std::string>{cwHexId(3), cwHexId(5)}));

  cwCommEntry listed = have(cwHexId(6));
  listed.tag = "design";
  fs::remove(comm / (cwHexId(6) + "_0a0b0c0d_icon.dds"));
  // The two tags differ: a gallery entry with a lost icon stays with the icon cleared, while a
  // worn entry with a lost file is dropped.
  auto kept = cwCommFilterGone(comm, {listed, gone});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].icon, "");
}

TEST_F(CommunityDesigns, PruneDropsTheOldestUnkeptFiles) {
  fs::create_directories(comm);
  const auto now = fs::file_time_type::clock::now();
  // Sizes are given in MiB, so 20 becomes 20,971,520 bytes, set without writing any content. The
  // time comes last because changing the size would renew it.
  auto file = [&](const std::string& name, uint64_t mib, std::chrono::minutes age) {
    std::ofstream(comm / name).close();
    fs::resize_file(comm / name, mib << 20);
    fs::last_write_time(comm / name, now - age);
  };
  file("aaaaaaaaaaaa_0a0b0c0d_hat.dds", 20, std::chrono::minutes(300));
  file("bbbbbbbbbbbb_0a0b0c0d_hat.dds", 150, std::chrono::minutes(200));
  file("cccccccccccc_0a0b0c0d_hat.dds", 0, std::chrono::minutes(100));
  file("old.tmp", 0, std::chrono::minutes(120));
  file("new.tmp", 0, std::chrono::minutes(30));
  file("notes.dds", 500, std::chrono::minutes(900));
  // The 20 MiB file is the oldest without a keep entry and goes first; the empty, younger one may
  // stay.
  cwCommPrune(comm, {"bbbbbbbbbbbb"}, kCwCommLimit);
  EXPECT_FALSE(fs::exists(comm / "aaaaaaaaaaaa_0a0b0c0d_hat.dds"));
  EXPECT_TRUE(fs::exists(comm / "bbbbbbbbbbbb_0a0b0c0d_hat.dds"));
  EXPECT_TRUE(fs::exists(comm / "cccccccccccc_0a0b0c0d_hat.dds"));
  // Temporary files go by age: one of 120 minutes is deleted, one of 30 minutes stays.
  EXPECT_FALSE(fs::exists(comm / "old.tmp"));
  EXPECT_TRUE(fs::exists(comm / "new.tmp"));
  // By far the largest and oldest file, but its name isn't one of a texture, so it is left alone.
  EXPECT_TRUE(fs::exists(comm / "notes.dds"));

  file("dddddddddddd_0a0b0c0d_hat.dds", 170, std::chrono::minutes(400));
  // Kept designs stay whatever their age and size: here 320 MiB, more than the 170 MiB of textures
  // the first call began with.
  cwCommPrune(comm, {"bbbbbbbbbbbb", "dddddddddddd"}, kCwCommLimit);
  EXPECT_TRUE(fs::exists(comm / "dddddddddddd_0a0b0c0d_hat.dds"));
  EXPECT_TRUE(fs::exists(comm / "bbbbbbbbbbbb_0a0b0c0d_hat.dds"));
}

TEST_F(CommunityDesigns, AnOversizedListIsReadFromTheBackup) {
  writeList({have(cwHexId(1))});
  writeList({have(cwHexId(2))});  // the first list is now the backup
  const std::string bak = *readFile(comm / "community.bak.xml");
  std::string big = *readFile(comm / "community.xml");
  // Spaces go in before the last character until the file is exactly 2 MiB, so its content is the
  // same and just its size is refused.
  big.insert(big.size() - 1, std::string(2097152 - big.size(), ' '));
  ASSERT_EQ(big.size(), 2097152u);
  std::ofstream(comm / "community.xml", std::ios::binary | std::ios::trunc) << big;
  EXPECT_EQ(entryIds(), std::vector<std::string>{cwHexId(1)});
  writeList({have(cwHexId(3))});
  // Saving over the oversized list mustn't copy it to the backup, or the last readable list would
  // be lost.
  EXPECT_EQ(*readFile(comm / "community.bak.xml"), bak);
  EXPECT_EQ(entryIds(), std::vector<std::string>{cwHexId(3)});

  for (auto* name : {"community.xml", "community.bak.xml"}) fs::remove(comm / name);
  // A folder in the list's place, with no backup beside it, must read as an empty list rather than
  // throw.
  fs::create_directory(comm / "community.xml");
  EXPECT_TRUE(entryIds().empty());
}
}  // namespace
}  // namespace ov::content
