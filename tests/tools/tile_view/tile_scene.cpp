/*
 * Turns a tile folder into one TileScene and offers helpers that place, join and measure such
 * scenes. loadTile runs a Loader in a fixed order: meshes, the detail-3 flag, materials with their
 * textures, the walk over the node tree, then the frame. Each step fills lookup tables that a
 * later one reads. Nodes hold raw pointers into their own scene's mesh list and indices into its
 * materials, so a scene is moved rather than copied, and joining two means rebuilding those links.
 * Bad input throws ov::Error, while a texture that is merely absent leaves a null pointer and a
 * note.
 */
#include "tile_scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "base/error.h"
#include "base/files.h"
#include "world/tile/kit/image_kit.h"

namespace tileview {
namespace {
using ov::Error;

constexpr size_t kSceneCap = size_t(64) << 20;
// The shift is done in size_t because 2 << 30 does not fit a 32-bit int.
constexpr size_t kShapesCap = size_t(2) << 30;
constexpr size_t kTextureCap = size_t(96) << 20;

// A plain name of a file in one folder: no separators, no "." or "..".
bool plainName(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos &&
         s.find('\\') == std::string_view::npos && s.find('\0') == std::string_view::npos;
}

// The shared sheet folder of detail-3 tiles: "_s3_…" (or its "_s3u_…" variant) beside the tile.
bool sharedSetName(std::string_view s) {
  // substr clamps to the length, so a name shorter than three characters fails the comparison
  // instead of throwing. The limit of 64 counts the prefix too.
  if (s.substr(0, 3) != "_s3" || s.size() > 64) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Reads a whole file of at most cap bytes, or throws with shown, the name the user knows, in front
// of the reason.
std::string readIn(const fs::path& p, size_t cap, const std::string& shown) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone is not reported as
  // missing here but goes on to the reader.
  if (!fs::exists(fs::symlink_status(p, ec))) throw Error(shown + ": missing");
  auto r = ov::readRegularFile(p, cap);
  switch (r.outcome) {
    // r.data is a member of a local, which a plain return would copy; the move spares that for
    // large shapes files.
    case ov::ReadOutcome::ok: return std::move(r.data);
    case ov::ReadOutcome::notRegular: throw Error(shown + ": not a regular file");
    case ov::ReadOutcome::tooLarge: throw Error(shown + ": too large");
    default: throw Error(shown + ": cannot be read");
  }
}

// Reads four bytes, lowest first: 00 04 00 00 gives 1024. The uint8_t casts keep bytes above 127
// from sign-extending. Nothing checks the range, so the caller must know that off + 3 lies inside
// b.
uint32_t le32(std::string_view b, size_t off) {
  return uint32_t(uint8_t(b[off])) | (uint32_t(uint8_t(b[off + 1])) << 8) | (uint32_t(uint8_t(b[off + 2])) << 16) |
         (uint32_t(uint8_t(b[off + 3])) << 24);
}

// The decoder reads the top level only; the game reads the whole chain the header
// announces, so a file of any other length is refused. Called once decodeDDS took it.
void checkDDSLength(std::string_view b) {
  // A header that announces 0 levels still has its top one, hence the minimum of 1.
  const uint64_t h = le32(b, 12), w = le32(b, 16), levels = std::max<uint32_t>(1, le32(b, 28));
  const uint64_t block = b.substr(84, 4) == "DXT1" ? 8 : 16;
  // Checked before the loop below, which would otherwise run as many times as a garbled count
  // says.
  if (levels > 32) throw Error(fmt::format("{} mip levels", levels));
  // The 4-byte magic and the 124-byte header come before the pixel data.
  uint64_t want = 128;
  // Sides halve down to 1 and round up to whole 4×4 blocks. An 8×8 DXT1 file with 4 levels takes
  // 32 + 8 + 8 + 8 bytes of blocks, so 184 with the header.
  for (uint64_t i = 0, lw = w, lh = h; i < levels; ++i, lw = std::max<uint64_t>(1, lw / 2), lh = std::max<uint64_t>(1, lh / 2))
    want += std::max<uint64_t>(1, (lw + 3) / 4) * std::max<uint64_t>(1, (lh + 3) / 4) * block;
  if (b.size() != want)
    throw Error(fmt::format("{} bytes, where {}×{} in {} levels take {}", b.size(), w, h, levels, want));
}

// Takes exactly three finite numbers. strtod skips the white space before each one, so "1 2 3 "
// passes; "1 2" fails at the third number, and "1 2 3 4" fails at the leftover 4. The isfinite
// test is needed because strtod also accepts "nan" and "inf".
std::array<double, 3> triple(const char* text, const std::string& where) {
  std::array<double, 3> v{};
  const char* p = text;
  for (auto& x : v) {
    char* end = nullptr;
    x = std::strtod(p, &end);
    if (end == p || !std::isfinite(x)) throw Error(fmt::format("tile.i3d: {}: bad translation \"{}\"", where, text));
    p = end;
  }
  while (*p == ' ') ++p;
  if (*p) throw Error(fmt::format("tile.i3d: {}: bad translation \"{}\"", where, text));
  return v;
}

// The state of one load, used for a single scene. The id tables must be filled before they are
// read: files before texture(), matIndex and shapeIndex before walk(). scene.meshes must not grow
// once walk() has begun, since nodes point into it.
struct Loader {
  fs::path dir;
  bool detail3 = false;  // tile.xml carries l3: the flip set's sheets are stored upside down
  ov::tile::wtGameV rule = kGameV;
  std::map<ov::tile::wtTex, std::string> mirrored;  // family → its textures met
  TileScene scene;
  std::map<int64_t, std::string> files;  // fileId → filename
  // Keyed by file name, not id, and holds null for textures that could not be had.
  std::map<std::string, std::shared_ptr<const Texture>> textures;
  std::map<int64_t, size_t> matIndex;    // materialId → index in scene.mats
  std::map<int64_t, size_t> shapeIndex;  // shapeId → index in scene.meshes

