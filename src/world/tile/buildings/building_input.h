// The input of one detail-3 building and the tile's shop-name atlas, shared by the
// buildings framework and the building generators.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "world/tile/buildings/shops/sign_style.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/streets/blades.h"
namespace ov::tile {

struct wta3Photo;

// Shop names of one tile: the atlas ("shopnames3", or "shopnames3p" for the building
// parts) and whether any building carries a name.
struct w3ShopNames {
  std::string tex;
  std::shared_ptr<w3Blades> at;
  bool any = false;
  // The slot of this kind, text and style, painted on first request; false when the
  // atlas is full or the text too wide.
  bool slotSt(const std::string& kind, const std::string& text, const w3SignSt& st, std::array<int, 4>& box) const;
  // One name board in the wall rectangle, shrunk to the slot's proportions; the
  // rectangle used in a0..y1. False (and no geometry) without a slot or for a
  // rectangle of 0.3 m or less along or 0.1 m or less high.
  struct Board {
    bool ok = false;
    double a0 = 0, a1 = 0, y0 = 0, y1 = 0;
  };
  Board boardSt(const wl2GetFn& get, const std::string& kind, const std::string& text, const w3F& f, double a0,
                double a1, double y0, double y1, double out, const w3SignSt& st) const;
  // The node the boards go on: "bld3_names" for "shopnames3", else "bld3_names_" + suffix.
  std::string node() const;
  // When the atlas holds a slot, its picture becomes out.texs[tex].
  void finish(wl2Out& out) const;
};

struct wl3In {
  std::string kind, fac, roof;
  std::vector<wl2P> poly;
  double base = 0, lo = 0, top = 0;
  int64_t levels = 1, doorWall = -1, bi = 0;
  bool plain = false;
  std::vector<std::vector<wl2P>> streets;
  std::vector<double> streetHW;
  int64_t tier = 0;
  double half = 0;
  std::vector<w3Drive>* drives = nullptr;
  bool city = false;
  double minH = 0, rh = 0;
  std::string rs, col, mat;
  std::vector<double> covers;
  std::string shopK, shopN;
  w3ShopNames* names = nullptr;
  wu3Tile* ex = nullptr;
  bool home = false;
  std::string rcol;
  const wta3Photo* photo = nullptr;
  std::string hn;
  int64_t yr = 0;
  std::string wmat;
  int64_t sl = 0, sc = 0;
  std::string wcol;
  std::vector<double> near;
  std::string reg;
  bool sun = false, ff = false;
  std::string rsm;
  double rhm = 0;
};

}  // namespace ov::tile
