// worldHomeGlow: the home's glow built once per home, tile position and scale into a
// folder of the exchange folder, and read back from its porch line afterwards.
#include "world/tile/driver/home/home_model.h"

#include <cmath>
#include <mutex>
#include <vector>
#include <fmt/format.h>

#include "base/error.h"
#include "base/files.h"
#include "base/fnv.h"
#include "base/text.h"
#include "world/tile/driver/home/bus_handlers.h"
#include "world/tile/kit/dds.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/streets/stages.h"
#include "world/tile/structures/stages.h"
#include "world/tile/driver/tile_cache.h"
#include "world/tile/driver/tile_fetch.h"
#include "world/tile/kit/tile_files.h"
#include "world/tile/water/stages.h"
namespace ov::tile {
namespace {
// A larger porch.txt reads as no cache, so the home is built again and the file replaced.
constexpr size_t kHomePorchCap = 4096;
constexpr uint8_t kHomeShapesSeed = 0x5A;

// One lock for the whole process, held from the cache lookup to the last write. A second request
// for the same home waits and then finds the finished porch line; requests for other homes wait
// too.
std::mutex& homeMutex() {
  static std::mutex mu;
  return mu;
}

// One opaque colour in a 4 × 4 image, the size of a single BC1 block. The 16 is the row length in
// bytes: 4 pixels of 4 bytes.
std::string homeLitDDS() {
  std::vector<uint8_t> px(4 * 4 * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 1] = 204, px[i + 2] = 140, px[i + 3] = 255;
  return encodeDDSBC1(ddsView(px.data(), 4, 4, 16, px.size()));
}

// A glow without a known porch gives a bare "1", which wu3HomeRead takes as found without a
// position. The "0" for no glow comes from wu3HomeGlow.
std::string homePorchLine(const wu3Home& h) {
  if (!h.has) return "1";
  return fmt::format("1 {:.2f} {:.2f} {:.2f}", h.porch[0], h.porch[1], h.porch[2]);
}
}  // namespace

// Repairs the text first, so the loop steps over valid code points and the cut can't split one. It
// notes the byte offset after the 63rd, then counts on to learn whether there are more than 64: 65
// letters give 63 and the ellipsis, 64 stay whole.
std::string wu3HomeId(std::string_view id) {
  const std::string s = fixUTF8(id);
  size_t n = 0, cut = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    i += decodeUTF8(s, i, cp);
    if (++n == 63) cut = i;
  }
  return n > 64 ? s.substr(0, cut) + "\xE2\x80\xA6" : s;
}

wu3HomeAnswer wu3HomeRead(const fs::path& dir, std::string_view porch) {
  wu3HomeAnswer a;
  a.dir = dir;
  std::vector<std::string> f;
  std::string cur;
  for (char ch : porch) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f') {
      if (!cur.empty()) f.push_back(std::move(cur)), cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) f.push_back(std::move(cur));
  // The whole first field must be "1", so "10 1 2 3" is not found.
  if (f.empty() || f[0] != "1") return a;
  std::error_code ec;
  a.found = fs::is_regular_file(dir / "home.i3d", ec);
  if (a.found && f.size() >= 4) {
    for (int k = 0; k < 3; k++) {
      double d = 0;
      // An unreadable number becomes 0 and the porch still counts as present.
      if (!parseDouble(f[size_t(k) + 1], d)) d = 0;
      a.porch[size_t(k)] = d;
    }
    a.has = true;
  }
  return a;
}

wu3HomeBuilt wu3HomeMesh(const wtTileIn& in, double mpu) {
  // Written as a negation so that a NaN in Units is refused too.
  if (in.N < 2 || in.N > 1025 || !(in.Units > 0)) throw Error("not a tile this Vorn understands");
  const std::string heights = wtHeightBytes(in);
  // The tile driver's preparation without the land, deck and ground steps.
  wtTileIn t = bwPrep(wl3TileFor(in, mpu), mpu);
  wtGround grid = wtHeightGrid(t, heights, t.Units * mpu);
  wl3FitGround(t, grid, mpu);
  wl3AirPrep(t, grid, mpu);
  auto water = wl3WaterPrep(t, grid, mpu);
  auto marked = wl3MarkSites(t, mpu);
  int64_t ids = 0;
  NewMeshFn newMesh = [&ids](const std::string& name) { return std::make_shared<wsMesh>(name, ++ids); };
  wl2Out out = wl2Build(marked ? *marked : t, grid, newMesh, mpu);
  wu3HomeBuilt b;
  if (!out.ex) return b;
  // The other meshes of the build are dropped. With no "homeLit" node the mesh stays null, though
  // the home extras are still returned.
  for (const auto& n : out.nodes)
    if (n.mesh && n.mesh->Name == "homeLit") {
      b.mesh = n.mesh;
      break;
    }
  b.home = out.ex->home;
  return b;
}