  // Where a texture name points, or empty for a name the viewer does not know (drawn
  // magenta). Throws for a name that leaves the tile folder.
  std::optional<fs::path> resolve(const std::string& name) {
    if (name.rfind("$data/", 0) == 0) return std::nullopt;  // the game's own files
    if (plainName(name)) return dir / name;
    // "../_s3_a/b.dds" gives the folder _s3_a beside the tile and the file b.dds in it.
    // "../../b.dds" is refused, because its first part is ".." and not a shared sheet name.
    if (name.rfind("../", 0) == 0) {
      std::string_view rest = std::string_view(name).substr(3);
      auto slash = rest.find('/');
      if (slash != std::string_view::npos && sharedSetName(rest.substr(0, slash)) && plainName(rest.substr(slash + 1))) {
        fs::path set = dir.parent_path() / std::string(rest.substr(0, slash));
        std::error_code ec;
        // The link itself is looked at, not its target, so a shared folder that is a symbolic link
        // is refused below.
        auto st = fs::symlink_status(set, ec);
        if (!ec && st.type() == fs::file_type::directory) return set / std::string(rest.substr(slash + 1));
        if (!ec && st.type() != fs::file_type::not_found)
          throw Error(fmt::format("{}: shared sheet folder is not a folder", name));
        return set / std::string(rest.substr(slash + 1));  // missing: magenta
      }
    }
    throw Error(fmt::format("tile.i3d: texture \"{}\" is outside the tile folder", name));
  }

  // A texture's family, noted when the rule draws it mirrored.
  void family(const std::string& name) {
    const auto f = ov::tile::wtTexOf(name, detail3);
    if (ov::tile::wtShowsAsPainted(ov::tile::wtTexRowOf(f), rule)) return;
    // The first texture of a family creates its entry. texture() calls this once per decoded name,
    // so no name is added twice.
    std::string& met = mirrored[f];
    met += (met.empty() ? "" : ", ") + fs::path(name).filename().string();
  }

