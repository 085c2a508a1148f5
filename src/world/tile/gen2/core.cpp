// The generation-2 core stage: its getter, the fixed order of its passes, the tree
// lines and the texture pass.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <set>

#include "base/error.h"
#include "world/tile/kit/night_base.h"
#include "world/tile/kit/gen1_content.h"
#include "world/tile/gen2/passes.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
// A string shorter than p gives false, since compare clamps the length instead of reading past the
// end.
bool hasPrefix(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }
}  // namespace

// Decides whether a node glows, by its exact name, by the sign prefix, or by the base name when
// gbNightBase recognises a shell copy.
bool wl2LitName(const std::string& name) {
  static const std::set<std::string, std::less<>> lit{"windowsLit",    "windowsLitC18", "windowsLitC20", "windowsLitC22",
                                                      "lampsLit",      "xmasLit",       "pumpkinsLit"};
  if (lit.count(name) || hasPrefix(name, "ovwSig")) return true;
  auto [base, ok] = gbNightBase(name);
  return ok && lit.count(base) > 0;  // a shell copy glows only for the seven names, not the sign prefix
}

// Picks the gloss sheet by city letter. Window nodes carry the letter straight after the
// eight-character prefix, so a name starting winGlassB maps to bld3_cityB_g.dds; other letters get
// no sheet.
std::string wl2GlossOf(const std::string& name) {
  static const std::set<std::string, std::less<>> sheets{"bld3_cityA", "bld3_cityB", "bld3_cityC", "bld3_cityG"};
  if (sheets.count(name)) return name + "_g.dds";
  if ((hasPrefix(name, "winGlass") || hasPrefix(name, "winSolid")) && name.size() > 8) {
    char c = name[8];
    if (c == 'A' || c == 'B' || c == 'C' || c == 'G') return std::string("bld3_city") + c + "_g.dds";
  }
  return "";
}

// The first request for a name fixes its texture, flags and clip distance. Later requests get the
// same mesh and their other arguments are ignored, so passes sharing a name must agree on them.
std::shared_ptr<wsMesh> wl2Getter::get(const std::string& name, const std::string& tex, const std::string& spec,
                                       bool isStatic, bool shadows, int64_t clip) {
  if (auto it = nodes_.find(name); it != nodes_.end()) return it->second.mesh;
  wl2Node n = g2NewNode(newMesh_, name, tex, spec, isStatic, shadows, clip);
  if (wl2LitName(name)) n.glow = tex;
  n.gloss = wl2GlossOf(name);
  n.blend = hasPrefix(name, "winGlass");
  // The pointer is copied out first because the next line moves n into the map.
  auto mesh = n.mesh;
  nodes_.emplace(name, std::move(n));
  return mesh;
}

// Returns null for an unknown name. The pointer refers into the getter's own map, so it must not
// be kept once wl2Build moves the nodes out.
wl2Node* wl2Getter::node(const std::string& name) {
  auto it = nodes_.find(name);
  return it == nodes_.end() ? nullptr : &it->second;
}

std::string wtTreeShape(int64_t n, int64_t q) { return (n == 2 ? "trees_q" : "trees_c") + std::to_string(q); }

// Numbers the cells row by row along x. With S = 512 and n = 4, the point (300, 100) falls in
// column 2, row 0, so cell 2. A tree exactly on the far edge would land in column 4 and is clamped
// to 3.
int64_t wtTreeCell(double x, double z, double S, int64_t n) {
  int64_t cx = std::clamp<int64_t>(w3TruncI(x / S * double(n)), 0, n - 1);
  int64_t cz = std::clamp<int64_t>(w3TruncI(z / S * double(n)), 0, n - 1);
  return cx + cz * n;
}

