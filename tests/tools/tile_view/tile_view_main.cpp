// tile_view TILE_FOLDER OUT.png [--view top|oblique|both] [--size 1024] [--night] [--key FILE] [--v-from last|first]
//           [--scene tile.i3d|far.i3d|fbld.i3d|fhouse.i3d] [--mark-ground] [--box X0 Z0 X1 Z1]
//           [--look EX EY EZ AX AY AZ FOV] [--with FOLDER DX DY DZ]
// tile_view TILE_FOLDER --list
// tile_view TILE_FOLDER --cracks
// tile_view TILE_FOLDER --repeats
// Draws a built World tile so people can see what the stages made of it; --list prints
// its shape nodes instead (name, triangles, material, texture, extent), --cracks the
// T-junctions of its ground cover (the meshes named "lawn…", taken as one surface),
// --repeats the cover's triangles and those of them repeating one of their mesh;
// --mark-ground draws the terrain pure green, so bare ground between meshes stands out;
// --box draws that square of the ground from above (metres in the tile's frame), --look
// draws the second view from the eye towards the point with that field of view (degrees),
// and --with lays another tile folder beside this one, moved by (DX, DY, DZ) metres (its
// edge east, the two tiles' hmin apart): the two sides of a tile border.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/error.h"
#include "render.h"
#include "tile_scene.h"
#include "world/tile/kit/mesh_inspect.h"
#include "world/tile/kit/shapes_file.h"

