// The far-building answer, its build into groups and the folder's description.
#include "world/tile/far/far_bld.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text.h"
#include "world/tile/buildings/city/crowns.h"
#include "world/tile/kit/dds.h"
#include "world/tile/far/far_files.h"
#include "world/tile/far/far_json.h"
#include "world/tile/far/far_palette.h"
#include "world/tile/far/far_shapes.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/driver/tile_cache.h"
#include "world/tile/driver/tile_fetch.h"
#include "world/tile/kit/tile_files.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {
using nlohmann::json;

// Longest footprint drawn: ear clipping is quadratic in the points.
constexpr size_t kWfbMaxFootprint = 10000;

// Strict: one element that is not a number, null included, rejects the whole array. The argument
// what serves only the error text.
std::vector<double> wfbNumbers(const json& v, std::string_view what) {
  if (!v.is_array()) throw Error("json: cannot unmarshal " + std::string(v.type_name()) + " into " + std::string(what));
  std::vector<double> out;
  out.reserve(v.size());
  for (auto& e : v) {
    if (!e.is_number()) throw Error("json: cannot unmarshal " + std::string(e.type_name()) + " into " + std::string(what));
    out.push_back(e.get<double>());
  }
  return out;
}

wfbBldIn wfbPartOf(const json& v) {
  if (!v.is_object()) throw Error("json: cannot unmarshal " + std::string(v.type_name()) + " into far building part");
  wfbBldIn b;
  if (auto p = wjMember(v, "p")) {
    if (!p->is_array()) throw Error("json: cannot unmarshal " + std::string(p->type_name()) + " into field p");
    b.p.reserve(p->size());
    for (auto& pt : *p) {
      // A short point is filled with 0 and surplus numbers are ignored: [5] becomes (5, 0).
      auto xy = wfbNumbers(pt, "footprint point");
      b.p.push_back({xy.size() > 0 ? xy[0] : 0, xy.size() > 1 ? xy[1] : 0});
    }
  }
  b.h = wjNum(v, "h");
  b.mh = wjNum(v, "mh");
  // Keeps a missing ground height apart from a ground height of 0; wfbPlace drops parts without
  // one.
  b.hasG = wjMember(v, "g") != nullptr;
  b.g = wjNum(v, "g");
  b.c = wjText(v, "c");
  b.m = wjText(v, "m");
  b.k = wjText(v, "k");
  b.rs = wjText(v, "rs");
  b.rh = wjNum(v, "rh");
  b.yr = wjInt(v, "yr");
  return b;
}

// Checks the JSON types only. Whether version and units are usable is decided in buildFarBldFiles,
// and the footprints and houses are vetted in wfbPlace.
wfbIn wfbFromJson(const json& v) {
  if (!v.is_object()) throw Error("json: cannot unmarshal " + std::string(v.type_name()) + " into far buildings answer");
  wfbIn a;
  a.v = wjInt(v, "v");
  a.state = wjText(v, "state");
  a.z = wjInt(v, "z");
  a.x = wjInt(v, "x");
  a.y = wjInt(v, "y");
  a.units = wjNum(v, "units");
  a.hmin = wjNum(v, "hmin");
  if (auto b = wjMember(v, "b")) {
    if (!b->is_array()) throw Error("json: cannot unmarshal " + std::string(b->type_name()) + " into field b");
    for (auto& e : *b) a.b.push_back(wfbPartOf(e));
  }
  a.attr = wjText(v, "attr");
  if (auto hs = wjMember(v, "hs")) {
    if (!hs->is_array()) throw Error("json: cannot unmarshal " + std::string(hs->type_name()) + " into field hs");
    // Houses stay plain rows of numbers; their length is checked in wfbPlace before an entry is
    // read.
    for (auto& e : *hs) a.hs.push_back(wfbNumbers(e, "house"));
  }
  return a;
}

std::string wfbJoin(const std::vector<std::string>& v) {
  std::string s;
  for (auto& e : v) s += (s.empty() ? "" : " ") + e;
  return s;
}

