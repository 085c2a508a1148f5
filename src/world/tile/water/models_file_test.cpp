// The shared water models and their sheets: colour cells, box and cone counts, the beam's
// fade, the glow map's lamps, the scene's nodes and one set of bytes for every caller.
#include "world/tile/water/models_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/water/sheets.h"
namespace ov::tile {
namespace {

// Checks the shared water models at several levels: the helpers that place colour cells and boxes,
// the finished meshes, the painted sheets, and the encoded files that go into a shared set. The
// first cases derive the expected geometry by plain arithmetic. The later ones read the pictures
// held by wa3ModTextures and compare them with what wa3AddShared stores, so a change to the paint,
// the mesh order or the file names shows up here.
TEST(WaterModels, CellMiddlesOfTheModelSheet) {
  struct Case {
    int64_t cell;
    float u, v;
  };
  // Cells run left to right, then down, so cell c has column c % 4 and row c / 4. Cell 6 is column
  // 2, row 1, and its middle is (2.5 / 4, 1.5 / 4) = (0.625, 0.375).
  for (const Case& c : {Case{0, 0.125f, 0.125f}, Case{12, 0.125f, 0.875f}, Case{15, 0.875f, 0.875f}, Case{6, 0.625f, 0.375f}}) {
    EXPECT_EQ(wmUV(c.cell), (w3UV{c.u, c.v})) << c.cell;
  }
}

TEST(WaterModels, BoxIsSixOutwardQuads) {
  wsMesh m;
  wmBox(m, 7, -1, 2, 0, 1, 3, 5);
  ASSERT_EQ(m.P.size(), 24u);
  ASSERT_EQ(m.Idx.size(), 36u);
  for (size_t t = 0; t < m.Idx.size(); t += 3) {
    const auto& a = m.P[m.Idx[t]];
    const auto& b = m.P[m.Idx[t + 1]];
    const auto& c = m.P[m.Idx[t + 2]];
    const std::array<float, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product of two triangle edges gives the side the winding faces; its dot product
    // with the stored normal must be positive, or lighting and winding would disagree.
    const std::array<float, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const auto& want = m.N[m.Idx[t]];
    EXPECT_GT(n[0] * want[0] + n[1] * want[1] + n[2] * want[2], 0) << "triangle " << t / 3;
    // Every face lies outward of the box's centre along its normal.
    const float cx = (a[0] + b[0] + c[0]) / 3 - 0.5f, cy = (a[1] + b[1] + c[1]) / 3 - 0.5f, cz = (a[2] + b[2] + c[2]) / 3 - 4;
    EXPECT_GT(cx * want[0] + cy * want[1] + cz * want[2], 0) << "triangle " << t / 3;
  }
  for (const auto& uv : m.UV) EXPECT_EQ(uv, wmUV(7));
}

TEST(WaterModels, FourMeshesInFileOrder) {
  const auto meshes = wa3ModelMeshes();
  ASSERT_EQ(meshes.size(), 4u);
  struct Want {
    const char* name;
    int64_t id;
    size_t tris;
  };
  // Ferry: two hull bands of 12 quads, then 32 boxes; beams 40 quads; the arm 10 boxes; the post 6.
  const Want want[] = {{"wa3_ferry", 1, 2 * 12 * 2 + 32 * 12}, {"wa3_beam", 2, 80}, {"wa3_gate", 3, 120}, {"wa3_gatepost", 4, 72}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(meshes[i]->Name, want[i].name);
    EXPECT_EQ(meshes[i]->ID, want[i].id);
    EXPECT_EQ(meshes[i]->Idx.size() / 3, want[i].tris) << want[i].name;
    EXPECT_FALSE(meshes[i]->Solid);
  }
  // The cones start 0.6 m out with radius 0.4 and end 140 m out with radius 9.
  float far = 0, wide = 0;
  // The beams run along x, so the largest |x| is their reach and the distance from the x axis is
  // their radius.
  for (const auto& p : meshes[1]->P) {
    far = std::max(far, std::abs(p[0]));
    wide = std::max(wide, std::hypot(p[1], p[2]));
  }
  EXPECT_FLOAT_EQ(far, 140);
  EXPECT_NEAR(wide, 9, 1e-5);
}

TEST(WaterModels, BeamFadesAndGlowMapLightsOnlyTheLamps) {
  const auto& s = wa3ModTextures();
  ASSERT_EQ(s.beam.W, 64);
  ASSERT_EQ(s.beam.H, 64);
  // Alpha falls along x near the middle row. A straight fade from 107 to 16 over 63 steps gives
  // 107 - 91 * 31 / 63 = 62.2 at x = 31, hence 62.
  EXPECT_EQ(s.beam.at(0, 31)[3], 107);
  EXPECT_EQ(s.beam.at(63, 31)[3], 16);
  EXPECT_EQ(s.beam.at(31, 31)[3], 62);
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(s.beam.at(x, 0)[3], 0);
    EXPECT_EQ(s.beam.at(x, 63)[3], 0);
    EXPECT_EQ(s.beam.at(x, 20)[0], 255);
    EXPECT_EQ(s.beam.at(x, 20)[1], 246);
    EXPECT_EQ(s.beam.at(x, 20)[2], 214);
  }
  ASSERT_EQ(s.modlit.W, 256);
  const auto rgb = [](const uint8_t* p) { return std::array<int, 3>{p[0], p[1], p[2]}; };
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // A cell is 64 pixels wide, so pixel (70, 130) lies in row 2, column 1, which is cell 9, a
      // lamp.
      const int c = (y / 64) * 4 + x / 64;
      const bool lamp = c == 9 || c == 12 || c == 13 || c == 14;
      const auto want = lamp ? rgb(s.mod.at(x, y)) : std::array<int, 3>{0, 0, 0};
      ASSERT_EQ(rgb(s.modlit.at(x, y)), want) << x << "," << y;
    }
  }
  EXPECT_EQ(s.mod.at(64 + 10, 128 + 10)[0], 255);  // warm white lamp
  EXPECT_EQ(s.mod.at(0, 64)[1], 236);              // first white stripe
  EXPECT_EQ(s.mod.at(10, 64)[1], 30);              // then red
}

