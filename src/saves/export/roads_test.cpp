/*
 * Runs the road baking on a small save, mods folder and map scene in a temporary directory, then
 * checks the report figures, the nodes added to the scene or the text of the error. A test writes
 * roadBuilder.xml, the mod archive and sometimes another terrain or scene, and then calls bake()
 * or bakeError(). The archive and the digest table have to agree before the scripts run: mod()
 * makes both from one list of entries, while tests of the digest check keep the built-in table.
 * The scene lives as long as the test and is changed in place, so nodes from one bake are still
 * there in the next unless the scene is parsed again.
 */
#include "saves/export/roads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "mod_builder.h"
#include "road_mod.h"
#include "saves/export/export_test_util.h"
#include "test_zip.h"

namespace ov::saves {
namespace {
namespace fs = std::filesystem;
using testroad::Hostile;
using testroad::Road;

// Highest nodeId 41 (deep inside), fileIds 1 to 7, and ids that do not read as integers.
const char kScene[] = R"(<?xml version="1.0" encoding="utf-8"?>
<i3D name="mapUS" version="1.6">
  <Files>
    <File fileId="1" filename="a.png"/><File fileId="2" filename="b.png"/><File fileId="3" filename="c.png"/>
    <File fileId="4" filename="d.png"/><File fileId="5" filename="e.png"/><File fileId="6" filename="f.png"/>
    <File fileId="x9" filename="g.png"/><File fileId="7" filename="h.png"/>
  </Files>
  <Scene>
    <TransformGroup name="world" nodeId="2">
      <TransformGroup name="deep" nodeId="+41"><Shape name="s" nodeId="40"/></TransformGroup>
      <TerrainTransformGroup name="terrain" nodeId="3" unitsPerPixel="1" heightScale="100"/>
    </TransformGroup>
    <TransformGroup name="odd" nodeId="1e9"/>
  </Scene>
</i3D>
)";

// Holds the folders, scene and digest table that the tests below share. GoogleTest makes a new
// object for each test, so nothing in these fields carries over from one test to the next.
class RoadBaking : public ::testing::Test {
 protected:
  fs::path dir, save, mods;
  xnode scene;

