// The detail-3 ground stage: repaints the tile's ground, writes its texture and seasons,
// lays the cover meshes, patches and strips, and writes the grass line.
#include <fmt/format.h>

#include <algorithm>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/cover.h"
#include "world/tile/ground/paved.h"
#include "world/tile/land/pass_seams.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/seasons.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/ground/tunnel_holes.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {

namespace {
// The ground raster's cells grow with the square of the edge: larger tiles are left alone.
constexpr double kMaxGroundEdge = 20000;
constexpr int kGroundPixels = 2048;

struct HoleDrop {
  const wtGround& g;
  ~HoleDrop() { wl3HoleDrop(g); }
};
}  // namespace

void wl3Grass(wtTileIn& t, wtGround& g, const NewMeshFn& newMesh, wl2Out& out, double mpu) {
  const HoleDrop drop{g};
  if (!wg3On(t)) return;
  const double edge = t.Units * mpu;
  if (!(edge > 0 && edge <= kMaxGroundEdge)) return;
  ddsImage picture;
  try {
    picture = decodeGroundJPEG(t.Img);
  } catch (const std::exception&) {
    return;  // no ground picture: the tile keeps the Hub's
  }
  if (picture.W <= 0 || picture.H <= 0) return;
  wg3Ground wg = wg3Paint(t, picture, kGroundPixels, mpu);
  picture = ddsImage{};
  // The painting's working planes have no later reader, nor the full-size colour once
  // it is halved: each goes as soon as it is done with (the stage's peak is the cover's).
  std::vector<float>().swap(wg.corner);
  std::vector<float>().swap(wg.shade);
  lx3GroundPass(t, g, wg, mpu);
  const std::string name = groundNameFor(t);
  out.texs[name] = wg3Half(wg.img, 2);
  wg.img = ddsImage{};
  const SharedSetPtr set = t.NoShare ? nullptr : wl3SharedSheets();
  wg3Seasons(t, out, out.texs[name], (wg.sl && wg.sl->mtn) ? 512 : 256, set.get());
  lx3SeasonPics(t, g, wg, out, mpu);
  // The paving and the berms are read from the same nodes side by side.
  wtPoolRun(2, std::min(1, wtWorkers() - 1), [&](int part) {
    if (part == 1) {
      wg.berm = wg3BermOf(out.nodes, &g);
      return;
    }
    wg.pv = wg3PavedOf(out.nodes, &g);
    wd3Paved(*wg.pv, out);
    wg.pv->index();
    wg.ends = wg3RoadEndsOf(t, wg, mpu);
  });
  wg.foldP = wd3Crowded(t, mpu);
  wd3Stripes(wg, out);
  wg3Slots cover = wg3Cover(wg, g, newMesh);
  wg3Patches(t, wg, g, newMesh, out, cover, mpu);
  wg.berm.reset();  // read by the cover and the patches only
  for (int i = 1; i < kG3Classes; ++i) {
    const auto& m = cover[size_t(i)];
    if (!m || m->Idx.empty()) continue;
    wl2Node n;
    n.mesh = m;
    n.tex = fmt::format("lawn3_{}.dds", i);
    n.spec = "0.12 1 0";
    n.clip = 350;
    out.nodes.push_back(std::move(n));
    out.texs[fmt::format("lawn3_{}", i)] = wg3SmallTexture(i);
  }
  out.xmlMore.push_back(wg3GrassLine(wg));
  lx3Boulders(t, g, wg, newMesh, out, mpu);
  lx3Land(t, g, wg, newMesh, out, mpu);
}

}  // namespace ov::tile
