// The far tile's input, its mesh and the files of a far folder.
#include "world/tile/far/far_tile.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/error.h"
#include "world/tile/kit/dds.h"
#include "world/tile/far/far_json.h"
#include "world/tile/far/far_looks.h"
#include "world/tile/far/far_view.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/i3d_writer.h"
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

const char* const kWfNotFar = "not a far tile this Vorn understands";

// Checks the shape of the input here; the ranges of the numbers are checked later, in
// buildFarFiles.
wfTileIn wfTileFromJson(const json& v) {
  if (!v.is_object()) throw Error("json: cannot unmarshal " + std::string(v.type_name()) + " into far tile input");
  wfTileIn t;
  t.v = wjInt(v, "v");
  t.z = wjInt(v, "z");
  t.x = wjInt(v, "x");
  t.y = wjInt(v, "y");
  t.units = wjNum(v, "units");
  t.n = wjInt(v, "n");
  t.hmin = wjNum(v, "hmin");
  t.hq = wjNum(v, "hq");
  t.h = wjText(v, "h");
  t.img = wjText(v, "img");
  t.attr = wjText(v, "attr");
  t.ph = wjText(v, "ph");
  return t;
}

// Some byte made from the tile's column and row, the same for every build.
uint8_t wfFarSeed(int64_t x, int64_t y) { return uint8_t((uint64_t(x) * 131u + uint64_t(y) * 17u + 7u) & 0xffu); }

// A skirt on the vertex pair (p, q): a 60 m curtain under the edge, seen from both sides.
void wfSkirt(wsMesh& m, uint32_t p, uint32_t q) {
  // The low vertex keeps the UV of the edge and takes an upward normal, so the curtain repeats the
  // edge's texture and is shaded like level ground.
  auto low = [&](uint32_t k) {
    auto pos = m.P[k];
    pos[1] = float(double(pos[1]) - 60);
    return uint32_t(m.addVert(pos, {0, 1, 0}, m.UV[k]));
  };
  uint32_t p2 = low(p), q2 = low(q);
  // Two triangles face one side, and the same two wound backwards face the other.
  for (auto t : {std::array<uint32_t, 3>{p, q, q2}, {p, q2, p2}, {p, q2, q}, {p, p2, q2}})
    m.Idx.insert(m.Idx.end(), t.begin(), t.end());
}
}  // namespace

wfTileIn wfDecodeTileIn(std::string_view text) {
  json v = json::parse(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) throw Error("bad far tile data");
  return wfTileFromJson(v);
}

// The function lives in a static and is handed out by reference, so an assignment changes it for
// later callers. No lock guards it: replace it while no fetch is running.
wfFetchFn& worldFarFetch() {
  static wfFetchFn f = [](int64_t z, int64_t x, int64_t y, const shell::Config& c) {
    json v;
    wtRealHubCall()(c, "GET", fmt::format("/api/world/far?z={}&x={}&y={}", z, x, y), &v);
    return wfTileFromJson(v);
  };
  return f;
}

// The zoom is a fixed 12 in the name, so just the scale, column and row tell folders apart.
fs::path wfFarDir(const fs::path& G, double mpu, int64_t x, int64_t y) {
  return worldTilesRoot(G) / wtScaleKey(mpu) / "far" / fmt::format("12_{}_{}", x, y);
}

std::pair<std::vector<double>, int64_t> wfThin(const std::vector<double>& h, int64_t n) {
  // An odd n puts the last kept sample on the last fine one: 257 gives 129, and 2 × 128 is 256.
  // With an even n the far edge would miss its samples.
  if (n <= 65 || n % 2 == 0 || h.size() != size_t(n) * size_t(n)) return {h, n};
  auto [lo, hi] = std::minmax_element(h.begin(), h.end());
  if (*hi - *lo >= 150) return {h, n};
  int64_t m = (n + 1) / 2;
  std::vector<double> out(size_t(m * m));
  for (int64_t i = 0; i < m; ++i)
    for (int64_t j = 0; j < m; ++j) {
      double best = INFINITY;
      // The window around (2i, 2j) is clamped at the border, so row 0 looks at rows 0, 0 and 1; a
      // sample met twice cannot change a minimum.
      for (int64_t r = 2 * i - 1; r <= 2 * i + 1; ++r)
        for (int64_t c = 2 * j - 1; c <= 2 * j + 1; ++c)
          best = std::min(best, h[size_t(std::clamp<int64_t>(r, 0, n - 1) * n + std::clamp<int64_t>(c, 0, n - 1))]);
      out[size_t(i * m + j)] = best;
    }
  return {std::move(out), m};
}

