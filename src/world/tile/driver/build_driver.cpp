// The tile build driver and its step table.
#include "world/tile/driver/build_driver.h"
#include "world/tile/driver/shared_sets.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <mutex>

#include "base/error.h"
#include "base/memory.h"
#include "world/tile/kit/night_base.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/buildings/stages.h"
#include "world/tile/kit/gloss_map.h"
#include "world/tile/kit/gen1_content.h"
#include "world/tile/kit/ground.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/ground/cover.h"
#include "world/tile/ground/seasons.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/land/pass_seams.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/finish/size_passes.h"
#include "world/tile/streets/stages.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/structures/stages.h"
#include "world/tile/kit/tile_files.h"
#include "world/tile/water/stages.h"

namespace ov::tile {

std::shared_ptr<wsMesh> wtBuildCtx::ownMesh(const std::string& name) {
  auto& m = own[name];
  if (!m) m = newMesh(name);
  return m;
}

namespace {
bool gen2(const wtBuildCtx& c) { return c.gen >= 2; }
// Hands the pages freed by a step with large short-lived temporaries back to the system.
// The allocator keeps them otherwise (workers' arenas most), and the next step's peak
// comes on top of them.
void giveBack() { returnIdleMemory(SIZE_MAX); }
// The same where the workers' arenas hold the freed pages: on one worker the trims after
// the core stage and the size passes lowered no peak of the dense tile (888 MiB with them
// or without; on four workers 912 MiB against 917 and 1016), and the next steps only
// fault those pages in again.
void giveBackFromWorkers() {
  if (wtWorkers() > 1) giveBack();
}
bool d3(const wtBuildCtx& c) { return c.detail >= 3; }
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Steps 1-3: nothing is created before the input is known to be a tile.
void stepCheck(wtBuildCtx& c) {
  const auto& t = c.t;
  if ((t.V != 1 && t.V != 2) || t.N < 2 || t.N > 1025 || !(t.Units > 0) || !(c.mpu > 0 && c.mpu <= 10))
    throw Error("not a tile this Vorn understands");
}
void stepHeights(wtBuildCtx& c) { c.heights = wtHeightBytes(c.t); }
void stepDir(wtBuildCtx& c) {
  fs::create_directories(c.dir);
  fs::permissions(c.dir, fs::perms(0755));
}
// A detail-3 build holds the process's set from its start to its end, so the stages that
// ask for it at their own times share one reading: a set the cache folder holds is let
// go a while after its last use, and two asks far apart would read it back whole, at the
// tile's peak. No set is no error here: the stages go without one.
//
// The set's folder beside the tile is made whole here too, before the heavy stages: once
// a folder holds the set's files, the set lets their bytes go (a quarter of a GiB), and
// the first tile of a process would otherwise carry them through its own peak to the
// shared step. That step makes sure of the folder again (a file stat'ed, not read, when
// unchanged) and says what went wrong there, so a failure here is left to it.
void stepHoldShared(wtBuildCtx& c) {
  if (!d3(c)) return;
  try {
    c.setHeld = wl3SharedSheets();
  } catch (const std::exception&) {
    c.setHeld.reset();
    return;
  }
  try {
    (void)wl3EnsureShared(c.dir.parent_path());
  } catch (const std::exception&) {  // ignored: the shared step meets it again and answers it
  }
}
void stepPrepare(wtBuildCtx& c) { c.t = lx3Prep(bwPrep(wl3TileFor(std::move(c.t), c.mpu), c.mpu), c.mpu); }
void stepGrid(wtBuildCtx& c) {
  c.size = c.t.Units * c.mpu;
  c.grid = wtHeightGrid(c.t, c.heights, c.size);
  c.heights.clear();
  c.heights.shrink_to_fit();
}
void stepUnderDecks(wtBuildCtx& c) {
  if (!gen2(c) || !d3(c)) return;
  wtTileIn copy = c.t;
  auto [fitted, dropped] = wl3UnderDecks(copy, c.grid, c.mpu);
  if (fitted + dropped > 0) c.t = std::move(copy);
}
void stepGroundMesh(wtBuildCtx& c) {
  c.ground = wtGroundMesh(c.grid, ++c.counter);
  c.groundList = {c.ground};
}
void stepRefineGround(wtBuildCtx& c) {
  if (c.water) c.water->refineGround(*c.ground, c.grid);
}
void stepWl2Build(wtBuildCtx& c) {
  // The street state keeps pointing at the core's input and output, so both live in
  // the context, and the state follows the output to its place there.
  c.marked = wl3MarkSites(c.t, c.mpu);
  c.out = wl2Build(c.marked ? *c.marked : c.t, c.grid, c.newMesh, c.mpu);
  if (!c.out->newMesh) c.out->newMesh = c.newMesh;
  if (c.out->st3) c.out->st3->reseat(*c.out);
  giveBackFromWorkers();
}
// A generation-2 step: runs only when the tile has a generation-2 output.
std::function<void(wtBuildCtx&)> g2(std::function<void(wtBuildCtx&, wl2Out&)> f) {
  return [f = std::move(f)](wtBuildCtx& c) {
    if (gen2(c) && c.out) f(c, *c.out);
  };
}
void stepSkirt(wtBuildCtx& c) {
  // The picture the skirt's material shows: the painted ground where the ground stage
  // made one, else the photo.
  std::array<int, 2> side{0, 0};
  if (c.out)
    if (const auto it = c.out->texs.find(groundNameFor(c.t)); it != c.out->texs.end() && it->second.W > 0)
      side = {it->second.W, it->second.H};
  if (side[0] <= 0) side = groundJPEGSize(c.t.Img);
  auto skirt = wtGroundSkirt(*c.ground, c.grid.n, ++c.counter, side[0], side[1]);
  if (!c.out) return;
  wl2Node n;
  n.mesh = skirt;
  n.tex = groundNameFor(c.t) + ".dds";
  n.spec = "0.15 1 0";
  n.clip = 3000;
  c.out->nodes.push_back(std::move(n));
}
void stepTrees(wtBuildCtx& c) {
  auto& t = c.t;
  const wl2TreeRows rows(t.Trees, c.out ? &*c.out : nullptr);
  const size_t count = rows.size();
  int tier = count < 700 ? 4 : count < 2500 ? 3 : 2;
  if (d3(c) && wd3Crowded(t, c.mpu)) tier = std::min(tier, 2);
  auto trees = c.ownMesh("trees");
  if (d3(c)) {
    int64_t three = 0;
    rows.each([&](const std::vector<double>& r) { three += r.size() == 3; });
    wl3ReserveTrees(*trees, three);
  }
  for (size_t i = 0; i < count; ++i) {
    const auto& r = rows[i];
    if (r.size() < 3) continue;
    double x = r[0] * c.mpu, z = r[1] * c.mpu;
    if (!(x >= 0 && z >= 0 && x <= c.size && z <= c.size)) continue;
    double y = c.grid.at(x, z);
    // At detail 3 a crown reaching over a carriageway is lifted clear of it, or the tree
    // stands back (is built smaller).
    const w3St* streets = c.out ? c.out->st3.get() : nullptr;
    if (r.size() == 3) {
      double h = std::clamp(r[2], 3.0, 30.0);
      if (d3(c)) {
        const wl3CrownFit fit = wl3CrownOverRoads(streets, 0, tier, x, y, z, h);
        if (fit.height > 0) wl3AddTree(*trees, 0, tier, x, y, z, fit.height, fit.lift);
      } else {
        wtAddTree(*trees, x, y, z, h);
      }
      continue;
    }
    int64_t g = count < 600 ? 2 : 4;
    auto cell = c.ownMesh(wtTreeShape(g, wtTreeCell(x, z, c.size, g)));
    double h = std::clamp(r[2], 1.5, 30.0);
    auto kind = int64_t(std::trunc(std::clamp(r[3], -1e9, 1e9)));  // Hub value: keep the conversion defined
    if (d3(c)) {
      const wl3CrownFit fit = wl3CrownOverRoads(streets, kind, tier, x, y, z, h);
      if (fit.height > 0) wl3AddTree(*cell, kind, tier, x, y, z, fit.height, fit.lift);
    } else {
      wl2AddTree(*cell, kind, x, y, z, h);
    }
  }
  c.ownMesh("water");  // made on every build, after the trees
}
void stepPhoto(wtBuildCtx& c) {
  // Every tile is built on its ground photo; the decoder would only say that no bytes came.
  if (c.t.Img.empty()) throw Error("the tile input has no ground photo");
  c.photo = decodeGroundJPEG(c.t.Img);
}
void stepTexTable(wtBuildCtx& c) {
  c.texs[groundNameFor(c.t)] = std::move(c.photo);
  wtGen1Textures(c.texs);
  if (d3(c)) {
    auto tree = wl3TreeTexture();
    if (tree.W > 0) c.texs["tree"] = std::move(tree);
  }
  if (c.out) {  // no later step reads the stages' table: its pictures move, not copy
    for (auto& [name, pic] : c.out->texs) c.texs[name] = std::move(pic);
    c.out->texs.clear();
  }
}
void stepShared(wtBuildCtx& c) {
  if (!d3(c)) return;
  try {
    auto use = wu3Shared(int(c.detail), c.t.BaseTex, c.dir.parent_path());
    c.shared = std::move(use.set);
    c.sharedAs = std::move(use.name);
    c.setHeld = c.shared;  // one made again for a changed folder takes the old one's place
  } catch (const std::exception& e) {
    c.shared.reset();  // no shared set is not an error: the tile carries its own textures
    c.sharedAs.clear();
    // A set there is, but its folder can't be made whole (a read-only one): said once.
    if (const auto made = wl3SharedSheetsMade(); made && !made->files.empty())
      wl3SharedUnusable(c.dir.parent_path(), e.what());
  }
}
// The folder the tile names for its set (a test may hand a set without one); "" without a set.
std::string sharedFolder(const wtBuildCtx& c) {
  if (!c.shared) return "";
  return c.sharedAs.empty() ? c.shared->name : c.sharedAs;
}
bool sharedSheetName(std::string_view n) {
  static const std::set<std::string_view> names{"walk3",      "street3",    "asphalt3",   "asphalt3_w",  "bld3_flat",
                                                "bld3_surf",  "bld3_parts", "bld3_signs", "bld3_cityA",  "bld3_cityB",
                                                "bld3_cityG", "bld3_cityC", "bld3_cityA_g", "bld3_cityB_g", "bld3_cityG_g",
                                                "bld3_cityC_g"};
  return names.count(n) > 0;
}
// BC3 bytes of small pictures met before: the generated textures are the same on every
// build, and the encoder is pure, so the bytes are too. Equality is checked on the pixels.
std::string encodeBC3Memo(const std::string& name, const ddsImage& pic) {
  if (int64_t(pic.W) * pic.H > 65536) return encodeDDS(pic);
  static std::mutex mu;
  static std::map<std::string, std::pair<ddsImage, std::string>> memo;
  {
    std::scoped_lock lk(mu);
    if (auto it = memo.find(name); it != memo.end() && it->second.first.W == pic.W && it->second.first.H == pic.H &&
                                   it->second.first.Pix == pic.Pix)
      return it->second.second;
  }
  auto bytes = encodeDDS(pic);
  std::scoped_lock lk(mu);
  if (memo.size() < 64 || memo.count(name)) memo[name] = {pic, bytes};
  return bytes;
}

bool samePicture(const ddsImage& a, const ddsImage& b) { return a.W == b.W && a.H == b.H && a.Pix == b.Pix; }

// Sheets a stage borrowed from the process's set (a mark in place of the picture): the
// tile names the set's file, or, where it has no set folder (none could be made), takes
// the picture from the set after all. A sheet the set no longer has fails the build.
void takeBorrowed(wtBuildCtx& c) {
  SharedSetPtr lender;
  for (auto& [name, pic] : c.texs) {
    if (!wl3IsFromSet(pic) || !sharedSheetName(name)) continue;
    if (c.shared && c.shared->files.count(name) && c.shared->src.count(name)) {
      c.usedShared.insert(name);
      continue;
    }
    if (!lender) lender = wl3SharedSheets();
    const auto it = lender ? lender->src.find(name) : wtPictures::const_iterator();
    if (!lender || it == lender->src.end() || it->second.W <= 0)
      throw Error("the shared sheet " + name + " is missing");
    pic = lender->src.picture(name);
  }
}

void stepTexFiles(wtBuildCtx& c) {
  const std::string gname = groundNameFor(c.t);
  takeBorrowed(c);
  for (auto& [name, pic] : c.texs) {
    if (c.usedShared.count(name)) continue;
    const bool inSet = c.shared && c.shared->files.count(name);
    if (inSet) {
      // The set's own picture (the stages hand out copies of it) needs no encoding, nor
      // flipping: its file is in the set already. A picture is the set's when it is that
      // picture pixel for pixel.
      auto src = c.shared->src.find(name);
      if (src != c.shared->src.end() && src->second.W == pic.W && src->second.H == pic.H &&
          (c.shared->src.held(name) ? samePicture(src->second, pic) : samePicture(c.shared->src.picture(name), pic))) {
        c.usedShared.insert(name);
        continue;
      }
    }
    // The ground picture and its looks are written framed in a border of their edge's own
    // texels, which the meshes showing them read within (wtGroundAt). The frame, a copy of
    // the tile's own, is turned where it lies when its writer stores the rows reversed:
    // one copy of the picture, not two.
    const bool groundLook = name == gname || startsWith(name, gname + "_");
    ddsImage own;
    if (groundLook) own = wtGroundFramed(pic);
    const bool flip = wtWriterReverses(name, d3(c)) && (groundLook ? own : pic).W > 0;
    if (flip) own = groundLook ? imgFlipRows(std::move(own)) : imgFlipRows(pic);
    const ddsImage& use = groundLook || flip ? own : pic;
    fs::path file = c.dir / (name + ".dds");
    if (inSet) {
      auto bytes = encodeBC3Memo(name, use);
      if (bytes == c.shared->files.bytes(name)) {
        c.usedShared.insert(name);
        continue;
      }
      wtWriteFile(file, bytes);
    } else if (gen2(c) && d3(c) && groundLook) {
      wtWriteFile(file, encodeDDSBC1(use));
    } else if (d3(c) && !sharedSheetName(name) && wl3Opaque(use)) {
      wtWriteFile(file, wl3EncodeOpaque(name, use));
    } else {
      wtWriteFile(file, encodeBC3Memo(name, use));  // the same bytes writeDDS makes, with held-file retries
    }
  }
  if (!c.usedShared.empty() && c.shared) c.sharedName = sharedFolder(c);
  // A picture the tile takes from the set is the set's file from here on; the later steps
  // read only the tile's own glow and atlas pictures, so the set's copies go now.
  for (const auto& name : c.usedShared) c.texs.erase(name);
}
int64_t findOrAdd(std::vector<wsMaterial>& mats, const std::string& name, const std::string& tex,
                  const std::string& spec) {
  for (size_t i = 0; i < mats.size(); ++i)
    if (mats[i].Name == name) return int64_t(i);
  wsMaterial m;
  m.Name = name;
  m.Texture = tex;
  m.Spec = spec;
  mats.push_back(std::move(m));
  return int64_t(mats.size() - 1);
}
// The material of a node's wishes: nodes of one name share it while every wish agrees
// (texture, specular, glow, gloss, normal map, blend); the first keeps the name, a node
// wishing otherwise gets the name with a suffix.
int64_t nodeMaterial(std::vector<wsMaterial>& mats, const wsMaterial& wish) {
  const auto same = [&](const wsMaterial& m) {
    return m.Texture == wish.Texture && m.Spec == wish.Spec && m.Glow == wish.Glow && m.Gloss == wish.Gloss &&
           m.Normal == wish.Normal && m.Blend == wish.Blend;
  };
  for (int64_t k = 1;; ++k) {
    const std::string name = k == 1 ? wish.Name : wish.Name + "_" + std::to_string(k);
    bool taken = false;
    for (size_t i = 0; i < mats.size(); ++i)
      if (mats[i].Name == name) {
        if (same(mats[i])) return int64_t(i);
        taken = true;
        break;
      }
    if (taken) continue;
    wsMaterial m = wish;
    m.Name = name;
    mats.push_back(std::move(m));
    return int64_t(mats.size() - 1);
  }
}
void addNode(wtBuildCtx& c, std::shared_ptr<wsMesh> mesh, int64_t mat, bool st, bool sh, int64_t clip, bool hidden = false) {
  wsNode n;
  n.Mesh = std::move(mesh);
  n.Material = mat;
  n.Static = st;
  n.Shadows = sh;
  n.ClipDist = clip;
  n.Hidden = hidden;
  c.nodes.push_back(std::move(n));
}
std::string sharedPath(const wtBuildCtx& c, const std::string& file) {
  std::string base = endsWith(file, ".dds") ? file.substr(0, file.size() - 4) : file;
  if (!c.sharedName.empty() && c.usedShared.count(base)) return "../" + c.sharedName + "/" + file;
  return file;
}
// Every mesh of the content is a node's now, and the later steps read of the stages'
// output only its tile.xml lines and building count: the rest goes (the node requests,
// the street state, the driver's own mesh list), so that a mesh a later pass replaces
// is freed then instead of staying to the end of the build.
void releaseContent(wtBuildCtx& c) {
  c.own.clear();
  c.ground.reset();
  c.groundList.clear();
  if (!c.out) return;
  wl2Out kept;
  kept.xmlRoads = std::move(c.out->xmlRoads);
  kept.xmlMore = std::move(c.out->xmlMore);
  kept.bld = c.out->bld;
  c.out = std::move(kept);
  c.marked.reset();  // the street state that pointed at it is gone
}
void stepMatsNodes(wtBuildCtx& c) {
  const std::string gname = groundNameFor(c.t);
  findOrAdd(c.mats, "wtGround", gname + ".dds", "0.15 1 0");
  if (d3(c)) {
    wtWriteFile(c.dir / "far_g.dds", wfGlossDDS());
    c.mats[0].Gloss = "far_g.dds";
  }
  addNode(c, c.ground, 0, true, false, 0);
  auto has = [&](const char* n) {
    auto it = c.own.find(n);
    return it != c.own.end() && !it->second->P.empty();
  };
  for (auto& [name, mesh] : c.own)  // std::map: ascending texture name
    if (startsWith(name, "roads_"))
      addNode(c, mesh, findOrAdd(c.mats, "wt_" + name.substr(6), name.substr(6) + ".dds", "0.25 1 0"), false, false,
              600);
  if (has("buildingWalls")) {
    addNode(c, c.own["buildingWalls"], findOrAdd(c.mats, "wtWall", "wall.dds", "0.2 1 0"), true, true, 1500);
    addNode(c, c.ownMesh("buildingRoofs"), findOrAdd(c.mats, "wtRoof", "roof.dds", "0.2 1 0"), true, true, 1500);
  }
  if (has("trees")) addNode(c, c.own["trees"], findOrAdd(c.mats, "wtTree", "tree.dds", "0.05 1 0"), false, true, 900);
  for (int g : {2, 4})
    for (int cell = 0; cell < 16; ++cell) {
      auto it = c.own.find(wtTreeShape(g, cell));
      if (it != c.own.end() && !it->second->P.empty())
        addNode(c, it->second, findOrAdd(c.mats, "wtTree", "tree.dds", "0.05 1 0"), false, true, 1200);
    }
  if (has("water")) addNode(c, c.own["water"], findOrAdd(c.mats, "wtWater", "water.dds", "0.9 1 0"), false, false, 1500);
  if (!c.out) return;
  static const std::map<std::string, std::string> gameKey{{"lawn", "grass"},     {"dirt2", "dirt"},
                                                          {"steel", "steel"},    {"gravel2", "gravel"},
                                                          {"concrete", "concrete"}, {"sidewalk", "sidewalk"}};
  for (auto& r : c.out->nodes) {
    std::string base = endsWith(r.tex, ".dds") ? r.tex.substr(0, r.tex.size() - 4) : r.tex;
    std::string mname;
    if (startsWith(r.tex, "$")) {
      fs::path p(r.tex);
      mname = "wt2_game_" + p.stem().string();
    } else {
      mname = "wt2_" + base;
    }
    const std::string& meshName = r.mesh ? r.mesh->Name : std::string();
    if (startsWith(meshName, "winGlass"))
      mname += "_glass";
    else if (startsWith(meshName, "winSolid"))
      mname += "_solid";
    std::string tex = sharedPath(c, r.tex);
    if (auto k = gameKey.find(base); k != gameKey.end()) {
      auto v = c.t.BaseTex.find(k->second);
      if (v != c.t.BaseTex.end() && !v->second.empty()) {
        tex = v->second;
        mname += "_game";
      }
    }
    wsMaterial wish;
    wish.Name = mname, wish.Texture = tex, wish.Spec = r.spec, wish.Glow = sharedPath(c, r.glow);
    wish.Blend = r.blend, wish.Normal = r.normal;
    if (!r.gloss.empty() && !endsWith(mname, "_game")) wish.Gloss = sharedPath(c, r.gloss);
    const int64_t mi = nodeMaterial(c.mats, wish);
    bool hidden = (!r.glow.empty() && !(startsWith(meshName, "ovwSig") && endsWith(meshName, "_G0")) &&
                   !gbNightBase(meshName).second) ||
                  startsWith(meshName, "winSolid");
    addNode(c, r.mesh, mi, r.isStatic, r.shadows, r.clip, hidden);
  }
  releaseContent(c);
}
void notePass(wtBuildCtx& c, wtMatPass&& p) {
  c.mats = std::move(p.mats);
  c.nodes = std::move(p.nodes);
  if (p.used && c.sharedName.empty() && c.shared) c.sharedName = sharedFolder(c);
}
void stepMatPasses(wtBuildCtx& c) {
  if (c.shared) {
    notePass(c, wm3Apply(c.t, *c.shared, std::move(c.mats), std::move(c.nodes), sharedFolder(c)));
    notePass(c, ws3Apply(c.t, *c.shared, std::move(c.mats), std::move(c.nodes), sharedFolder(c)));
  }
  notePass(c, bw3Apply(c.t, c.shared.get(), std::move(c.mats), std::move(c.nodes), sharedFolder(c)));
}
void stepWaterNodes(wtBuildCtx& c) {
  if (!c.water) return;
  c.water->meshes(c.newMesh);
  auto wn = wl3WaterNodes(*c.water, int64_t(c.mats.size()));
  if (wn.empty()) return;
  wsMaterial m;
  wl3WaterTinted(c.t, *c.water, m);
  c.mats.push_back(std::move(m));
  c.nodes.insert(c.nodes.end(), wn.begin(), wn.end());
}
void stepEnvLook(wtBuildCtx& c) {
  auto e = c.t.BaseTex.find("_env");
  if (!d3(c) || e == c.t.BaseTex.end() || e->second != "1") return;
  auto [m, n] = wl3EnvLook(c.t, c.dir, std::move(c.mats), std::move(c.nodes), c.mpu, c.newMesh);
  c.mats = std::move(m);
  c.nodes = std::move(n);
}
void stepRoadLifeFlags(wtBuildCtx& c) {
  if (!d3(c)) return;
  for (auto& n : c.nodes) {
    if (!n.Mesh) continue;
    if (n.Mesh->Name == "rl3KitC") {
      n.NonRender = true;
      n.Static = true;
      n.Shadows = false;
    } else if (n.Mesh->Name == "rlSlush" || n.Mesh->Name == "rlLeaves") {
      n.Hidden = true;
    }
  }
}
void stepTangents(wtBuildCtx& c) {
  std::set<const wsMesh*> seen;
  for (auto& n : c.nodes) {
    if (!n.Mesh) continue;
    const auto& m = c.mats.at(size_t(n.Material));
    if (!m.Normal.empty() && m.Shader.empty() && !n.NonRender) n.Mesh->Tan = true;
    if (seen.insert(n.Mesh.get()).second) {
      c.distinct.push_back(n.Mesh);
      c.verts += int64_t(n.Mesh->P.size());
      c.tris += int64_t(n.Mesh->Idx.size() / 3);
    }
  }
}
// The seed byte of the shapes file: a fixed mix of the tile's column and row.
uint8_t shapesSeed(const wtTileIn& t) {
  uint32_t h = uint32_t(t.X) * 73856093u ^ uint32_t(t.Y) * 19349663u;
  h ^= h >> 13;
  h *= 1540483477u;
  h ^= h >> 15;
  return uint8_t(h & 0xFF);
}
void stepShapes(wtBuildCtx& c) {
  writeI3DShapesFile(c.dir / "tile.i3d.shapes", c.distinct, shapesSeed(c.t));
}
void stepI3D(wtBuildCtx& c) {
  wtWriteFile(c.dir / "tile.i3d",
              writeTileI3D(fmt::format("ovwTile_{}_{}", c.t.X, c.t.Y), "tile.i3d.shapes", c.mats, c.nodes));
}
void stepPrune(wtBuildCtx& c) {
  if (d3(c)) wm3Prune(c.dir, c.mats);
}
void stepTileXML(wtBuildCtx& c) {
  std::vector<std::string> more{wtGroundLine(c.grid, c.size)};
  for (auto& x : c.t.Cross) more.push_back(fmt::format("  <crossing x=\"{:.2f}\" z=\"{:.2f}\"/>", x.U * c.mpu, x.V * c.mpu));
  if (gen2(c) && c.out) more.insert(more.end(), c.out->xmlMore.begin(), c.out->xmlMore.end());
  for (auto& l : wu3MoreXML(c.t, c.sharedName, c.mats, c.nodes)) more.push_back(l);
  const auto& roads = gen2(c) && c.out ? c.out->xmlRoads : c.ownRoadLines;
  c.built.Roads = int64_t(roads.size());
  wtWriteFile(c.dir / "tile.xml", wtTileXML(c, roads, more));
}
// The set folder the tile names is checked again before the tile is answered: files
// changed or removed while the tile was built are written again (or the tile fails).
void stepSharedCheck(wtBuildCtx& c) {
  if (c.sharedName.empty() || !c.shared) return;
  wl3SharedCheck(c.dir.parent_path(), *c.shared, c.sharedName);
}
void stepBytes(wtBuildCtx& c) {
  int64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(c.dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    auto st = it->symlink_status(e2);
    if (e2 || !fs::is_regular_file(st)) continue;
    auto n = it->file_size(e2);
    if (!e2) total += int64_t(n);
  }
  auto& b = c.built;
  b.Dir = c.dir.string();
  b.I3D = (c.dir / "tile.i3d").string();
  b.HMin = c.t.HMin;
  b.Size = c.size;
  b.Verts = c.verts;
  b.Tris = c.tris;
  b.Bld = gen2(c) && c.out ? c.out->bld : c.ownBld;
  b.Trees = int64_t(c.t.Trees.size());
  b.Bytes = total;
  b.Synth = c.t.Synth;
  b.Attr = c.t.Attr;
  b.Shapes = int64_t(c.nodes.size());
  b.Materials = int64_t(c.mats.size());
  b.Look = c.t.V;
}

std::vector<wtStage> defaultStages() {
  auto G = [](auto f) { return g2(f); };
  return {
      {"check", stepCheck},
      {"heights", stepHeights},
      {"dir", stepDir},
      {"holdShared", stepHoldShared},
      {"prepare", stepPrepare},
      {"grid", stepGrid},
      {"wl3FitGround", [](wtBuildCtx& c) { wl3FitGround(c.t, c.grid, c.mpu); }},
      {"wl3UnderDecks", stepUnderDecks},
      {"wl3AirPrep", [](wtBuildCtx& c) { wl3AirPrep(c.t, c.grid, c.mpu); }},
      {"wl3WaterPrep", [](wtBuildCtx& c) { c.water = wl3WaterPrep(c.t, c.grid, c.mpu); }},
      {"wl3ClearUnder",
       [](wtBuildCtx& c) {
         if (gen2(c) && !d3(c)) wl3ClearUnder(c.t, c.grid, true, c.mpu);
       }},
      {"groundMesh", stepGroundMesh},
      {"refineGround", stepRefineGround},
      {"wl2Build",
       [](wtBuildCtx& c) {
         if (gen2(c)) stepWl2Build(c);
       }},
      {"wl3Extras", G([](wtBuildCtx& c, wl2Out& o) {
         wl3Extras(c.t, c.grid, o, c.newMesh, c.water.get(), c.groundList, c.mpu);
       })},
      {"wl3Strips", G([](wtBuildCtx& c, wl2Out& o) { wl3Strips(c.t, c.grid, o, c.newMesh, c.mpu); })},
      {"wl3RailAir", G([](wtBuildCtx& c, wl2Out& o) { wl3RailAir(c.t, c.grid, o, c.newMesh, c.mpu); })},
      {"wl3HwySigns", G([](wtBuildCtx& c, wl2Out& o) { wl3HwySigns(c.t, c.grid, o, c.newMesh, c.mpu); })},
      {"wl2Green", G([](wtBuildCtx& c, wl2Out& o) { wl2Green(c.t, c.grid, c.newMesh, o, c.mpu); })},
      {"wl3WalkFix", G([](wtBuildCtx& c, wl2Out& o) { wl3WalkFix(c.t, o, c.mpu); })},
      {"wl3RoadFold", G([](wtBuildCtx& c, wl2Out& o) { wl3RoadFold(c.t, c.grid, o); })},
      {"wl3RoadGaps", G([](wtBuildCtx& c, wl2Out& o) { wl3RoadGaps(c.t, c.grid, o); })},
      {"wl3Grass", G([](wtBuildCtx& c, wl2Out& o) {
         // The ground stage's rasters come on top of the meshes made so far: those keep
         // no spare room from their growth through its peak.
         for (auto& n : o.nodes)
           if (n.mesh) wsShrink(*n.mesh);
         wl3Grass(c.t, c.grid, c.newMesh, o, c.mpu);
         giveBack();
       })},
      {"wl3BorderSigns", G([](wtBuildCtx& c, wl2Out& o) { wl3BorderSigns(c.t, c.grid, o, c.newMesh, c.mpu); })},
      {"wl3LampPools", G([](wtBuildCtx& c, wl2Out& o) { wl3LampPools(c.t, c.grid, c.newMesh, o, c.mpu); })},
      {"wu3Night", G([](wtBuildCtx& c, wl2Out& o) { wu3Night(c.t, c.grid, c.newMesh, o, c.mpu); })},
      {"wa3Draw", G([](wtBuildCtx& c, wl2Out& o) { wa3Draw(c.t, c.grid, o, c.newMesh, c.mpu); })},
      {"wl3Barriers", G([](wtBuildCtx& c, wl2Out& o) { wl3Barriers(c.t, c.grid, o, c.newMesh, c.mpu); })},
      {"wl3MiniMap", G([](wtBuildCtx& c, wl2Out& o) { wl3MiniMap(c.t, o, c.mpu); })},
      {"wl3RoadLife", G([](wtBuildCtx& c, wl2Out& o) { wl3RoadLife(c.t, o, c.newMesh); })},
      {"wl3SpotsOffRoads", G([](wtBuildCtx& c, wl2Out& o) { wl3SpotsOffRoads(o, c.water.get()); })},
      {"groundSkirt",
       [](wtBuildCtx& c) {
         if (gen2(c)) stepSkirt(c);
       }},
      {"gen1Roads",
       [](wtBuildCtx& c) {
         if (!gen2(c)) c.ownRoadLines = wtGen1Roads(c.t, c.grid, c.mpu, [&c](const std::string& n) { return c.ownMesh(n); });
       }},
      {"gen1Buildings",
       [](wtBuildCtx& c) {
         auto walls = c.ownMesh("buildingWalls"), roofs = c.ownMesh("buildingRoofs");  // made on every build
         if (!gen2(c)) c.ownBld = wtGen1Buildings(c.t, c.grid, c.mpu, *walls, *roofs);
       }},
      {"trees", stepTrees},
      {"gen1Water",
       [](wtBuildCtx& c) {
         if (!c.water) wtGen1Water(c.t, c.grid, c.mpu, *c.ownMesh("water"));
       }},
      {"photo", stepPhoto},
      {"texTable", stepTexTable},
      {"shared", stepShared},
      {"texFiles", stepTexFiles},
      {"matsNodes", stepMatsNodes},
      {"matPasses", stepMatPasses},
      {"waterNodes", stepWaterNodes},
      {"wl3EnvLook", stepEnvLook},
      {"roadLifeFlags", stepRoadLifeFlags},
      // The size passes, each a step of its own so its share of a build shows.
      {"wu3Finish", [](wtBuildCtx& c) { wu3Finish(c.t, c.nodes); }},
      {"wl3Dedupe", [](wtBuildCtx& c) { wl3Dedupe(c.t, c.nodes); }},
      {"wl3Diet", [](wtBuildCtx& c) { wl3Diet(c.t, c.nodes); }},
      {"wl3LitMerge",
       [](wtBuildCtx& c) { std::tie(c.mats, c.nodes) = wl3LitMerge(c.t, c.dir, c.texs, std::move(c.mats), std::move(c.nodes)); }},
      {"wl3DropUnusedMats",
       [](wtBuildCtx& c) { std::tie(c.mats, c.nodes) = wl3DropUnusedMats(c.t, std::move(c.mats), std::move(c.nodes)); }},
      {"wl3AtlasPack", [](wtBuildCtx& c) { wl3AtlasPack(c.t, c.dir, c.texs, c.mats, c.nodes); }},
      {"wl3Clips", [](wtBuildCtx& c) { wl3Clips(c.t, c.nodes); }},
      {"wl3SplitBig",
       [](wtBuildCtx& c) {
         c.nodes = wl3SplitBig(c.t, wtSplitSolid(wl3ColPieces(c.t, std::move(c.nodes), 4000), 4000));
         giveBackFromWorkers();  // before the shapes file, which is written whole
       }},
      {"tangents", stepTangents},
      {"shapes", stepShapes},
      {"i3d", stepI3D},
      {"wm3Prune", stepPrune},
      {"tileXml", stepTileXML},
      {"sharedCheck", stepSharedCheck},
      {"bytes", stepBytes},
  };
}

std::mutex& stagesMu() {
  static std::mutex m;
  return m;
}
}  // namespace

std::vector<wtStage>& wtBuildStages() {
  static std::vector<wtStage> s = defaultStages();
  return s;
}
std::function<void(wtBuildCtx&)>& wtBuildStage(const std::string& name) {
  for (auto& s : wtBuildStages())
    if (s.name == name) return s.run;
  throw Error("no build step " + name);
}
void wtResetBuildStages() { wtBuildStages() = defaultStages(); }

void wtInstallStages() {
  // What the lower stages ask of the later ground stages (land/): the street pass runs the
  // wild flowers and the decoration in its own table, and the ground cuts the
  // decoration's lawn patches and writes its part of the seasons line.
  w3StageRun("wildflowers") = &w3St::wildflowers;
  w3StageRun("deco") = &w3St::deco;
  wg3LawnPatchesHook() = wd3LawnPatches;
  wg3SeasonPartHook() = wd3SeasonPart;
  wl3InstallSharedSheets();
  // The extra sheets of the set are asked for once: the set's recipe lists them in order.
  static std::once_flag sheets;
  std::call_once(sheets, [] {
    ctAddExtraSheets();
    boxAddExtraSheets();
  });
}

std::string wtTileXML(const wtBuildCtx& c, const std::vector<std::string>& roadLines,
                      const std::vector<std::string>& moreLines) {
  std::string opt;
  if (!c.sharedName.empty()) opt += " shared=\"" + c.sharedName + "\"";
  if (d3(c)) opt += " l3=\"28\"";
  if (gen2(c) && d3(c)) opt += " aer=\"" + (c.t.AerState.empty() ? std::string("0") : c.t.AerState) + "\"";
  auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "\n" : "") + v[i];
    return s;
  };
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tile x=\"{}\" y=\"{}\" z=\"{}\" size=\"{:.3f}\" mpu=\"{:.6f}\" "
      "hmin=\"{:.2f}\" synthetic=\"{}\" build=\"{}\"{} attribution=\"{}\">\n{}\n{}\n</tile>\n",
      c.t.X, c.t.Y, c.t.Z, c.size, c.mpu, c.t.HMin, c.t.Synth ? "true" : "false", kWtTileBuild, opt, xmlAttr(c.t.Attr),
      join(roadLines), join(moreLines));
}