// Some bytes made from the tile's column and row, different for the two shapes files.
uint8_t wfbSeedBlocks(int64_t x, int64_t y) { return uint8_t((uint64_t(x) * 29u + uint64_t(y) * 101u + 3u) & 0xffu); }
// The multipliers are swapped against wfbSeedBlocks: for x = 1, y = 2 the blocks get 29 + 202 + 3
// = 234 and the houses 58 + 101 + 5 = 164. Unsigned arithmetic makes wrapping well defined.
uint8_t wfbSeedHouses(int64_t x, int64_t y) { return uint8_t((uint64_t(y) * 29u + uint64_t(x) * 101u + 5u) & 0xffu); }

// The order is a contract: buildFarBldFiles gives walls and houses material 0 and window meshes
// material 1.
std::vector<wsMaterial> wfbMaterials() {
  wsMaterial pal, lit;
  pal.Name = "wtFarBld";
  pal.Texture = "fbld_pal.dds";
  pal.Spec = "0.2 1 0";
  lit.Name = "wtFarBldLit";
  lit.Texture = "fbld_win.dds";
  lit.Spec = "0.1 1 0";
  lit.Glow = "fbld_win.dds";
  return {pal, lit};
}

// One tall part into its group; whether it was placed.
bool wfbPart(wfbGroup& grp, const wfbBldIn& part, const std::vector<w3V2>& fp, int64_t i) {
  // A part with mh starts that far above the ground, any other 3 below it, so that no gap shows on
  // a slope. With g = 100, h = 30 and no mh it spans 97 to 130.
  const double b0 = part.mh > 0 ? part.g + part.mh : part.g - 3;
  const double t = part.g + part.h;
  if (t - b0 < 2) return false;
  const w3UV uv = wfbSlotUV(wfbSlot(wfsMat(part), part.c, i));
  // When this returns true the part is finished: no walls, windows, cap or roof are added below.
  if (wfsNeedle(grp, fp, b0, t, part, uv)) return true;
  const double r = wfsRoofH(fp, t - b0, part);
  // The walls end at e and the roof fills the rest up to t.
  const double e = t - r;
  // Windows begin 4.2 above the ground, or at the part's base where that is higher.
  const double f = std::max(b0, part.g + 4.2);
  // Running distance along the outline, started from the part's index so that the window pattern
  // does not begin alike on each building. It carries on from wall to wall, and 48 of it make one
  // texture repeat.
  double o = 48 * wfbHash(977 * i + 3);
  wsMesh& m = *grp.m;
  wsMesh& w = *grp.w;
  for (size_t k = 0; k < fp.size(); ++k) {
    const w3V2 P = fp[k], Q = fp[(k + 1) % fp.size()];
    const double dx = Q[0] - P[0], dy = Q[1] - P[1];
    const double L = std::sqrt(dx * dx + dy * dy);
    // Skips near-zero edges, which would make the divisions by L below useless or undefined.
    if (L < 0.05) continue;
    // Points outward only because wfbPlace has given the ring a positive shoelace sum: for the
    // edge (0,0) to (10,0) of a square lying at positive y it is (0, 0, -1).
    const std::array<float, 3> N{f32(dy / L), 0, f32(-dx / L)};
    uint32_t a = uint32_t(m.P.size());
    m.addVert({f32(P[0]), f32(b0), f32(P[1])}, N, uv);
    m.addVert({f32(Q[0]), f32(b0), f32(Q[1])}, N, uv);
    m.addVert({f32(Q[0]), f32(e), f32(Q[1])}, N, uv);
    m.addVert({f32(P[0]), f32(e), f32(P[1])}, N, uv);
    wsFaceTowards(m, a, a + 1, a + 2, a + 3, N);
    // Short or low walls get no windows. With g = 100 and eaves at 130, f is 104.2 and 25.8
    // remain, so a wall of length 4 or more has them.
    if (L >= 4 && e - f >= 6) {
      // The window quad stands 0.3 outside the wall along its normal; in the same plane the two
      // would flicker.
      const double px = P[0] + 0.3 * dy / L, pz = P[1] - 0.3 * dx / L;
      const double qx = Q[0] + 0.3 * dy / L, qz = Q[1] - 0.3 * dx / L;
      // v is 0 at the upper edge and grows downwards, so the pattern hangs from the top: 104.2 to
      // 129 gives 24.8 / 56, about 0.44.
      const float vTop = f32((e - 1 - f) / 56);
      uint32_t b = uint32_t(w.P.size());
      w.addVert({f32(px), f32(f), f32(pz)}, N, {f32(o / 48), vTop});
      w.addVert({f32(qx), f32(f), f32(qz)}, N, {f32((o + L) / 48), vTop});
      w.addVert({f32(qx), f32(e - 1), f32(qz)}, N, {f32((o + L) / 48), 0});
      w.addVert({f32(px), f32(e - 1), f32(pz)}, N, {f32(o / 48), 0});
      wsFaceTowards(w, b, b + 1, b + 2, b + 3, N);
    }
    o += L;
  }
  // The cap gets its own vertices because its normal points up. They are added in footprint order,
  // so the indices from wtEarClip only need cap added.
  uint32_t cap = uint32_t(m.P.size());
  for (auto& p : fp) m.addVert({f32(p[0]), f32(e), f32(p[1])}, {0, 1, 0}, uv);
  for (auto& tri : wtEarClip(fp)) wsTriUp(m, cap + tri[0], cap + tri[1], cap + tri[2]);
  wfsRoof(grp, fp, e, t, part, uv);
  return true;
}
}  // namespace

