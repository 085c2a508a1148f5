/*
 * Runs whole exports against a made-up install, save and mods folder in a temporary directory and
 * judges the results from outside, with unzip, xmllint and sha256sum as well as the project's own
 * XML reader. The fixture builds the three input folders before each test, and a test then bends
 * one of them, calls the export, and compares the output folder and the unpacked zip with literal
 * expectations. The input folders are reduced to one string before and after a run, so a write to
 * their files shows up as a difference. Export hooks let tests record the stages or change files
 * at a chosen moment of a running export. The last test needs no fixture, since it checks pure
 * path and list functions.
 */
#include "saves/export/export_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/error.h"
#include "base/files.h"
#include "map_fixture.h"
#include "mod_builder.h"
#include "road_mod.h"
#include "run_quietly.h"
#include "saves/export/export_test_util.h"
#include "saves/export/roads.h"
#include "saves/export/xml_tree.h"

namespace ov::saves {
namespace {
namespace fs = std::filesystem;
using testtools::shellOutput;
using testutil::put;

// Every file below dir with its content (links as their targets' names), to show a
// folder was only read.
std::string digests(const fs::path& dir) {
  // One line per link or regular file, keyed by the path relative to dir, so that renamed, added,
  // removed and edited files all change the result. Folders give no line of their own.
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = e.path().lexically_relative(dir).string();
    // The link test has to come first: is_regular_file follows links, so a link to a file would
    // otherwise be recorded by its target's content and look the same as a real copy.
    if (e.is_symlink()) lines.push_back(rel + " -> " + fs::read_symlink(e.path()).string());
    else if (e.is_regular_file()) lines.push_back(rel + " " + *readFile(e.path()));
  }
  // Directory iteration has no fixed order; without sorting, two digests of an unchanged folder
  // could differ.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Names of one level only, sorted so they can be compared with a literal list. The iterator throws
// when dir doesn't exist, so callers that can't be sure of the folder check for it first.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// Fixture whose members are initialised in declaration order, so dir must stay ahead of the paths
// built from it. The export functions read the members at the time of the call, which lets a test
// change name or the folder contents first.
class ExportMap : public testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's folders.
  fs::path dir = fs::path(testing::TempDir()) / ("export_map_" + std::to_string(::getpid()));
  // The output folder lies beside the save and mods folders, not inside either, because the export
  // refuses overlapping folders.
  fs::path install = dir / "install", profile = dir / "profile", save = profile / "savegame3",
           mods = profile / "mods", out = profile / "OstrevaneMapExports";
  std::string name = "FS25_Ostrevane_req1";
  void SetUp() override {
    // Clears what an aborted run with the same process id may have left behind; leftovers would
    // otherwise mix with the new input files.
    fs::remove_all(dir);
    testmap::buildInstall(install);
    testmap::buildSave(save);
    testmap::buildMods(mods);
  }
  void TearDown() override { fs::remove_all(dir); }
  meResult exportNow(const exportHooks& h = {}) { return exportMap(save, install, mods, out, name, "Ostrevane Map", h); }
  // Turns a refusal into its message, with "" meaning that the export went through. Only Error is
  // caught, so another kind of exception escapes and fails the test.
  std::string failure(const exportHooks& h = {}) {
    try {
      exportNow(h);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
  // Unpacks the zip named after the current value of name, so it has to be called after the export
  // and before name changes.
  fs::path unpacked() {
    fs::path u = dir / "unpacked";
    // A second call in one test would otherwise make unzip ask about overwriting the existing
    // files.
    fs::remove_all(u);
    // An expectation instead of an assertion, because gtest's ASSERT macros return without a value
    // and don't compile in a function that returns one. With -q a good run prints nothing, which
    // leaves just the exit code.
    EXPECT_EQ(shellOutput("unzip -q '" + (out / (name + ".zip")).string() + "' -d '" + u.string() + "'"), "rc=0");
    return u;
  }
};

TEST_F(ExportMap, WholeExportOfASaveWithFieldsSettingsAndPlacedObjects) {
  // Taken before the export, since these strings are the baseline for the comparisons after it.
  const std::string saveBefore = digests(save), installBefore = digests(install), modsBefore = digests(mods);
  std::vector<std::string> steps;
  exportHooks h;
  h.step = [&](std::string_view s) { steps.emplace_back(s); };
  meResult r = exportNow(h);
  const fs::path zip = out / (name + ".zip");
  EXPECT_EQ(r.Zip, zip.string());
  EXPECT_EQ(r.Report, (out / (name + "_REPORT.json")).string());
  EXPECT_EQ(r.RequiredMods, (out / (name + "_REQUIRED_MODS.txt")).string());
  EXPECT_EQ(r.Placeables, 3);
  // Compared as text, not as JSON values, so the order of the keys is checked too.
  EXPECT_EQ(r.toJSON().dump(), nlohmann::ordered_json({{"zip", r.Zip}, {"report", r.Report},
                                                      {"requiredMods", r.RequiredMods},
                                                      {"status", "CANDIDATE_REQUIRES_IN_GAME_TEST"},
                                                      {"placeables", 3}, {"roads", r.Roads}})
                                   .dump());
  EXPECT_EQ(steps.back(), "outside copies");
  // Only the three results are left; the save, install and mods folders are unchanged.
  EXPECT_EQ(entries(out), (std::vector<std::string>{name + ".zip", name + "_REPORT.json", name + "_REQUIRED_MODS.txt"}));
  // Equal strings mean that no file in the folder was edited, added, removed or turned into a
  // link.
  EXPECT_EQ(digests(save), saveBefore);
  EXPECT_EQ(digests(install), installBefore);
  EXPECT_EQ(digests(mods), modsBefore);

  // The oracles: the archive tests clean, names sorted, no folder entries.
  EXPECT_EQ(shellOutput("unzip -tq '" + zip.string() + "'"), "No errors detected in compressed data of " + zip.string() + ".\nrc=0");
  // Lists one entry name per line in archive order, so the literal below fixes the sorting as well
  // as the set. Upper-case names come first because the order is by byte, and a folder entry would
  // show up as a name ending in a slash.
  std::string names = shellOutput("unzip -Z1 '" + zip.string() + "'");
  EXPECT_EQ(names,
            "EXPORT_REPORT.json\nREQUIRED_MODS.txt\nicon.dds\n"
            "maps/mapUS/config/environment.xml\nmaps/mapUS/config/fields.xml\nmaps/mapUS/config/handTools.xml\n"
            "maps/mapUS/config/items.xml\nmaps/mapUS/config/placeables.xml\nmaps/mapUS/config/vehicles.xml\n"
            "maps/mapUS/data/densityMap_fruits.gdm\nmaps/mapUS/data/infoLayer_farmlands.grle\n"
            "maps/mapUS/data/terrain.heightmap.png\nmaps/mapUS/mapUS.i3d\nmaps/mapUS/mapUS.i3d.shapes\n"
            "maps/mapUS/mapUS.i3d.terrain.lod.type.cache\nmaps/mapUS/mapUS.i3d.terrain.nmap.cache\n"
            "maps/mapUS/mapUS.i3d.terrain.occluders.cache\nmaps/mapUS/mapUS.xml\nmodDesc.xml\npreview.dds\nrc=0");
  fs::path u = unpacked();
  // xmllint prints nothing for well-formed files, so the bare exit code stands for all of them.
  // The implicit print of find covers both name patterns.
  EXPECT_EQ(shellOutput("cd '" + u.string() + "' && find . -name '*.xml' -o -name '*.i3d' | xargs xmllint --noout"), "rc=0");

  // The scene: saved terrain files from data/, the rest from the game, the shapes copy.
  xnode scene = readXMLFile(u / "maps/mapUS/mapUS.i3d");
  // Collected in document order, so the comparison also shows that the file list of the scene
  // wasn't reordered. densityMap_ground.gdm isn't among the retained save files and therefore
  // keeps pointing into the game.
  std::vector<std::string> refs;
  for (auto* f : scene.FindAll("Files/File")) refs.push_back(attrText(*f, "filename"));
  EXPECT_EQ(refs, (std::vector<std::string>{"data/terrain.heightmap.png", "data/densityMap_fruits.gdm",
                                            "data/infoLayer_farmlands.grle",
                                            "$data/maps/mapUS/data/densityMap_ground.gdm",
                                            "$data/maps/mapUS/textures/rock.dds", "$data/shared/white.dds"}));
  EXPECT_EQ(attrText(*scene.FindAll("Shapes")[0], "externalShapesFile"), "mapUS.i3d.shapes");
  EXPECT_EQ(*readFile(u / "maps/mapUS/data/terrain.heightmap.png"), *readFile(save / "terrain.heightmap.png"));
  EXPECT_EQ(*readFile(u / "maps/mapUS/mapUS.i3d.terrain.lod.type.cache"), *readFile(save / "terrain.lod.type.cache"));
  std::vector<std::string> drawn;
  // The prefix picks the groups of the drawn fields out of all transform groups of the scene;
  // joining name and id checks the pairing as well as both values.
  for (auto* n : scene.FindAll("/TransformGroup"))
    if (attrText(*n, "name").starts_with("field_ostrevane_")) drawn.push_back(attrText(*n, "name") + "@" + attrText(*n, "nodeId"));
  EXPECT_EQ(drawn, (std::vector<std::string>{"field_ostrevane_1@1201", "field_ostrevane_2@1212"}));

  // The map file points at the new scene and the copied config files, tours gone.
  xnode map = readXMLFile(u / "maps/mapUS/mapUS.xml");
  EXPECT_EQ(map.FindText("filename").first, "maps/mapUS/mapUS.i3d");
  EXPECT_EQ(attrText(*map.FindAll("fields")[0], "filename"), "maps/mapUS/config/fields.xml");
  EXPECT_EQ(attrText(*map.FindAll("environment")[0], "filename"), "maps/mapUS/config/environment.xml");
  EXPECT_TRUE(map.FindAll("guidedTours").empty());
  EXPECT_EQ(map.Children.back().Tag, "farmlands");
  xnode fieldsDoc = readXMLFile(u / "maps/mapUS/config/fields.xml");
  // Three ids although the report below counts two added fields: one comes from the base map and
  // the two drawn ones follow it.
  std::vector<std::string> ids;
  for (auto* f : fieldsDoc.FindAll("/field")) ids.push_back(attrText(*f, "fieldId"));
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
  // Sunny: SUN 3 becomes 5; the start hour 6 is set.
  xnode env = readXMLFile(u / "maps/mapUS/config/environment.xml");
  EXPECT_EQ(attrText(env, "startHour"), "6");
  EXPECT_EQ(attrText(*env.FindAll("/object")[0], "weight"), "5");

  // Placed objects: owned ones released with their farmland, every one new, data/ made $data/.
  xnode pl = readXMLFile(u / "maps/mapUS/config/placeables.xml");
  // An assertion, because the checks below index the first three children and would read past the
  // end of a shorter list.
  ASSERT_EQ(pl.Children.size(), 3u);
  // Joins the attributes in document order, so a missing, extra or moved attribute shows as well
  // as a wrong value.
  auto attrs = [](const xnode& n) {
    std::string s;
    for (const auto& a : n.Attrs) s += a.Name + "=" + a.Value + " ";
    return s;
  };
  EXPECT_EQ(attrs(pl.Children[0]),
            "filename=$data/placeables/shed/shed.xml farmId=0 age=0 id=1 boughtWithFarmlandOverwrite=true ");
  EXPECT_EQ(attrText(pl.Children[0].Children[0], "filename"), "$data/shared/door.i3d");
  EXPECT_EQ(attrs(pl.Children[1]), "filename=$moddir$FS25_Silo/silo.xml modName=FS25_Silo farmId=0 age=0 id=2 ");
  EXPECT_EQ(attrText(pl.Children[2], "farmId"), "abc");  // unreadable counts as unowned
  // These three lists are compared byte for byte with an empty root element: the vehicles of the
  // save must not reach the new map.
  for (const char* list : {"vehicles", "items", "handTools"})
    EXPECT_EQ(*readFile(u / "maps/mapUS/config" / (std::string(list) + ".xml")),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<" + std::string(list) + "/>\n");
  EXPECT_EQ(*readFile(u / "icon.dds"), "DDS icon");
  // The silo placed in the save comes from this mod, so the new mod has to declare it as a
  // dependency.
  EXPECT_NE(readFile(u / "modDesc.xml")->find("<dependency>FS25_Silo</dependency>"), std::string::npos);

  // The list beside the zip equals the one inside; the report beside adds the zip's digest.
  EXPECT_EQ(*readFile(u / "REQUIRED_MODS.txt"), *readFile(r.RequiredMods));
  EXPECT_NE(readFile(r.RequiredMods)->find("FS25_Silo"), std::string::npos);
  auto inside = nlohmann::ordered_json::parse(*readFile(u / "EXPORT_REPORT.json"));
  auto beside = nlohmann::ordered_json::parse(*readFile(r.Report));
  // The zip can't contain its own digest, since writing it into the archive would change the
  // archive's bytes. Only the report beside the zip carries it.
  EXPECT_FALSE(inside.contains("archiveSha256"));
  std::string sum = shellOutput("sha256sum '" + zip.string() + "'");
  // sha256sum prints 64 hex digits followed by the file name, so the first 64 characters are the
  // digest.
  EXPECT_EQ(beside["archiveSha256"].get<std::string>(), sum.substr(0, 64));
  // With the one extra key removed, a single comparison covers everything else in the two reports.
  beside.erase("archiveSha256");
  EXPECT_EQ(beside, inside);
  EXPECT_EQ(inside["sourceMap"], "MapUS");
  EXPECT_EQ(inside["sourceSave"], "savegame3");
  // These nine names and the three not imported below add up to the twelve source files checked at
  // the end, so every file of the save is accounted for in one list or the other.
  EXPECT_EQ(inside["retainedWorldFiles"],
            nlohmann::ordered_json({"densityMap_fruits.gdm", "infoLayer_farmlands.grle", "ovme_fields.xml",
                            "ovme_mapsettings.xml", "placeables.xml", "terrain.heightmap.png",
                            "terrain.lod.type.cache", "terrain.nmap.cache", "terrain.occluders.cache"}));
  EXPECT_EQ(inside["savedFilesNotImportedAsMapDefaults"], nlohmann::ordered_json({"careerSavegame.xml", "farms.xml", "vehicles.xml"}));
  EXPECT_EQ(inside["fields"]["added"], 2);
  EXPECT_EQ(inside["environment"]["weather"], "sunny");
  // sourceFiles: the save's own files as sha256sum sees them.
  std::string fromTool;
  // Collects the names of files whose digest differs instead of stopping at the first one, so a
  // failure names them all. An empty string means that every digest agrees.
  for (auto& [file, info] : inside["sourceFiles"].items())
    fromTool += shellOutput("sha256sum '" + (save / file).string() + "'").substr(0, 64) == info["sha256"].get<std::string>()
                    ? ""
                    : file + " ";
  EXPECT_EQ(fromTool, "");
  // Needed beside the loop above, which would also pass on an empty list.
  EXPECT_EQ(inside["sourceFiles"].size(), 12u);
}

TEST_F(ExportMap, BakedRoadsBecomeSceneryThatNeedsTheRoadMod) {
  put(save / "roadBuilder.xml",
      testroad::roadBuilderXML({testroad::straightRoad(0, 3), testroad::straightRoad(10, 8, 5, "4.5")}));
  // The road mod must be in place before the digest of the mods folder is taken, or the later
  // comparison would report it as a change.
  testroad::buildRoadMod(mods / testroad::kZipName);
  const std::string saveBefore = digests(save), modsBefore = digests(mods);
  std::vector<std::string> steps;
  exportHooks h;
  h.step = [&](std::string_view s) { steps.emplace_back(s); };
  meResult r = exportNow(h);
  // The text comparison pins the key order and the exact wording along with the counts: two roads
  // in the save become five pieces.
  EXPECT_EQ(r.Roads.dump(),
            R"({"roads":2,"pieces":5,"mod":"FS25_RoadBuilder","mode":"static scenery referencing original mod prefab",)"
            R"("runtimeValidation":"required: road orientation, elevation, and ZIP reference loading"})");
  EXPECT_NE(std::find(steps.begin(), steps.end(), "roads"), steps.end());
  EXPECT_EQ(entries(out), (std::vector<std::string>{name + ".zip", name + "_REPORT.json", name + "_REQUIRED_MODS.txt"}));
  EXPECT_EQ(digests(save), saveBefore);
  EXPECT_EQ(digests(mods), modsBefore);
  const fs::path zip = out / (name + ".zip");
  EXPECT_EQ(shellOutput("unzip -tq '" + zip.string() + "'"), "No errors detected in compressed data of " + zip.string() + ".\nrc=0");
  fs::path u = unpacked();
  EXPECT_EQ(shellOutput("cd '" + u.string() + "' && find . -name '*.xml' -o -name '*.i3d' | xargs xmllint --noout"), "rc=0");

  // The scene references the road mod's prefab with a new file id, and holds one
  // reference node per piece with node ids above the base scene's; the drawn fields'
  // ids come after them.
  xnode scene = readXMLFile(u / "maps/mapUS/mapUS.i3d");
  // The prefab is expected as the last entry of the file list, after those of the base scene. The
  // assertion guards back(), which is undefined on an empty vector.
  const auto files = scene.FindAll("Files/File");
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(attrText(*files.back(), "filename"), kRoadPrefabFile);
  const std::string prefabId = attrText(*files.back(), "fileId");
  std::vector<std::string> groups;
  // Points into the tree held by scene, so scene has to stay alive and unchanged while it is used.
  const xnode* roadGroup = nullptr;
  for (auto* n : scene.FindAll("/TransformGroup")) {
    groups.push_back(attrText(*n, "name") + "@" + attrText(*n, "nodeId"));
    if (attrText(*n, "name") == "Ostrevane_exportedRoads") roadGroup = n;
  }
  // Later lines dereference the pointer, so the test has to stop here when the group wasn't found.
  // The message lists the groups that were seen.
  ASSERT_NE(roadGroup, nullptr) << testing::PrintToString(groups);
  // Must hold before the fourth piece is looked at by index below.
  ASSERT_EQ(roadGroup->Children.size(), 5u);
  const int groupId = std::stoi(attrText(*roadGroup, "nodeId"));
  EXPECT_EQ(groupId, 19);  // one above the base scene's highest node id
  std::string pieces;
  for (const xnode& p : roadGroup->Children) {
    EXPECT_EQ(p.Tag, "ReferenceNode");
    EXPECT_EQ(attrText(p, "referenceId"), prefabId);
    // Ids are written as distances from the group's id, so the list below shows that the pieces
    // are numbered without gaps. With the group at 19 they take 20 to 24.
    pieces += attrText(p, "name") + "@" + std::to_string(std::stoi(attrText(p, "nodeId")) - groupId) + " ";
  }
  EXPECT_EQ(pieces, "roadPiece_1@1 roadPiece_2@2 roadPiece_3@3 roadPiece_4@4 roadPiece_5@5 ");
  // Heights from the saved terrain (12000 of 65535 at a height scale of 255) plus the
  // stand-in's offset of 0.03.
  EXPECT_EQ(attrText(roadGroup->Children[0], "translation"), "0.50000000 46.72260700 0.00000000");
  // The height just checked is 12000 / 65535 * 255 = 46.692607, plus 0.03 = 46.722607. Numbers are
  // compared as text, so eight decimals and the sign of a negative zero are part of the
  // expectation.
  EXPECT_EQ(attrText(roadGroup->Children[3], "rotation"), "0.00000000 -90.00000000 -0.00000000");
  // The five pieces end at 24, so the ids of drawn fields have to start at 25 or above; an overlap
  // would give two nodes the same id.
  for (auto* n : scene.FindAll("/TransformGroup"))
    if (attrText(*n, "name").starts_with("field_ostrevane_")) EXPECT_GT(std::stoi(attrText(*n, "nodeId")), groupId + 5);

  // The road mod becomes a required mod with its reason, and the road file is retained.
  EXPECT_NE(readFile(u / "modDesc.xml")->find("<dependency>FS25_RoadBuilder</dependency>"), std::string::npos);
  const std::string required = *readFile(r.RequiredMods);
  EXPECT_NE(required.find("FS25_RoadBuilder"), std::string::npos) << required;
  EXPECT_NE(required.find(std::string(kRoadPrefabReason)), std::string::npos) << required;
  auto rep = nlohmann::json::parse(*readFile(u / "EXPORT_REPORT.json"));
  // The result holds ordered JSON and the report is parsed as plain JSON, so the value goes
  // through text to give both sides one type.
  EXPECT_EQ(rep["roads"], nlohmann::json::parse(r.Roads.dump()));
  // The road file has to be in the retained list and absent from the other one. The next test has
  // the opposite case, where no road is built.
  const auto retained = rep["retainedWorldFiles"].get<std::vector<std::string>>();
  EXPECT_NE(std::find(retained.begin(), retained.end(), "roadBuilder.xml"), retained.end());
  const auto notImported = rep["savedFilesNotImportedAsMapDefaults"].get<std::vector<std::string>>();
  EXPECT_EQ(std::find(notImported.begin(), notImported.end(), "roadBuilder.xml"), notImported.end());
}

TEST_F(ExportMap, NoFieldsNoSettingsAndARoadFileLeftOut) {
  // SetUp has already built the default save. Without removing it, files that the plain save
  // doesn't write would stay behind and the test would still see drawn fields and settings.
  fs::remove_all(save);
  testmap::Save plain;
  plain.drawnFields = false;
  plain.settings = false;
  testmap::buildSave(save, plain);
  put(save / "roadBuilder.xml", "<roadBuilder/>");  // the road mod in use, no road built
  // Same reason as for the save: the default install has to go before the one without tours is
  // built.
  fs::remove_all(install);
  testmap::Install noTours;
  noTours.guidedTours = false;
  testmap::buildInstall(install, noTours);
  // 5 characters of prefix plus 86 make 91. The refusal test uses 87 and so starts one past the
  // limit.
  name = "FS25_" + std::string(86, 'a');  // 91 characters, the longest name
  exportNow();
  fs::path u = unpacked();
  EXPECT_FALSE(fs::exists(u / "maps/mapUS/config/fields.xml"));
  xnode map = readXMLFile(u / "maps/mapUS/mapUS.xml");
  // With no drawn field the base map's own reference stays as it was and no copy is put into the
  // mod, in contrast to the full export, where it points at the copied file.
  EXPECT_EQ(attrText(*map.FindAll("fields")[0], "filename"), "config/fields.xml");
  EXPECT_EQ(map.Children.size(), 4u);
  auto rep = nlohmann::json::parse(*readFile(u / "EXPORT_REPORT.json"));
  EXPECT_EQ(rep["fields"]["added"], 0);
  EXPECT_EQ(rep["savedFilesNotImportedAsMapDefaults"],
            nlohmann::json({"careerSavegame.xml", "farms.xml", "roadBuilder.xml", "vehicles.xml"}));
  // The base environment is still copied with the default settings applied (SUN unchanged).
  xnode env = readXMLFile(u / "maps/mapUS/config/environment.xml");
  EXPECT_EQ(attrText(*env.FindAll("/object")[0], "weight"), "3");
}

// Each case spoils one thing in fresh folders and names the exact message for the player. An empty
// message means that the export must succeed, as for the 32-byte split file that sits right below
// the refused 33 bytes.
TEST_F(ExportMap, RefusalsLeaveOnlyTheOutputFolder) {
  const fs::path scene = install / "data/maps/mapUS/mapUS.i3d";
  // Replaces the first occurrence only. When the text isn't found, replace throws out_of_range, so
  // a case can't silently run on unedited input after the fixture files change. Renaming an
  // element takes two calls, one per tag, to keep the XML well-formed.
  auto edit = [](const fs::path& p, const std::string& from, const std::string& to) {
    std::string s = *readFile(p);
    s.replace(s.find(from), from.size(), to);
    put(p, s);
  };
  auto careerMap = [&](const std::string& id) {
    edit(save / "careerSavegame.xml", "<mapId>MapUS</mapId>", "<mapId>" + id + "</mapId>");
  };
  const std::string nameMsg = "Map ZIP name must start FS25_ and contain only letters, numbers, underscores.";
  const std::string titleMsg = "Map title must be between 1 and 100 characters.";
  const std::string apart = "Export destination must be separate from save, game, and mods folders.";
  const std::string cacheMsg = "Unknown terrain paint cache format; export requires adapter review.";
  // Kept as locals beside name because the preparing functions capture them by reference and
  // change them; the loop sets all three back before each case.
  std::string title = "Ostrevane Map";
  fs::path outFolder = out;
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string want;
  } cases[] = {
      {"hyphen", [&] { name = "FS25_a-b"; }, nameMsg},
      {"no FS25_", [&] { name = "FS22_Map"; }, nameMsg},
      {"92 characters", [&] { name = "FS25_" + std::string(87, 'a'); }, nameMsg},
      {"101 characters", [&] { title = std::string(101, 't'); }, titleMsg},
      {"blanks", [&] { title = " \t "; }, titleMsg},
      {"out in mods", [&] { outFolder = mods / "exports"; }, apart},
      {"save in out", [&] { outFolder = profile; }, apart},
      {"report left", [&] { put(out / (name + "_REPORT.json"), "old"); },
       "This export name already exists. Choose another name; exports are never overwritten."},
      {"mod map", [&] { careerMap("FS25_Big\"Map"); },
       "This save uses the map \"FS25_Big\\\"Map\". The exporter supports the three base maps (Riverbend Springs, "
       "Zielonka, Hutan Pantai); mod maps aren't supported yet."},
      {"world edits",
       [&] {
         // Two kinds of edits at once, to show that the message gathers all of them instead of
         // stopping at the first.
         put(save / "treePlant.xml", "<treePlant><tree/></treePlant>");
         put(save / "splitShapes.gmss", std::string(33, 'x'));
       },
       "Export stopped to avoid losing world edits: treePlant.xml contains world edits needing an adapter. Saved "
       "tree-cutting/split-shape edits need an adapter."},
      {"small split file", [&] { put(save / "splitShapes.gmss", std::string(32, 'x')); }, ""},
      {"no scene", [&] { fs::remove(scene); }, "The game's map file wasn't found: " + fs::absolute(scene).string()},
      {"no terrain", [&] { edit(scene, "<TerrainTransformGroup", "<TransformGroup"); }, "Source map has no terrain node."},
      {"ref out", [&] { edit(scene, "textures/rock.dds", "../../../../outside.dds"); },
       "Unexpected source-map reference: ../../../../outside.dds"},
      {"link out",
       [&] {
         // The reference itself looks harmless here; only following the link shows that the file
         // lies outside the install folder, so a check of the path text alone would miss it.
         fs::remove(install / "data/maps/mapUS/textures/rock.dds");
         put(dir / "elsewhere.dds", "DDS");
         fs::create_symlink(dir / "elsewhere.dds", install / "data/maps/mapUS/textures/rock.dds");
       },
       "Unexpected source-map reference: textures/rock.dds"},
      {"no shapes", [&] { edit(scene, "<Shapes externalShapesFile=\"mapUS.i3d.shapes\">", "<Shape>"); edit(scene, "</Shapes>", "</Shape>"); },
       "Source map has no shapes file."},
      {"shapes missing", [&] { fs::remove(install / "data/maps/mapUS/mapUS.i3d.shapes"); },
       "The game's map shapes file wasn't found."},
      {"no cache", [&] { fs::remove(save / "terrain.nmap.cache"); }, "Missing saved terrain component: terrain.nmap.cache"},
      {"one byte long", [&] { put(save / "terrain.lod.type.cache", "x"); }, cacheMsg},
      {"cache longer", [&] { put(save / "terrain.lod.type.cache", testmap::paintCache(9) + "x"); }, cacheMsg},
      {"side too large", [&] { put(save / "terrain.lod.type.cache", testmap::paintCache(9).substr(0, 8) + "\x01\x00\x01\x00"); },
       cacheMsg},
      {"mod missing", [&] { fs::remove(mods / "FS25_Silo.zip"); }, "Missing required mods: FS25_Silo"},
      {"mod as folder",
       [&] {
         // The zip has to go first, so that the folder is the only form in which the mod is found.
         fs::remove(mods / "FS25_Silo.zip");
         testmod::Mod m;
         testmod::buildFolder(mods / "FS25_Silo", m);
       },
       "Required mod is not a ZIP: FS25_Silo"},
      {"versions differ",
       [&] {
         testmod::Mod m;
         m.version = "1.0.0.1";
         fs::remove(mods / "FS25_Silo.zip");
         testmod::buildZip(mods / "FS25_Silo.zip", m);
       },
       "Saved and installed mod versions differ: FS25_Silo"},
      {"rotated group",
       [&] {
         // The whole install is rebuilt, because the rotated group is an option of the fixture and
         // not a simple text edit.
         fs::remove_all(install);
         testmap::Install turned;
         turned.rotatedFieldGroup = true;
         testmap::buildInstall(install, turned);
       },
       "The base map's fields sit under a rotated group; new fields can't be placed exactly."},
      {"broken corner", [&] { edit(save / "ovme_fields.xml", "x=\"100\"", "x=\"NaN\""); },
       "A drawn field has a broken corner point. Remove it in Map Builder and draw it again."},
      {"no filename", [&] { edit(install / "data/maps/mapUS/mapUS.xml", "<filename>", "<file>"); edit(install / "data/maps/mapUS/mapUS.xml", "</filename>", "</file>"); },
       "The game's map settings file has no <filename>."},
      {"no icon", [&] { fs::remove(install / "sdk/maps/mapUS/icon.dds"); },
       "The game's icon.dds for this map wasn't found (sdk folder)."},
      {"no placeables", [&] { fs::remove(save / "placeables.xml"); }, "placeables.xml: No such file or directory"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Everything is built anew for each case, so the damage done by one can't reach the next.
    fs::remove_all(dir);
    testmap::buildInstall(install);
    testmap::buildSave(save);
    testmap::buildMods(mods);
    name = "FS25_Ostrevane_req1";
    title = "Ostrevane Map";
    outFolder = out;
    c.prepare();
    // Taken after the preparation, which itself changes these folders; the comparison is about
    // what the export does.
    const std::string before = digests(save) + digests(install) + digests(mods);
    std::string got;
    try {
      // Called directly, because the fixture's helper passes a fixed title and output folder.
      exportMap(save, install, mods, outFolder, name, title);
    } catch (const Error& e) {
      got = e.what();
    }
    // The text for the absent placeables.xml may begin with a path, so only its end is compared.
    // The other messages must match in full.
    EXPECT_TRUE(c.what == std::string_view("no placeables") ? got.ends_with(c.want) : got == c.want) << got;
    EXPECT_EQ(digests(save) + digests(install) + digests(mods), before);
    // A refusal can come before the output folder exists, and listing an absent folder throws.
    // Only the old report put there by its own case may be found.
    if (!got.empty() && fs::exists(out)) {
      for (const auto& e : entries(out)) EXPECT_EQ(e, name + "_REPORT.json");  // the one left by the case
    }
  }
}

// The save is changed at two points of the running snapshot, and each has its own message. The
// save isn't rebuilt between the cases, so the second starts with the placeables.xml that the
// first has already emptied.
TEST_F(ExportMap, SaveChangedUnderTheSnapshot) {
  struct Case {
    SnapshotStep at;
    std::function<void()> change;
    std::string want;
  } cases[] = {
      {SnapshotStep::copied, [&] { put(save / "placeables.xml", "<placeables/>"); },
       "The save changed during export. Wait for saving to finish and retry."},
      {SnapshotStep::checked, [&] { put(save / "new.xml", "<x/>"); },
       "Save files changed during export; retry when saving is finished."},
  };
  for (auto& c : cases) {
    fs::remove_all(out);
    bool fired = false;
    exportHooks h;
    h.snapshot = [&](SnapshotStep s) {
      // The flag limits the change to the first time the step is reached, however often the
      // snapshot reports it.
      if (s == c.at && !fired) {
        fired = true;
        c.change();
      }
    };
    std::string got = failure(h);
    EXPECT_EQ(got, c.want);
    // The output folder was removed at the top of the loop and listing an absent one throws, so
    // this also expects the export to have created it and left nothing in it.
    EXPECT_TRUE(entries(out).empty());
  }
}

TEST_F(ExportMap, ANameTakenDuringTheExportIsLeftAlone) {
  // Another export moves its zip in while ours is being zipped.
  exportHooks h;
  h.step = [&](std::string_view s) {
    // Fires after the stage named "check", when the test for an existing name at the start has
    // long passed. The export therefore has to look again when it moves its zip into place.
    if (s == "check") put(out / (name + ".zip"), "theirs");
  };
  std::string got = failure(h);
  EXPECT_EQ(got, "This export name already exists. Choose another name; exports are never overwritten.");
  EXPECT_EQ(*readFile(out / (name + ".zip")), "theirs");
  // Neither the report nor the mods list of the refused export may be left beside the other zip.
  EXPECT_EQ(entries(out), std::vector<std::string>{name + ".zip"});
}

TEST(GameRefs, ResolvedBelowTheInstallFolder) {
  // Plain path arithmetic, so these folders needn't exist. Relative references start at the folder
  // holding the scene: four steps up from /games/fs/data/maps/mapUS end at /games. The function
  // resolves such a path outside the install folder without complaint; it is the export that
  // refuses it.
  const fs::path i = "/games/fs", from = "/games/fs/data/maps/mapUS/mapUS.i3d";
  struct Case {
    const char* ref;
    std::string want;
  } cases[] = {
      {"$data/maps/mapUS/x.dds", "/games/fs/data/maps/mapUS/x.dds"},
      {"data/shared\\y.dds", "/games/fs/data/shared/y.dds"},
      {"$moddir$x.dds", ""},
      {"$pdlcdir$a/b.dds", ""},
      {"textures\\x.dds", "/games/fs/data/maps/mapUS/textures/x.dds"},
      {"../../../../x.dds", "/games/x.dds"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveGameRef(c.ref, from, i), c.want) << c.ref;
  // Byte order puts "A" (65) before "a" (97), and the repeated "b" is kept once.
  EXPECT_EQ(uniqSorted({"b", "a", "b", "A"}), (std::vector<std::string>{"A", "a", "b"}));
}
}  // namespace
}  // namespace ov::saves
