// The generation-2 core stage and what the shared sheets ask of it (the getter's type
// `wl2GetFn` and the road lines `wl2Line` are the stage records', kit/stage_types.h).
#pragma once
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/stage_types.h"
namespace ov::tile {

struct wtTileIn;
struct wtGround;


// The node map behind one core stage's getter. The first request of a name makes the
// mesh (the mesh maker runs once per name, in request order) and keeps the caller's
// material wishes; later requests get the same mesh.
class wl2Getter {
 public:
  explicit wl2Getter(NewMeshFn newMesh) : newMesh_(std::move(newMesh)) {}
  std::shared_ptr<wsMesh> get(const std::string& name, const std::string& tex, const std::string& spec, bool isStatic,
                               bool shadows, int64_t clip);
  wl2GetFn fn() {
    return [this](const std::string& n, const std::string& t, const std::string& s, bool st, bool sh, int64_t c) {
      return get(n, t, s, st, sh, c);
    };
  }
  bool has(const std::string& name) const { return nodes_.count(name) > 0; }
  wl2Node* node(const std::string& name);
  // Ordered by name: the node list is made from this.
  std::map<std::string, wl2Node>& nodes() { return nodes_; }

 private:
  NewMeshFn newMesh_;
  std::map<std::string, wl2Node> nodes_;
};

// Material wishes the getter derives from a node name alone.
bool wl2LitName(const std::string& name);
std::string wl2GlossOf(const std::string& name);  // "" or the sheet name plus "_g.dds"


// Road ribbons, bridges, sidewalks, markings, lamps, power lines, signs and buildings
// of a generation-2 tile, through the getter; every later stage extends the result.
wl2Out wl2Build(const wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, double mpu);
// One generation-2 tree of that kind at that point.
void wl2AddTree(wsMesh& m, int64_t kind, double x, double y, double z, double height);
// A seven-sided crown whose foot is at (x, y, z).
void wl2Crown(wsMesh& m, double x, double y, double z, double height, double radius);
// Name of the tree cell mesh q of an n × n grid.
std::string wtTreeShape(int64_t n, int64_t q);
// Cell index of a tree at (x, z) on a tile of edge S with an n × n grid.
int64_t wtTreeCell(double x, double z, double S, int64_t n);
// A generation-2 road texture by name (256 × 512).
ddsImage wl2RoadTexture(const std::string& name);
ddsImage wl2SidewalkTexture();
ddsImage wl2WallTexture(const std::string& kind);
ddsImage wl2RoofTexture(const std::string& kind);

// Where two line ends meet, the common travel direction each end uses (by line index).
std::map<size_t, std::array<std::optional<wl2P>, 2>> wl3JoinDirs(const std::vector<wl2Line>& lines);

}  // namespace ov::tile