wfbIn wfbDecode(std::string_view text) {
  // The last argument turns exceptions off, so bad text comes back as a discarded value and is
  // reported as this program's own Error.
  json v = json::parse(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) throw Error("bad far buildings data");
  return wfbFromJson(v);
}

// Returns a reference to the one stored function, so an assignment to it replaces the fetch for
// the whole process. A null answer from the hub becomes a null pointer.
wfbFetchFn& worldFarBldFetch() {
  static wfbFetchFn f = [](int64_t z, int64_t x, int64_t y, const shell::Config& c) -> std::shared_ptr<wfbIn> {
    json v;
    wtRealHubCall()(c, "GET", fmt::format("/api/world/farbld?z={}&x={}&y={}&h=1", z, x, y), &v);
    if (v.is_null()) return nullptr;
    return std::make_shared<wfbIn>(wfbFromJson(v));
  };
  return f;
}

// "farb" is one of the folder names the tile sweep enters to find tiles one level down; a new name
// here would have to be added there.
fs::path wfbDir(const fs::path& G, double mpu, int64_t x, int64_t y) {
  return worldTilesRoot(G) / wtScaleKey(mpu) / "farb" / fmt::format("12_{}_{}", x, y);
}

wfbPlaced wfbPlace(const wfbIn& in, double mpu) {
  // An eighth of the tile, which gives 8 by 8 groups: with units = 4096 a cell is 512 and a
  // position of 1300 falls in column 2.
  const double cell = in.units * 0.125;
  wfbPlaced out;
  int64_t& n = out.n;
  int64_t ids = 0;
  auto& groups = out.groups;
  // Finds or creates the group of a cell. The reference points into the vector and holds only
  // until the next group is created. Each new group takes four ids in a row: 1 to 4, then 5 to 8.
  auto groupOf = [&](int i, int j) -> wfbGroup& {
    for (auto& g : groups)
      if (g.i == i && g.j == j) return g;
    ids += 4;
    wfbGroup g;
    g.i = i, g.j = j;
    g.m = std::make_shared<wsMesh>(fmt::format("fb_{}_{}", i, j), ids - 3);
    g.w = std::make_shared<wsMesh>(fmt::format("fbw_{}_{}", i, j), ids - 2);
    g.h = std::make_shared<wsMesh>(fmt::format("fh_{}_{}", i, j), ids - 1);
    g.hw = std::make_shared<wsMesh>(fmt::format("fhw_{}_{}", i, j), ids);
    groups.push_back(std::move(g));
    return groups.back();
  };
  // A value that is not finite gives -1, which the range checks reject, so it is never converted
  // to an integer.
  auto cellOf = [&](double v) -> int64_t { return std::isfinite(v / cell) ? w3FloorI(v / cell) : -1; };

  for (size_t i = 0; i < in.b.size(); ++i) {
    const auto& part = in.b[i];
    // The height test is written as a negated range so that NaN fails it as well.
    if (part.p.size() < 3 || part.p.size() > kWfbMaxFootprint || !(part.h > 0 && part.h <= 900) || !part.hasG ||
        !std::isfinite(part.g) || !std::isfinite(part.mh) || !std::isfinite(part.rh))
      continue;
    std::vector<w3V2> fp;
    fp.reserve(part.p.size());
    double cx = 0, cy = 0;
    bool finite = true;
    for (auto& p : part.p) {
      // The footprint is scaled by mpu, but the centre stays in the answer's units, since cells
      // are measured in those.
      fp.push_back({p[0] * mpu, p[1] * mpu});
      cx += p[0], cy += p[1];
      finite = finite && std::isfinite(p[0] * mpu) && std::isfinite(p[1] * mpu);
    }
    if (!finite) continue;
    // The mean of the corners picks the cell, so a building across a border goes whole into one
    // group, and one whose mean lies outside the tile is left out.
    cx /= double(part.p.size()), cy /= double(part.p.size());
    int64_t ci = cellOf(cx), cj = cellOf(cy);
    if (ci < 0 || ci > 7 || cj < 0 || cj > 7) continue;
    double shoelace = 0;
    for (size_t k = 0; k < fp.size(); ++k) {
      const auto& a = fp[k];
      const auto& b = fp[(k + 1) % fp.size()];
      shoelace += a[0] * b[1] - a[1] * b[0];
    }
    // Turns rings with a negative signed area round; the wall normals in wfbPart depend on this
    // direction.
    if (shoelace / 2 < 0) std::reverse(fp.begin(), fp.end());
    // Lower parts are dropped before groupOf, so they create no empty group.
    if (part.h < 20) continue;
    auto& grp = groupOf(int(ci), int(cj));
    // Passes the index in the answer, not a count of placed parts, so skipped parts do not change
    // the look of later ones.
    if (wfbPart(grp, part, fp, int64_t(i))) ++n;
  }
  for (const auto& house : in.hs) {
    if (house.size() <= 10 || !std::isfinite(house[0]) || !std::isfinite(house[1])) continue;
    int64_t ci = cellOf(house[0]), cj = cellOf(house[1]);
    if (ci < 0 || ci > 7 || cj < 0 || cj > 7) continue;
    auto& grp = groupOf(int(ci), int(cj));
    // Both meshes must have room before either grows, so a house is not left without windows for
    // lack of space. Once a group is full, further houses in it are dropped and not counted.
    if (grp.h->P.size() <= 64960 && grp.hw->P.size() <= 64992 && wfhAdd(*grp.h, house, mpu)) {
      wfhWindows(*grp.hw, house, mpu);
      ++n;
    }
  }

  return out;
}

