// What a downtown facade kind looks like at u metres along the wall and v metres up its
// storey cycle: the per-pixel painters of the twenty facade kinds and the small shared
// painters they are built from. Every function is pure, so the sheet builders may call
// them from any number of workers at once.
#pragma once
#include <cmath>
#include <cstdint>

#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

// Colour on the 0..255 scale (not clamped), smoothness and metalness in 0..1, and
// whether the pixel is see-through glass.
struct ctPix {
  w3RGB c;
  double s = 0, m = 0;
  bool glass = false;
};

// Where a pixel lies in its kind's cycle: kind k, storey in the cycle o, bay index w,
// absolute u and v, height in the storey h, position in the bay x and the wall noise N.
struct ctAt {
  int64_t k = 0, o = 0, w = 0;
  double u = 0, v = 0, h = 0, x = 0, N = 0;
};
// The frame of kind k at (u, v); the wall noise only when asked for (the relief has none).
ctAt ctFrameOf(int64_t k, double u, double v, bool noise = true);
// The kind's first window, or an empty rectangle for a kind without windows.
const ctWin& ctWin0(const ctKind& K);

ctPix ctPaint(int64_t k, double u, double v);

// Periodic value noise of the sheet painters, and its octave sum (features halved,
// weights halved, seeds 31 apart), both in 0..1.
double ctN(int64_t seed, double x, double y, double sx, double sy, double feature);
double ctF(int64_t octaves, int64_t seed, double x, double y, double sx, double sy, double feature);

w3RGB ctGlass(int64_t a, int64_t b, double x, double y, double k, w3RGB base);
w3RGB ctRoom(bool lit, bool warm, int64_t seed, double x, double y);
struct ctSash {
  bool frame = false, glass = false;
  w3RGB c;
};
// A double-hung sash, y measured from the top of the opening.
ctSash ctDoubleHungS(int64_t seed, double x, double y, double blind, w3RGB sash);
struct ctHit {
  bool hit = false;
  ctPix p;
};
ctHit ctFireEscape(int64_t bay, double u, double h, double fh, double bayW);

ctPix ctLime(const ctAt& a, const ctKind& K);
ctPix ctBrickFacade(const ctAt& a, const ctKind& K);
ctPix ctGround(const ctAt& a, const ctKind& K);
ctPix ctShop(const ctAt& a, const ctKind& K);

// The regional kinds 16 to 19 and their two helpers.
ctPix ctPaintC(int64_t k, int64_t o, int64_t w, double u, double v, double h, double x, double N, const ctKind& K);
ctSash ctCasement(int64_t rows, int64_t seed, double x, double y, double blind, w3RGB frame);
ctHit ctIron(double x, double y, double height);

inline bool ctIn(double x, double lo, double hi) { return x >= lo && x < hi; }
inline ctPix ctPx(w3RGB c, double s, double m, bool glass = false) { return {c, s, m, glass}; }
inline double ctFrac(double x) { return x - std::floor(x); }
// a mod b for b > 0, never negative.
inline double ctMod(double a, double b) {
  const double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

}  // namespace ov::tile
