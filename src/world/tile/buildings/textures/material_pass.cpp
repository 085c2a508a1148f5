// The tile material pass: moves a finished detail-3 tile's asphalt, walks, road paint,
// flat roofs and ground cover onto the shared material sheets, gives the city facades
// their normal maps, and after the tile is written prunes the DDS files nobody names.
#include <map>
#include <set>
#include <system_error>

#include "world/tile/buildings/stages.h"
#include "world/tile/buildings/textures/remap.h"
#include "world/tile/ground/cover.h"
#include "world/tile/ground/seasons.h"
#include "world/tile/water/stages.h"
namespace ov::tile {

namespace {
// Sorts a tile's nodes by the base name of their texture and sends each kind to its own splitter
// or to a shared sheet, whose material PassState adds on first use. Road paint has to wait: its
// wear is judged against a grid of the fresher asphalt, which is complete only after the whole
// node list has been walked. wm3Apply then puts the paint back at its old place in the order and
// drops unused materials. wm3Prune is a separate step that works on a folder and the materials it
// is given.
bool passStarts(const std::string& s, std::string_view p) { return s.size() >= p.size() && s.compare(0, p.size(), p) == 0; }
bool passEnds(const std::string& s, std::string_view p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}
// The file name without folders and without a trailing ".dds".
std::string texBase(const std::string& tex) {
  // Cuts at the last slash of either kind: "../set/walk3.dds" becomes "walk3".
  std::string f = tex;
  if (auto s = f.find_last_of("/\\"); s != std::string::npos) f = f.substr(s + 1);
  if (passEnds(f, ".dds")) f.resize(f.size() - 4);
  return f;
}
// Indexed by the position of a part in the result of wm3Roofs, so the order here must follow the
// order there.
constexpr const char* kPassRoofKinds[] = {"gravel", "epdm", "tpo", "silver"};

struct PassState {
  const wl3SharedSet& set;
  const std::string& folder;  // the set folder the tile's paths lead to
  std::vector<wsMaterial>& mats;
  std::map<std::string, int64_t> sheetMat;
  int64_t sheet(const std::string& s, const char* spec) {
    // One material per sheet: later calls return the index noted at the first.
    if (auto it = sheetMat.find(s); it != sheetMat.end()) return it->second;
    wsMaterial m;
    const std::string dir = "../" + folder + "/";
    m.Name = "wm3_" + s;
    m.Texture = dir + s + ".dds";
    m.Normal = dir + s + "_n.dds";
    m.Gloss = dir + s + "_g.dds";
    m.Spec = spec;
    // This can reallocate mats, so no reference to one of its elements may be held across a call
    // of sheet.
    mats.push_back(std::move(m));
    return sheetMat[s] = int64_t(mats.size()) - 1;
  }
};
struct Deferred {
  // The length of out when the node was met, which is the index of the output node it must come
  // before.
  size_t at;
  wsNode nd;
};
// A replacing node: the pieces of a split or renamed mesh stay in their node's family.
wsNode withMesh(const wsNode& n, std::shared_ptr<wsMesh> mesh, int64_t mat) {
  wsNode o = n;
  // A family that is already set wins; otherwise the old mesh's name is noted before the new mesh
  // replaces it.
  if (o.Family.empty() && n.Mesh) o.Family = n.Mesh->Name;
  o.Mesh = std::move(mesh);
  o.Material = mat;
  return o;
}
}  // namespace

wtMatPass wm3Apply(const wtTileIn& t, const wl3SharedSet& set, std::vector<wsMaterial> mats, std::vector<wsNode> nodes,
                   std::string_view folderName) {
  const std::string folder(folderName.empty() ? std::string_view(set.name) : folderName);
  // The one sheet m3_asph_a stands for the material set as a whole: without it, or below detail 3,
  // the tile goes back untouched and the flag is false.
  if (t.detail() < 3 || !set.files.count("m3_asph_a")) return {std::move(mats), std::move(nodes), false};
  const double mpu = t.MPU > 0 ? t.MPU : 0.25;
  // The conversion to double comes first, so the product cannot overflow an integer. X = 2, Units
  // = 1000 and mpu = 0.25 give an offset of 500.
  const double ox = double(t.X) * t.Units * mpu, oz = double(t.Y) * t.Units * mpu;
  bool downtown = false;
  // A single city mesh is enough to give the whole tile the downtown walks.
  for (const auto& n : nodes)
    if (n.Mesh && passStarts(n.Mesh->Name, "bld3_city")) downtown = true;
  const std::string walkSheet = downtown ? "m3_walkc" : "m3_walk";

  PassState ps{set, folder, mats, {}};
  // Raw addresses are enough, because nodes keeps its meshes alive during the loop and no address
  // is reused.
  std::set<const wsMesh*> handled;  // identity only; never iterated into output
  wm3Grid grid;
  std::vector<Deferred> later;
  std::vector<wsNode> out;
  bool changed = false;
  for (const wsNode& nd : nodes) {
    // The sign is tested before the cast, as a negative index would turn into a huge size_t.
    if (!nd.Mesh || nd.Material < 0 || size_t(nd.Material) >= mats.size() || !mats[size_t(nd.Material)].Shader.empty() ||
        handled.count(nd.Mesh.get())) {
      out.push_back(nd);
      continue;
    }
    wsMesh& mesh = *nd.Mesh;
    const std::string base = texBase(mats[size_t(nd.Material)].Texture);
    if (base == "asphalt3" || base == "asphalt3_w") {
      handled.insert(&mesh);
      wm3RoadParts r = wm3Roads(mesh, base == "asphalt3_w", ox, oz);
      // Only the fresher part feeds the grid that later tells worn paint from fresh.
      grid.add(r.fresher.get());
      for (auto [part, sheet] : {std::pair{r.older, "m3_asph_a"}, std::pair{r.fresher, "m3_asph_b"}}) {
        // An empty part gets no node, and its sheet is not even requested, so no material is added
        // for it.
        if (part->Idx.empty()) continue;
        out.push_back(withMesh(nd, part, ps.sheet(sheet, "0.22 1 0")));
        handled.insert(part.get());
      }
      changed = true;
    } else if (base == "walk3") {
      handled.insert(&mesh);
      // Rewrites the mesh itself, so a second pass over it would scale u again, to a sixteenth;
      // the handled set prevents that. v is left alone.
      for (auto& uv : mesh.UV) uv[0] *= 0.25f;
      out.push_back(withMesh(nd, nd.Mesh, ps.sheet(walkSheet, "0.2 1 0")));
      changed = true;
    } else if (base == "street3" && (passStarts(mesh.Name, "street3p") ||
                                     passStarts(std::string(wa3LeafSource(mesh.Name)), "street3p"))) {
      // Road paint, also where a movable bridge's span carries it.
      handled.insert(&mesh);
      later.push_back({out.size(), nd});
      changed = true;
    } else if (base == "bld3_flat") {
      handled.insert(&mesh);
      const auto parts = wm3Roofs(mesh);
      for (size_t k = 0; k < parts.size(); k++) {
        if (parts[k]->Idx.empty()) continue;
        out.push_back(withMesh(nd, parts[k], ps.sheet(std::string("m3_roof_") + kPassRoofKinds[k], "0.2 1 0")));
        handled.insert(parts[k].get());
      }
      changed = true;
    } else if (const std::string S = wg3SheetOf(base); !S.empty()) {
      // Needs actual content for the sheet in the set; otherwise the node keeps its old material.
      if (set.files.sizeOf(S) > 0) {
        handled.insert(&mesh);
        out.push_back(withMesh(nd, nd.Mesh, ps.sheet(S, "0.12 1 0")));
        changed = true;
      } else {
        out.push_back(nd);
      }
    } else {
      if (base == "bld3_cityA" || base == "bld3_cityB" || base == "bld3_cityG" || base == "bld3_cityC") {
        wsMaterial& m = mats[size_t(nd.Material)];
        if (set.files.count(base + "_n") && m.Texture.find(folder) != std::string::npos &&
            !passStarts(mesh.Name, "winGlass") && !passStarts(mesh.Name, "winSolid")) {
          // Changes the material in place, which reaches the other nodes that share it. No sheet
          // is created, so the reference m stays valid.
          m.Normal = "../" + folder + "/" + base + "_n.dds";
          changed = true;
        }
      }
      out.push_back(nd);
    }
  }
  if (!later.empty()) {
    // Built after the loop, when the fresher roads of the whole tile are in the grid.
    const wm3WornAt worn = wm3WornTest(grid);
    std::vector<wsNode> rebuilt;
    size_t next = 0;
    // Runs one step past the last node so that paint met at the very end is placed too. With two
    // output nodes and paint noted at 0 and 2, the order becomes paint, node, node, paint.
    for (size_t j = 0; j <= out.size(); j++) {
      // The entries are already sorted by at, because out only grows; those with equal values keep
      // the order in which they were met.
      for (; next < later.size() && later[next].at == j; next++) {
        const wsNode& nd = later[next].nd;
        const wm3PaintParts p = wm3Paint(*nd.Mesh, worn);
        if (!p.rest->Idx.empty()) rebuilt.push_back(withMesh(nd, p.rest, nd.Material));
        if (!p.white->Idx.empty()) rebuilt.push_back(withMesh(nd, p.white, ps.sheet("m3_paintw", "0.35 1 0")));
        if (!p.yellow->Idx.empty()) rebuilt.push_back(withMesh(nd, p.yellow, ps.sheet("m3_painty", "0.35 1 0")));
      }
      if (j < out.size()) rebuilt.push_back(std::move(out[j]));
    }
    out = std::move(rebuilt);
  }
  // Materials and nodes go through together because the nodes refer to materials by index. ps
  // still refers to the vector moved from here, so sheet must not be called after this.
  auto [m2, n2] = wg3DropUnused(std::move(mats), std::move(out));
  return {std::move(m2), std::move(n2), changed};
}

void wm3Prune(const std::filesystem::path& dir, const std::vector<wsMaterial>& mats) {
  // Names with a slash are left out: they lead to another folder, such as the shared set, and
  // protect nothing in this one.
  std::set<std::string> keep;
  for (const auto& m : mats)
    for (const std::string* f : {&m.Texture, &m.Glow, &m.Normal, &m.Gloss})
      if (!f->empty() && f->find('/') == std::string::npos) keep.insert(*f);
  // Every error is ignored: an unreadable folder removes nothing, a file that cannot be
  // removed stays. The listing follows no link, and only regular files go.
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  // Collected first and removed afterwards, since the standard leaves open whether a running
  // directory listing notices deletions.
  std::vector<std::filesystem::path> doomed;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!passEnds(name, ".dds") || keep.count(name) || wg3IsSeasonTex(name)) continue;
    std::error_code sec;
    if (it->symlink_status(sec).type() != std::filesystem::file_type::regular || sec) continue;
    doomed.push_back(dir / name);
  }
  for (const auto& p : doomed) {
    // A new error code for each file, so one failure does not stop the rest.
    std::error_code rec;
    std::filesystem::remove(p, rec);
  }
}

}  // namespace ov::tile