  // The texture of a file id; null (and a note) when it is not there to be read.
  std::shared_ptr<const Texture> texture(int64_t fileId, const std::string& mat) {
    auto f = files.find(fileId);
    if (f == files.end()) {
      // This return comes before the cache, so every material that uses the unlisted id gets its
      // own note.
      scene.notes.push_back(fmt::format("material {}: file id {} not listed", mat, fileId));
      return nullptr;
    }
    const std::string& name = f->second;
    if (auto t = textures.find(name); t != textures.end()) return t->second;
    std::shared_ptr<const Texture> tex;
    auto path = resolve(name);
    std::error_code ec;
    // These three cases leave tex null with a note. Past them the file is there and claims to be a
    // DDS, so any problem throws. The ending is compared case-sensitively: "a.DDS" counts as not a
    // DDS texture.
    if (!path) {
      scene.notes.push_back(fmt::format("{}: not a tile file", name));
    } else if (!fs::exists(fs::symlink_status(*path, ec))) {
      scene.notes.push_back(fmt::format("{}: missing", name));
    } else if (name.size() < 4 || name.compare(name.size() - 4, 4, ".dds") != 0) {
      scene.notes.push_back(fmt::format("{}: not a DDS texture", name));
    } else {
      // Read outside the try block because readIn already puts the name in its messages; the catch
      // below would add it a second time.
      std::string bytes = readIn(*path, kTextureCap, name);
      auto t = std::make_shared<Texture>();
      t->file = name;
      try {
        ov::tile::ddsImage top = ov::tile::decodeDDS(bytes);
        checkDDSLength(bytes);
        // The sampler counts v down from the first row it holds: for a game that counts
        // v up from the last stored row, that row comes first. The same for every texture.
        if (rule == ov::tile::wtGameV::upFromLastRow) top = ov::tile::imgFlipRows(top);
        // The smaller levels are computed from the top one, so the flip has to come first for the
        // whole chain to agree.
        t->levels = ov::tile::ddsMips(top);
        family(name);
      } catch (const Error& e) {
        throw Error(fmt::format("{}: {}", name, e.what()));
      }
      tex = std::move(t);
    }
    // A null is stored as well, so a missing texture shared by several materials is noted once.
    textures.emplace(name, tex);
    return tex;
  }

  // The file list is read first because texture() looks its ids up there. A file id listed twice
  // keeps the later name, whereas a repeated material id is an error.
  void readMaterials(const pugi::xml_node& root) {
    for (auto f : root.child("Files").children("File"))
      files[f.attribute("fileId").as_llong(-1)] = f.attribute("filename").as_string();
    for (auto m : root.child("Materials").children("Material")) {
      ViewMaterial v;
      v.name = m.attribute("name").as_string();
      if (auto c = m.attribute("diffuseColor")) {
        std::array<float, 4> col{1, 1, 1, 1};
        // Three numbers are enough: "0.5 0.5 0.5" leaves alpha at the 1 set above.
        if (std::sscanf(c.as_string(), "%f %f %f %f", &col[0], &col[1], &col[2], &col[3]) < 3)
          throw Error(fmt::format("tile.i3d: material {}: bad diffuseColor \"{}\"", v.name, c.as_string()));
        v.color = col;
      }
      v.blend = m.attribute("alphaBlending").as_bool();
      if (auto t = m.child("Texture")) {
        // Set even when the texture comes back null, which is how a missing texture is told from a
        // material that has none.
        v.textured = true;
        v.tex = texture(t.attribute("fileId").as_llong(-1), v.name);
      }
      if (auto g = m.child("Emissivemap")) {
        v.lit = true;
        v.glow = texture(g.attribute("fileId").as_llong(-1), v.name);
      }
      int64_t id = m.attribute("materialId").as_llong(-1);
      // The current size is the index v gets from the push_back below, so nothing may be added to
      // mats in between.
      if (!matIndex.emplace(id, scene.mats.size()).second)
        throw Error(fmt::format("tile.i3d: material id {} used twice", id));
      scene.mats.push_back(std::move(v));
    }
  }

