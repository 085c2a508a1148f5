/*
 * Exercises the savegame slot functions on real files in a scratch game folder. A test lays out
 * careers, markers, links and records at chosen times, calls a function, then checks its answer
 * together with what was written to disk. File dates are set relative to the fixture's wall clock,
 * which wsBegin also reads, so the age limits can be hit to the second. The World save and the
 * online save are covered in turn, as each has its own marker and pending record but both pick
 * slots by similar rules.
 */
#include "world/online/save_slots.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "test_zip.h"
#include "world/launcher/launcher_test_env.h"
namespace ov::world {
namespace {
using nlohmann::json;
using testing::LauncherEnv;
using namespace std::chrono_literals;

// Mod name, a dot, then the map's name, as careerSavegame.xml stores it. The second id stands for
// an ordinary map, which can hold an online save but never a World save.
constexpr const char* kWorldId = "QM25_Ostrevane_WorldMap.OstrevaneWorld";
constexpr const char* kPlayId = "FS25_Riverbend.Riverbend";

// Joins the log under its mutex and returns a copy, so callers search it without holding the lock.
std::string logged() {
  std::scoped_lock l(shell::state().mu);
  std::string out;
  for (const auto& line : shell::state().log) out += line + "\n";
  return out;
}

struct Slots : LauncherEnv {
  // Whole seconds, the unit of "at" in the pending records; duration_cast drops any fraction.
  int64_t unix(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  }
  // A career in slot n on map `mapId`, its files dated `when`, with the markers asked for.
  void career(int n, const std::string& mapId, std::chrono::system_clock::time_point when,
              bool worldMarker = false, bool onlineMarker = false) {
    const fs::path dir = wsSlotDir(game, n);
    put(dir / "careerSavegame.xml",
        "<careerSavegame><settings><mapId>" + mapId + "</mapId></settings></careerSavegame>");
    put(dir / "vehicles.xml", "<vehicles/>");
    if (worldMarker) put(dir / kWorldMarker, "x");
    if (onlineMarker) put(dir / kOnlineMarker, "x");
    // Dating comes last because writing a file stamps it with the real time. Files left in the
    // slot by an earlier call are redated too.
    for (auto& e : fs::directory_iterator(dir)) bridge::testing::setMTime(e.path(), when);
  }
  // The file must exist, since the result is dereferenced unchecked; text that is not JSON throws
  // and fails the test.
  json file(const fs::path& p) { return json::parse(*readFile(p)); }
};

// Case and surrounding blanks are ignored, but the whole "mod.map" id must match: the mod name
// alone fails, and so does one extra letter at the end.
TEST(WsIsWorldMap, Table) {
  struct Case { const char* id; bool ok; } cases[] = {
      {"QM25_Ostrevane_WorldMap.OstrevaneWorld", true}, {"  qm25_ostrevane_mod.ostrevaneworld \n", true},
      {"QM25_Ostrevane_Mod.OstrevaneWorld", true},      {"QM25_Ostrevane_WorldMap", false},
      {"FS25_Riverbend.Riverbend", false},             {"", false},
      {"QM25_Ostrevane_WorldMap.OstrevaneWorldX", false},
  };
  for (const auto& c : cases) EXPECT_EQ(wsIsWorldMap(c.id), c.ok) << c.id;
}

// "ours" takes both a regular marker file and a World map career; with just one of them the slot
// is "taken". Slot 1 is never created, so it is the "missing" case.
TEST(WsSlotState, EachStateAndHostileSlots) {
  Slots env;
  const auto now = env.wall;
  fs::create_directories(wsSlotDir(env.game, 2));
  env.career(3, kWorldId, now, true);
  env.career(4, kWorldId, now);            // the World map but no marker
  env.career(5, kPlayId, now, true);       // a marker on another map
  env.put(wsSlotDir(env.game, 6), "file"); // a file where the folder goes
  env.career(7, kWorldId, now);
  fs::create_directories(wsSlotDir(env.game, 7) / kWorldMarker);  // the marker is a folder
  env.career(8, kWorldId, now);
  fs::create_symlink("/etc/hostname", wsSlotDir(env.game, 8) / kWorldMarker);  // a link, not a file
  // Slot 3 itself is "ours", yet a link to it must read as "taken": the slot folder has to be a
  // real one.
  fs::create_directory_symlink(wsSlotDir(env.game, 3), wsSlotDir(env.game, 9));
  env.put(wsSlotDir(env.game, 10) / "careerSavegame.xml", "not <xml");
  env.put(wsSlotDir(env.game, 10) / kWorldMarker, "x");
  env.career(11, kWorldId, now, true);
  // 8 * 1,048,576 + 1 bytes, one past the limit. The marker from the line before stays, so only
  // the career's map is lost.
  env.put(wsSlotDir(env.game, 11) / "careerSavegame.xml", std::string(8388609, ' '));  // over 8 MiB
  const std::map<int, std::string> want = {{1, "missing"}, {2, "empty"}, {3, "ours"},  {4, "taken"},
                                           {5, "taken"},   {6, "taken"}, {7, "taken"}, {8, "taken"},
                                           {9, "taken"},   {10, "taken"}, {11, "taken"}};
  for (const auto& [n, s] : want) EXPECT_EQ(wsSlotState(env.game, n), s) << n;
  EXPECT_EQ(wsCareerMap(wsSlotDir(env.game, 10)), "");
  // Slots 1 and 2 are free, 3 to 11 are in use, and 12 to 20 were never made: 2 + 9 = 11.
  auto empties = wsEmptySlots(env.game);
  EXPECT_EQ(empties.front(), 1);
  EXPECT_EQ(empties[1], 2);
  EXPECT_EQ(empties[2], 12);
  EXPECT_EQ(empties.size(), 11u);
}

TEST(WsFindWorldSave, NewestCareerLowerOnTieAndBeyondTwenty) {
  Slots env;
  EXPECT_EQ(wsFindWorldSave(env.game), 0);
  // The search is not bound to slots 1 to 20, unlike wsEmptySlots.
  env.career(25, kWorldId, env.wall - 100s, true);
  EXPECT_EQ(wsFindWorldSave(env.game), 25);
  env.career(7, kWorldId, env.wall, true);
  env.career(4, kWorldId, env.wall, true);
  // The newest career of all, but on another map, so its marker does not count and the tie between
  // 4 and 7 goes to 4.
  env.career(2, kPlayId, env.wall + 50s, true);
  EXPECT_EQ(wsFindWorldSave(env.game), 4);
  fs::create_directories(env.game / "savegame0");
  fs::create_directories(env.game / "savegame1000");
  EXPECT_EQ(wsFindWorldSave(env.game), 4);
}

TEST(WsAdopt, FreshCareerInARecordedSlotOnly) {
  Slots env;
  fs::create_directories(wsSlotDir(env.game, 3));
  // Leaves out 3, which is an empty folder, and 5, which has none; wsBegin must record both kinds
  // as free.
  for (int n : {1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) env.career(n, kPlayId, env.wall);
  auto empties = wsBegin(env.game);
  EXPECT_EQ(empties, (std::vector<int>{3, 5}));
  json rec = env.file(wsPendingFile());
  EXPECT_EQ(rec, json::parse(R"({"at":)" + std::to_string(env.unix(env.wall)) + R"(,"empties":[3,5],"slot":0})"));
  // The recorded slots hold no career yet, so there is nothing to adopt.
  EXPECT_EQ(wsAdopt(env.game), 0);
  // an older World career in slot 3 and a fresh one in slot 5
  env.career(3, kWorldId, env.wall - 3s);
  EXPECT_EQ(wsAdopt(env.game), 0);
  // The limit lies between these two: a career dated two seconds before the record still counts as
  // fresh, three seconds is too old.
  env.career(5, kWorldId, env.wall - 2s);
  EXPECT_EQ(wsAdopt(env.game), 5);
  EXPECT_FALSE(fs::exists(wsSlotDir(env.game, 3) / kWorldMarker));
  // Compares just the first 49 bytes, which are the first line with its CRLF, so text after it may
  // change freely.
  EXPECT_EQ(readFile(wsSlotDir(env.game, 5) / kWorldMarker)->substr(0, 49),
            "Ostrevane World save, made with Ostrevane Vorn.\r\n");
  // Adoption clears the free slots to null and stores the slot, but keeps the time of the Join.
  EXPECT_EQ(env.file(wsPendingFile()),
            json::parse(R"({"at":)" + std::to_string(env.unix(env.wall)) + R"(,"empties":null,"slot":5})"));
  EXPECT_NE(logged().find("Ostrevane World: savegame 5 is the World save now"), std::string::npos);
  EXPECT_EQ(wsSlotState(env.game, 5), "ours");
  EXPECT_EQ(wsAdopt(env.game), 5);
  // a later first Join keeps the known slot
  env.wall += 100s;
  wsBegin(env.game);
  EXPECT_EQ(wsLoad().slot, 5);
}

TEST(WsAdopt, MarkerThatAppearedOrIsALinkIsNotWrittenThrough) {
  Slots env;
  wsStore(env.unix(env.wall), std::vector<int>{3, 5}, 0);
  env.career(3, kWorldId, env.wall);
  const fs::path target = env.dir.path() / "elsewhere.txt";
  // The target does not exist, so fs::exists on the link says false, and a plain write would
  // create the target. Adoption has to notice the link itself and move on to slot 5.
  fs::create_symlink(target, wsSlotDir(env.game, 3) / kWorldMarker);  // dangling link
  env.career(5, kWorldId, env.wall);
  EXPECT_EQ(wsAdopt(env.game), 5);
  EXPECT_FALSE(fs::exists(target));
}

// Fields are decoded in the order at, empties, slot, and decoding stops at the first wrong type.
// With "empties": "x" the time 5 is kept but slot 3 is never reached, while null is valid and lets
// the slot through. Text that does not parse as a whole yields nothing.
TEST(WsLoad, DamagedRecords) {
  Slots env;
  struct Case { const char* text; int64_t at; bool hasEmpties; int64_t slot; } cases[] = {
      {"", 0, false, 0},
      {"not json", 0, false, 0},
      {R"({"at": 5, "empties": [1,2], "slot": 3)", 0, false, 0},  // cut short
      {R"({"at": "5", "slot": 3})", 0, false, 0},
      {R"({"at": 5, "empties": "x", "slot": 3})", 5, false, 0},
      {R"({"at": 5, "empties": [1, 2.5], "slot": 3})", 5, true, 0},
      {R"({"at": 5, "empties": null, "slot": 3})", 5, false, 3},
      {R"([1,2])", 0, false, 0},
  };
  for (const auto& c : cases) {
    env.put(wsPendingFile(), c.text);
    auto p = wsLoad();
    EXPECT_EQ(p.at, c.at) << c.text;
    EXPECT_EQ(p.empties.has_value(), c.hasEmpties) << c.text;
    EXPECT_EQ(p.slot, c.slot) << c.text;
  }
  fs::remove(wsPendingFile());
  fs::create_directories(wsPendingFile());  // a folder in its place: reads as nothing, writes are ignored
  EXPECT_EQ(wsLoad().at, 0);
  wsStore(1, std::nullopt, 2);
  EXPECT_EQ(wsLoad().slot, 0);
}

TEST(WsMapInstalled, FolderThenZip) {
  Slots env;
  const fs::path mods = env.game / "mods";
  EXPECT_EQ(wsMapInstalled(mods), "");
  env.put(mods / "QM25_Ostrevane_WorldMap" / "modDesc.xml", "<modDesc><maps><map id=\"Other\"/></maps></modDesc>");
  testzip::makeZip(mods / "QM25_Ostrevane_Mod.zip",
                        {{"modDesc.xml", "<modDesc><maps><map  title=\"x\" id=\"OstrevaneWorld\"/></maps></modDesc>"}});
  // The first mod's folder declares another map, so the search goes on to the second mod's zip.
  // The name comes back without ".zip", and other attributes may stand before the id.
  EXPECT_EQ(wsMapInstalled(mods), "QM25_Ostrevane_Mod");
  // a folder that declares the map wins; its zip is then not read
  env.put(mods / "QM25_Ostrevane_WorldMap" / "modDesc.xml", "<map\nid=\"OstrevaneWorld\">");
  EXPECT_EQ(wsMapInstalled(mods), "QM25_Ostrevane_WorldMap");
  fs::remove_all(mods / "QM25_Ostrevane_WorldMap");
  // a modDesc.xml over 1 MiB unpacked counts as not declaring the map
  testzip::makeZip(mods / "QM25_Ostrevane_Mod.zip",
                        {{"modDesc.xml", "<map id=\"OstrevaneWorld\">" + std::string(1048576, ' ')}});
  // The 25-byte tag plus 1,048,576 spaces is 25 bytes over the limit, so the entry is refused
  // although the tag stands at its start.
  EXPECT_EQ(wsMapInstalled(mods), "");
  env.put(mods / "QM25_Ostrevane_Mod.zip", "not a zip");
  EXPECT_EQ(wsMapInstalled(mods), "");
  // zipEntry throws on the broken archive, whereas wsMapInstalled just above turns the same
  // failure into "".
  EXPECT_THROW(zipEntry(mods / "QM25_Ostrevane_Mod.zip", "modDesc.xml"), std::exception);
}

TEST(WsStatus, SlotOrFreeSlotsOrNone) {
  Slots env;
  const fs::path mods = env.game / "mods";
  auto s = wsStatus(env.game, mods);
  // Comparing the dumped text also fixes the key order, which ordered_json preserves.
  EXPECT_EQ(s.dump(), R"J({"slot":0,"map":false,"mapTitle":"Ostrevane World (online)","empty":20})J");
  for (int n = 1; n <= 20; ++n) env.career(n, kPlayId, env.wall);
  s = wsStatus(env.game, mods);
  EXPECT_EQ(s["empty"], 0);
  EXPECT_EQ(s["noSlot"], "Free up a save slot to play World. (Or load one of your farms and join from the ONLINE tab.)");
  env.career(22, kWorldId, env.wall, true);
  env.put(mods / "QM25_Ostrevane_WorldMap" / "modDesc.xml", "<map id=\"OstrevaneWorld\"/>");
  // A World save beyond slot 20 is enough: once a slot is known, both "empty" and "noSlot" drop
  // out.
  EXPECT_EQ(wsStatus(env.game, mods).dump(), R"J({"slot":22,"map":true,"mapTitle":"Ostrevane World (online)"})J");
}

TEST(OlAdopt, OnlineSaveRules) {
  Slots env;
  const int64_t at = env.unix(env.wall);
  // a World save in a recorded slot and a record for another map adopt nothing
  env.career(3, kPlayId, env.wall, true);
  olStore(at, "FS25_Other.Other", std::vector<int>{3, 5}, {});
  env.career(5, kPlayId, env.wall);
  EXPECT_EQ(olAdopt(env.game, kPlayId), 0);
  // The map now matches despite its case, leaving two obstacles: slot 3 is fresh but carries the
  // World marker, and slot 5 is five seconds too old.
  olStore(at, "fs25_riverbend.riverbend", std::vector<int>{3, 5}, {{"fs25_other.other", 9}});
  env.career(5, kPlayId, env.wall - 5s);  // too old
  EXPECT_EQ(olAdopt(env.game, kPlayId), 0);
  env.career(5, kPlayId, env.wall);
  EXPECT_EQ(olAdopt(env.game, kPlayId), 5);
  EXPECT_FALSE(fs::exists(wsSlotDir(env.game, 3) / kOnlineMarker));
  // Unlike the World record, "at" goes back to 0. The new slot is filed under the lower-case map
  // id, and the entry for the other map survives.
  EXPECT_EQ(env.file(olPendingFile()),
            json::parse(R"({"at":0,"map":"fs25_riverbend.riverbend","empties":null,"slots":{"fs25_other.other":9,"fs25_riverbend.riverbend":5}})"));
  EXPECT_NE(logged().find("Ostrevane World: savegame 5 is the online save on FS25_Riverbend.Riverbend now"),
            std::string::npos);
  // found by its marker from now on; two marked saves with equal times: the lower one
  env.career(2, kPlayId, env.wall, false, true);
  bridge::testing::setMTime(wsSlotDir(env.game, 5) / "careerSavegame.xml", env.wall);
  // The markers decide, not the record, which still names slot 5 for this map.
  EXPECT_EQ(olFind(env.game, "FS25_RIVERBEND.riverbend"), 2);
  EXPECT_EQ(olAdopt(env.game, kPlayId), 2);
  // The record says 9 for this map, but no such savegame exists, so the record alone finds
  // nothing.
  EXPECT_EQ(olFind(env.game, "FS25_Other.Other"), 0);
}

TEST(OlLoad, DamagedAndMissing) {
  Slots env;
  auto p = olLoad();
  EXPECT_EQ(p.at, 0);
  EXPECT_TRUE(p.slots.empty());
  olStore(0, "", std::nullopt, {});
  EXPECT_EQ(*readFile(olPendingFile()), R"({"at":0,"empties":null,"map":"","slots":{}})");
  env.put(olPendingFile(), R"({"at": 7, "map": 3, "slots": {"a": 1}})");
  p = olLoad();
  EXPECT_EQ(p.at, 7);
  EXPECT_EQ(p.map, "");
  // The numeric "map" stops the decoding, so the slots after it are dropped while "at" is kept.
  EXPECT_TRUE(p.slots.empty());
}

TEST(OlSlotsText, Table) {
  EXPECT_EQ(olSlotsText({3, 5, 12}), "3,5,12");
  EXPECT_EQ(olSlotsText({}), "");
  EXPECT_EQ(olSlotsText({7}), "7");
}
}  // namespace
}  // namespace ov::world