namespace {
int usage() {
  std::fprintf(stderr,
               "usage: tile_view TILE_FOLDER OUT.png [--view top|oblique|both] [--size 1024] [--night] "
               "[--key SHAPES_KEY_FILE] [--v-from last|first] [--scene SCENE_FILE] [--mark-ground]\n"
               "       [--box X0 Z0 X1 Z1] [--look EX EY EZ AX AY AZ FOV] [--with TILE_FOLDER DX DY DZ]\n"
               "       tile_view TILE_FOLDER --list|--cracks|--repeats [--key SHAPES_KEY_FILE]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string dir, out, key, sceneFile = "tile.i3d";
  bool list = false, cracks = false, repeats = false;
  struct Beside {
    std::string dir;
    double dx, dy, dz;
  };
  std::vector<Beside> beside;
  tileview::RenderOptions opt;
  ov::tile::wtGameV rule = tileview::kGameV;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--view") {
      const char* v = value();
      if (!v) return usage();
      std::string s = v;
      if (s == "top") opt.view = tileview::View::top;
      else if (s == "oblique") opt.view = tileview::View::oblique;
      else if (s == "both") opt.view = tileview::View::both;
      else return usage();
    } else if (a == "--size") {
      const char* v = value();
      char* end = nullptr;
      long n = v ? std::strtol(v, &end, 10) : 0;
      if (!v || *end || n < 16 || n > 8192) return usage();
      opt.size = int(n);
    } else if (a == "--v-from") {
      // Which stored row v = 0 is: the last (v counts up, the default) or the first.
      const char* v = value();
      if (!v) return usage();
      std::string s = v;
      if (s == "last") rule = ov::tile::wtGameV::upFromLastRow;
      else if (s == "first") rule = ov::tile::wtGameV::downFromFirstRow;
      else return usage();
    } else if (a == "--scene") {  // a far folder's far.i3d, fbld.i3d or fhouse.i3d
      const char* v = value();
      if (!v) return usage();
      sceneFile = v;
    } else if (a == "--night") {
      opt.night = true;
    } else if (a == "--mark-ground") {
      opt.marked = [](const std::string& n) { return tileview::groundPiece(n); };
    } else if (a == "--box" || a == "--look" || a == "--with") {
      // Numbers after the option (and a folder first for --with).
      const size_t count = a == "--box" ? 4 : a == "--look" ? 7 : 3;
      std::string folder;
      if (a == "--with") {
        const char* v = value();
        if (!v) return usage();
        folder = v;
      }
      std::vector<double> nums;
      for (size_t k = 0; k < count; ++k) {
        const char* v = value();
        char* end = nullptr;
        const double d = v ? std::strtod(v, &end) : 0;
        if (!v || *end || !std::isfinite(d)) return usage();
        nums.push_back(d);
      }
      if (a == "--box") {
        if (!(nums[2] > nums[0] && nums[3] > nums[1])) return usage();
        opt.box = std::array<double, 4>{nums[0], nums[1], nums[2], nums[3]};
      } else if (a == "--look") {
        if (!(nums[6] > 0 && nums[6] < 180)) return usage();
        opt.look = std::array<double, 7>{nums[0], nums[1], nums[2], nums[3], nums[4], nums[5], nums[6]};
      } else {
        beside.push_back({folder, nums[0], nums[1], nums[2]});
      }
    } else if (a == "--list") {
      list = true;
    } else if (a == "--cracks") {
      cracks = true;
    } else if (a == "--repeats") {
      repeats = true;
    } else if (a == "--key") {
      const char* v = value();
      if (!v) return usage();
      key = v;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (dir.empty()) {
      dir = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return usage();
    }
  }
  if (int(list) + int(cracks) + int(repeats) > 1) return usage();
  if (dir.empty() || out.empty() == !(list || cracks || repeats)) return usage();
  try {
    // Tiles the program wrote without the game's key table use its stand-in, which is
    // what the viewer reads with by default; --key names the table the tile was written with.
    if (!key.empty()) {
      std::error_code ec;
      if (std::filesystem::file_size(key, ec) != ov::tile::kShapesKeyBytes || ec)
        throw ov::Error(key + ": not a shapes key table of 16384 bytes");
      ov::tile::setShapesKeyFile(key);
      ov::tile::setShapesLog([](std::string_view) {});
      if (ov::tile::shapesKeyIsStandIn()) throw ov::Error(key + ": cannot be read");
    }
    ov::tile::setShapesLog([](std::string_view) {});
    auto scene = tileview::loadTile(dir, sceneFile, rule);
    for (const auto& b : beside) {
      auto more = tileview::loadTile(b.dir, sceneFile, rule);
      tileview::shift(more, b.dx, b.dy, b.dz);
      tileview::addScene(scene, std::move(more));
    }
    for (const auto& n : scene.notes) std::fprintf(stderr, "tile_view: %s: drawn magenta\n", n.c_str());
    for (const auto& m : scene.mirrored) std::fprintf(stderr, "tile_view: mirrored top to bottom: %s\n", m.c_str());
    if (list) {
      for (const auto& n : scene.nodes) std::printf("%s\n", tileview::describe(scene, n).c_str());
      return 0;
    }
    if (cracks) {
      const auto tris = tileview::coverTriangles(scene);
      const auto r = ov::tile::testutil::tJunctions(tris);
      std::printf("cover: %zu triangles, %zu boundary edges, %zu with a vertex inside, %zu such vertices\n",
                  tris.size(), r.boundaryEdges, r.edges, r.verts);
      for (size_t k = 0; k < r.first.size(); ++k) {
        const auto &p = r.first[k], &a = r.firstEdges[k][0], &b = r.firstEdges[k][1];
        std::printf("  at x %.4f y %.4f z %.4f, inside the edge from x %.4f z %.4f to x %.4f z %.4f\n", p[0], p[1],
                    p[2], a[0], a[2], b[0], b[2]);
      }
      return 0;
    }
    if (repeats) {
      size_t all = 0;
      for (const auto& [mesh, tris] : tileview::coverTrianglesByMesh(scene)) all += tris.size();
      const auto r = tileview::coverRepeats(scene);
      std::printf("cover: %zu triangles, %zu counted (no sliver), %zu repeating one of their mesh (%.2f %%)%s\n", all,
                  r.tris, r.repeated, r.share(), r.first.c_str());
      return 0;
    }
    tileview::writePNG(out, tileview::renderTile(scene, opt));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tile_view: %s: %s\n", dir.c_str(), e.what());
    return 1;
  }
  return 0;
}
