/*
 * Checks the fuel-station model from both ends: the files that a worldFuelModel request leaves on
 * disk, and the meshes straight from wfModelMeshes. The fixture gives each test a temporary game
 * folder, so the first request always has to write the model. The first test then parses the scene
 * and compares it row by row with a table kept apart from the one in the code, so a change there
 * must be repeated here. The second counts faces and their directions.
 */
#include "world/maps/fuel_model.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <pugixml.hpp>
#include "base/files.h"
#include "platform/test_env.h"
#include "shell/config.h"
#include "world/bus_handlers.h"
#include "world/tile/kit/shapes_file.h"
namespace ov::world {
namespace {

// The order of the members matters: each path is built from the member above it.
struct FuelModel : ::testing::Test {
  platform::testing::TempDir dir;
  fs::path game = dir.path() / "game";
  fs::path ex = shell::vornFolder(game);
  // Runs the real request handler and returns its only field as "name=value". Settings and
  // position stay empty, since this request uses neither.
  std::string ask() {
    bridge::Request req;
    req.Kind = "worldFuelModel";
    bridge::Response r;
    handleWorldEnv(game, r, shell::Config{}, req);
    EXPECT_EQ(r.Fields.size(), 1u);
    return r.Fields.at(0).name + "=" + r.Fields.at(0).value;
  }
};

TEST_F(FuelModel, WrittenOnceAndNamed) {
  EXPECT_EQ(ask(), "i3d=world/props/fuel2/fuel.i3d");
  fs::path d = ex / "world" / "props" / "fuel2";
  ASSERT_TRUE(fs::is_regular_file(d / "fuel.i3d"));
  EXPECT_EQ(tile::wsShapesFileParts(d / "fuel.i3d.shapes"), 8);
  // Needs the xmllint program on the PATH; without it the shell's exit code is not 0 and the test
  // fails.
  EXPECT_EQ(std::system(("xmllint --noout '" + (d / "fuel.i3d").string() + "'").c_str()), 0);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((d / "fuel.i3d").c_str()));
  std::vector<std::string> mats;
  for (auto m : doc.select_nodes("//Materials/Material")) mats.push_back(m.node().attribute("name").value());
  EXPECT_EQ(mats, (std::vector<std::string>{"fuelRoof", "fuelFascia", "fuelSteel", "fuelConcrete", "fuelPump",
                                            "fuelScreen", "fuelStripe", "fuelLight"}));
  EXPECT_STREQ(doc.select_node("//Material[@name='fuelConcrete']").node().attribute("diffuseColor").value(),
               "0.62 0.61 0.58 1");
  EXPECT_TRUE(doc.select_node("//Scene/TransformGroup[@name='ovwFuelStation']"));
  struct Row {
    std::string name, shapeId, materials;
    bool isStatic, shadows;
    std::string clip;
  } want[] = {{"fuelRoof", "1", "1", false, true, "1500"},      {"fuelFascia", "2", "2", false, true, "1500"},
              {"fuelPosts", "3", "3", true, true, "1000"},      {"fuelIslands", "4", "4", true, false, "800"},
              {"fuelPumps", "5", "5", true, true, "800"},       {"fuelScreens", "6", "6", false, false, "300"},
              {"fuelStripe", "7", "7", false, false, "600"},    {"fuelLights", "8", "8", false, false, "800"}};
  auto shapes = doc.select_nodes("//Scene//Shape");
  // Must stop the test on a mismatch, because the loop below indexes the eight rows of the table
  // without a check.
  ASSERT_EQ(shapes.size(), 8u);
  size_t i = 0;
  for (auto s : shapes) {
    auto n = s.node();
    auto& w = want[i++];
    EXPECT_EQ(n.attribute("name").value(), w.name);
    EXPECT_EQ(n.attribute("shapeId").value(), w.shapeId);
    EXPECT_EQ(n.attribute("materialIds").value(), w.materials) << w.name;
    // A missing "static" attribute passes as false here, whereas castsShadows must be written out
    // even when it is "false".
    EXPECT_EQ(std::string(n.attribute("static").value()) == "true", w.isStatic) << w.name;
    EXPECT_EQ(n.attribute("castsShadows").value(), std::string(w.shadows ? "true" : "false")) << w.name;
    EXPECT_EQ(n.attribute("clipDistance").value(), w.clip) << w.name;
  }
  // Found from then on: nothing is written again, even with the shapes file gone.
  fs::remove(d / "fuel.i3d.shapes");
  auto before = fs::last_write_time(d / "fuel.i3d");
  EXPECT_EQ(ask(), "i3d=world/props/fuel2/fuel.i3d");
  EXPECT_FALSE(fs::exists(d / "fuel.i3d.shapes"));
  EXPECT_EQ(fs::last_write_time(d / "fuel.i3d"), before);
}

TEST_F(FuelModel, Meshes) {
  auto ms = wfModelMeshes();
  ASSERT_EQ(ms.size(), 8u);
  // Faces (two triangles per piece) and which way they look, per mesh.
  struct Want {
    bool solid;
    // A face is split into pieces of at most 4 m. The fascia's 14.2 m sides give 4 pieces, its 9.2
    // m sides 3, and the bottom 4 x 3 = 12. A post 5.2 m high gives 2 pieces on each of 4 sides,
    // so four posts have 32.
    size_t quads;
    int up, down;  // quads facing straight up / down; the rest are sides
  } want[] = {
      {false, 12, 12, 0},  // roof top: 14 x 9 m in 4 m pieces = 4 x 3
      {false, 4 + 4 + 3 + 3 + 12, 0, 12},  // fascia: sides and bottom
      {true, 4 * 4 * 2, 0, 0},
      {true, 2 * (3 + 3 + 1 + 1 + 3 + 3), 6, 6},
      {true, 4 * 6, 4, 4},
      {false, 8 * 4, 0, 0},
      {false, 4 * 4, 0, 0},
      {false, 8, 0, 8},
  };
  for (size_t i = 0; i < ms.size(); i++) {
    auto& m = *ms[i];
    EXPECT_EQ(m.ID, int64_t(i + 1));
    EXPECT_EQ(m.Solid, want[i].solid) << m.Name;
    // Two triangles per quad make six indices.
    EXPECT_EQ(m.Idx.size(), want[i].quads * 6) << m.Name;
    int up = 0, down = 0;
    // Each quad has four vertices of its own with one shared normal, so looking at every fourth
    // normal counts each quad once.
    for (size_t v = 0; v < m.N.size(); v += 4) up += m.N[v][1] > 0.99f, down += m.N[v][1] < -0.99f;
    EXPECT_EQ(up, want[i].up) << m.Name;
    EXPECT_EQ(down, want[i].down) << m.Name;
  }
  // The roof face at 5.86 m, the light panels' faces at 5.18 m.
  for (auto& p : ms[0]->P) EXPECT_FLOAT_EQ(p[1], 5.86f);
  for (auto& p : ms[7]->P) EXPECT_FLOAT_EQ(p[1], 5.18f);
}
}  // namespace
}  // namespace ov::world
