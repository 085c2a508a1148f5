// What every build stage is handed: the mesh getter and the generation-2 output
// that the stages extend in their fixed order.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/dds.h"
#include "world/tile/mesh.h"
namespace ov::tile {

struct wtTileIn;
struct wtGround;
struct wu3Tile;  // night extras of one tile (owned by the night stage)
struct wl3Water;  // water model (owned by the water stage)

// newMesh(name): a fresh empty mesh whose ID is the build's next counter value.
using NewMeshFn = std::function<std::shared_ptr<wsMesh>(const std::string& name)>;

// A node request of the generation-2 output.
struct wl2Node {
  std::shared_ptr<wsMesh> mesh;
  std::string glow, gloss, tex, spec;
  bool isStatic = false, shadows = false;
  int64_t clip = 0;
  bool blend = false;
  std::string normal;
};

struct wl2Out {
  std::vector<wl2Node> nodes;
  std::map<std::string, ddsImage> texs;  // name without ".dds" → picture
  std::vector<std::string> xmlRoads, xmlMore;
  int64_t bld = 0;
  std::shared_ptr<wu3Tile> ex;

  NewMeshFn newMesh;  // the build's getter, kept for wl2Get
  // The node's mesh, made on the first request with these values; later requests for
  // the same name return that mesh and change nothing.
  std::shared_ptr<wsMesh> wl2Get(const std::string& name, const std::string& tex, const std::string& spec,
                                 bool isStatic, bool shadows, int64_t clip);

 private:
  std::map<std::string, size_t> byName_;
};

// One material pass's answer.
struct wtMatPass {
  std::vector<wsMaterial> mats;
  std::vector<wsNode> nodes;
  bool used = false;
};

}  // namespace ov::tile