namespace {
wtBuilt buildOnce(const wtTileIn& in, const fs::path& dir, double mpu, const wtStepTimer& timer) {
  wtBuildCtx c;
  c.t = in;
  c.dir = dir;
  c.mpu = mpu;
  c.gen = in.V;
  c.detail = in.detail();
  c.newMesh = [&c](const std::string& name) { return std::make_shared<wsMesh>(name, ++c.counter); };
  std::vector<wtStage> stages;
  {
    std::scoped_lock lk(stagesMu());
    stages = wtBuildStages();
  }
  for (auto& s : stages) {
    auto t0 = std::chrono::steady_clock::now();
    s.run(c);
    if (timer) timer(s.name, std::chrono::steady_clock::now() - t0);
  }
  return c.built;
}
}  // namespace

wtBuilt buildTileFiles(const wtTileIn& in, const fs::path& dir, double mpu, const wtStepTimer& timer) {
  try {
    return buildOnce(in, dir, mpu, timer);
  } catch (const wl3SetFileGone&) {
    // A file of the set changed under the build after its folder was checked. Built once
    // more from the start, the tile has the folder checked again at its shared step (what
    // changed written again, the set made again where it let its bytes go), and the
    // set's files are read from there.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return buildOnce(in, dir, mpu, timer);
  }
}
}  // namespace ov::tile