  // Prepares a save that has terrain but no roadBuilder.xml, and an empty mods folder. A test adds
  // the roads and the archive itself, so leaving either out is also a case it can check.
  void SetUp() override {
    // The test's own name is part of the path, so two tests of this class don't write to the same
    // folder.
    dir = fs::path(::testing::TempDir()) /
          ("roads_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was cut short never reached TearDown; its leftover files would otherwise pass for
    // this test's input.
    fs::remove_all(dir);
    save = dir / "save";
    mods = dir / "mods";
    fs::create_directories(save);
    fs::create_directories(mods);
    scene = parseXML(kScene);
    // Flat terrain at height 100.
    testroad::writeHeightmap(save / "terrain.heightmap.png", 9, 9, std::vector<uint16_t>(81, 65535));
  }
  void TearDown() override { fs::remove_all(dir); }

  // Replaces roadBuilder.xml as a whole, so a later call in the same test drops the earlier roads.
  void roads(const std::vector<Road>& r) { testutil::put(save / "roadBuilder.xml", testroad::roadBuilderXML(r)); }
  // The archive of these entries, and a digest table that accepts it.
  void mod(const std::vector<testzip::File>& files) {
    testzip::makeZip(mods / testroad::kZipName, files);
    const auto d = testroad::digestsOf(files);
    // The names in the table stay as they are and only the digests change. An entry that was
    // altered in files is therefore accepted, and the run gets as far as the check or script that
    // the test is about.
    for (size_t i = 0; i < table.size(); ++i) {
      auto it = d.find(std::string(table[i].name));
      held[i] = it == d.end() ? std::string(64, '0') : it->second;
      // sha256 is only a view, so the text has to stay in held for as long as the table is used; a
      // view of a temporary string would dangle.
      table[i].sha256 = held[i];
    }
  }
  // Passes the test's own table by pointer, so a change to it counts from the next call on. Errors
  // go through to the caller.
  nlohmann::ordered_json bake(uint64_t budget = kRoadScriptBudget) {
    return bakeRoads(save, mods, scene, kRoadPrefabFile, {&table, budget});
  }
  // Turns the outcome into text, so that a bake that wrongly succeeds shows up as "(no error)" in
  // the comparison. Only ov::Error is caught; another exception type ends the test as a failure.
  std::string bakeError(uint64_t budget = kRoadScriptBudget) {
    try {
      bake(budget);
    } catch (const Error& e) {
      return e.what();
    }
    // Reached only when bake() returned normally.
    return "(no error)";
  }
  // The group that the last bake added: the last child of the root's second child. This needs a
  // scene with Files first and Scene second, and a bake that succeeded; otherwise it returns some
  // other node, or at() throws.
  xnode& group() { return scene.Children.at(1).Children.back(); }

  // Starts as a copy of the built-in table, so a test can change names and digests without
  // touching the shared one.
  roadDigestTable table = roadBuilderDigests();
  // Owns the digest texts that table points to after mod(), one string for each of the four table
  // entries.
  std::string held[4];
};

// Puts content in place of the first entry with this name, keeping its position, or appends a new
// entry if there is none. The list is taken by value, so the caller's copy can serve for several
// cases.
std::vector<testzip::File> withEntry(std::vector<testzip::File> files, std::string_view name, std::string content) {
  for (auto& f : files)
    if (f.name == name) {
      f.content = std::move(content);
      return files;
    }
  files.push_back({std::string(name), std::move(content)});
  return files;
}

// Drops the entries with this name from a copy of the list. A name that isn't there leaves the
// copy as it was.
std::vector<testzip::File> without(std::vector<testzip::File> files, std::string_view name) {
  std::erase_if(files, [&](const testzip::File& f) { return f.name == name; });
  return files;
}

// Ties the built-in digests to the test mod. If one of the four digested entries changes its
// bytes, this test fails and names the entry.
TEST(RoadDigests, BuiltInTableIsTheStandInRelease) {
  const auto expect = testroad::digestsOf(testroad::standInFiles());
  ASSERT_EQ(expect.size(), 4u);
  for (const roadDigest& d : roadBuilderDigests()) {
    // Stops here on an unknown name, because at() in the next check would throw instead of naming
    // the entry.
    ASSERT_TRUE(expect.count(std::string(d.name))) << d.name;
    EXPECT_EQ(d.sha256, expect.at(std::string(d.name))) << d.name;
  }
}

// A malformed table must be reported as such, even though the archive in the mods folder is the
// right one.
TEST_F(RoadBaking, DigestTableMustNameEachEntryOnce) {
  roads({testroad::straightRoad(0, 2)});
  testroad::buildRoadMod(mods / testroad::kZipName);
  // One entry is now named twice and another not at all, while the table still has four rows.
  table[1].name = table[0].name;
  EXPECT_EQ(bakeError(), "road mod digest list is malformed");
  // Undoes the first change, so the second error can only come from the digest text.
  table = roadBuilderDigests();
  // Three characters instead of 64, and upper case as well.
  table[2].sha256 = std::string_view("ABC");
  EXPECT_EQ(bakeError(), "road mod digest list is malformed");
}

// Covers three states of roadBuilder.xml: no file and a root without elements both mean no roads,
// but an empty file is an error.
TEST_F(RoadBaking, NoRoadsLeaveTheSceneAloneAndNeedNoMod) {
  const std::string before = scene.Bytes();
  // No mod in the mods folder: it is never looked for.
  EXPECT_EQ(bake().dump(), R"({"roads":0,"pieces":0})");
  // The comment inside the root is not a child element, so it doesn't count as a road.
  testutil::put(save / "roadBuilder.xml", "<roadBuilder version=\"1\">  <!-- none --></roadBuilder>");
  EXPECT_EQ(bake().dump(), R"({"roads":0,"pieces":0})");
  // Compares the whole scene as text: with no roads, neither a File entry nor an empty group may
  // be added.
  EXPECT_EQ(scene.Bytes(), before);
  testutil::put(save / "roadBuilder.xml", "");
  EXPECT_EQ(bakeError(), "roadBuilder.xml: no root element");
}

// Follows two roads through to the written XML: the new File entry, the group, the numbering of
// the pieces and their attributes.
TEST_F(RoadBaking, TwoRoadsBecomeReferenceNodesInCloningOrder) {
  // The first road runs from x = 0 to 3 and gives three pieces. The second runs from x = 10 to 8
  // at z = 5 with width 4.5 and gives two, which makes the five pieces expected below.
  roads({testroad::straightRoad(0, 3), testroad::straightRoad(10, 8, 5, "4.5")});
  testroad::buildRoadMod(mods / testroad::kZipName);
  table = roadBuilderDigests();  // the built-in table accepts the stand-in
  EXPECT_EQ(bake().dump(),
            R"({"roads":2,"pieces":5,"mod":"FS25_RoadBuilder","mode":"static scenery referencing original mod prefab",)"
            R"("runtimeValidation":"required: road orientation, elevation, and ZIP reference loading"})");

  const xnode& files = scene.Children.at(0);
  EXPECT_EQ(files.Children.back().Tag, "File");
  // The highest fileId that reads as an integer is 7, so the new one is 8; "x9" doesn't count.
  EXPECT_EQ(attrText(files.Children.back(), "fileId"), "8");
  EXPECT_EQ(attrText(files.Children.back(), "filename"), kRoadPrefabFile);
  const xnode& g = group();
  EXPECT_EQ(g.Tag, "TransformGroup");
  EXPECT_EQ(attrText(g, "name"), "Ostrevane_exportedRoads");
  // "+41" on the nested group reads as 41 and is the highest node id, while "1e9" is not taken as
  // an integer. The group gets 42, and the pieces follow with 43 to 47.
  EXPECT_EQ(attrText(g, "nodeId"), "42");
  // An assertion rather than an expectation, because the loop and the checks below index the
  // children.
  ASSERT_EQ(g.Children.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const xnode& p = g.Children[i];
    EXPECT_EQ(p.Tag, "ReferenceNode");
    EXPECT_EQ(attrText(p, "name"), "roadPiece_" + std::to_string(i + 1));
    EXPECT_EQ(attrText(p, "referenceId"), "8");
    EXPECT_EQ(attrText(p, "nodeId"), std::to_string(43 + i));
  }
  // Attribute order, and the stand-in's placement on the terrain (height 100 + 0.03).
  std::string first;
  g.Children[0].write(first, 0);
  EXPECT_EQ(first,
            "<ReferenceNode name=\"roadPiece_1\" referenceId=\"8\" nodeId=\"43\" translation=\"0.50000000 "
            "100.03000000 0.00000000\" rotation=\"0.00000000 90.00000000 0.00000000\" scale=\"6.00000000 "
            "1.00000000 1.03000000\"/>\n");
  // The second road runs towards -x.
  EXPECT_EQ(attrText(g.Children[3], "translation"), "9.50000000 100.03000000 5.00000000");
  // The side vector's y is -0 there (0 * -1 - 0 * 0), so rz is atan2(-0, 0).
  EXPECT_EQ(attrText(g.Children[3], "rotation"), "0.00000000 -90.00000000 -0.00000000");
  // The x scale is the road's saved width. Index 3 is the second road's first piece, after the
  // three of the first road.
  EXPECT_EQ(attrText(g.Children[3], "scale"), "4.50000000 1.00000000 1.03000000");
}

// Shows that the unit size and height scale come from the scene's terrain node, with values that
// differ from those in the default scene.
TEST_F(RoadBaking, HeightsComeFromTheSavedTerrainAtTheMapsScale) {
  // A slope along x; the scene's terrain node says 2 units per pixel and a height scale of 50.
  std::vector<uint16_t> px(81);
  // The remainder gives the column, so the rows are all alike and rise from 0 to 64000, which
  // still fits 16 bits.
  for (int i = 0; i < 81; ++i) px[i] = uint16_t((i % 9) * 8000);
  testroad::writeHeightmap(save / "terrain.heightmap.png", 9, 9, px);
  scene = parseXML("<i3D><Files/><Scene><TerrainTransformGroup unitsPerPixel=\"2\" heightScale=\"50\"/></Scene></i3D>");
  roads({testroad::straightRoad(0, 1)});
  testroad::buildRoadMod(mods / testroad::kZipName);
  ASSERT_EQ(bake().value("pieces", -1), 1);
  // Loads the same image with the two scale values written out, so the expected heights don't
  // depend on how the bake reads them from the scene.
  const heightmap hm = loadHeightmap(save / "terrain.heightmap.png", 2, 50);
  const double y0 = hm.sample(0, 0), y1 = hm.sample(1, 0);
  // Without a real slope the pitch would be zero, and the rotation check at the end would say
  // nothing about its sign.
  ASSERT_GT(y1, y0);
  EXPECT_EQ(attrText(group().Children[0], "translation"), fmt::format("0.50000000 {:.8f} 0.00000000", (y0 + y1) / 2 + 0.03));
  // The piece points up the slope: dy > 0 turns it about x by -atan(dy).
  const double rx = std::atan2(-(y1 - y0), 1.0) * 57.29577951308232;
  // Compares only the start of the attribute, which is the x angle. Eleven characters of a
  // negative two-digit angle reach the seventh decimal, so a rounding difference in the eighth
  // does no harm.
  EXPECT_EQ(attrText(group().Children[0], "rotation").substr(0, 11), fmt::format("{:.8f}", rx).substr(0, 11));
}

// Two groups of refusals. First the built-in table rejects altered or incomplete archives; then
// prefabs whose digests do match are rejected for their content.
TEST_F(RoadBaking, ArchiveAndPrefabRefusals) {
  roads({testroad::straightRoad(0, 2)});
  const auto good = testroad::standInFiles();
  const std::string changed = "Road Builder implementation changed; adapter review required: ";
  const std::string prefabChanged = "Road prefab changed; cannot reproduce its transforms.";
  // Moves the entries one folder down, so none of them has the name that the table looks for at
  // the archive's root.
  auto inFolder = [&] {
    std::vector<testzip::File> out;
    for (auto f : good) out.push_back({"FS25_RoadBuilder/" + f.name, f.content});
    return out;
  };
  // Builds a prefab whose Scene holds just the given nodes, with the rest of the mod unchanged.
  auto prefab = [&](const std::string& shapeLine) {
    return withEntry(good, testroad::kPrefab,
                     "<i3D name=\"roadPiece\"><Shapes/><Scene>" + shapeLine + "</Scene></i3D>");
  };
  struct Case {
    const char* what;
    std::vector<testzip::File> files;  // what the built-in table is asked to accept
    std::string error;
  };
  const std::vector<Case> cases = {
      {"main script changed", withEntry(good, testroad::kBuilder, "-- another release\n"),
       changed + "scripts/RoadBuilder.lua"},
      {"geometry missing", without(good, testroad::kGeometry), changed + "scripts/RoadGeometry.lua"},
      {"entries in a top folder", inFolder(), changed},
      {"prefab changed", withEntry(good, testroad::kPrefab, "<i3D/>"), changed + "data/roadPiece.i3d"},
      {"no shapes file", without(good, testroad::kShapes), "Road Builder prefab has no compiled shapes file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testzip::makeZip(mods / testroad::kZipName, c.files);
    // Back to the built-in digests in every round, since the altered bytes are meant to fail
    // against them.
    table = roadBuilderDigests();
    const std::string e = bakeError();
    EXPECT_EQ(e.substr(0, c.error.size()), c.error);
    // The case with the top folder leaves open which entry is reported first, but the message must
    // still go on to name one.
    if (c.error == changed) {
      EXPECT_GT(e.size(), changed.size());
    }
  }

  // Prefabs that pass the digests of a table made for them.
  const std::vector<std::pair<std::vector<testzip::File>, std::string>> prefabs = {
      {prefab("<Shape name=\"p\" rotation=\"0 90 0\"/>"), prefabChanged},
      {prefab("<Shape name=\"p\" translation=\"0 1 0\"/>"), prefabChanged},
      {prefab("<Shape name=\"p\" scale=\"2 2 2\"/>"), prefabChanged},
      {prefab("<Shape name=\"p\"/><TransformGroup name=\"second\"/>"), prefabChanged},
      {prefab("<TransformGroup name=\"p\"/>"), prefabChanged},
      {prefab(""), prefabChanged},
      {withEntry(good, testroad::kPrefab, "<i3D><Shape name=\"p\"/></i3D>"), prefabChanged},
      {withEntry(good, testroad::kPrefab, "<i3D><Scene><Shape></Scene></i3D>"),
       "unexpected </Scene>"},
  };
  for (const auto& [files, error] : prefabs) {
    SCOPED_TRACE(testroad::content(files, testroad::kPrefab));
    // Makes the table accept this very prefab. Without that, the digest check would refuse it
    // before its nodes are looked at.
    mod(files);
    EXPECT_EQ(bakeError(), error);
  }
}

// Goes through the states of the archive in turn: absent, a folder, a file that is no ZIP, and a
// ZIP with an entry that is too large.
TEST_F(RoadBaking, ArchiveItselfMissingOrUnreadable) {
  roads({testroad::straightRoad(0, 2)});
  const std::string missing = "Road Builder roads exist, but FS25_RoadBuilder.zip is missing.";
  EXPECT_EQ(bakeError(), missing);
  fs::create_directories(mods / testroad::kZipName);
  EXPECT_EQ(bakeError(), missing);  // a folder of that name is no archive
  // The folder has to go first, as a file can't be written under the same name. It is empty, so a
  // plain remove is enough.
  fs::remove(mods / testroad::kZipName);
  testutil::put(mods / testroad::kZipName, "PK not really");
  EXPECT_EQ(bakeError(), "FS25_RoadBuilder.zip can't be opened: zip: not a valid zip file");
  // An entry that inflates past 16 MiB is refused while it inflates.
  mod(withEntry(testroad::standInFiles(), testroad::kBuilder, std::string((16u << 20) + 1, '-')));
  // The entry is one byte over the limit, 16,777,217 bytes. Its digest is in the table, so the
  // size alone is what stops it.
  EXPECT_EQ(bakeError(), "FS25_RoadBuilder.zip scripts/RoadBuilder.lua: larger than 16 MiB");
}

// Entry names are compared as they are stored in the archive. The table stays the built-in one
// throughout, so an accepted archive means that the original bytes were picked.
TEST_F(RoadBaking, RepeatedAndBackslashNamesAreMatchedAsStored) {
  roads({testroad::straightRoad(0, 2)});
  // The stand-in's entries, each name as stored, written by hand (libzip refuses to
  // store a name twice).
  auto rawZip = [&](const std::vector<std::pair<std::string, std::string>>& before,
                    const std::vector<std::pair<std::string, std::string>>& after, bool geometryBackslash = false) {
    std::vector<testmod::RawEntry> out;
    auto add = [&](const std::string& name, const std::string& data) {
      testmod::RawEntry e;
      e.name = name;
      e.data = data;
      out.push_back(std::move(e));
    };
    // The order of writing matters here: extra entries go before or after the regular ones to show
    // which of two equal names wins.
    for (const auto& [n, d] : before) add(n, d);
    for (const auto& f : testroad::standInFiles())
      add(geometryBackslash && f.name == testroad::kGeometry ? "scripts\\RoadGeometry.lua" : f.name, f.content);
    for (const auto& [n, d] : after) add(n, d);
    testmod::writeRawZip(mods / testroad::kZipName, out);
  };
  const std::string changed = "Road Builder implementation changed; adapter review required: ";
  // A changed copy before the good one: the later entry is the one kept.
  rawZip({{"scripts/RoadBuilder.lua", "-- other"}}, {});
  EXPECT_EQ(bake().value("pieces", -1), 2);
  rawZip({}, {{"scripts/RoadBuilder.lua", "-- other"}});
  // Now the altered copy is the later one, so its bytes are compared and refused.
  EXPECT_EQ(bakeError(), changed + "scripts/RoadBuilder.lua");
  // A stored "\" (read back as "/") is not the expected name.
  rawZip({}, {}, true);
  EXPECT_EQ(bakeError(), changed + "scripts/RoadGeometry.lua");
}

// The roads and the archive stay good throughout; only the terrain image or the scene changes from
// step to step.
TEST_F(RoadBaking, SceneAndTerrainRefusals) {
  roads({testroad::straightRoad(0, 2)});
  testroad::buildRoadMod(mods / testroad::kZipName);
  fs::remove(save / "terrain.heightmap.png");
  // Only the start of the message is compared; the rest of its text is left open.
  EXPECT_EQ(bakeError().substr(0, 5), "open ");
  testroad::writeHeightmap(save / "terrain.heightmap.png", 1, 2, {0, 0});
  EXPECT_EQ(bakeError(), "terrain.heightmap.png is too small");
  testroad::writeHeightmap(save / "terrain.heightmap.png", 4, 4, std::vector<uint16_t>(16, 0));

  scene = parseXML("<i3D><Files/><Scene><TransformGroup nodeId=\"1\"/></Scene></i3D>");
  EXPECT_EQ(bakeError(), "Source map has no terrain node.");
  // The terrain found anywhere, the scene only directly under the root; the file entry
  // is already in when the scene is found missing (the caller drops the tree).
  scene = parseXML("<i3D><Files/><World><Scene><TerrainTransformGroup/></Scene></World></i3D>");
  EXPECT_EQ(bakeError(), "Source map has no scene.");
  // Shows that a failed bake may leave the scene partly changed: the File entry has been added
  // although the error was thrown.
  ASSERT_EQ(scene.Children[0].Children.size(), 1u);
  EXPECT_EQ(attrText(scene.Children[0].Children[0], "fileId"), "1");
  // No ids at all: file 1, group 1, pieces from 2; defaults 1 and 255 for the terrain.
  scene = parseXML("<i3D><Files/><Scene><TerrainTransformGroup/></Scene></i3D>");
  EXPECT_EQ(bake().value("pieces", -1), 2);
  EXPECT_EQ(attrText(group(), "nodeId"), "1");
  EXPECT_EQ(attrText(group().Children[0], "nodeId"), "2");
  // The image is all zeros, so only the 0.03 that the script adds to the terrain height remains.
  EXPECT_EQ(attrText(group().Children[0], "translation"), "0.50000000 0.03000000 0.00000000");
  // Ids that leave no room for the new nodes.
  scene = parseXML("<i3D><Files/><Scene><TerrainTransformGroup nodeId=\"9223372036854775806\"/></Scene></i3D>");
  // The highest id is one below the largest signed 64-bit number. That leaves a single id, but the
  // group and its two pieces need three.
  EXPECT_EQ(bakeError(), "Source map's ids are too large.");
}

// A RoadPieces.lua whose build runs this body (with the build's arguments in scope).
std::vector<testzip::File> piecesDoing(const std::string& body) {
  return withEntry(testroad::standInFiles(), testroad::kPieces,
                   "RoadPieces = {}\nfunction RoadPieces.build(root, parent, samples, width, settings, heightAt)\n" +
                       body + "\nend\n");
}
std::vector<testzip::File> geometryDoing(const std::string& text) {
  return withEntry(testroad::standInFiles(), testroad::kGeometry, text);
}

// Runs scripts that fail, loop, eat memory or reach outside the sandbox. The start of each message
// tells the stage: loading a script, sampling a road or building its pieces.
TEST_F(RoadBaking, ScriptFailuresAndSandboxLimits) {
  roads({testroad::straightRoad(0, 2)});
  // The io.open case tries to create this file, so its absence afterwards shows that the call had
  // no effect.
  const std::string marker = (dir / "ran").string();
  struct Case {
    const char* what;
    std::vector<testzip::File> files;
    std::string error;  // a prefix of the message
  };
  const std::vector<Case> cases = {
      {"endless loop", testroad::standInFiles(Hostile::endlessLoop), "road pieces: Road Builder scripts ran too long"},
      {"endless loop while sampling",
       geometryDoing("RoadGeometry = {sampleCenterline = function() while true do end end}"),
       "road samples: Road Builder scripts ran too long"},
      {"endless loop while loading", geometryDoing("while true do end"),
       "Road Builder scripts/RoadGeometry.lua: Road Builder scripts ran too long"},
      {"endless memory", testroad::standInFiles(Hostile::endlessMemory), "road pieces: not enough memory"},
      {"os.execute", testroad::standInFiles(Hostile::osExecute),
       "road pieces: scripts/RoadPieces.lua:2: attempt to index global 'os' (a nil value)"},
      {"io.open", piecesDoing("io.open('" + marker + "', 'w')"),
       "road pieces: scripts/RoadPieces.lua:3: attempt to index global 'io' (a nil value)"},
      {"bytecode", testroad::standInFiles(Hostile::bytecode),
       "Road Builder scripts/RoadPieces.lua: precompiled chunks are not loaded"},
      {"syntax error", geometryDoing("RoadGeometry = {"),
       "Road Builder scripts/RoadGeometry.lua: scripts/RoadGeometry.lua:1: unexpected symbol near '<eof>'"},
      {"error while loading", geometryDoing("error('broken release')"),
       "Road Builder scripts/RoadGeometry.lua: scripts/RoadGeometry.lua:1: broken release"},
      {"no geometry table", geometryDoing("RoadGeometry = 5"), "Road Builder geometry functions weren't found."},
      {"geometry table behind a metatable",
       geometryDoing("RoadGeometry = setmetatable({}, {__index = function() return function() return {} end end})"),
       "road samples: attempt to call a nil value"},
      {"error object", geometryDoing("RoadGeometry = {sampleCenterline = function() error({}) end}"),
       "road samples: (error object is a table value)"},
      {"height of a text", piecesDoing("heightAt('north', 1)"), "road pieces: scripts/RoadPieces.lua:3: bad argument #1 to 'heightAt' (number expected, got string)"},
      {"height without z", piecesDoing("heightAt(1)"), "road pieces: scripts/RoadPieces.lua:3: bad argument #2 to 'heightAt' (number expected, got no value)"},
      {"one sample", geometryDoing("RoadGeometry = {sampleCenterline = function() return {{x = 0, z = 0}} end}"),
       "A saved road has fewer than two valid samples."},
      {"samples not a table", geometryDoing("RoadGeometry = {sampleCenterline = function() return 'ab' end}"),
       "A saved road has fewer than two valid samples."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The digests are computed from the altered scripts, so these get past the archive check and
    // really run.
    mod(c.files);
    // Far below the default budget, so the endless loops end quickly, yet enough for the other
    // cases to reach their own error.
    const std::string e = bakeError(2'000'000);
    EXPECT_EQ(e.substr(0, c.error.size()), c.error) << e;
  }
  EXPECT_FALSE(fs::exists(marker));
  // This path lies outside the test's folder and TearDown doesn't delete it. A file left there
  // makes the test fail on later runs too.
  EXPECT_FALSE(fs::exists("/tmp/road-mod-ran"));

  // The RoadPieces table exists but has no build function, so loading succeeds and only the call
  // fails.
  mod(withEntry(testroad::standInFiles(), testroad::kPieces, "RoadPieces = {}"));
  EXPECT_EQ(bakeError(), "road pieces: attempt to call a nil value");
}

// Checks the values read from roadBuilder.xml. The mod is the regular one, so a refusal comes from
// the saved road and not from the scripts.
TEST_F(RoadBaking, SavedRoadChecks) {
  mod(testroad::standInFiles());
  const std::string noWidth = "A saved road has no valid width.";
  const std::string fewSamples = "A saved road has fewer than two valid samples.";
  const std::vector<std::pair<Road, std::string>> cases = {
      {testroad::straightRoad(0, 2, 0, "0"), noWidth},
      {testroad::straightRoad(0, 2, 0, "-3"), noWidth},
      {testroad::straightRoad(0, 2, 0, "abc"), noWidth},
      {testroad::straightRoad(0, 2, 0, "-"), noWidth},
      {testroad::straightRoad(0, 2, 0, "nan"), noWidth},
      {{"6", {{"1", "1"}}}, fewSamples},
      {{"6", {}}, fewSamples},
      // Missing and unreadable coordinates arrive as NaN, which the stand-in drops.
      {{"6", {{"1", "-"}, {"abc", "2"}, {"3", "1e999"}}}, fewSamples},
      // The width is checked only once the samples are good.
      {{"abc", {{"1", "1"}}}, fewSamples},
  };
  for (const auto& [road, error] : cases) {
    SCOPED_TRACE(testroad::roadBuilderXML({road}));
    // A good road comes first, so the error shows that the second road is checked as well and that
    // one good road doesn't make up for a bad one.
    roads({testroad::straightRoad(0, 1), road});
    EXPECT_EQ(bakeError(), error);
  }
  // A road element of any name, points of any name; other content is ignored.
  testutil::put(save / "roadBuilder.xml",
                "<r><settings/><spline width=\"2\" extra=\"1\"><p x=\"0\" z=\"0\"/><q x=\"0\" z=\"3\">t</q></spline></r>");
  EXPECT_EQ(bakeError(), fewSamples);  // <settings/> is a road too, without points
  testutil::put(save / "roadBuilder.xml", "<r><spline width=\"2\"><p x=\"0\" z=\"0\"/><q x=\"0\" z=\"3\"/></spline></r>");
  // The road goes from z = 0 to 3, which gives three pieces; the element names play no part.
  EXPECT_EQ(bake().value("pieces", -1), 3);
}

// Sets the transforms of a single piece by hand and checks the angles or the refusal. Direction
// (2, 1, 0) rises 1 over a run of 2, so the pitch is -atan(1/2), about -26.565 degrees, and the
// turn towards +x is 90. An up vector parallel to the direction gives no side vector, and so no
// orientation.
TEST_F(RoadBaking, PieceOrientationAndTransforms) {
  // One road means that the build function runs once, so a case makes exactly one piece.
  roads({testroad::straightRoad(0, 1)});
  const std::string orientation = "Invalid road orientation.";
  const std::string nonFinite = "Road contains a non-finite transform.";
  struct Case {
    std::string body;      // after: local p = clone() setTranslation(p, 12.5, 3.25, -7) setScale(p, 1, 2, 3)
    std::string rotation;  // or the error
  };
  const std::vector<Case> cases = {
      {"setDirection(p, 1, 0, 0, 0, 1, 0)", "0.00000000 90.00000000 0.00000000"},
      {"setDirection(p, 0, 0, 1, 0, 1, 0)", "0.00000000 -0.00000000 0.00000000"},
      {"setDirection(p, 0, 0, -1, 0, 1, 0)", "180.00000000 -0.00000000 180.00000000"},
      {"setDirection(p, 1, 0, 1, 0, 1, 0)", "0.00000000 45.00000000 0.00000000"},
      // Any length of up vector or direction gives the same rotation.
      {"setDirection(p, 3, 0, 3, 0, 0.001, 0)", "0.00000000 45.00000000 0.00000000"},
      // (w's z is 0 * -s_y - 0 * s_x = -0 here, so rx is atan2(-0, 1).)
      {"setDirection(p, 0, 0, 2, 1, 1, 0)", "-0.00000000 -0.00000000 -45.00000000"},
      {"setDirection(p, 0, 0, 1, 5, 5, 0)", "-0.00000000 -0.00000000 -45.00000000"},
      // Along world x on a slope the pitch is kept (ry is +-90, so it goes into rx).
      {"setDirection(p, 2, 1, 0, 0, 1, 0)", "-26.56505118 90.00000000 0.00000000"},
      {"setDirection(p, -2, 1, 0, 0, 1, 0)", "-26.56505118 -90.00000000 -0.00000000"},
      {"setDirection(p, 0, 1, 0, 0, 1, 0)", orientation},
      {"setDirection(p, 0, 3, 0, 0, -2, 0)", orientation},
      {"setDirection(p, 0, 0, 0, 0, 1, 0)", orientation},
      {"setDirection(p, 1e-9, 0, 0, 0, 1, 0)", orientation},
      {"setDirection(p, 1, 0, 0, 0, 0, 0)", orientation},
      {"", nonFinite},                                   // never given a direction
      {"setDirection(p, 1, 0, 0)", nonFinite},           // no up vector
      {"setDirection(p, 1, 0, 0/0, 0, 1, 0)", nonFinite},
      {"setDirection(p, math.huge, 0, 0, 0, 1, 0)", nonFinite},
      {"setDirection(p, 1, 0, 0, 0, 1, 0) p.x = nil", nonFinite},  // never given a translation
      {"setDirection(p, 1, 0, 0, 0, 1, 0) p.y = '3'", nonFinite},  // a text is not a number
      {"setDirection(p, 1, 0, 0, 0, 1, 0) setScale(p, 1, math.huge, 1)", nonFinite},
      {"setDirection(p, 1, 0, 0, 0, 1, 0) recorded[2] = 5", "Road contains an invalid piece."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Starts from a scene without earlier additions, so group() finds the one from this case.
    scene = parseXML(kScene);
    mod(piecesDoing("local p = clone() setTranslation(p, 12.5, 3.25, -7) setScale(p, 1, 2, 3) " + c.body));
    // Serves both kinds of case. If a piece that should be refused is accepted, its angles differ
    // from the error text; if a good one is refused, the message differs from the angles. Either
    // way the comparison fails.
    try {
      EXPECT_EQ(bake().value("pieces", -1), 1);
      ASSERT_EQ(group().Children.size(), 1u);
      EXPECT_EQ(attrText(group().Children[0], "rotation"), c.rotation);
      EXPECT_EQ(attrText(group().Children[0], "translation"), "12.50000000 3.25000000 -7.00000000");
      EXPECT_EQ(attrText(group().Children[0], "scale"), "1.00000000 2.00000000 3.00000000");
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.rotation);
    }
  }
}

// The script puts another value in place of the list of recorded pieces. The bake then succeeds
// with no pieces, but still adds the File entry and an empty group.
TEST_F(RoadBaking, ReplacedRecordedListGivesNoPieces) {
  roads({testroad::straightRoad(0, 3), testroad::straightRoad(0, 2, 4)});
  mod(testroad::standInFiles(Hostile::recordedReplaced));
  const auto figures = bake();
  // Counts the saved roads, whether or not pieces came out of them.
  EXPECT_EQ(figures.value("roads", -1), 2);
  EXPECT_EQ(figures.value("pieces", -1), 0);
  EXPECT_EQ(attrText(scene.Children[0].Children.back(), "fileId"), "8");
  EXPECT_EQ(attrText(group(), "name"), "Ostrevane_exportedRoads");
  EXPECT_TRUE(group().Children.empty());
}

// Looks at what is shared between the roads of one bake: the scripts' global variables and the
// instruction budget.
TEST_F(RoadBaking, OneInterpreterServesAllRoads) {
  // Scripts keep state between roads, and the budget counts over all of them.
  roads({testroad::straightRoad(0, 1), testroad::straightRoad(0, 1, 2), testroad::straightRoad(0, 1, 4)});
  mod(piecesDoing("calls = (calls or 0) + 1 for i = 1, calls do local p = clone() setTranslation(p, 0, 0, 0) "
                  "setScale(p, 1, 1, 1) setDirection(p, 0, 0, 1, 0, 1, 0) end"));
  // The counter goes 1, 2, 3 over the three roads and each call makes that many pieces, 6 in all.
  // A new interpreter for each road would give 3.
  EXPECT_EQ(bake().value("pieces", -1), 6);
  scene = parseXML(kScene);
  // The loop costs at least 3000 instructions per road. Three roads stay within the budget of
  // 20,000, while ten need at least 30,000 and run out, although none of them would do so alone.
  mod(piecesDoing("for i = 1, 3000 do end"));
  EXPECT_EQ(bake(20'000).value("pieces", -1), 0);
  scene = parseXML(kScene);
  std::vector<Road> ten(10, testroad::straightRoad(0, 1));
  // Only the roads change; the archive and its digests from the step before are used again.
  roads(ten);
  EXPECT_EQ(bakeError(20'000), "road pieces: Road Builder scripts ran too long");
}
}  // namespace
}  // namespace ov::saves
