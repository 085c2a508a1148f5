// A scene and its shapes file written together must agree: every shapeId names
// a record, every fileId a listed file, every materialId a material.
#include <pugixml.hpp>

#include <set>

#include <gtest/gtest.h>

#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/shapes_test_util.h"
#include "world/tile/test_util.h"
#include "world/tile/kit/tile_files.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ov::tile {
namespace {

using namespace testutil;

// Six small scenes are built in memory, and each is written as a shapes file and a scene XML into
// its own temp folder. tri and quad make the meshes, at places one under a material, and scenes
// groups them into cases. FilesAgree then decodes the shapes file into a map from record id to
// name, parses the XML, and checks the ids of one against the other. A mesh may be placed by
// several nodes, so records are counted by meshes and Shape elements by nodes.
struct Scene {
  const char* what;
  std::vector<std::shared_ptr<wsMesh>> meshes;
  std::vector<wsMaterial> mats;
  std::vector<wsNode> nodes;
};

std::shared_ptr<wsMesh> tri(const char* name, int64_t id) {
  auto m = std::make_shared<wsMesh>(name, id);
  m->addVert({0, 0, 0}, {0, 1, 0}, {0, 0});
  m->addVert({1, 0, 0}, {0, 1, 0}, {1, 0});
  m->addVert({0, 0, 1}, {0, 1, 0}, {0, 1});
  m->Idx = {0, 2, 1};
  return m;
}

// Two triangles share the diagonal from corner 0 to corner 2. Only tan differs between callers,
// and the test later expects it to show in the record's flags.
std::shared_ptr<wsMesh> quad(const char* name, int64_t id, bool tan) {
  auto m = std::make_shared<wsMesh>(name, id);
  m->Tan = tan;
  m->addVert({0, 0, 0}, {0, 0, 1}, {0, 0});
  m->addVert({2, 0, 0}, {0, 0, 1}, {1, 0});
  m->addVert({2, 2, 0}, {0, 0, 1}, {1, 1});
  m->addVert({0, 2, 0}, {0, 0, 1}, {0, 1});
  m->Idx = {0, 1, 2, 0, 2, 3};
  return m;
}

// mat is the zero-based index into the scene's mats. Static is always the opposite of hidden, so a
// node is never both.
wsNode at(std::shared_ptr<wsMesh> m, int64_t mat, bool hidden = false) {
  wsNode n;
  n.Mesh = std::move(m);
  n.Material = mat;
  n.Hidden = hidden;
  n.Static = !hidden;
  return n;
}

// Meshes are shared pointers, so one mesh can stand in the mesh list once and be used by several
// nodes. The lit pair appears with its base hidden in one scene and shown in another, and one _gb
// mesh appears without any base.
std::vector<Scene> scenes() {
  auto t = tri("one", 1), q = quad("quad", 2, false), tq = quad("bumpy", 3, true);
  auto base = tri("windowsLit", 4), layer = tri("windowsLit_gb", 5), lone = quad("xmasLit_gb", 6, false);
  std::vector<wsMaterial> three = {
      {.Name = "colour", .Color = "0.3 0.3 0.3 1"},
      {.Name = "textured", .Texture = "ground.dds", .Glow = "ground_glow.dds", .Normal = "ground_n.dds", .Blend = true},
      {.Name = "shaded", .Texture = "ground.dds", .Shader = "$data/shaders/x.xml", .ShaderVar = "v",
       .Params = {{"k", "1 0 0 0"}}, .Gloss = "g.dds"},
  };
  // In "three material forms" the quad is placed twice, under materials 1 and 2, so three records
  // must serve four Shape elements.
  return {
      {"one triangle", {t}, {{.Name = "m"}}, {at(t, 0)}},
      {"quad with normals and uvs", {q}, {{.Name = "m", .Texture = "q.dds"}}, {at(q, 0)}},
      {"mesh with tangents", {tq}, {{.Name = "n", .Texture = "a.dds", .Normal = "a_n.dds"}}, {at(tq, 0)}},
      {"three material forms", {t, q, tq}, three, {at(t, 0), at(q, 1), at(tq, 2), at(q, 2)}},
      {"night layer nested", {base, layer, t}, three, {at(base, 0, true), at(layer, 1), at(t, 2)}},
      {"hidden groups", {base, layer, lone}, three, {at(base, 0), at(layer, 1), at(lone, 1)}},
  };
}

TEST(TileScene, FilesAgree) {
  TempDir dir;
  int n = 0;
  for (auto& s : scenes()) {
    SCOPED_TRACE(s.what);
    fs::path folder = dir / ("t" + std::to_string(n++));
    fs::create_directory(folder);
    wtWriteFile(folder / "tile.i3d.shapes", writeI3DShapesBytes(s.meshes, 77));
    wtWriteFile(folder / "tile.i3d", writeTileI3D("tile", "tile.i3d.shapes", s.mats, s.nodes));
    EXPECT_EQ(wsShapesFileParts(folder / "tile.i3d.shapes"), int64_t(s.meshes.size()));
    EXPECT_EQ(wsShapesFileParts(folder / "tile.i3d.shapes"), int64_t(s.meshes.size())) << "through the cache";
    // Where the tool is absent this check is skipped, and the parser below still has to accept the
    // file.
    if (haveTool("/usr/bin/xmllint")) {
      auto r = runCmd("/usr/bin/xmllint --noout '" + (folder / "tile.i3d").string() + "'");
      EXPECT_EQ(r.status, 0) << r.out;
    }

    // Shape ids and names of the records.
    auto u = unscramble(readBytes(folder / "tile.i3d.shapes"));
    std::map<uint32_t, std::string> records;
    for (auto& r : u.records) {
      uint32_t len = u32at(r, 0);
      // The id follows a length-prefixed name padded to four bytes. For "one" the length 3 pads to
      // 4 and the id is at byte 8; for "bumpy" 5 pads to 8 and the id is at byte 12.
      uint32_t id = u32at(r, 4 + ((len + 3) & ~3u));
      records[id] = r.substr(4, len);
      // The flags stand 32 bytes after the id, so they move with the padded name as well.
      uint32_t flags = u32at(r, 4 + ((len + 3) & ~3u) + 4 + 16 + 12);
      bool tan = false;
      for (auto& m : s.meshes)
        if (uint32_t(m->ID) == id) tan = m->Tan;
      EXPECT_EQ(flags, tan ? 0x83u : 3u);
    }

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((folder / "tile.i3d").c_str()));
    auto root = doc.child("i3D");
    EXPECT_STREQ(root.child("Shapes").attribute("externalShapesFile").value(), "tile.i3d.shapes");
    std::set<int> fileIds, materialIds, nodeIds;
    for (auto f : root.child("Files").children("File")) EXPECT_TRUE(fileIds.insert(f.attribute("fileId").as_int()).second);
    // With n distinct ids, finding every number from 1 to n leaves no room for a gap or a stray
    // id.
    for (int i = 1; i <= int(fileIds.size()); ++i) EXPECT_TRUE(fileIds.count(i)) << "file ids run 1, 2, 3 …";
    for (auto m : root.child("Materials").children("Material")) {
      materialIds.insert(m.attribute("materialId").as_int());
      if (auto c = m.attribute("customShaderId")) {
        EXPECT_TRUE(fileIds.count(c.as_int()));
      }
      // Every child is looked at whatever its element name, so any kind of texture reference is
      // covered.
      for (auto ref : m.children()) {
        if (auto f = ref.attribute("fileId")) {
          EXPECT_TRUE(fileIds.count(f.as_int())) << ref.name();
        }
      }
    }
    // A repeated materialId would shrink the set, so equal sizes also prove the ids distinct.
    EXPECT_EQ(materialIds.size(), s.mats.size());
    int shapes = 0;
    // The search takes elements at any depth, which brings in nested layers. Those that are not
    // shapes still add their ids to the check for distinct ids.
    for (auto x : root.select_nodes("//*[@nodeId]")) {
      auto e = x.node();
      EXPECT_TRUE(nodeIds.insert(e.attribute("nodeId").as_int()).second) << "node ids distinct";
      if (std::string(e.name()) != "Shape") continue;
      ++shapes;
      uint32_t sid = e.attribute("shapeId").as_uint();
      // This must stop the test, because the lookup by sid below would otherwise insert an empty
      // record.
      ASSERT_TRUE(records.count(sid)) << "shape " << sid << " has a record";
      EXPECT_EQ(records[sid], e.attribute("name").value());
      EXPECT_TRUE(materialIds.count(e.attribute("materialIds").as_int()));
    }
    EXPECT_EQ(shapes, int(s.nodes.size()));
    // The set is sorted, so its first entry is the lowest id and its last the highest.
    EXPECT_EQ(*nodeIds.begin(), 1);
    EXPECT_EQ(*nodeIds.rbegin(), int(nodeIds.size())) << "node ids run without gaps";
  }
}

}  // namespace
}  // namespace ov::tile
