// The land-use pass: crop fields, land structures, litter, sprinklers, wildlife and
// places, then the pass's tile.xml lines and counters.
#include "world/tile/land/landuse/land_pass.h"

#include <fmt/format.h>

#include "world/tile/land/landuse/crop_fields.h"
#include "world/tile/land/landuse/crop_names.h"
#include "world/tile/land/landuse/land_steps.h"
#include "world/tile/land/landuse/picture_memo.h"
#include "world/tile/land/pass_seams.h"
#include "world/tile/ground/tile_state.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/shared_sets.h"
namespace ov::tile {
namespace {
// Joins the path's x,y,z triples with spaces, as in "20.00,4.20,150.00 130.00,8.50,150.00". The
// name is escaped because it may hold an ampersand or quotes.
std::string lpLiftLine(const lx3LiftFX& l) {
  std::string p;
  for (const auto& q : l.path) p += fmt::format("{}{:.2f},{:.2f},{:.2f}", p.empty() ? "" : " ", q[0], q[1], q[2]);
  return fmt::format("  <lift k=\"{}\" name=\"{}\" p=\"{}\"/>", xmlAttr(l.k), xmlAttr(l.name), p);
}
}  // namespace

// Runs the land steps first, since the lines are made from the fields and effects they leave
// behind, and then appends those lines to whatever xmlMore already holds.
void lx3LandWith(const wtTileIn& t, const wtGround& g, wg3Ground& wg, const NewMeshFn& newMesh, wl2Out& out,
                 double mpu, const wl3SharedSet* set) {
  if (t.V < 2 || t.detail() < 3) return;
  const std::vector<lx3Field> fields = lx3Crops(t, g, wg, newMesh, out, mpu);
  const std::unique_ptr<lx3Build> b = lx3Things(t, g, wg, newMesh, out, mpu);
  lx3FX own;
  // Without a build, the later steps still need somewhere to put their effects.
  lx3FX& fx = b ? b->fx : own;
  lx3Litter(t, g, wg, newMesh, out, t.lx3.get(), fx, mpu);
  lx3Sprinklers(t, g, wg, fx, mpu);
  lx3Wild(t, g, wg, fx, mpu);
  lx3Places(t, fx, mpu);
  const std::string treeSp = lx3TreeSpLine(t.lx3.get());

  std::string dir;
  if (!t.NoShare && set) {
    // An empty soil sheet counts like a missing one: dir stays empty and the tile carries its own
    // crop stages.
    if (set->files.sizeOf("lx3c_soil") > 0) dir = "../" + set->name + "/";
  }
  // Stored by name, so a stage that two crops share ends up in texs once.
  if (dir.empty())
    for (const auto& f : fields)
      for (const auto& name : lx3CropStageNames(f.k)) out.texs[name] = lx3CropImg(name);

  std::vector<std::string> lines;
  if (!treeSp.empty()) lines.push_back(treeSp);
  for (auto& l : lx3CropXML(fields, dir)) lines.push_back(std::move(l));
  for (const auto& w : fx.wind)
    lines.push_back(fmt::format("  <wind x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" d=\"{:.1f}\" i=\"{}\"/>", w.p[0],
                                w.p[1], w.p[2], w.d, w.i));
  for (const auto& s : fx.steam)
    lines.push_back(
        fmt::format("  <steam x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" r=\"{:.1f}\"/>", s.p[0], s.p[1], s.p[2], s.r));
  for (const auto& l : fx.lifts) lines.push_back(lpLiftLine(l));
  for (const auto* list : {&fx.spr, &fx.wild, &fx.places}) lines.insert(lines.end(), list->begin(), list->end());
  // A tile with no other lines still gets this one when it uses a shared folder. The folder is
  // written as a bare name, "../_s3_abc/" becoming "_s3_abc", while the crops line keeps the
  // relative path.
  if (!dir.empty() || !lines.empty()) {
    std::string bare = dir;
    if (bare.starts_with("../")) bare.erase(0, 3);
    if (bare.ends_with('/')) bare.pop_back();
    lines.push_back(fmt::format("  <landAssets dir=\"{}\" models=\"lx3_models.i3d\" litter=\"{}\"/>", xmlAttr(bare),
                                fx.litter));
  }
  out.xmlMore.insert(out.xmlMore.end(), lines.begin(), lines.end());

  // All counters set here, the field count included, depend on lx3Things having returned a build.
  if (b) {
    for (const auto& [name, n] : b->counts) out.street3["lx3_" + name] = n;
    out.street3["lx3_fields"] = int64_t(fields.size());
  }
}

void lx3Land(const wtTileIn& t, const wtGround& g, wg3Ground& wg, const NewMeshFn& newMesh, wl2Out& out,
             double mpu) {
  // Tested here as well as in lx3LandWith, so that a tile that gets no land pass does not ask for
  // the shared set.
  if (t.V < 2 || t.detail() < 3) return;
  const SharedSetPtr set = t.NoShare ? nullptr : wl3SharedSheets();
  lx3LandWith(t, g, wg, newMesh, out, mpu, set.get());
}

}  // namespace ov::tile
