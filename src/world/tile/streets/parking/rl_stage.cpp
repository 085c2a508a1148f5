// The road-life stage: late in the tile build it takes the street pass's plan out of the
// output, appends its tile.xml lines and turns its meshes into nodes on the road-life
// sheets.
#include <set>

#include "world/tile/streets/cleanup.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/streets/stages.h"
namespace ov::tile {

void wl3RoadLife(wtTileIn& t, wl2Out& out, const NewMeshFn& newMesh) {
  std::shared_ptr<rl3Plan> plan = std::move(out.rl3);
  out.rl3.reset();  // taken out whatever happens next
  if (!plan || t.detail() < 3 || !newMesh) return;
  out.xmlMore.insert(out.xmlMore.end(), plan->xml.begin(), plan->xml.end());
  const auto& sheets = rl3Sheets();
  std::set<std::string> used;
  for (const rl3NodeKind& k : rl3NodeKinds()) {
    auto it = plan->m.find(k.name);
    if (it == plan->m.end() || !it->second || it->second->Idx.empty()) continue;
    wsMesh& from = *it->second;
    auto mesh = newMesh(k.name);
    mesh->P = std::move(from.P), mesh->N = std::move(from.N), mesh->UV = std::move(from.UV);
    mesh->Idx = std::move(from.Idx);
    // The decals lie on the roads, which end at the tile's edge (the walk fix).
    if (k.blend && out.st3 && out.st3->size > 0) {
      wl3CutToTile(*mesh, nullptr, out.st3->size);
      wl3Compact(*mesh);
    }
    wl2Node n;
    n.mesh = mesh, n.tex = k.tex, n.glow = k.glow, n.spec = k.spec;
    n.isStatic = k.isStatic, n.shadows = k.shadows, n.blend = k.blend, n.clip = k.clip;
    out.nodes.push_back(std::move(n));
    used.insert(std::string(k.tex).substr(0, std::string(k.tex).size() - 4));
  }
  for (const auto& name : used)
    if (auto s = sheets.find(name); s != sheets.end()) out.texs[name] = s->second;
}

}  // namespace ov::tile