  // Visits nodes depth first, parents before children, and passes the summed translation down by
  // value, so siblings do not affect each other. A shape at "1 2 0" in a group at "10 0 5" stands
  // at 11 2 5.
  void walk(const pugi::xml_node& parent, std::array<double, 3> at, bool hidden, int depth) {
    // The Scene's children are visited at depth 0, and each node starts a call one deeper, so 64
    // levels of nodes pass and a 65th throws.
    if (depth > 64) throw Error("tile.i3d: scene nested too deep");
    for (auto n : parent.children()) {
      std::string kind = n.name();
      // Other kinds are skipped together with everything below them.
      if (kind != "TransformGroup" && kind != "Shape") continue;
      std::string name = n.attribute("name").as_string();
      // Positions are sums of translations only, so a turned or scaled node would be drawn in the
      // wrong place. The attribute's presence is enough to refuse it, even if its value changes
      // nothing.
      for (const char* a : {"rotation", "scale"})
        if (n.attribute(a)) throw Error(fmt::format("tile.i3d: node {}: {} is not shown", name, a));
      std::array<double, 3> here = at;
      if (auto t = n.attribute("translation")) {
        auto d = triple(t.as_string(), "node " + name);
        for (int i = 0; i < 3; ++i) here[i] += d[i];
      }
      // A child cannot undo a parent's visibility="false". Hidden shapes are still recorded, with
      // the flag set.
      bool hid = hidden || !n.attribute("visibility").as_bool(true);
      // A nonRenderable shape gives no node of its own, but its children are still walked.
      if (kind == "Shape" && !n.attribute("nonRenderable").as_bool(false)) {
        int64_t sid = n.attribute("shapeId").as_llong(-1);
        auto s = shapeIndex.find(sid);
        if (s == shapeIndex.end())
          throw Error(fmt::format("tile.i3d: node {}: shape id {} is not in the shapes file", name, sid));
        int64_t mid = n.attribute("materialIds").as_llong(-1);
        auto m = matIndex.find(mid);
        if (m == matIndex.end()) throw Error(fmt::format("tile.i3d: node {}: no material {}", name, mid));
        scene.nodes.push_back(ViewNode{name, &scene.meshes[s->second], m->second, here, hid});
      }
      walk(n, here, hid, depth + 1);
    }
  }

