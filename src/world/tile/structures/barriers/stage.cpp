// The barrier stage: the tile's barrier records and the motorway's own, cut into runs
// off the paved ground the earlier stages laid, built into "barriers3" with its fabric
// and collision twin.
#include <memory>

#include "world/tile/kit/gen1_content.h"
#include "world/tile/kit/ground.h"
#include "world/tile/streets/markings/motorway_barriers.h"
#include "world/tile/streets/markings/motorway_model.h"
#include "world/tile/structures/barriers/barriers.h"
#include "world/tile/structures/barriers/meshes.h"
#include "world/tile/structures/barriers/sheets.h"
#include "world/tile/structures/stages.h"
namespace ov::tile {
namespace {
wl2Node bsNode(std::shared_ptr<wsMesh> mesh, const char* tex, const char* spec, bool isStatic, bool shadows,
               int64_t clip, bool blend) {
  wl2Node n;
  n.mesh = std::move(mesh), n.tex = tex, n.spec = spec;
  n.isStatic = isStatic, n.shadows = shadows, n.clip = clip, n.blend = blend;
  return n;
}
}  // namespace

int wl3Barriers(wtTileIn& in, wtGround& g, wl2Out& out, const NewMeshFn& newMesh, double mpu) {
  if (in.detail() < 3) return 0;
  const wtTileIn t = wl3HwyBarTile(in, &g, mpu);
  if (t.Bar.empty()) return 0;
  const double size = t.Units * mpu;
  // Written as a negated range so that a NaN size is refused too.
  if (!(size > 0 && size <= kBwMaxOccSize)) return 0;  // bounded work: no grid, no barriers
  // The grid is built from the nodes already in out, so the paving stages must have run before,
  // and this stage adds its own nodes only at the end.
  const bwOcc occ = bwOccOf(out.nodes, size);
  std::function<bool(const wtPts&)> lanes;
  std::shared_ptr<wsMesh> m, fab, col;
  int64_t budget = kBwMaxSamples;
  int runs = 0;
  for (const auto& r : t.Bar) {
    if (r.Pts.size() < 2) continue;
    const bwStyle st = bwStyleOf(r);
    // A guard rail 0.3 m wide asks for 0.45 m of clearance by default.
    double clear = st.w / 2 + 0.3;
    const bwOcc* use = &occ;
    // Jersey and cable barriers may stand on paved ground. A null grid makes bwRuns skip the
    // paving test, while the tile bounds and gates still apply.
    const bool loose = st.style == "jersey" || st.style == "cable";
    if (r.hw) {
      if (loose) use = nullptr;
      else if (st.style == "guard") clear = 0.1;
    } else if (loose) {
      // The lane test is built when a record first needs it and then reused. Lines that pass it
      // keep the grid with 0.1 m of clearance; the others drop the grid.
      if (!lanes) lanes = hw3LanesTest(t, mpu);
      if (lanes(r.Pts)) clear = 0.1;
      else use = nullptr;
    }
    for (const auto& run : bwRuns(use, mpu, size, clear, r, budget)) {
      // All three meshes are made together at the first run, so a tile without runs creates none,
      // and m alone tells whether fab and col exist.
      if (!m) m = newMesh("barriers3"), fab = newMesh("barriers3f"), col = newMesh("barriers3c");
      bwBuild(*m, *fab, run, st, g);
      bwCollide(*col, run, st, g);
      ++runs;
    }
    // bwRuns lowers the budget by reference, so all records draw on one allowance. Runs built
    // before it ran out are kept.
    if (budget <= 0) break;  // bounded work: the tile's samples are spent
  }
  if (runs == 0) return 0;
  out.nodes.push_back(bsNode(m, "bar3.dds", "0.2 1 0", false, true, 1200, false));
  out.nodes.push_back(bsNode(col, "bar3.dds", "0.2 1 0", true, false, 1200, false));
  // Styles without see-through parts can leave this mesh empty; then neither its node nor its
  // texture is added.
  if (!fab->Idx.empty()) {
    out.nodes.push_back(bsNode(fab, "barfab3.dds", "0.3 1 0", false, false, 900, true));
    out.texs["barfab3"] = bwFabTileTexture();
  }
  out.texs["bar3"] = bwTileTexture();
  out.street3["barriers"] = runs;
  return runs;
}
}  // namespace ov::tile
