// The surface material pass: kind meshes merged onto the shared sheet, fallback materials
// dropped, road pieces mapped into whole cells and cut at the cell repetitions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "world/tile/streets/stages.h"
#include "world/tile/streets/surfaces.h"
namespace ov::tile {
namespace {

// A flat road piece w metres wide (x) and l long (z), u running 0 … 1 across and v one
// unit per 10 m along.
std::shared_ptr<wsMesh> roadPiece(const std::string& name, double w, double l, double x0 = 0) {
  auto m = std::make_shared<wsMesh>(name, 7);
  const double vs = l / 10;
  m->addVert({float(x0), 0, 0}, {0, 1, 0}, {0, 0});
  m->addVert({float(x0 + w), 0, 0}, {0, 1, 0}, {1, 0});
  m->addVert({float(x0 + w), 0, float(l)}, {0, 1, 0}, {1, float(vs)});
  m->addVert({float(x0), 0, float(l)}, {0, 1, 0}, {0, float(vs)});
  m->Idx = {0, 2, 1, 0, 3, 2};
  return m;
}

wsNode nodeOf(std::shared_ptr<wsMesh> m, int64_t mat) {
  wsNode n;
  n.Mesh = std::move(m);
  n.Material = mat;
  n.Static = true;
  n.ClipDist = 800;
  return n;
}

wsMaterial mat(const std::string& name, const std::string& tex) {
  wsMaterial m;
  m.Name = name, m.Texture = tex;
  return m;
}

wtTileIn d3() {
  wtTileIn t;
  t.Detail = 3, t.DetailSet = true;
  return t;
}

TEST(StreetSurfacePass, MergesTheKindMeshesOntoTheSharedSheet) {
  wl3SharedSet set;
  set.name = "_s3_abc";
  set.files["m3_surf"] = "x";
  std::vector<wsMaterial> mats{mat("asph", "asphalt3.dds"), mat("sett", "surf3_sett.dds"),
                               mat("dirt", "surf3_dirt.dds"), mat("spare", "spare.dds"), mat("grid", "x/surf3_grid.dds")};
  std::vector<wsNode> nodes{nodeOf(roadPiece("roads_asphalt3", 6, 20), 0), nodeOf(roadPiece("roads_surf3_sett", 6, 20), 1),
                            nodeOf(roadPiece("roads_surf3_dirt", 5, 20, 10), 2),
                            nodeOf(roadPiece("roads_surf3_cobbles", 5, 20), 4), nodeOf(roadPiece("walks3", 2, 20), 0)};
  auto r = ws3Apply(d3(), set, mats, nodes);
  ASSERT_TRUE(r.used);
  ASSERT_EQ(r.nodes.size(), 4u);
  EXPECT_EQ(r.nodes[0].Mesh->Name, "roads_asphalt3");
  EXPECT_EQ(r.nodes[1].Mesh->Name, "roads_surf3");
  EXPECT_EQ(r.nodes[1].Mesh->ID, 7);
  EXPECT_TRUE(r.nodes[1].Static);
  EXPECT_EQ(r.nodes[1].ClipDist, 800);
  EXPECT_EQ(r.nodes[2].Mesh->Name, "roads_surf3_cobbles");  // not a kind: passes through
  EXPECT_EQ(r.nodes[3].Mesh->Name, "walks3");
  // The two fallbacks went; the unused material of another texture stayed.
  std::vector<std::string> names;
  for (auto& m : r.mats) names.push_back(m.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"asph", "spare", "grid", "wm3_m3_surf"}));
  const wsMaterial& m = r.mats[size_t(r.nodes[1].Material)];
  EXPECT_EQ(m.Name, "wm3_m3_surf");
  EXPECT_EQ(m.Texture, "../_s3_abc/m3_surf.dds");
  EXPECT_EQ(m.Normal, "../_s3_abc/m3_surf_n.dds");
  EXPECT_EQ(m.Gloss, "../_s3_abc/m3_surf_g.dds");
  EXPECT_EQ(m.Spec, "0.2 1 0");
  EXPECT_EQ(r.mats[size_t(r.nodes[2].Material)].Name, "grid");
  EXPECT_EQ(r.nodes[3].Material, 0);
  // Both kinds' triangles landed in their own cells of the merged mesh.
  bool sett = false, dirt = false;
  for (const auto& uv : r.nodes[1].Mesh->UV) {
    sett = sett || (uv[0] > 5.0 / 8 && uv[0] < 6.0 / 8);
    dirt = dirt || (uv[0] > 7.0 / 8 && uv[0] < 1);
  }
  EXPECT_TRUE(sett && dirt);

  // Nothing changes without the sheet, below detail 3 or without a kind mesh.
  wl3SharedSet none;
  wtTileIn d2 = d3();
  d2.Detail = 2;
  std::vector<wsNode> plain{nodes[0], nodes[3]};
  for (auto [t, s, n] : {std::tuple{d3(), &none, &nodes}, {d2, &set, &nodes}, {d3(), &set, &plain}}) {
    auto u = ws3Apply(t, *s, mats, *n);
    EXPECT_FALSE(u.used);
    EXPECT_EQ(u.nodes.size(), n->size());
    EXPECT_EQ(u.mats.size(), mats.size());
  }
  // A tile that names another folder for the set (its Ultra variant) leads there.
  const auto u = ws3Apply(d3(), set, mats, nodes, "_s3u_abcr3");
  EXPECT_EQ(u.mats[size_t(u.nodes[1].Material)].Texture, "../_s3u_abcr3/m3_surf.dds");
}