  // Tries the ground pieces first, hidden ones included, and falls back to the visible nodes when
  // they span no area.
  void extent() {
    double inf = std::numeric_limits<double>::infinity();
    auto box = [&](bool groundOnly) {
      // Each try starts from an inverted box, so nothing is left over from the first. If no vertex
      // is met, x1 stays below x0 and the try fails.
      scene.x0 = scene.z0 = scene.y0 = inf;
      scene.x1 = scene.z1 = scene.y1 = -inf;
      for (const auto& n : scene.nodes) {
        // The ground is recognised by the node's name, while the cover functions below go by the
        // mesh's name.
        if (groundOnly ? !groundPiece(n.name) : n.hidden) continue;
        for (const auto& p : n.mesh->P) {
          double x = p[0] + n.at[0], y = p[1] + n.at[1], z = p[2] + n.at[2];
          scene.x0 = std::min(scene.x0, x), scene.x1 = std::max(scene.x1, x);
          scene.y0 = std::min(scene.y0, y), scene.y1 = std::max(scene.y1, y);
          scene.z0 = std::min(scene.z0, z), scene.z1 = std::max(scene.z1, z);
        }
      }
      return scene.x1 > scene.x0 && scene.z1 > scene.z0;
    };
    // The ground fixes the frame, so a node moved off the tile shows as moved.
    if (!box(true) && !box(false)) throw Error("tile.i3d: nothing to draw");
  }
};

}  // namespace

bool groundPiece(std::string_view name) {
  if (name.substr(0, 6) != "ground") return false;
  // substr(6) cannot throw here, as the test above has shown at least six characters. "ground12"
  // passes, "groundA" does not.
  for (char c : name.substr(6))
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool coverPiece(std::string_view name) { return name.substr(0, 4) == "lawn"; }

// Hidden nodes count too, and a mesh placed by several nodes gives its triangles once for each.
std::vector<ov::tile::testutil::WorldTri> coverTriangles(const TileScene& scene) {
  std::vector<ov::tile::testutil::WorldTri> tris;
  for (const auto& n : scene.nodes) {
    if (!coverPiece(n.mesh->name)) continue;
    const auto& m = *n.mesh;
    // Writing i + 2 < size instead of i < size - 2 avoids unsigned wrap-around on an empty list.
    // An incomplete triple at the end is dropped: 7 indices give 2 triangles.
    for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
      ov::tile::testutil::WorldTri t;
      for (size_t k = 0; k < 3; ++k) {
        const auto& p = m.P[m.Idx[i + k]];
        t[k] = {p[0] + n.at[0], p[1] + n.at[1], p[2] + n.at[2]};
      }
      tris.push_back(t);
    }
  }
  return tris;
}

std::map<std::string, std::vector<ov::tile::testutil::WorldTri>> coverTrianglesByMesh(const TileScene& scene) {
  std::map<std::string, std::vector<ov::tile::testutil::WorldTri>> out;
  for (const auto& n : scene.nodes) {
    if (!coverPiece(n.mesh->name)) continue;
    std::string base = n.mesh->name;
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
    // "lawnA" and "lawnA2" share the key "lawnA". The entry is made even for a mesh without
    // triangles.
    auto& tris = out[base];
    const auto& m = *n.mesh;
    for (size_t i = 0; i + 2 < m.Idx.size(); i += 3) {
      ov::tile::testutil::WorldTri t;
      for (size_t k = 0; k < 3; ++k) {
        const auto& p = m.P[m.Idx[i + k]];
        t[k] = {double(p[0]) + n.at[0], double(p[1]) + n.at[1], double(p[2]) + n.at[2]};
      }
      tris.push_back(t);
    }
  }
  return out;
}

// Repeats are sought within one group at a time, so equal triangles in lawnA and lawnB are not
// counted.
CoverRepeats coverRepeats(const TileScene& scene) {
  CoverRepeats c;
  for (const auto& [mesh, tris] : coverTrianglesByMesh(scene)) {
    const auto r = ov::tile::testutil::repeatedTris(tris);
    c.tris += r.tris, c.repeated += r.repeated;
    // Each line begins with the line break, so the text can be appended directly to a summary
    // line. Heights are left out.
    for (const auto& t : r.first)
      c.first += fmt::format("\n  {}: x {:.3f} z {:.3f}, x {:.3f} z {:.3f}, x {:.3f} z {:.3f}", mesh, t[0][0], t[0][2],
                             t[1][0], t[1][2], t[2][0], t[2][2]);
  }
  return c;
}

TileScene loadTile(const fs::path& folder, const std::string& sceneFile, ov::tile::wtGameV rule) {
  Loader l;
  l.rule = rule;
  std::error_code ec;
  // Absolute and without a trailing separator, so ".." of a shared sheet name is the
  // folder the tile sits in.
  fs::path dir = fs::absolute(folder, ec).lexically_normal();
  if (dir.filename().empty()) dir = dir.parent_path();
  l.dir = dir;
  if (!fs::is_directory(dir, ec)) throw Error("not a folder");
  // Checked before joining, because dir / name drops dir altogether when name is an absolute path.
  if (!plainName(sceneFile)) throw Error(fmt::format("{}: not a file name", sceneFile));
  std::string text = readIn(dir / sceneFile, kSceneCap, sceneFile);
  pugi::xml_document doc;
  auto res = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!res) throw Error(fmt::format("tile.i3d: {} at byte {}", res.description(), res.offset));
  auto root = doc.child("i3D");
  if (!root) throw Error("tile.i3d: not an i3D scene");
  std::string shapes = root.child("Shapes").attribute("externalShapesFile").as_string();
  // A missing Shapes node or attribute reads as an empty string, which plainName refuses.
  if (!plainName(shapes)) throw Error(fmt::format("tile.i3d: shapes file \"{}\" is not in the tile folder", shapes));
  {
    // The enclosing scope frees the raw bytes before any texture is loaded.
    std::string bytes = readIn(dir / shapes, kShapesCap, shapes);
    try {
      l.scene.meshes = readShapes(bytes);
    } catch (const Error& e) {
      throw Error(fmt::format("{}: {}", shapes, e.what()));
    }
  }
  for (size_t i = 0; i < l.scene.meshes.size(); ++i)
    if (!l.shapeIndex.emplace(l.scene.meshes[i].id, i).second)
      throw Error(fmt::format("{}: shape id {} used twice", shapes, l.scene.meshes[i].id));
  {
    std::error_code xec;
    if (fs::exists(dir / "tile.xml", xec)) {
      std::string xml = readIn(dir / "tile.xml", kSceneCap, "tile.xml");
      auto at = xml.find("<tile ");
      // Only the opening tag is searched, and only for the attribute's presence, not its value.
      // With no '>' the search runs to the end of the text. This must precede readMaterials, since
      // family() uses the flag.
      if (at != std::string::npos) l.detail3 = xml.substr(at, xml.find('>', at) - at).find(" l3=\"") != std::string::npos;
    }
  }
  l.readMaterials(root);
  // Without a Scene node the walk finds nothing, and extent() then throws.
  l.walk(root.child("Scene"), {0, 0, 0}, false, 0);
  l.extent();
  for (const auto& [f, met] : l.mirrored)
    l.scene.mirrored.push_back(std::string(ov::tile::wtTexRowOf(f).label) + ": " + met);
  // Moving the scene hands over the mesh list's storage, so the nodes' pointers stay valid. A copy
  // would leave them pointing into the Loader's list, which is destroyed on return.
  return std::move(l.scene);
}

