/*
 * Builds a small save snapshot and a mods folder on disk, runs the dependency report on them and
 * compares the JSON, the version rules and the error texts. The fixture's world holds the awkward
 * cases together: a mod listed twice, a dependency cycle, a mod that is not installed, and the
 * exporter mod turning up as object, asset, dependency and extra. The tests change single files of
 * that world and then report again.
 */
#include "saves/export/deps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "saves/export/export_test_util.h"
#include "base/zip.h"
#include "saves/export/snapshot.h"

namespace ov::saves {
namespace {
using testutil::put;
namespace fs = std::filesystem;
using nlohmann::ordered_json;


// An empty version leaves the whole element out, which is not the same as an empty element. deps
// is raw XML. The blanks around Maker show that the author is trimmed.
std::string desc(const std::string& version, const std::string& deps = "", const std::string& extra = "") {
  std::string v = version.empty() ? "" : "<version>" + version + "</version>";
  return "<modDesc descVersion=\"92\"><author> Maker </author>" + v + "<title><en>Nice</en></title>" + extra +
         "<dependencies>" + deps + "</dependencies></modDesc>";
}

// The archive must be closed before a report or a digest reads it, as closing writes its
// directory.
void modZip(const fs::path& mods, const std::string& name, const std::string& descText) {
  fs::create_directories(mods);
  zip::Writer w(mods / (name + ".zip"));
  w.add("modDesc.xml", descText);
  w.add("icon.dds", "DDS ");
  w.close();
}

class Deps : public testing::Test {
 protected:
  fs::path dir = fs::path(testing::TempDir()) / ("deps_" + std::to_string(::getpid()));
  fs::path snap = dir / "snap", mods = dir / "mods";
  // Starts by removing the folder, so it can also be called in the middle of a test to get a fresh
  // world.
  void SetUp() override {
    fs::remove_all(dir);
    // FS25_Silo is listed twice with different titles to tell the first entry from the last. The
    // nameless entry must vanish, and aaa_Later begins with a small letter so that sorting by
    // bytes would put it last.
    put(snap / "careerSavegame.xml",
        "<careerSavegame><settings/>"
        "<mod modName=\"FS25_Silo\" title=\"Silo old\" version=\"1.0.0.0\" required=\"true\"/>"
        "<mod modName=\"FS25_Decor\" title=\"\" version=\"2.0\"/>"
        "<mod modName=\"FS25_Silo\" title=\"Silo\" version=\"1.0.0.0\"/>"
        "<mod modName=\"\" title=\"nameless\"/>"
        "<mod modName=\"aaa_Later\" version=\"\"/>"
        "<mod modName=\"FS25_OstrevaneMapExporter\" version=\"0.3\"/>"
        "</careerSavegame>");
    // Covers both sources of a name: the modName attribute and the $moddir$ mark. The third object
    // has a mark with no name directly before one that names FS25_Gone, with backslashes as
    // separators.
    put(snap / "placeables.xml",
        "<placeables>"
        "<placeable modName=\"FS25_Silo\" filename=\"$moddir$FS25_Decor/models/bench.i3d\"/>"
        "<placeable modName=\"FS25_OstrevaneMapExporter\" filename=\"$moddir$FS25_OstrevaneMapExporter/x.i3d\"/>"
        "<placeable filename=\"data/placeables/shed.xml\" other=\"$moddir$\\$moddir$FS25_Gone\\a.i3d\"/>"
        "</placeables>");
    modZip(mods, "FS25_Silo", desc("1.0.0.1", "<dependency>FS25_Base</dependency>"));
    // Declares the same base in the attribute, and the exporter mod.
    modZip(mods, "FS25_Decor", desc("", "<dependency modName=\" FS25_Base \">ignored</dependency>"
                                        "<dependency>FS25_OstrevaneMapExporter</dependency>"));
    // A cycle: the base depends on the silo again.
    modZip(mods, "FS25_Base", desc("3.0", "<dependency>FS25_Silo</dependency>"));
  }
  void TearDown() override { fs::remove_all(dir); }
  // Gives the error's message, or an empty text when the report succeeds, so a case that wrongly
  // passes does not match its expected error. Other exceptions are not caught.
  std::string failure(const std::vector<meReason>& extra = {}) {
    try {
      dependencyReport(snap, mods, extra);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(Deps, ReportOfPlacedObjectsAndDeclaredChains) {
  // The road mod is not installed and must be listed as missing with the caller's reason; the
  // exporter mod must be dropped even when the caller names it.
  ordered_json j = depsJSON(dependencyReport(snap, mods, {{"FS25_RoadBuilder", "prefab used by exported road scenery"},
                                                          {"FS25_OstrevaneMapExporter", "self"}}));
  // FS25_Base gathers a reason from each mod that declares it. FS25_Silo gains one from FS25_Base
  // through the cycle, after its own description was read. FS25_Decor has a saved version but no
  // installed one, which counts as a mismatch.
  ordered_json want = ordered_json::parse(R"({
    "required": [
      {"modName": "FS25_Base", "filename": "FS25_Base.zip", "title": "Nice", "savedVersion": null,
       "installedVersion": "3.0", "source": "zip", "sha256": "BASE",
       "reasons": ["dependency of FS25_Decor", "dependency of FS25_Silo"], "downloadUrl": null,
       "author": "Maker", "versionMismatch": false},
      {"modName": "FS25_Decor", "filename": "FS25_Decor.zip", "title": "Nice", "savedVersion": "2.0",
       "installedVersion": null, "source": "zip", "sha256": "DECOR",
       "reasons": ["placed object asset reference"], "downloadUrl": null, "author": "Maker",
       "versionMismatch": true},
      {"modName": "FS25_Gone", "filename": "FS25_Gone.zip", "title": "FS25_Gone", "savedVersion": null,
       "installedVersion": null, "source": "missing", "sha256": null,
       "reasons": ["placed object asset reference"], "downloadUrl": null},
      {"modName": "FS25_RoadBuilder", "filename": "FS25_RoadBuilder.zip", "title": "FS25_RoadBuilder",
       "savedVersion": null, "installedVersion": null, "source": "missing", "sha256": null,
       "reasons": ["prefab used by exported road scenery"], "downloadUrl": null},
      {"modName": "FS25_Silo", "filename": "FS25_Silo.zip", "title": "Nice", "savedVersion": "1.0.0.0",
       "installedVersion": "1.0.0.1", "source": "zip", "sha256": "SILO",
       "reasons": ["dependency of FS25_Base", "placed object metadata"], "downloadUrl": null,
       "author": "Maker", "versionMismatch": true}
    ],
    "savedModInventory": [
      {"modName": "aaa_Later", "version": ""},
      {"modName": "FS25_Decor", "title": "", "version": "2.0"},
      {"modName": "FS25_OstrevaneMapExporter", "version": "0.3"},
      {"modName": "FS25_Silo", "required": "true", "title": "Silo old", "version": "1.0.0.0"}
    ],
    "completeness": "World-reference dependencies and declared transitive dependencies are scanned. Undeclared script dependencies require compatibility review.",
    "missing": ["FS25_Gone", "FS25_RoadBuilder"]
  })");
  // The digests are taken from the archives just written. Positions 0, 1 and 4 are those of the
  // installed mods in the sorted list, so another required mod in this world would shift them.
  want["required"][0]["sha256"] = fileSHA(mods / "FS25_Base.zip");
  want["required"][1]["sha256"] = fileSHA(mods / "FS25_Decor.zip");
  want["required"][4]["sha256"] = fileSHA(mods / "FS25_Silo.zip");
  // Comparing the printed text pins the order of the keys as well as their values.
  EXPECT_EQ(j.dump(1), want.dump(1));
}

TEST_F(Deps, FolderWinsAndVersionRules) {
  put(mods / "FS25_Silo" / "modDesc.xml", desc("1.0.0.0"));
  put(snap / "placeables.xml", "<placeables><p modName=\"FS25_Silo\"/><p modName=\"aaa_Later\"/></placeables>");
  put(mods / "aaa_Later" / "modDesc.xml", desc("9"));
  ordered_json j = depsJSON(dependencyReport(snap, mods, {}));
  // The folder's description declares no dependencies, so FS25_Base, which the archive would bring
  // in, is not there.
  ASSERT_EQ(j["required"].size(), 2u);
  // Comes first only because names are compared in lower case; by bytes, F sorts before a.
  EXPECT_EQ(j["required"][0]["modName"], "aaa_Later");
  EXPECT_EQ(j["required"][0]["versionMismatch"], false);  // saved with an empty version
  EXPECT_EQ(j["required"][1]["source"], "folder");
  EXPECT_EQ(j["required"][1]["sha256"], nullptr);
  EXPECT_EQ(j["required"][1]["versionMismatch"], false);
  EXPECT_EQ(j["required"][1]["title"], "Nice");
}

TEST_F(Deps, Failures) {
  // error is the beginning of the expected message. The 92-character name is one over the limit,
  // and the asset path "$moddir$../../etc/x" is cut at its first slash, which leaves ".." as the
  // name.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<meReason> extra;
    std::string error;
  } cases[] = {
      {"bad name from an asset path", [&] { put(snap / "placeables.xml", "<p a=\"$moddir$../../etc/x\"/>"); }, {},
       "Invalid dependency name: .."},
      {"a 92-character name", {}, {{"A" + std::string(91, 'b'), "x"}}, "Invalid dependency name: A" + std::string(91, 'b')},
      {"archive that is no zip", [&] { put(mods / "FS25_Silo.zip", "not a zip"); }, {},
       "FS25_Silo.zip can't be opened: zip: not a valid zip file"},
      {"archive without a description",
       [&] {
         // Both entries come close to the wanted name, one by its folder and one by its capital,
         // and neither may be accepted.
         zip::Writer w(mods / "FS25_Silo.zip");
         w.add("sub/modDesc.xml", "<modDesc/>");
         w.add("ModDesc.xml", "<modDesc/>");
         w.close();
       },
       {}, "FS25_Silo.zip has no modDesc.xml"},
      {"broken description", [&] { modZip(mods, "FS25_Silo", "<modDesc><version>1</modDesc>"); }, {},
       "FS25_Silo.zip modDesc.xml: unexpected </modDesc>"},
      {"description inflating past the cap",
       [&] { modZip(mods, "FS25_Silo", "<modDesc>" + std::string(kMaxModDesc, ' ') + "</modDesc>"); }, {},
       "FS25_Silo.zip modDesc.xml: larger than 16 MiB"},
      {"folder without a description", [&] { fs::create_directories(mods / "FS25_Silo"); }, {},
       "open " + (mods / "FS25_Silo" / "modDesc.xml").string() + ": cannot be read"},
      {"save not XML", [&] { put(snap / "careerSavegame.xml", "<a>"); }, {}, "careerSavegame.xml: <a> is not closed"},
      {"no placeables", [&] { fs::remove(snap / "placeables.xml"); }, {}, "open " + (snap / "placeables.xml").string()},
  };
  for (auto& c : cases) {
    // Undoes what the case before changed or deleted.
    SetUp();
    // The case with the long name needs no change on disk, so its arrange is empty, and calling an
    // empty function would throw.
    if (c.arrange) c.arrange();
    // Only the beginning is compared, so details after it, such as a position or the system's
    // reason, may vary.
    EXPECT_EQ(failure(c.extra).substr(0, c.error.size()), c.error) << c.what;
  }
}

TEST_F(Deps, LongChainsResolveOnce) {
  // Each mod of a chain of 40 declares the next and the first.
  put(snap / "placeables.xml", "<placeables><p modName=\"m0\"/></placeables>");
  // Writes m0 to m39. m39 declares m40, which has no archive and so ends the chain as missing.
  for (int i = 0; i < 40; ++i)
    modZip(mods, "m" + std::to_string(i),
           desc("1", "<dependency>m" + std::to_string(i + 1) + "</dependency><dependency>m0</dependency>"));
  meDeps d = dependencyReport(snap, mods, {});
  // 40 installed mods and the missing m40. m0 is declared by all 40, itself included, yet appears
  // once.
  EXPECT_EQ(d.required.size(), 41u);
  EXPECT_EQ(d.missing, std::vector<std::string>{"m40"});
}

}  // namespace
}  // namespace ov::saves
