// The extras stage of a detail-3 tile: bridge spans in place of the core's simple
// bridges, tunnels, landmark sites and shore structures, then the water-life stage.
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "world/tile/structures/landmarks/site.h"
#include "world/tile/kit/gen1_content.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/kit/atlas.h"
#include "world/tile/structures/bridges/build.h"
#include "world/tile/structures/extras.h"
#include "world/tile/structures/stages.h"
#include "world/tile/water/stages.h"
namespace ov::tile {
namespace {
bool exHasTris(const std::shared_ptr<wsMesh>& m) { return m && !m->Idx.empty(); }

std::shared_ptr<wsMesh> exLastNamed(const std::vector<wl2Node>& nodes, const std::string& name) {
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    if (it->mesh && it->mesh->Name == name) return it->mesh;
  return nullptr;
}

wl2Node exNode(std::shared_ptr<wsMesh> mesh, std::string tex, std::string glow, std::string spec, bool isStatic,
               bool shadows, int64_t clip) {
  wl2Node n;
  n.mesh = std::move(mesh), n.tex = std::move(tex), n.glow = std::move(glow), n.spec = std::move(spec);
  n.isStatic = isStatic, n.shadows = shadows, n.clip = clip;
  return n;
}

void exStructures(wtTileIn& t, wtGround& g, wl2Out& out, const NewMeshFn& newMesh, wl3Water* w,
                  std::vector<std::array<double, 3>>& beams, double mpu) {
  std::shared_ptr<wsMesh> lit = exLastNamed(out.nodes, "lampsLit");
  const bool ownLit = !lit;
  if (ownLit) lit = newMesh("lampsLit");

  std::vector<l3Bridge> spans = l3Bridges(t, g, w, mpu);
  if (!spans.empty()) {
    if (const std::shared_ptr<w3St> st = out.st3)
      for (auto& b : spans)
        b.onOther = [st, i = b.idx](w3V3 p) { return onOtherRoad(*st, i, p[0], p[1], p[2]); };
    auto mesh = newMesh("bridges3");
    l3BuildBridges(spans, g, w, *mesh, lit.get());
    out.wl2Drop("bridges");
    out.nodes.push_back(exNode(mesh, "lm3_atlas.dds", "", "0.3 1 0", true, true, 2000));
  }

  if (w && !w->tun.empty()) wl3Tunnels(t, g, out, newMesh, w->tun, lit.get());

  auto lm = newMesh("landmarks3");
  auto tt = newMesh("tower3txt");
  std::vector<std::string> texts;
  {
    // The lettering mesh is lent for the landmark pass only, whichever way it ends.
    l3TextMeshSet(&g, tt);
    struct Drop {
      const wtGround* g;
      ~Drop() { l3TextMeshDrop(g); }
    } drop{&g};
    texts = l3Landmarks(t, g, *lm, lit.get(), w, newMesh, beams, mpu);
  }
  wl3Shores(t, g, w, lm.get(), mpu);
  const bool marks = exHasTris(lm);
  if (marks) out.nodes.push_back(exNode(lm, "lm3_atlas.dds", "", "0.3 1 0", true, true, 1800));

  if (ownLit && exHasTris(lit)) {
    out.nodes.push_back(exNode(lit, "lamp_lit.dds", "lamp_lit.dds", "0.1 1 0", false, false, 2500));
    if (!out.texs.count("lamp_lit")) out.texs["lamp_lit"] = wtFlatTexture(255, 226, 170, 255, 4);
  }
  if (!spans.empty() || marks) out.texs["lm3_atlas"] = l3AtlasImage(texts);
  if (exHasTris(tt)) {
    out.nodes.push_back(exNode(tt, "tower3txt.dds", "", "0.3 1 0", false, false, 2500));
    out.texs["tower3txt"] = l3TowerTextImage();
  }
}
}  // namespace

void wl3Extras(wtTileIn& t, wtGround& g, wl2Out& out, const NewMeshFn& newMesh, wl3Water* w,
               std::vector<std::shared_ptr<wsMesh>>& ground, double mpu) {
  if (t.detail() < 3) return;
  std::vector<std::array<double, 3>> beams;
  // Water life comes last, whichever way the structures end: on the way out, or while
  // an error from the structures passes (an error of its own then is dropped, so the
  // first one reaches the driver).
  struct Life {
    std::function<void()> run;
    int pending = std::uncaught_exceptions();
    ~Life() noexcept(false) {
      if (std::uncaught_exceptions() == pending) {
        run();
        return;
      }
      try {
        run();
      } catch (...) {
      }
    }
  } life{[&] { wa3Build(t, g, out, newMesh, w, ground.empty() ? nullptr : ground.front(), beams, mpu); }};
  exStructures(t, g, out, newMesh, w, beams, mpu);
}
}  // namespace ov::tile
