// What a downtown facade kind looks like at u metres along the wall and v metres up its
// storey cycle: the per-pixel painters of the twenty facade kinds and the small shared
// painters they are built from. Every function is pure, so the sheet builders may call
// them from any number of workers at once.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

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
// That frame in two halves, for painters that walk a band row by row: the column's part
// (bay index w, place in the bay x) and the row's (storey in the cycle o, height in the
// storey h), each the same values bit for bit.
struct ctColFrame {
  double u = 0, x = 0;
  int64_t w = 0;
};
struct ctRowFrame {
  double v = 0, h = 0;
  int64_t o = 0;
};
ctColFrame ctColFrameOf(int64_t k, double u);
ctRowFrame ctRowFrameOf(int64_t k, double v);
// The frame of kind k from its halves, with the wall noise N.
ctAt ctFrameAt(int64_t k, const ctColFrame& c, const ctRowFrame& r, double N);
// The wall noise of ctFrameOf for kind k over the columns u[0..n) of a band, a row at a
// time: each column's octave cells and weights are worked out once for all rows, and the
// values are ctF's bit for bit. Only read after it is made, so any number of workers may
// share one.
class ctWallNoise {
 public:
  ctWallNoise(int64_t k, const double* u, size_t n);
  // out[c] = ctFrameOf(k, u[c], v).N for c < n.
  void row(double v, double* out) const;

 private:
  struct Octave {
    int64_t py = 1;
    double fs = 1;
  };
  int64_t seed_ = 0;
  size_t n_ = 0;
  std::vector<Octave> oct_;
  std::vector<double> ux_;          // per octave k, column c at k * n + c: the blend weight
  std::vector<int64_t> i0_, i1_;    // and the wrapped cell columns
};
// The kind's first window, or an empty rectangle for a kind without windows.
const ctWin& ctWin0(const ctKind& K);

ctPix ctPaint(int64_t k, double u, double v);
// ctPaint at a frame already worked out (ctFrameOf, or ctFrameAt from its halves).
ctPix ctPaintFrame(const ctAt& a);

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

}  // namespace ov::tile