TEST(StreetSurfacePass, RoadPiecesShowWholeCellsAcross) {
  struct Case {
    const char* what;
    const char* kind;
    double width;
    size_t tris;  // after the cuts
    double cutX;  // a cut line across, or -1
  } cases[] = {
      {"12 m of bricks: two cells, cut at the centre line", "bricks", 12, 6, 6},
      {"12 m of gravel: one cell over the whole width", "gravel", 12, 2, -1},
      {"6 m of sett: one cell", "sett", 6, 2, -1},
  };
  for (const auto& c : cases) {
    const int k = ws3KindIndex(c.kind);
    wsMesh dst("roads_surf3", 1);
    ws3Remap(*roadPiece("x", c.width, 24), k, dst);
    EXPECT_EQ(dst.Idx.size() / 3, c.tris) << c.what;
    bool cut = false;
    for (size_t i = 0; i < dst.P.size(); i++) {
      EXPECT_GE(dst.UV[i][0], float((k + 0.5 / 256) / 8)) << c.what;
      EXPECT_LE(dst.UV[i][0], float((k + 1 - 0.5 / 256) / 8)) << c.what;
      cut = cut || std::fabs(dst.P[i][0] - c.cutX) < 1e-4;
      EXPECT_GT(dst.N[i][1], 0.99f);
    }
    EXPECT_EQ(cut, c.cutX >= 0) << c.what;
    // Every emitted triangle still faces up.
    for (size_t t = 0; t + 2 < dst.Idx.size(); t += 3) {
      const auto &a = dst.P[dst.Idx[t]], &b = dst.P[dst.Idx[t + 1]], &d = dst.P[dst.Idx[t + 2]];
      const double ny = (b[2] - a[2]) * (d[0] - a[0]) - (b[0] - a[0]) * (d[2] - a[2]);
      EXPECT_GT(ny, 0) << c.what;
    }
  }
}

TEST(StreetSurfacePass, SameOffsetsOnEveryBuildAndBadIndicesSkipped) {
  auto piece = roadPiece("x", 6, 24, 3.3);
  wsMesh a("a", 1), b("b", 1);
  ws3Remap(*piece, 5, a);
  ws3Remap(*piece, 5, b);
  EXPECT_EQ(a.UV, b.UV);
  // The offset along depends on the first position only: a piece elsewhere starts elsewhere.
  wsMesh c("c", 1);
  ws3Remap(*roadPiece("x", 6, 24, 40), 5, c);
  EXPECT_NE(a.UV[0][1], c.UV[0][1]);
  // An index past the vertices and a trailing incomplete triple are ignored.
  piece->Idx.insert(piece->Idx.end(), {0, 1, 99, 2, 3});
  wsMesh d("d", 1);
  ws3Remap(*piece, 5, d);
  EXPECT_EQ(d.Idx, a.Idx);
  // NaN positions and texture coordinates do not stop the pass.
  piece->UV[1] = {NAN, NAN};
  piece->P[2] = {NAN, 0, INFINITY};
  wsMesh e("e", 1);
  ws3Remap(*piece, 5, e);
  for (uint32_t i : e.Idx) EXPECT_LT(i, e.P.size());
}

ws3Poly tri(double u0, double u1, double u2) {
  ws3Poly p(3);
  p[0].u = u0, p[1].u = u1, p[2].u = u2;
  p[0].p = {0, 0, 0}, p[1].p = {1, 0, 0}, p[2].p = {0, 0, 1};
  return p;
}

TEST(StreetSurfacePass, CutsAtEveryRepetition) {
  struct Case {
    const char* what;
    ws3Poly poly;
    std::vector<int64_t> ks;
  } cases[] = {
      {"0.2 … 2.7", tri(0.2, 2.7, 1.0), {0, 1, 2}},
      {"inside one", tri(3.1, 3.9, 3.5), {3}},
      {"ends on whole numbers", tri(1, 2, 1.5), {1}},
      {"below zero", tri(-1.5, -0.2, -1), {-2, -1}},
      {"over 64 repetitions: whole", tri(0, 100, 50), {0}},
      {"at the clamp", tri(-1e300, 1e300, 0), {-(int64_t(1) << 62)}},
  };
  for (const auto& c : cases) {
    std::vector<int64_t> got;
    double area = 0;
    ws3ClipCells(c.poly, [&](const ws3Poly& p, int64_t k) {
      got.push_back(k);
      for (const auto& v : p)
        if (c.ks.size() > 1) EXPECT_TRUE(v.u >= double(k) - 1e-9 && v.u <= double(k) + 1 + 1e-9) << c.what;
      for (size_t j = 1; j + 1 < p.size(); j++)
        area += ((p[j].p[0] - p[0].p[0]) * (p[j + 1].p[2] - p[0].p[2]) - (p[j + 1].p[0] - p[0].p[0]) * (p[j].p[2] - p[0].p[2])) / 2;
    });
    EXPECT_EQ(got, c.ks) << c.what;
    EXPECT_NEAR(area, 0.5, 1e-5) << c.what;  // the pieces add up to the triangle
  }
}

}  // namespace
}  // namespace ov::tile
