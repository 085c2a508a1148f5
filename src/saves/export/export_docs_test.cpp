/*
 * Pins the exact output of the export documents, since the game and players read them as written.
 * twoMods and sampleReport supply shared input, chosen so that optional values, duplicates,
 * ordering and escaping show up in the results. The description and the mods list are compared as
 * whole texts, the report both as parsed JSON and as raw text, because parsing hides escapes and
 * layout. The last test works on real files in a temporary folder.
 */
#include "saves/export/export_docs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/files.h"

namespace ov::saves {
namespace {
namespace fs = std::filesystem;

// Two required mods out of three saved ones. Decor has no installed version, to bring out the None
// text, and angle brackets in its title, to bring out the escapes in the report.
meDeps twoMods() {
  meDeps d;
  meModRecord silo;
  silo.modName = "FS25_Silo";
  silo.title = "Big Silo";
  silo.installedVersion = "1.2.0.0";
  silo.sha256 = std::string(64, 'a');
  silo.source = "zip";
  silo.reasons = {"dependency of FS25_Decor", "placed object metadata"};
  meModRecord decor;
  decor.modName = "FS25_Decor";
  decor.title = "Decor <Pack>";
  decor.sha256 = std::string(64, 'b');
  decor.source = "zip";
  decor.reasons = {"placed object asset reference"};
  // Decor stands before Silo here, and the tests expect that order in the description and in the
  // list, as neither function sorts.
  d.required = {decor, silo};
  // FS25_Other is active in the save but not required, so the list must count 3 mods while it
  // describes 2.
  d.savedModInventory = {{{"modName", "FS25_Decor"}}, {{"modName", "FS25_Silo"}}, {{"modName", "FS25_Other"}}};
  return d;
}

// The first half compares the whole document for default settings, the second looks up single
// values for chosen ones.
TEST(ExportDocs, ModDescriptionWithDefaultsAndWithChosenSettings) {
  meSettings plain;
  plain.Multiplayer = false;
  // With no mods the dependencies element is still written, as an empty one, and author and
  // version fall back to the exporter's constants.
  EXPECT_EQ(exportModDesc("Riverbend Springs", "mapUS", plain, meDeps{}).Bytes(),
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
            "<modDesc descVersion=\"114\">\n"
            "    <author>Ostrevane</author>\n"
            "    <version>0.5.0.0</version>\n"
            "    <title>\n"
            "        <en>Riverbend Springs (Test Export)</en>\n"
            "    </title>\n"
            "    <description>\n"
            "        <en>Test export created by Ostrevane from an in-game build. Base map and assets: GIANTS "
            "Software. Requires the mods listed in REQUIRED_MODS.txt. Fresh-save validation required before "
            "sharing. Exporter 0.5.0.0</en>\n"
            "    </description>\n"
            "    <iconFilename>icon.dds</iconFilename>\n"
            "    <multiplayer supported=\"false\"/>\n"
            "    <dependencies/>\n"
            "    <maps>\n"
            "        <map id=\"OstrevaneMap\" className=\"Mission00\" filename=\"$dataS/scripts/mission00.lua\" "
            "configFilename=\"maps/mapUS/mapUS.xml\" "
            "defaultPlaceablesXMLFilename=\"maps/mapUS/config/placeables.xml\" "
            "defaultVehiclesXMLFilename=\"maps/mapUS/config/vehicles.xml\" "
            "defaultItemsXMLFilename=\"maps/mapUS/config/items.xml\" "
            "defaultHandToolsXMLFilename=\"maps/mapUS/config/handTools.xml\">\n"
            "            <title>\n"
            "                <en>Riverbend Springs (Test Export)</en>\n"
            "            </title>\n"
            "            <description>\n"
            "                <en>Built in game. Exported by Ostrevane.</en>\n"
            "            </description>\n"
            "            <iconFilename>preview.dds</iconFilename>\n"
            "        </map>\n"
            "    </maps>\n"
            "</modDesc>\n");

  // Goes through the settings parser, so the &amp; in the attribute must arrive as a plain & in
  // the description text.
  meSettings chosen = settingsFrom(parseXML(
      "<s author=\"Kim\" version=\"2.0.0.1\" description=\"Hilly &amp; wet\"/>"));
  xnode d = exportModDesc("Hutan Pantai", "mapAS", chosen, twoMods());
  EXPECT_EQ(d.FindText("author").first, "Kim");
  EXPECT_EQ(d.FindText("version").first, "2.0.0.1");
  EXPECT_EQ(d.FindText("description/en").first,
            "Hilly & wet\n\nTest export created by Ostrevane from an in-game build. Base map and assets: GIANTS "
            "Software. Requires the mods listed in REQUIRED_MODS.txt. Fresh-save validation required before "
            "sharing. Exporter 0.5.0.0");
  // The settings element above says nothing about multiplayer, so this also pins the parser's
  // default of true.
  EXPECT_EQ(attrText(*d.FindAll("multiplayer")[0], "supported"), "true");
  auto deps = d.FindAll("dependencies/dependency");
  // ASSERT, not EXPECT, because the next lines index into the result.
  ASSERT_EQ(deps.size(), 2u);
  EXPECT_EQ(deps[0]->Text, "FS25_Decor");
  EXPECT_EQ(deps[1]->Text, "FS25_Silo");
  EXPECT_EQ(attrText(*d.FindAll("maps/map")[0], "configFilename"), "maps/mapAS/mapAS.xml");
  // The writer's output reads back as the same tree.
  EXPECT_EQ(parseXML(d.Bytes()).Bytes(), d.Bytes());
}

// Whole texts are compared, so a changed blank line or line ending fails too. Angle brackets stay
// as they are here, as this is plain text and not JSON.
TEST(ExportDocs, RequiredModsListLineForLine) {
  EXPECT_EQ(requiredModsText("Riverbend Springs", twoMods()),
            "OSTREVANE MAP EXPORTER -- REQUIRED MODS\n"
            "Riverbend Springs\n"
            "\n"
            "Install these original ZIP files alongside the exported map:\n"
            "\n"
            "FS25_Decor.zip | Decor <Pack> | version None\n"
            "  Needed for: placed object asset reference\n"
            "  SHA-256: " + std::string(64, 'b') + "\n"
            "  Download URL: not supplied; use the original author's release.\n"
            "\n"
            "FS25_Silo.zip | Big Silo | version 1.2.0.0\n"
            "  Needed for: dependency of FS25_Decor, placed object metadata\n"
            "  SHA-256: " + std::string(64, 'a') + "\n"
            "  Download URL: not supplied; use the original author's release.\n"
            "\n"
            "\n"
            "World-reference dependencies and declared transitive dependencies are scanned. Undeclared script "
            "dependencies require compatibility review.\n"
            "The save lists 3 active mods. This is not a requirement to install all of them.\n"
            "See EXPORT_REPORT.json for the saved inventory and compatibility limits.\n");

  // Without mods the notice takes the place of the blocks, with one empty line after it where the
  // list above has two.
  EXPECT_EQ(requiredModsText("Zielonka", meDeps{}),
            "OSTREVANE MAP EXPORTER -- REQUIRED MODS\n"
            "Zielonka\n"
            "\n"
            "Install these original ZIP files alongside the exported map:\n"
            "\n"
            "No external dependencies detected in the exported world references.\n"
            "\n"
            "World-reference dependencies and declared transitive dependencies are scanned. Undeclared script "
            "dependencies require compatibility review.\n"
            "The save lists 0 active mods. This is not a requirement to install all of them.\n"
            "See EXPORT_REPORT.json for the saved inventory and compatibility limits.\n");
}

// The smallest report with something in its main parts. Warnings, notes, notImported and
// archiveSha256 stay empty, so the first checks see the output without the optional keys.
meReport sampleReport() {
  meReport r;
  r.sourceMap = "MapUS";
  r.sourceSave = "savegame3";
  r.mapModName = "FS25_Ostrevane_Test";
  r.placeables = 12;
  r.roads = {{"roads", 2}, {"pieces", 40}};
  // Two fields added, the first with id 13, and no warnings.
  r.fields = {2, 13, {}};
  r.environment = {"off", "sunny", {}};
  // Out of order and with the height map twice; the report should show two names, sorted.
  r.retainedWorldFiles = {"terrain.heightmap.png", "densityMap_ground.gdm", "terrain.heightmap.png"};
  r.dependencies = twoMods();
  // Listed with placeables.xml first, though the map sorts by name and puts careerSavegame.xml
  // first in the report.
  r.sourceFiles = {{"placeables.xml", {10, std::string(64, 'c')}}, {"careerSavegame.xml", {5, std::string(64, 'd')}}};
  return r;
}

// Checks one report three ways: with its optional parts empty, with them filled, and with the
// archive digest added.
TEST(ExportDocs, ReportKeysNullsEscapesAndTheArchiveDigest) {
  meReport r = sampleReport();
  std::string inside = reportJSON(r);
  // The ordered type is needed here as well; plain nlohmann::json would sort the keys and the
  // order check below would mean nothing.
  auto j = nlohmann::ordered_json::parse(inside);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // archiveSha256 is missing from this list on purpose, as the sample has no digest.
  EXPECT_EQ(keys, (std::vector<std::string>{"exporter", "author", "version", "status", "universalExportSupported",
                                             "sourceMap", "sourceSave", "mapModName", "mapId", "placeables", "roads",
                                             "fields", "environment", "retainedWorldFiles",
                                             "savedFilesNotImportedAsMapDefaults", "ownershipPolicy",
                                             "gameplayStart", "limitations", "dependencies", "sourceFiles"}));
  EXPECT_EQ(j["mapId"], "FS25_Ostrevane_Test.OstrevaneMap");
  EXPECT_EQ(j["status"], "CANDIDATE_REQUIRES_IN_GAME_TEST");
  EXPECT_EQ(j["universalExportSupported"], false);
  // Comparing the dump checks the order of the inner keys along with their values.
  EXPECT_EQ(j["roads"].dump(), R"({"roads":2,"pieces":40})");
  EXPECT_EQ(j["fields"].dump(), R"({"added":2,"firstId":13})");
  EXPECT_EQ(j["environment"].dump(), R"({"snow":"off","weather":"sunny"})");
  EXPECT_EQ(j["retainedWorldFiles"].dump(), R"(["densityMap_ground.gdm","terrain.heightmap.png"])");
  EXPECT_TRUE(j["savedFilesNotImportedAsMapDefaults"].is_null());
  EXPECT_EQ(j["limitations"].size(), 6u);
  EXPECT_EQ(j["limitations"][5], "No FS25 runtime validation has been performed by this tool.");
  EXPECT_EQ(j["sourceFiles"].begin().key(), "careerSavegame.xml");
  EXPECT_EQ(j["sourceFiles"]["placeables.xml"].dump(), R"({"size":10,"sha256":")" + std::string(64, 'c') + "\"}");
  EXPECT_EQ(j["dependencies"], nlohmann::ordered_json(depsJSON(r.dependencies)));
  // Searches the raw text, because in the parsed value the escapes have already become < and >
  // again.
  EXPECT_NE(inside.find("\"title\": \"Decor \\u003cPack\\u003e\""), std::string::npos);
  EXPECT_EQ(inside.find('<'), std::string::npos);
  // Pins the indent of two blanks and the first two keys.
  EXPECT_TRUE(inside.starts_with("{\n  \"exporter\": \"Ostrevane Map Exporter\",\n  \"author\"")) << inside;
  // The text ends at the brace, without a line break; the digest check below relies on this when
  // it cuts off the end.
  EXPECT_EQ(inside.back(), '}');