TEST(WaterModels, SharedSetGetsSevenFilesOnceForEverySet) {
  wl3SharedSet a, b;
  const auto names = wa3AddShared(a);
  const std::vector<std::string> want{"wa3_atlas",      "wa3_beam",          "wa3_lit",  "wa3_mod",
                                      "wa3_models.i3d", "wa3_models.i3d.shapes", "wa3_modlit"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(wa3AddShared(b), want);
  ASSERT_EQ(a.files.size(), 7u);
  EXPECT_EQ(a.src.size(), 5u);
  EXPECT_EQ(a.files, b.files);
  EXPECT_EQ(a.src.at("wa3_mod").Pix, wa3ModTextures().mod.Pix);

  const std::string& scene = a.files.at("wa3_models.i3d");
  EXPECT_NE(scene.find("ovwWaterModels"), std::string::npos);
  EXPECT_NE(scene.find("wa3_models.i3d.shapes"), std::string::npos);
  EXPECT_NE(scene.find("alphaBlending=\"true\""), std::string::npos);
  size_t shapes = 0, shadows = 0, clip = 0;
  // The blank after Shape keeps a longer tag name such as Shapes from being counted. The search
  // restarts one character on so that it doesn't find the same tag again.
  for (size_t at = scene.find("<Shape "); at != std::string::npos; at = scene.find("<Shape ", at + 1)) {
    const std::string line = scene.substr(at, scene.find('>', at) - at);
    ++shapes;
    clip += line.find("clipDistance=\"4000\"") != std::string::npos;
    shadows += line.find("castsShadows=\"true\"") != std::string::npos;
    EXPECT_EQ(line.find("static="), std::string::npos) << line;
    if (line.find("\"wa3_beam\"") != std::string::npos) EXPECT_NE(line.find("castsShadows=\"false\""), std::string::npos);
  }
  EXPECT_EQ(shapes, 4u);
  EXPECT_EQ(clip, 4u);
  EXPECT_EQ(shadows, 3u);

  // Stored rows are reversed: the sand cell at the source's top left is the bottom left.
  const ddsImage atlas = decodeDDS(a.files.at("wa3_atlas"));
  ASSERT_EQ(atlas.W, 256);
  const ddsImage& src = a.src.at("wa3_atlas");
  double diff = 0, other = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Source row y is stored as row 255 - y. The second sum leaves out the reversal, and its
      // lower bound proves that the first check can't pass on unreversed rows.
      diff += std::abs(atlas.at(x, 255 - y)[0] - src.at(x, y)[0]);
      other += std::abs(atlas.at(x, y)[0] - src.at(x, y)[0]);
    }
  }
  EXPECT_LT(diff / 4096, 6);
  EXPECT_GT(other / 4096, 20);
  const ddsImage beam = decodeDDS(a.files.at("wa3_beam"));
  // Stored row 32 is source row 31 and stored row 63 is source row 0; the margin of 4 allows for
  // encoding loss.
  EXPECT_NEAR(beam.at(0, 32)[3], 107, 4);
  EXPECT_NEAR(beam.at(0, 63)[3], 0, 4);
}

}  // namespace
}  // namespace ov::tile