// Only the nodes' positions and the frame change. Mesh vertices stay as they are, because several
// nodes may share one mesh.
void shift(TileScene& scene, double dx, double dy, double dz) {
  for (auto& n : scene.nodes) n.at[0] += dx, n.at[1] += dy, n.at[2] += dz;
  scene.x0 += dx, scene.x1 += dx, scene.y0 += dy, scene.y1 += dy, scene.z0 += dz, scene.z1 += dz;
}

TileScene loadFarView(const fs::path& farDir, double farHmin, const fs::path& bldDir, ov::tile::wtGameV rule) {
  TileScene view = loadTile(farDir, "far.i3d", rule);
  // Done before the buildings are added, or they would be lifted as well.
  shift(view, 0, farHmin, 0);
  for (const char* scene : {"fbld.i3d", "fhouse.i3d"}) {
    std::error_code ec;
    // Only an absent scene is passed over; one that exists but does not load still throws.
    if (!bldDir.empty() && fs::exists(bldDir / scene, ec)) addScene(view, loadTile(bldDir, scene, rule));
  }
  return view;
}

void addScene(TileScene& into, TileScene&& more) {
  // The nodes point into their scene's mesh list: by index across the move.
  std::vector<size_t> mine, theirs;
  // Taken before the list grows, since push_back may reallocate it and leave the pointers
  // dangling.
  for (const auto& n : into.nodes) mine.push_back(size_t(n.mesh - into.meshes.data()));
  for (const auto& n : more.nodes) theirs.push_back(size_t(n.mesh - more.meshes.data()));
  const size_t meshBase = into.meshes.size(), matBase = into.mats.size();
  for (auto& m : more.meshes) into.meshes.push_back(std::move(m));
  for (auto& m : more.mats) into.mats.push_back(std::move(m));
  for (size_t i = 0; i < into.nodes.size(); ++i) into.nodes[i].mesh = &into.meshes[mine[i]];
  for (size_t i = 0; i < more.nodes.size(); ++i) {
    ViewNode n = more.nodes[i];
    // With 3 meshes already in into, mesh 1 of more becomes mesh 4; material indices shift the
    // same way by matBase.
    n.mesh = &into.meshes[meshBase + theirs[i]];
    n.material += matBase;
    into.nodes.push_back(std::move(n));
  }
  for (auto& note : more.notes) into.notes.push_back(std::move(note));
  // Only identical lines are merged; the same family with different textures keeps a line for each
  // scene.
  for (auto& m : more.mirrored)
    if (std::find(into.mirrored.begin(), into.mirrored.end(), m) == into.mirrored.end())
      into.mirrored.push_back(std::move(m));
  into.y0 = std::min(into.y0, more.y0), into.y1 = std::max(into.y1, more.y1);
}

// n must belong to scene, as its material index is looked up there.
std::string describe(const TileScene& scene, const ViewNode& n) {
  const ViewMaterial& m = scene.mats[n.material];
  double inf = std::numeric_limits<double>::infinity();
  std::array<double, 3> lo{inf, inf, inf}, hi{-inf, -inf, -inf};
  for (const auto& p : n.mesh->P)
    for (size_t k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k] + n.at[k]);
      hi[k] = std::max(hi[k], p[k] + n.at[k]);
    }
  // "-" stands for a material without a texture, "(missing)" for one whose texture could not be
  // had.
  std::string tex = !m.textured ? "-" : m.tex ? m.tex->file : "(missing)";
  std::string s = fmt::format("{} tris={} material={} texture={}", n.name, n.mesh->Idx.size() / 3, m.name, tex);
  if (m.lit) s += " lit";
  if (n.hidden) s += " hidden";
  // An empty mesh would print the infinite starting bounds, so its extent is left out.
  if (!n.mesh->P.empty())
    s += fmt::format(" x={:.2f}..{:.2f} y={:.2f}..{:.2f} z={:.2f}..{:.2f}", lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
  return s;
}

}  // namespace tileview
