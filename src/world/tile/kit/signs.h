// The per-tile sign atlas and the sign plates that the sign builders share.
#pragma once
#include <array>
#include <map>
#include <string>
#include <utility>
#include "world/tile/kit/stage_types.h"
namespace ov::tile {

struct wsgAtlas {
  ddsImage img;  // premultiplied RGBA, 512·s square
  std::map<std::string, int> names;   // kind + "|" + text → name cell
  std::map<std::string, int> speeds;  // sign text → speed cell
  int s = 1;
  // The name board of the text, painted on first use; not ok once 12 cells are used.
  std::pair<int, bool> name(const std::string& kind, const std::string& text);
  // The speed face of the text, painted on first use; not ok once 8 cells are used.
  std::pair<int, bool> speed(const std::string& text);
  // The detailed speed face into a rectangle given in scale-1 pixels.
  void speed3(int x0, int y0, int x1, int y1, const std::string& text);
};
wsgAtlas newSignAtlasS(int s);
// Fills [min, max) of the picture, clipped, with the colour; nothing is blended.
void signRect(ddsImage& im, std::array<int, 2> mn, std::array<int, 2> mx, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// A plate of w × h centred on (x, y, z) facing (nx, nz), showing (u0, v0)–(u1, v1);
// two-sided plates are 0.11 m thick, one-sided ones put their back into `back`.
void signPlate(wsMesh& front, wsMesh& back, bool twoSided, double x, double y, double z, double nx, double nz,
               double w, double h, float u0, float v0, float u1, float v1);

}  // namespace ov::tile