namespace {

// Turns roads into metre polylines with heights relative to HMin. Roads with fewer than two
// points, a height count that differs, or a width outside (0, 60] are dropped; the negated test
// also drops a NaN width.
std::vector<wl2Line> g2RoadLines(const wtTileIn& t, double mpu) {
  std::vector<wl2Line> lines;
  for (size_t i = 0; i < t.Roads.size(); i++) {
    const auto& r = t.Roads[i];
    if (r.Pts.size() < 2 || r.Y.size() != r.Pts.size() || !(r.Width > 0 && r.Width <= 60)) continue;
    wl2Line l;
    l.w = r.Width;
    // Keeps the position in t.Roads, which differs from the position in lines once a road has been
    // skipped.
    l.idx = int64_t(i);
    l.minX = l.minZ = INFINITY;
    l.maxX = l.maxZ = -INFINITY;
    for (size_t k = 0; k < r.Pts.size(); k++) {
      double x = r.Pts[k][0] * mpu, z = r.Pts[k][1] * mpu;
      l.p.push_back({x, z});
      l.y.push_back(r.Y[k] - t.HMin);
      l.minX = std::min(l.minX, x);
      l.maxX = std::max(l.maxX, x);
      l.minZ = std::min(l.minZ, z);
      l.maxZ = std::max(l.maxZ, z);
    }
    l.brid = r.Bridge == 1;
    l.layer = r.Layer;
    lines.push_back(std::move(l));
  }
  return lines;
}

void treeLines(const wtTileIn& t, const wtGround& grid, double mpu, wl2Out& out) {
  double S = t.Units * mpu;
  const wl2TreeRows rows(t.Trees, &out);
  const size_t count = rows.size();
  // The grid is chosen from the full row count, before invalid rows are skipped: 599 rows give 2
  // by 2 cells, 600 give 4 by 4.
  int64_t n = count < 600 ? 2 : 4;
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    const auto& r = rows[i];
    if (r.size() < 3) continue;
    double x = r[0] * mpu, z = r[1] * mpu;
    // Written as a negated test so that NaN coordinates are skipped too.
    if (!(x >= 0 && z >= 0 && x <= S && z <= S)) continue;
    int64_t kind = r.size() > 3 ? w3TruncI(r[3]) : 0;
    double h = std::clamp(r[2], 1.5, 30.0);
    // NaN passes through clamp unchanged because its comparisons are false, so it is caught here
    // and given the minimum height.
    if (!(h == h)) h = 1.5;
    out.xmlMore.push_back(fmt::format("  <tree x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" h=\"{:.1f}\" k=\"{}\" q=\"{}\"/>", x,
                                      grid.at(x, z), z, h, kind, wtTreeCell(x, z, S, n)));
    any = true;
  }
  // The 4 by 4 grid is announced once, and only if a tree was written; without the tag the q
  // values belong to the 2 by 2 grid.
  if (any && n == 4) out.xmlMore.push_back("  <treeGrid n=\"4\"/>");
}