wfbBuilt buildFarBldFiles(const wfbIn& in, const fs::path& dir, double mpu) {
  // Written as !(x > 0) so that NaN is refused too. This check and the placing come before the
  // first access to the disk.
  if ((in.v != 1 && in.v != 2) || !(in.units > 0) || !std::isfinite(in.units) || !(mpu > 0) || mpu > 10)
    throw Error("not a far buildings answer this Vorn understands");
  auto placed = wfbPlace(in, mpu);
  auto& groups = placed.groups;
  int64_t n = placed.n;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error(ec.message());
  fs::permissions(dir, fs::perms(0755), ec);  // the mode is a courtesy; the folder is there
  // Row by row, whatever order the buildings came in: column 3 of row 2 sorts as 3 + 8 * 2 = 19.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const wfbGroup& a, const wfbGroup& b) { return a.i + 8 * a.j < b.i + 8 * b.j; });
  // Houses are seen to 1.15 times the tile's side, but at least 1500: a side of 8192 gives 9420.
  const int64_t houseClip = int64_t(std::max(1500.0, 1.15 * in.units * mpu));
  std::vector<wsNode> bNodes, hNodes;
  std::vector<std::shared_ptr<wsMesh>> bMeshes, hMeshes;
  std::vector<std::string> gNames, hNames;
  auto node = [](const std::shared_ptr<wsMesh>& m, int64_t mat, int64_t clip, bool hidden) {
    wsNode nd;
    nd.Mesh = m;
    nd.Material = mat;
    nd.ClipDist = clip;
    nd.Hidden = hidden;
    return nd;
  };
  for (auto& g : groups) {
    // A group can exist without triangles, when its part was too flat or its house was refused.
    if (g.m->Idx.empty() && g.h->Idx.empty()) continue;
    std::string name = fmt::format("{}_{}", g.i, g.j);
    if (!g.m->Idx.empty()) bNodes.push_back(node(g.m, 0, 40000, false)), bMeshes.push_back(g.m);
    if (!g.w->Idx.empty()) bNodes.push_back(node(g.w, 1, 40000, true)), bMeshes.push_back(g.w);
    if (!g.h->Idx.empty()) {
      hNodes.push_back(node(g.h, 0, houseClip, false)), hMeshes.push_back(g.h);
      // House windows are written only together with their house mesh; like those of the blocks,
      // they start hidden.
      if (!g.hw->Idx.empty()) hNodes.push_back(node(g.hw, 1, houseClip, true)), hMeshes.push_back(g.hw);
      hNames.push_back(name);
    }
    if (!g.m->Idx.empty()) gNames.push_back(name);
  }
  const bool any = !bMeshes.empty() || !hMeshes.empty();
  if (!any) n = 0;
  if (any) {
    writeDDS(dir / "fbld_pal.dds", wtStoredRows(wtTex::farPalette, wfbPalette()));
    writeDDS(dir / "fbld_win.dds", wtStoredRows(wtTex::farWindows, wfbWindows()));
    auto mats = wfbMaterials();
    // Each i3d file exists only when it has meshes; both use the two textures written above.
    if (!bMeshes.empty()) {
      wtWriteFile(dir / "fbld.i3d.shapes", writeI3DShapesBytes(bMeshes, wfbSeedBlocks(in.x, in.y)));
      wtWriteFile(dir / "fbld.i3d",
                  writeTileI3D(fmt::format("ovwFarBld_{}_{}", in.x, in.y), "fbld.i3d.shapes", mats, bNodes));
    }
    if (!hMeshes.empty()) {
      wtWriteFile(dir / "fhouse.i3d.shapes", writeI3DShapesBytes(hMeshes, wfbSeedHouses(in.x, in.y)));
      wtWriteFile(dir / "fhouse.i3d",
                  writeTileI3D(fmt::format("ovwFarHouse_{}_{}", in.x, in.y), "fhouse.i3d.shapes", mats, hNodes));
    }
  }
  // Written last and even when nothing was placed, so wfbMetaOf2 can tell an empty tile from one
  // that was not built.
  wtWriteFile(dir / "fbld.xml",
              fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<farbld z=\"{}\" x=\"{}\" y=\"{}\" "
                          "hmin=\"{:.2f}\" n=\"{}\" groups=\"{}\" hgroups=\"{}\" tall=\"{}\" fb=\"{}\" "
                          "attribution=\"{}\"/>\n",
                          in.z, in.x, in.y, in.hmin, n, wfbJoin(gNames), wfbJoin(hNames), bMeshes.size(), 4,
                          xmlAttr(in.attr)));
  wfbBuilt out;
  out.groups = gNames;
  // A cell with both tall blocks and houses appears twice in this list.
  out.groups.insert(out.groups.end(), hNames.begin(), hNames.end());
  out.n = n;
  return out;
}

wfbMeta wfbMetaOf2(const fs::path& dir) {
  wfbMeta m;
  auto text = wfReadDescription(dir, "fbld.xml");
  if (!text) return m;
  m.found = true;
  auto attr = [&](std::string_view name) -> std::string {
    // The leading space matters: without it "n" would match the end of hmin and "groups" the end
    // of hgroups. The value is returned as it stands, with XML escapes left in.
    std::string key = " " + std::string(name) + "=\"";
    auto at = text->find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    auto end = text->find('"', at);
    if (end == std::string::npos) return "";
    return text->substr(at, end - at);
  };
  int64_t v = 0;
  m.fb = parseInt(attr("fb"), v) ? v : 0;
  m.n = parseInt(attr("n"), v) ? v : 0;
  double d = 0;
  m.hmin = parseDouble(attr("hmin"), d) ? d : 0;
  m.groups = attr("groups");
  m.hgroups = attr("hgroups");
  // A description without this attribute yields "", which counts as having tall buildings.
  m.tall = attr("tall") != "0";
  return m;
}
}  // namespace ov::tile