fs::path wu3HomeDir(const fs::path& G, int64_t x, int64_t y, const std::string& id, double u, double v, double mpu) {
  // Positions are hashed as text with two decimals, so 4352105.001 shares the folder of 4352105
  // and 4352105.01 doesn't.
  const uint32_t h = fnv1a32(fmt::format("{}|{:.2f}|{:.2f}", id, u, v));
  return shell::vornFolder(G) / "world" / "homes" / wtScaleKey(mpu) /
         fmt::format("{}_{}_{:x}_r{}", x, y, h, kHomeRevision);
}

wu3HomeAnswer wu3HomeGlow(const fs::path& G, int64_t x, int64_t y, const std::string& id, double u, double v,
                          double mpu, const shell::Config& c) {
  const fs::path dir = wu3HomeDir(G, x, y, id, u, v, mpu);
  std::scoped_lock lk(homeMutex());
  // A porch line that is not a small regular file reached without a link reads as no cache.
  auto cached = readRegularFile(dir / "porch.txt", kHomePorchCap);
  // A stored "0" ends here as well, so a home without a glow is not fetched and built on each
  // request.
  if (cached.outcome == ReadOutcome::ok) return wu3HomeRead(dir, cached.data);
  wtTileIn t = wtFetchTileFn()(15, x, y, 2, c);
  wu3HomeAnswer none;
  none.dir = dir;
  if (t.V < 2) return none;  // nothing written: a later request asks again
  t.Detail = 3, t.DetailSet = true;
  // Turns the world position into metres from the tile's corner. With 256 units per tile, x 17000
  // starts at 4352000, so u 4352105 at mpu 1 gives 105.
  t.HomeAt = {(u - double(x) * t.Units) * mpu, (v - double(y) * t.Units) * mpu};
  // Built before the folder is made, so a tile that throws leaves nothing behind.
  auto built = wu3HomeMesh(t, mpu);
  fs::create_directories(dir);
  std::string line = "0";
  if (built.mesh && built.mesh->Idx.size() >= 3) {
    // The build numbered this mesh among all of the tile's; here it is the only one in its shapes
    // file.
    built.mesh->ID = 1;
    wtWriteFile(dir / "home_lit.dds", homeLitDDS());
    wtWriteFile(dir / "home.i3d.shapes", writeI3DShapesBytes({built.mesh}, kHomeShapesSeed));
    wsMaterial mat;
    mat.Name = "ovwHomeLit";
    mat.Texture = "home_lit.dds";
    mat.Spec = "0.1 1 0";
    mat.Glow = "home_lit.dds";
    wsNode node;
    node.Mesh = built.mesh;
    node.ClipDist = 1500;
    node.Hidden = true;
    wtWriteFile(dir / "home.i3d", writeTileI3D("ovwHome", "home.i3d.shapes", {mat}, {node}));
    line = homePorchLine(built.home);
  }
  // Written last: its presence tells later requests that the other files are complete. If an
  // earlier write throws, the next request builds again.
  wtWriteFile(dir / "porch.txt", line + "\n");
  // Reading the line back gives the first answer the same rounded porch as later cached ones.
  return wu3HomeRead(dir, line);
}

void handleWorldHomeGlow(const fs::path& G, bridge::Response& reply, const shell::Config& c,
                         const bridge::Request& req) {
  int64_t x = 0, y = 0;
  double u = 0, v = 0, mpu = 0;
  // The range test on mpu is negated so that NaN fails it; u and v need the finite check for that.
  if (!parseInt(req.get("x"), x) || !parseInt(req.get("y"), y) || !parseDouble(req.get("u"), u) ||
      !parseDouble(req.get("v"), v) || !parseDouble(req.get("mpu"), mpu) || x < 0 || x > 32767 || y < 0 ||
      y > 32767 || !std::isfinite(u) || !std::isfinite(v) || !(mpu >= 0.01 && mpu <= 10))
    throw Error("bad home request");
  const auto a = wu3HomeGlow(G, x, y, wu3HomeId(req.get("id")), u, v, mpu, c);
  reply.add("found", a.found ? "1" : "0");
  // The reply grows in steps: "found" alone, then the model's path, then the porch if it is known.
  if (!a.found) return;
  reply.add("i3d", (a.dir / "home.i3d").lexically_relative(shell::vornFolder(G)).generic_string());
  if (!a.has) return;
  reply.add("px", fmt::format("{:.2f}", a.porch[0]));
  reply.add("py", fmt::format("{:.2f}", a.porch[1]));
  reply.add("pz", fmt::format("{:.2f}", a.porch[2]));
}

}  // namespace ov::tile