// Must run after the mesh passes, because has() asks which nodes they created. Flat colours go in
// first, and at detail 3 a loaded image replaces one only if it is not empty.
void texturePass(const wtTileIn& t, int64_t detail, wl2Getter& get, wl2Out& out) {
  auto& tx = out.texs;
  auto has = [&](const std::string& n) { return get.has(n); };
  for (auto& [name, node] : get.nodes())
    if (hasPrefix(name, "roads_")) tx[name.substr(6)] = wl2RoadTexture(name.substr(6));
  tx["paint"] = wtFlatTexture(236, 236, 230, 255, 4);
  tx["concrete"] = wtFlatTexture(168, 166, 160, 255, 9);
  tx["sidewalk"] = wl2SidewalkTexture();
  tx["metal"] = wtFlatTexture(92, 96, 102, 255, 5);
  tx["wood"] = wtFlatTexture(96, 74, 52, 255, 10);
  if (detail >= 3 && has("powerPoles")) {
    auto w = wl3PoleWood();
    if (w.W > 0) tx["wood"] = std::move(w);
  }
  tx["wire"] = wtFlatTexture(30, 30, 32, 255, 2);
  wl2DetailTextures(detail, tx, has);
  if (has("guardrails") || has("signPosts") || has("bld_steel")) tx["steel"] = wtFlatTexture(176, 180, 184, 255, 6);
  if (has("walls")) {
    auto atlas = wl2WallAtlas();
    if (atlas.W > 0) tx["walls_atlas"] = std::move(atlas);
  }
  if (has("walls_metal")) {
    tx["wall_metal"] = wl2WallTexture("metal");
    if (detail >= 3) {
      // The argument depends only on the tile's coordinates, so a rebuilt tile asks for the same
      // wall: X = 2, Y = 3 gives 53.
      auto real = w3RealMetalWall(t.X * 7 + t.Y * 13);
      if (real) tx["wall_metal"] = std::move(*real);
    }
  }
  tx["roof_shingle"] = wl2RoofTexture("shingle");
  tx["roof_metal"] = wl2RoofTexture("metal");
  tx["roof_flat"] = wtFlatTexture(96, 94, 90, 255, 8);
  tx["window_lit"] = wtFlatTexture(255, 206, 128, 255, 18);
  tx["lamp_lit"] = wtFlatTexture(255, 226, 170, 255, 4);
  if (has("solar3"))
    if (auto p = w3SolarTex(); p.W > 0) tx["solar3"] = std::move(p);
  if (has("hnum3"))
    if (auto p = w3HouseNumTex(); p.W > 0) tx["hnum3"] = std::move(p);
  if (detail >= 3) {
    wl3StreetTextures(tx, has);
    ws3Textures(tx, has);
  }
}

}  // namespace

// Runs the passes in a fixed order over one getter, so passes that use the same node name add to
// one mesh. Lamps come after the road pass, which is handed their candidate list, and textures
// come last.
wl2Out wl2Build(const wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, double mpu) {
  wl2Out out;
  out.newMesh = newMesh;
  wl2Getter getter(newMesh);
  auto get = getter.fn();
  const int64_t detail = t.detail();
  const bool d3 = detail >= 3;

  auto lines = g2RoadLines(t, mpu);
  if (d3) {
    auto jd = wl3JoinDirs(lines);
    // The keys are positions in lines, not road numbers, so lines must not be reordered or trimmed
    // in between.
    for (auto& [i, pair] : jd) lines[i].jd = pair;
    wl3MarkDeckEnds(lines);
  }

  std::vector<std::array<double, 3>> lampCands;
  wl2RoadPass(t, grid, lines, get, out, mpu, lampCands);

  if (!d3) {
    wl2Markings(t, lines, get, mpu);
    for (const auto& p : t.Lamps) {
      double x = p[0] * mpu, z = p[1] * mpu;
      lampCands.push_back({x, grid.at(x, z), z});
    }
  } else {
    lampCands.clear();  // the street pass places detail-3 lamps
  }
  wl2Lamps(lines, lampCands, get, out);

  auto keep = wl3PowerKeep(t, mpu);
  if (d3)
    wl3PowerLines(t, grid, get, out, keep.poles, mpu, keep.spans);
  else
    wl2PowerLines(t, grid, get, out, mpu);

  wl2Signs(t, grid, get, out, mpu);
  wl2Buildings(t, grid, get, out, mpu);
  if (d3) {
    wl3Streets(t, grid, lines, get, out, mpu);
    wta3BuildPools(t, grid, get, out, mpu);
  }
  treeLines(t, grid, mpu, out);
  texturePass(t, detail, getter, out);
  size_t verts = 0;
  for (auto& [name, n] : getter.nodes()) verts += n.mesh ? n.mesh->P.size() : 0;
  // The limit covers the vertices of the whole tile and is inclusive. Throwing here happens before
  // the nodes are handed over, so no partial tile is returned.
  if (verts > kWl2MaxTileVerts) throw Error("tile too large");
  // Moves the nodes out of the getter; nothing may request a mesh through get after this.
  out.wl2Adopt(std::move(getter.nodes()));
  return out;
}

}  // namespace ov::tile
