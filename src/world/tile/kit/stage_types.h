// What every build stage is handed: the mesh getter and the generation-2 output
// that the stages extend in their fixed order.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {

struct wtTileIn;
struct wtGround;
struct wu3Tile;  // night extras of one tile (owned by the night stage)
struct wl3Water;  // water model (owned by the water stage)
struct w3St;      // street state of one tile (owned by the street pass)
struct rl3Plan;   // road-life plan of one tile (owned by road life)

// A driveway wish of a house, for the street pass: from p at the house, L metres along
// the unit direction out toward the street, w wide.
struct w3Drive {
  int64_t bi = 0;
  std::array<double, 2> p{}, out{};
  double w = 0, L = 0;
};
// A lawn mark of the decoration stage: kind (0 a striped quad, 1 a worn patch, 2 a weed
// patch), the quad's corners (kind 0), the patch centre and radius (kinds 1 and 2).
struct wd3LawnMark {
  int k = 0;
  std::array<std::array<double, 2>, 4> q{};
  std::array<double, 2> p{};
  double r = 0;
};
// A game model placed on the tile: its id and the footprint's centroid in metres.
struct gbPlaced {
  std::string id;
  double x = 0, z = 0;
};

// newMesh(name): a fresh empty mesh whose ID is the build's next counter value.
using NewMeshFn = std::function<std::shared_ptr<wsMesh>(const std::string& name)>;

// The core stage's mesh getter: (name, texture file, specular, static, shadows, clip).
using wl2GetFn = std::function<std::shared_ptr<wsMesh>(const std::string&, const std::string&, const std::string&,
                                                        bool, bool, int64_t)>;

// One road line of the tile, in metres.
struct wl2Line {
  std::vector<wl2P> p;
  double w = 0;
  int64_t idx = 0;
  double minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  std::vector<double> y;
  bool brid = false;
  int64_t layer = 0;
  std::array<bool, 2> deck{false, false};
  std::array<std::optional<wl2P>, 2> jd;  // travel direction at the start and at the end
};

// A node request of the generation-2 output.
struct wl2Node {
  std::shared_ptr<wsMesh> mesh;
  std::string glow, gloss, tex, spec;
  bool isStatic = false, shadows = false;
  int64_t clip = 0;
  bool blend = false;
  std::string normal;
};
// A node with a new mesh (made by `make`, or a plain one without it) and the caller's
// material wishes.
wl2Node g2NewNode(const NewMeshFn& make, const std::string& name, const std::string& tex, const std::string& spec,
                  bool isStatic, bool shadows, int64_t clip);

struct wl2Out {
  std::vector<wl2Node> nodes;
  std::map<std::string, ddsImage> texs;  // name without ".dds" → picture
  std::vector<std::string> xmlRoads, xmlMore;
  int64_t bld = 0;
  int64_t lamps = 0, poles = 0, signs = 0;
  std::vector<w3Drive> drives;
  int64_t garages = 0, gb = 0;
  std::map<std::string, int64_t> street3;
  std::shared_ptr<wu3Tile> ex;
  std::vector<std::array<std::array<double, 2>, 4>> deco3;
  std::vector<wd3LawnMark> lawn3;
  std::vector<gbPlaced> gbNear;
  std::shared_ptr<w3St> st3;
  // The road-life plan, from the street pass to the road-life stage of the same build.
  std::shared_ptr<rl3Plan> rl3;
  // Trees the street pass planted (lot islands), rows like the input's; the tree writers
  // take the input's trees followed by these.
  std::vector<std::vector<double>> trees3;

  NewMeshFn newMesh;  // the build's mesh maker, kept for wl2Get
  // For the stages after the core stage: the node's mesh, made on the first request
  // with these values and appended to nodes at once; later requests for the same name
  // return that mesh and change nothing. Names the core stage made (even those it
  // dropped for having no vertex) keep their mesh.
  std::shared_ptr<wsMesh> wl2Get(const std::string& name, const std::string& tex, const std::string& spec,
                                 bool isStatic, bool shadows, int64_t clip);
  // The core stage's hand-over: each node with a vertex is appended, the empty ones are
  // kept aside so a later request for their name gets the same mesh.
  void wl2Adopt(std::map<std::string, wl2Node> made);
  // Removes every node whose mesh has this name, keeping the others in order; later
  // requests still find the nodes that stay.
  void wl2Drop(const std::string& meshName);

 private:
  std::map<std::string, size_t> byName_;
  std::map<std::string, wl2Node> held_;
};

// The rows the tree writers take, in their order: the input's trees, then those the
// street pass planted (`wl2Out::trees3`; none without an output). Indexed over both.
struct wl2TreeRows {
  const std::vector<std::vector<double>>& input;
  const std::vector<std::vector<double>>& planted;
  wl2TreeRows(const std::vector<std::vector<double>>& in, const wl2Out* out)
      : input(in), planted(out ? out->trees3 : none()) {}
  size_t size() const { return input.size() + planted.size(); }
  const std::vector<double>& operator[](size_t i) const {
    return i < input.size() ? input[i] : planted[i - input.size()];
  }
  // f(row) for every row in order.
  template <class F>
  void each(F&& f) const {
    for (const auto& r : input) f(r);
    for (const auto& r : planted) f(r);
  }

 private:
  static const std::vector<std::vector<double>>& none() {
    static const std::vector<std::vector<double>> empty;
    return empty;
  }
};

// One material pass's answer.
struct wtMatPass {
  std::vector<wsMaterial> mats;
  std::vector<wsNode> nodes;
  bool used = false;
};

}  // namespace ov::tile