  // Fills the optional parts of the same report, so their keys now have to appear.
  r.fields.warnings = {"Field a & b skipped"};
  r.environment.Notes = {"note"};
  r.notImported = {"vehicles.xml", "farms.xml"};
  j = nlohmann::ordered_json::parse(reportJSON(r));
  EXPECT_EQ(j["fields"]["warnings"][0], "Field a & b skipped");
  EXPECT_EQ(j["environment"]["notes"][0], "note");
  // Given as vehicles, farms and reported in sorted order.
  EXPECT_EQ(j["savedFilesNotImportedAsMapDefaults"].dump(), R"(["farms.xml","vehicles.xml"])");

  // Beside the zip the report gains only the digest, as the last key.
  meReport beside = sampleReport();
  beside.archiveSha256 = std::string(64, 'e');
  std::string outside = reportJSON(beside);
  // Cuts the last two characters, a line break and the closing brace, then appends the digest
  // entry and closes the object again. Equality proves that the rest is the same byte for byte.
  EXPECT_EQ(outside, inside.substr(0, inside.size() - 2) + ",\n  \"archiveSha256\": \"" + std::string(64, 'e') +
                         "\"\n}");
}

// Covers the content, the file mode under a strict umask, and the refusal to write to a name
// already in use.
TEST(ExportDocs, NewFilesNeverReplaceAnExport) {
  // The process id keeps test runs at the same time out of each other's folder.
  fs::path dir = fs::path(testing::TempDir()) / ("export_docs_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Under this umask a file asked for with 0644 would come out as 0600, so the mode check passes
  // only if writeNewFile sets the mode itself. The old mask is put back right after the write,
  // because it holds for the whole process.
  mode_t old = ::umask(077);
  writeNewFile(dir / "a_REPORT.json", "{}");
  ::umask(old);
  EXPECT_EQ(*readFile(dir / "a_REPORT.json"), "{}");
  EXPECT_EQ(fs::status(dir / "a_REPORT.json").permissions(), fs::perms(0644));
  EXPECT_THROW(writeNewFile(dir / "a_REPORT.json", "other"), Error);
  // The refused second write must leave the first content untouched.
  EXPECT_EQ(*readFile(dir / "a_REPORT.json"), "{}");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ov::saves
