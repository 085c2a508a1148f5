/*
 * Builds small game folders on disk and checks what the mod clean-up reports, marks and moves.
 * CleanDir points the global hooks clnGame and clnGameRunning at a temporary folder and registers
 * the clean-up routes on its own Mux. Most scans are called directly through clnScan, while moves
 * go through the HTTP handlers and are judged by their JSON answer and by what is on disk
 * afterwards. The name key, the version comparison and the analysis are also tested alone, without
 * files. Since the two hooks are globals, tests that replace them must not run side by side in one
 * process.
 */
#include "mods/clean.h"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/route_test_util.h"
#include "mods/services.h"
#include "platform/test_env.h"
#include "test_zip.h"
namespace ov::mods {
namespace {
using nlohmann::json;

std::string cdesc(const std::string& version, const std::string& title = "Plow") {
  return "<modDesc><author>Anna</author><version>" + version + "</version><title><en>" + title + "</en></title></modDesc>";
}

// The member initialisers copy the two global hooks before the constructor body replaces them. The
// new hooks capture this, so the destructor has to put the old ones back, and a CleanDir must not
// be copied or moved while they are installed.
struct CleanDir {
  platform::testing::TempDir tmp;
  fs::path game = tmp.path() / "game";
  fs::path mods = game / "mods";
  fs::path aside = game / "mods_removed";
  decltype(clnGame) savedGame = clnGame;
  decltype(clnGameRunning) savedRunning = clnGameRunning;
  bool running = false;
  http::Mux mux;
  CleanDir() {
    fs::create_directories(mods);
    clnGame = [this] { return game.string(); };
    clnGameRunning = [this] { return running; };
    modCleanRoutes(mux);
  }
  ~CleanDir() {
    clnGame = savedGame;
    clnGameRunning = savedRunning;
  }
  void zipMod(const std::string& file, const std::string& d, const std::string& filler = "") {
    std::vector<testzip::File> f = {{"modDesc.xml", d, true}};
    if (!filler.empty()) f.push_back({"data.bin", filler, true});
    testzip::makeZip(mods / file, f);
  }
  void folderMod(const std::string& name, const std::string& d) {
    fs::create_directories(mods / name);
    writeFileAtomic(mods / name / "modDesc.xml", d);
  }
  // Sets the write time back by some minutes. Tests use it where the newer copy should win or the
  // cached hash should go stale, so the result doesn't hang on how fast two files were written.
  void age(const std::string& file, int minutes) {
    fs::last_write_time(mods / file, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
  }
  // A braced list of names arrives here as a JSON array, also when it holds a single name. The
  // body is returned whatever the status, so refusals are read in the same way as successes.
  json move(const std::string& route, const json& files) {
    return json::parse(http::testing::serveCall(mux, "POST", route, json{{"files", files}}.dump()).body);
  }
};

// The pointer leads into r.Mods, so it is good only while that report lives unchanged. Null means
// that the file isn't listed.
const clnMod* row(const clnReport& r, const std::string& file) {
  for (const auto& m : r.Mods)
    if (m.File == file) return &m;
  return nullptr;
}

TEST(ClnKey, VersionsAndCopies) {
  // Version and copy marks go, one after the other if need be: "FS25_Plow v1.3 (3)" loses "(3)"
  // and then "v1.3". A name that is nothing but a version, "v1", keeps its text instead of
  // becoming an empty key.
  struct {
    const char *in, *want;
  } cases[] = {{"FS25_Plow_v1_2", "fs25_plow"}, {"FS25_Plow (2)", "fs25_plow"}, {"FS25_Plow v1.3 (3)", "fs25_plow"},
               {"FS25_Plow-1.2.0", "fs25_plow"}, {"FS25_Plow", "fs25_plow"}, {"v1", "v1"}, {" Tractor_V2 ", "tractor"}};
  for (const auto& c : cases) EXPECT_EQ(clnKey(c.in), c.want) << c.in;
}

TEST(ClnVerCmp, Table) {
  // Parts compare as numbers, so 1.10 is above 1.9, and missing parts count as 0, so "1.2" equals
  // "1.2.0" and "" equals "0". The number of twenty digits doesn't fit in 64 bits and must still
  // come out above 1.
  struct {
    const char *a, *b;
    int want;
  } cases[] = {{"1.2", "1.2.0", 0}, {"v1.10", "v1.9", 1}, {"1.0.0.0", "1.0.0.1", -1}, {"", "0", 0},
               {" 2 ", "10", -1}, {"99999999999999999999", "1", 1}};
  for (const auto& c : cases) EXPECT_EQ(clnVerCmp(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(ClnScan, GroupsKeptCopiesAndReasons) {
  CleanDir d;
  d.zipMod("FS25_Plow.zip", cdesc("1.0"));
  d.folderMod("FS25_Plow", cdesc("1.0"));
  d.zipMod("FS25_Cart_v1_2.zip", cdesc("1.2", "Cart"));
  d.zipMod("FS25_Cart_v1_3.zip", cdesc("1.3", "Cart"));
  d.zipMod("FS25_Cart_v1.2.zip", cdesc("1.2", "Cart"));  // a dot in the name: not listed
  const std::string same = cdesc("2.0", "Same");
  d.zipMod("FS25_Same.zip", same, std::string(5000, 's'));
  // Byte-identical under another name, so only the content can bring these two together. Ageing
  // the original by 10 minutes makes the copy the newer one.
  fs::copy_file(d.mods / "FS25_Same.zip", d.mods / "FS25_Copy.zip");
  d.age("FS25_Same.zip", 10);
  d.zipMod("FS25_Seed.zip", cdesc("1.0", "Seed"));
  // The extra data.bin makes the bytes differ, so this pair can only be grouped by name. The space
  // and brackets break the name rule, yet the file is still listed, with BadName set.
  d.zipMod("FS25_Seed (2).zip", cdesc("1.0", "Seed"), "other bytes");
  d.age("FS25_Seed.zip", 10);
  writeFileAtomic(d.mods / "notes.txt", "x");
  fs::create_directories(d.game / "savegame1");
  // The savegame names the mod without ".zip". With this one save read, the mods it doesn't name
  // can be marked as unused.
  writeFileAtomic(d.game / "savegame1" / "careerSavegame.xml", R"(<careerSavegame><mod modName="FS25_Plow" title="P"/></careerSavegame>)");
  fs::create_directories(d.aside / "FS25_Old");
  writeFileAtomic(d.aside / "FS25_Old" / "modDesc.xml", cdesc("0.1", "Old"));

  clnReport r = clnScan(d.game.string());
  ASSERT_TRUE(r.OK) << r.Error;
  // Four pairs: Plow, Cart, Same with Copy, and Seed. The Cart zip with a dot in its name is not
  // among the eight.
  EXPECT_EQ(r.Count, 8);
  EXPECT_EQ(row(r, "FS25_Cart_v1.2.zip"), nullptr);
  ASSERT_EQ(r.Groups.size(), 4u);
  // Keyed by the kept file. The values point into r.Groups, and each key is asserted before use
  // because operator[] would insert a null pointer for a missing one.
  std::map<std::string, const clnGroup*> byKeep;
  for (const auto& g : r.Groups) byKeep[g.Keep] = &g;
  ASSERT_TRUE(byKeep.count("FS25_Plow.zip"));
  EXPECT_EQ(byKeep["FS25_Plow.zip"]->Reasons, std::vector<std::string>{"zip and folder"});
  EXPECT_EQ(row(r, "FS25_Plow")->Why, std::vector<std::string>{"zip and folder of one mod"});
  ASSERT_TRUE(byKeep.count("FS25_Cart_v1_3.zip"));
  EXPECT_EQ(byKeep["FS25_Cart_v1_3.zip"]->Reasons, std::vector<std::string>{"versions"});
  EXPECT_EQ(row(r, "FS25_Cart_v1_2.zip")->Why, std::vector<std::string>{"older version"});
  ASSERT_TRUE(byKeep.count("FS25_Copy.zip")) << "the newer of two identical zips";
  EXPECT_EQ(byKeep["FS25_Copy.zip"]->Reasons, std::vector<std::string>{"same file"});
  EXPECT_EQ(row(r, "FS25_Same.zip")->Why, std::vector<std::string>{"the same file twice"});
  ASSERT_TRUE(byKeep.count("FS25_Seed.zip")) << "a bad name loses although it is newer";
  EXPECT_TRUE(row(r, "FS25_Seed (2).zip")->BadName);
  EXPECT_EQ(row(r, "FS25_Seed (2).zip")->Why, std::vector<std::string>{"another copy"});
  // Groups come with the largest saving first, and the numbering follows that order from 1.
  for (size_t i = 1; i < r.Groups.size(); ++i) EXPECT_GE(r.Groups[i - 1].Save, r.Groups[i].Save);
  EXPECT_EQ(r.Groups[0].ID, 1);
  EXPECT_EQ(row(r, "FS25_Same.zip")->Group, byKeep["FS25_Copy.zip"]->ID);
  EXPECT_EQ(r.Saves, 1);
  EXPECT_FALSE(row(r, "FS25_Plow.zip")->unused);
  EXPECT_TRUE(row(r, "FS25_Cart_v1_3.zip")->unused);
  // Could is the size of the copies that are in a group and not kept, which is what moving them
  // all would free.
  int64_t could = 0;
  for (const auto& m : r.Mods) could += m.Group && !m.Keep ? m.Size : 0;
  EXPECT_EQ(r.Could, could);
  for (size_t i = 1; i < r.Mods.size(); ++i) EXPECT_GE(r.Mods[i - 1].Size, r.Mods[i].Size);
  ASSERT_EQ(r.Removed.size(), 1u);
  EXPECT_EQ(r.Removed[0].Name, "FS25_Old");
  EXPECT_GT(r.RemSize, 0);
  json j = json::parse(r.toJSON().dump());
  EXPECT_TRUE(j["mods"][0].contains("mtime"));

  // the hashes are read once while path, size and time stay
  const int reads = clnHashReads();
  (void)clnScan(d.game.string());
  EXPECT_EQ(clnHashReads(), reads);
  // Only the time changes, so the cached hash of this one zip no longer applies and one file is
  // read again. Its twin is still answered from the cache.
  d.age("FS25_Same.zip", 20);
  (void)clnScan(d.game.string());
  EXPECT_EQ(clnHashReads(), reads + 1);
}

TEST(ClnAnalyze, BigAndUnusedMarks) {
  std::vector<clnMod> rows(3);
  // 524288000 is 500 * 1024 * 1024. The next row is one byte smaller and must not be marked, so
  // the limit itself counts as big.
  rows[0].Name = "A", rows[0].File = "A.zip", rows[0].Size = 524288000;
  rows[1].Name = "B", rows[1].File = "B.zip", rows[1].Size = 524287999;
  rows[2].Name = "C", rows[2].File = "C", rows[2].Folder = true;
  auto none = [](size_t) { return std::string(); };
  clnAnalyze(rows, {}, 0, none);
  EXPECT_TRUE(rows[0].Big);
  EXPECT_FALSE(rows[1].Big);
  EXPECT_FALSE(rows[0].unused) << "no savegame read: nothing marked";
  // The used names are in lower case, so "b" has to match the mod named "B".
  clnAnalyze(rows, {"b"}, 2, none);
  EXPECT_TRUE(rows[0].unused);
  EXPECT_FALSE(rows[1].unused);
}

// The zips and folders that the count leaves out are named, so the page can say what
// its count covers; other files and hidden entries are not mods and are not named.
TEST(ClnScan, NamesWhatTheCountLeavesOut) {
  CleanDir d;
  d.zipMod("FS25_Plow.zip", cdesc("1.0"));
  d.folderMod("FS25_Seed", cdesc("1.0", "Seed"));
  writeFileAtomic(d.mods / "FS25_Damaged.zip", "PK not a zip");
  testzip::makeZip(d.mods / "FS25_Empty.zip", {{"readme.txt", "hello", true}});
  fs::create_directories(d.mods / "FS25_NoDesc");
  d.zipMod("FS25_Cart_v1.2.zip", cdesc("1.2", "Cart"));  // a dot in the name
  writeFileAtomic(d.mods / "notes.txt", "x");
  fs::create_directories(d.mods / ".cache");
  const clnReport r = clnScan(d.game.string());
  ASSERT_TRUE(r.OK);
  EXPECT_EQ(r.Count, 2);
  // The list is compared with its order: sorted by name, not in the order the entries were made
  // above.
  EXPECT_EQ(r.Left, (std::vector<std::string>{"FS25_Cart_v1.2.zip", "FS25_Damaged.zip", "FS25_Empty.zip", "FS25_NoDesc"}));
  EXPECT_EQ(json::parse(r.toJSON().dump())["left"], json(r.Left));
}

// The one rule of what loads: a modDesc.xml that doesn't read as XML keeps a mod out of the
// count of mods that load, as the doctor's "Broken modDesc.xml" says; set aside, it can
// still be put back.
TEST(ClnScan, ABrokenModDescDoesNotLoad) {
  CleanDir d;
  d.zipMod("FS25_Plow.zip", cdesc("1.0"));
  // The nested b element is well-formed; the bare "<" before the 3 is what stops the XML parser.
  d.folderMod("FS25_HtmlTitle", "<modDesc><title><en>Bold <b>Title</b> < 3</en></title></modDesc>");
  d.folderMod("FS25_Seed", cdesc("1.0", "Seed"));
  fs::create_directories(d.aside);
  // Without options fs::copy takes just the files directly in the folder, which is enough for a
  // mod holding a single modDesc.xml.
  fs::copy(d.mods / "FS25_HtmlTitle", d.aside / "FS25_HtmlTitle");
  const clnReport r = clnScan(d.game.string());
  ASSERT_TRUE(r.OK);
  EXPECT_EQ(r.Count, 2);
  EXPECT_EQ(r.Left, (std::vector<std::string>{"FS25_HtmlTitle"}));
  ASSERT_EQ(r.Removed.size(), 1u);
  EXPECT_EQ(r.Removed[0].File, "FS25_HtmlTitle");
}

TEST(ClnScan, Errors) {
  EXPECT_EQ(clnScan("").Error,
            "Ostrevane Vorn hasn't found your game folder yet. Start the game once with Ostrevane, or set it under Settings.");
  platform::testing::TempDir t;
  clnReport r = clnScan(t.path().string());
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Error, "Your mods folder wasn't found");
  json j = json::parse(r.toJSON().dump());
  // Empty lists must be written as [] and not null, so the page can loop over them after an error
  // too.
  EXPECT_EQ(j["mods"], json::array());
  EXPECT_EQ(j["groups"], json::array());
}

TEST(ClnMove, OutAndBackWithEveryRefusal) {
  CleanDir d;
  d.zipMod("FS25_Plow.zip", cdesc("1.0"));
  d.folderMod("FS25_Cart", cdesc("1.0"));
  d.zipMod("FS25_Seed.zip", cdesc("1.0"));
  // One refusal doesn't stop the batch. Both real mods still move, ok stays true, and the errors
  // follow the order of the names, repeats included.
  auto j = d.move("/api/modclean/move", {"FS25_Plow.zip", "../x.zip", "a/b", "c:d", "FS25_Gone.zip", "FS25_Cart"});
  EXPECT_TRUE(j["ok"]);
  EXPECT_EQ(j["moved"], json({"FS25_Plow.zip", "FS25_Cart"}));
  EXPECT_EQ(j["errors"], json({"that isn't a mod", "that isn't a mod", "that isn't a mod", "FS25_Gone.zip isn't there any more"}));
  EXPECT_EQ(j["error"], "that isn't a mod; that isn't a mod; that isn't a mod; FS25_Gone.zip isn't there any more");
  EXPECT_GT(j["bytes"].get<int64_t>(), 0);
  EXPECT_TRUE(fs::exists(d.aside / "FS25_Plow.zip"));
  EXPECT_TRUE(fs::exists(d.aside / "FS25_Cart" / "modDesc.xml"));

  // a copy already set aside is never replaced
  d.zipMod("FS25_Plow.zip", cdesc("2.0"));
  j = d.move("/api/modclean/move", {"FS25_Plow.zip"});
  EXPECT_FALSE(j["ok"]);
  EXPECT_EQ(j["error"], "FS25_Plow.zip is already there - nothing moved");
  EXPECT_EQ(j["moved"], json::array());
  // Frees the place in the mods folder first, because putting a copy back never replaces one that
  // is there.
  fs::remove(d.mods / "FS25_Plow.zip");
  j = d.move("/api/modclean/back", {"FS25_Plow.zip"});
  EXPECT_TRUE(j["ok"]);
  EXPECT_TRUE(fs::exists(d.mods / "FS25_Plow.zip"));

  // A folder whose name ends in .zip is neither a zip nor a mod folder, so it is refused by name
  // and kind.
  fs::create_directories(d.mods / "Odd.zip");
  EXPECT_EQ(d.move("/api/modclean/move", {"Odd.zip"})["error"], "that isn't a mod");
  platform::testing::TempDir outside;
  writeFileAtomic(outside.path() / "real.zip", "x");
  // A symbolic link is treated as if nothing were there, even though its target exists, so a move
  // never follows it out of the mods folder.
  fs::create_symlink(outside.path() / "real.zip", d.mods / "Linked.zip");
  EXPECT_EQ(d.move("/api/modclean/move", {"Linked.zip"})["error"], "Linked.zip isn't there any more");

  d.running = true;
  // Compared as a whole: this refusal carries no "moved" or "bytes".
  EXPECT_EQ(d.move("/api/modclean/move", {"FS25_Seed.zip"}), json::parse(R"({"ok":false,"error":"Close Farming Simulator 25 first"})"));
  EXPECT_TRUE(fs::exists(d.mods / "FS25_Seed.zip"));
  d.running = false;
  // Too many names, an empty list and a body that isn't JSON all get the same answer.
  EXPECT_EQ(d.move("/api/modclean/move", std::vector<std::string>(501, "FS25_Seed.zip"))["error"], "Pick the mods first");
  EXPECT_EQ(d.move("/api/modclean/move", json::array())["error"], "Pick the mods first");
  EXPECT_EQ(json::parse(http::testing::serveCall(d.mux, "POST", "/api/modclean/move", "not json").body)["error"], "Pick the mods first");
  // A body over 64 KiB is read through the limit and answered like an empty pick, in JSON.
  const std::string big = json{{"files", std::vector<std::string>(1, std::string(70 * 1024, 'a'))}}.dump();
  for (const char* route : {"/api/modclean/move", "/api/modclean/back"}) {
    auto r = http::testing::serveCall(d.mux, "POST", route, big);
    EXPECT_EQ(r.status, 200) << route;
    EXPECT_EQ(json::parse(r.body), json::parse(R"({"ok":false,"error":"Pick the mods first"})")) << route;
  }
  clnGame = [] { return std::string(); };
  EXPECT_EQ(d.move("/api/modclean/move", {"FS25_Seed.zip"})["error"], "Ostrevane Vorn hasn't found your game folder yet");
  auto get = http::testing::serveGet(d.mux, "/api/modclean/move");
  EXPECT_EQ(get.status, 403);
}

TEST(CleanRoutes, BusyWhileAScanRuns) {
  CleanDir d;
  // entered tells the test that the first scan is inside clnGame; release lets that scan go on.
  // This fixes the overlap without any sleeping.
  std::promise<void> entered, release;
  auto rel = release.get_future().share();
  std::atomic<int> calls{0};
  clnGame = [&] {
    // Only the first call waits. A later scan would otherwise hang or depend on timing.
    if (calls++ == 0) {
      entered.set_value();
      rel.wait();
    }
    return d.game.string();
  };
  auto first = std::async(std::launch::async, [&] { return http::testing::serveGet(d.mux, "/api/modclean"); });
  entered.get_future().wait();
  auto busy = http::testing::serveGet(d.mux, "/api/modclean");
  EXPECT_EQ(json::parse(busy.body), json::parse(R"({"ok":false,"busy":true,"error":"Still looking at your mods..."})"));
  EXPECT_EQ(http::testing::header(busy, "Cache-Control"), "no-store");
  // Must come before first.get(), which would otherwise wait for ever on a scan that nobody
  // releases.
  release.set_value();
  EXPECT_TRUE(json::parse(first.get().body)["ok"]);
  auto again = http::testing::serveGet(d.mux, "/api/modclean");
  EXPECT_TRUE(json::parse(again.body)["ok"]);
  // Two calls are the first scan and the last one; the request answered as busy never asked for
  // the game folder.
  EXPECT_EQ(calls, 2) << "a request with no scan running scans anew";
}
}  // namespace
}  // namespace ov::mods