std::shared_ptr<wsMesh> wfFarMesh(const std::vector<double>& g, int64_t m, double S) {
  auto mesh = std::make_shared<wsMesh>("far", 1);
  if (m < 2 || g.size() != size_t(m) * size_t(m)) return mesh;
  const double s = S / double(m - 1);
  // The skirts add two vertices for each of the m - 1 steps on four edges: m = 129 gives 16641 +
  // 1024.
  mesh->P.reserve(size_t(m * m + 8 * (m - 1)));
  for (int64_t r = 0; r < m; ++r)
    for (int64_t c = 0; c < m; ++c) {
      // Inside the grid a slope spans two steps, on the border one; m of at least 2 keeps the
      // divisor above zero.
      int64_t cl = std::max<int64_t>(c - 1, 0), cr = std::min(c + 1, m - 1);
      int64_t ru = std::max<int64_t>(r - 1, 0), rd = std::min(r + 1, m - 1);
      double dx = (g[size_t(r * m + cr)] - g[size_t(r * m + cl)]) / (double(cr - cl) * s);
      double dz = (g[size_t(rd * m + c)] - g[size_t(ru * m + c)]) / (double(rd - ru) * s);
      double L = std::sqrt(dx * dx + 1 + dz * dz);
      mesh->addVert({float(double(c) * s), float(g[size_t(r * m + c)]), float(double(r) * s)},
                    {float(-dx / L), float(1 / L), float(-dz / L)},
                    {float(double(c) / double(m - 1)), float(wtMeshV(wtTex::farGround, double(r) / double(m - 1)))});
    }
  for (int64_t r = 0; r + 1 < m; ++r)
    for (int64_t c = 0; c + 1 < m; ++c) {
      uint32_t a = uint32_t(r * m + c), b = a + 1, e = uint32_t((r + 1) * m + c), d = e + 1;
      // Both triangles share the diagonal from a to d and are wound to face up.
      mesh->Idx.insert(mesh->Idx.end(), {a, d, b, a, e, d});
    }
  const uint32_t M = uint32_t(m);
  for (uint32_t i = 0; i + 1 < M; ++i) {
    // Skirt vertices are appended behind the grid's, so the grid indices used here stay valid.
    wfSkirt(*mesh, i, i + 1);
    wfSkirt(*mesh, (M - 1) * M + i, (M - 1) * M + i + 1);
    wfSkirt(*mesh, i * M, (i + 1) * M);
    wfSkirt(*mesh, i * M + M - 1, (i + 1) * M + M - 1);
  }

  return mesh;
}

// Checks the numbers and heights before touching the disk, but decodes the picture after the
// folder is made, so an error there leaves an unfinished folder to the caller. Mesh heights are
// relative to hmin, which is returned and written to far.xml rather than added.
double buildFarFiles(const wfTileIn& in, const fs::path& dir, double mpu) {
  // The form !(a > 0) refuses NaN as well as zero and negative values.
  if ((in.v != 1 && in.v != 2) || in.n < 2 || in.n > 257 || !(in.units > 0) || !(mpu > 0) || mpu > 10)
    throw Error(kWfNotFar);
  // Outside numbers stay finite and within the tile framework's extent.
  const double S = mpu * in.units;
  // 65535 is the largest height step, so the product bounds the highest possible sample.
  if (!std::isfinite(S) || S > kMaxTileExtent || !std::isfinite(in.hmin) || std::fabs(in.hmin) > kMaxTileExtent ||
      !std::isfinite(in.hq) || std::fabs(in.hq) * 65535 > kMaxTileExtent)
    throw Error(kWfNotFar);
  std::string raw;
  const int64_t n = in.n;
  if (!base64Decode(in.h, raw) || raw.size() != size_t(2 * n * n)) throw Error("bad far height data");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Error(ec.message());
  fs::permissions(dir, fs::perms(0755), ec);  // the mode is a courtesy; the folder is there

  // The low byte comes first: the bytes 0x90 0x01 make step 400, which is 40 with hq = 0.1.
  std::vector<double> hs(size_t(n * n));
  for (size_t k = 0; k < hs.size(); ++k)
    hs[k] = double(uint16_t(uint8_t(raw[2 * k]) | (uint16_t(uint8_t(raw[2 * k + 1])) << 8))) * in.hq;
  auto [g, m] = wfThin(hs, n);

  auto mesh = wfFarMesh(g, m, S);

  ddsImage pic = decodeGroundJPEG(in.img);
  if (in.ph.empty()) wfNatural(&pic, in.x, in.y);
  // Works on the picture as wfNatural left it, and on the full grid hs rather than the thinned g.
  // Either look may be missing, and then its file is not written.
  auto [winter, snow] = wfClimate(&pic, &in, hs, S);
  const std::string tex = fmt::format("far_{}_{}.dds", in.x, in.y);
  writeDDS(dir / tex, wtStoredRows(wtTex::farGround, pic));
  if (winter)
    wtWriteFile(dir / fmt::format("far_{}_{}_{}.dds", in.x, in.y, "winter"),
                encodeDDSBC1(wtStoredRows(wtTex::farGround, *winter)));
  if (snow)
    wtWriteFile(dir / fmt::format("far_{}_{}_{}.dds", in.x, in.y, "snow"),
                encodeDDSBC1(wtStoredRows(wtTex::farGround, *snow)));
  wtWriteFile(dir / "far.i3d.shapes", writeI3DShapesBytes({mesh}, wfFarSeed(in.x, in.y)));
  wtWriteFile(dir / "far_g.dds", wfGlossDDS());
  wsMaterial mat;
  mat.Name = "wtFar";
  mat.Texture = tex;
  mat.Spec = "0.15 1 0";
  mat.Gloss = "far_g.dds";
  wsNode node;
  node.Mesh = mesh;
  node.ClipDist = 40000;
  wtWriteFile(dir / "far.i3d",
              writeTileI3D(fmt::format("ovwFar_{}_{}", in.x, in.y), "far.i3d.shapes", {mat}, {node}));
  // Written last, so a failure earlier in a new folder leaves no far.xml behind. Input version 1
  // is stored as fv 8 and version 2 as fv 9. The attribution is free text and has to be escaped.
  wtWriteFile(dir / "far.xml",
              fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<far z=\"{}\" x=\"{}\" y=\"{}\" size=\"{:.3f}\" "
                          "hmin=\"{:.2f}\" fv=\"{}\" looks=\"{}\" attribution=\"{}\"/>\n",
                          in.z, in.x, in.y, S, in.hmin, in.v < 2 ? 8 : 9, wfLooksAttr(winter, snow),
                          xmlAttr(in.attr)));
  return in.hmin;
}
}  // namespace ov::tile
