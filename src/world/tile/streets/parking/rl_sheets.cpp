// The three road-life sheets: the kit atlas (fills, signs, boards, cone and barrel bands),
// the blended road decals and the self-lit weigh-station faces. Painted once per process;
// rows are painted in parallel, each pixel a pure function of its place.
#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>

#include "world/tile/kit/signs.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/vector_font.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/sheets.h"
#include "world/tile/kit/sign_art.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {
namespace {
constexpr int kRsAtlas = 2048, kRsSmall = 512;

void rsPut(ddsImage& p, int X, int Y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  uint8_t* q = p.at(X, Y);
  q[0] = r, q[1] = g, q[2] = b, q[3] = a;
}
uint32_t rsRgba(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xff000000u; }
uint8_t rsBlendC(uint8_t old, double now, double w) { return clampU8(std::trunc(now * w + old * (1 - w) + 0.5)); }
void rsBlend(ddsImage& p, int X, int Y, double r, double g, double b, double w) {
  uint8_t* q = p.at(X, Y);
  q[0] = rsBlendC(q[0], r, w), q[1] = rsBlendC(q[1], g, w), q[2] = rsBlendC(q[2], b, w);
}
// The pixel rectangle of an atlas cell: x0, y0, x1, y1.
std::array<int, 4> rsPx(const rl3Cell& c) { return {4 * c[0], 4 * c[1], 4 * (c[0] + c[2]), 4 * (c[1] + c[3])}; }

constexpr std::array<std::array<uint8_t, 3>, 16> kRsFills{{{238, 104, 24},
                                                         {240, 240, 236},
                                                         {176, 172, 164},
                                                         {150, 154, 156},
                                                         {28, 28, 30},
                                                         {70, 58, 44},
                                                         {96, 116, 126},
                                                         {132, 96, 60},
                                                         {188, 168, 136},
                                                         {58, 56, 54},
                                                         {110, 76, 48},
                                                         {46, 96, 64},
                                                         {160, 164, 166},
                                                         {240, 190, 30},
                                                         {104, 70, 40},
                                                         {26, 70, 150}}};
constexpr uint8_t kRsBlue[3] = {26, 70, 150};
const uint32_t kRsWhite = rsRgba(244, 246, 242), kRsBlack = rsRgba(22, 22, 22);

double rsFrac(double x) { return x - std::floor(x); }
double rsClamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// One decal pixel: r, g, b, a (alpha 0..1), or nothing for a pixel left transparent.
void rsDecalPut(ddsImage& p, int X, int Y, double a, double r, double g, double b) {
  uint8_t* q = p.at(X, Y);
  q[0] = uint8_t(std::clamp(std::trunc(r), 0.0, 255.0)), q[1] = uint8_t(std::clamp(std::trunc(g), 0.0, 255.0));
  q[2] = uint8_t(std::clamp(std::trunc(b), 0.0, 255.0)), q[3] = uint8_t(std::trunc(255 * rsClamp01(a)));
}

void rsDecalPixel(ddsImage& p, const rl3Cell& c, int X, int Y) {
  const double fx = (X - c[0] + 0.5) / c[2], fy = (Y - c[1] + 0.5) / c[3];
  const auto S = w3Smooth;
  const auto F = m3F;
  if (c == kRdWear) {
    const double n = F(3, 51, 4 * fx, 16 * fy, 4, 16, 1);
    double g = 0;
    for (double cc : {0.29, 0.71}) g = std::max(g, 0.34 * (1 - S(0.5, 1.2, std::abs(fx - cc) / 0.11)));
    const double m = std::max(g, 0.16 * (1 - S(0, 0.06, std::abs(fx - 0.5))));
    rsDecalPut(p, X, Y, (0.5 * n + 0.75) * m, 22, 22, 24);
  } else if (c == kRdRumble) {
    const double r = rsFrac(16 * fy), e = S(0, 0.08, fx) * (1 - S(0.92, 1, fx));
    if (0.12 < r && r < 0.62) rsDecalPut(p, X, Y, 0.78 * e, 34, 34, 36);
    else rsDecalPut(p, X, Y, 0.18 * e, 96, 96, 98);
  } else if (c == kRdPatch) {
    const double o = std::min({fx, 1 - fx, fy, 1 - fy});
    const double T = 0.16 * (F(3, 55, 5 * fx, 5 * fy, 5, 5, 1) - 0.5) + o;
    const double v = F(3, 52, 6 * fx, 6 * fy, 6, 6, 1), k = F(2, 56, 40 * fx, 40 * fy, 40, 40, 1);
    if (T < 0.02) rsDecalPut(p, X, Y, 0, 0, 0, 0);
    else if (T < 0.05) rsDecalPut(p, X, Y, 0.85, 18, 18, 20);
    else {
      const double s = S(0.05, 0.25, T);
      const double q = 12 * (1 - s) + 16 * v + 40 + (k > 0.82 ? 18 : 0);
      rsDecalPut(p, X, Y, 0.2 * s + 0.7, q, q, q + 2);
    }
  } else if (c == kRdFaded) {
    const double n = F(4, 53, 5 * fx, 5 * fy, 5, 5, 1);
    rsDecalPut(p, X, Y, S(0, 0.15, fx) * (1 - S(0.85, 1, fx)) * 0.75 * S(0.3, 0.7, n), 82, 82, 80);
  } else if (c == kRdCrack) {
    const double cc = 0.5 + 0.25 * std::sin(3 * F(2, 54, 0, 8 * fy, 1, 8, 1) + 6 * std::numbers::pi * fy);
    rsDecalPut(p, X, Y, 0.92 * (1 - S(0.012, 0.03, std::abs(fx - cc))), 10, 10, 12);
  } else if (c == kRdManhole) {
    const double d = 2 * std::hypot(fx - 0.5, fy - 0.5);
    if (d > 0.98) rsDecalPut(p, X, Y, 0, 0, 0, 0);
    else if (d > 0.9) rsDecalPut(p, X, Y, 1, 40, 40, 42);
    else {
      const double q = rsFrac(12 * fx) < 0.35 && rsFrac(12 * fy) < 0.35 ? 22 : 0;
      rsDecalPut(p, X, Y, 1, 58 + q, 56 + q, 54 + q);
    }
  } else if (c == kRdDrain) {
    if (fx < 0.08 || fx > 0.92 || fy < 0.1 || fy > 0.9) rsDecalPut(p, X, Y, 1, 70, 68, 64);
    else if (rsFrac(9 * fy) < 0.45) rsDecalPut(p, X, Y, 1, 6, 6, 6);
    else rsDecalPut(p, X, Y, 1, 86, 84, 80);
  } else if (c == kRdBrown) {
    const double d = std::hypot(fx - 0.5, fy - 0.5);
    const double s = S(0.5, 0.9, 2 * d + 0.5 * (F(3, 55, 4 * fx, 4 * fy, 4, 4, 1) - 0.5));
    rsDecalPut(p, X, Y, 0.45 * (1 - s), 96, 78, 58);
  } else if (c == kRdOil) {
    const double d = std::hypot(fx - 0.5, fy - 0.5);
    const double s = S(0.4, 0.95, 2 * d + 0.6 * (F(3, 56, 3 * fx, 3 * fy, 3, 3, 1) - 0.5));
    rsDecalPut(p, X, Y, 0.55 * (1 - s), 18, 18, 20);
  } else if (c == kRdLeaves) {
    rsDecalPut(p, X, Y, 0, 0, 0, 0);
    const m3CellOut C = m3Cell(57, 8 * fx, 4 * fy, 8, 4, 0.12);
    const int64_t k = w3TruncI(C.id * 1000000);
    if (m3H(k, 1, 57) < 0.75 * fx + 0.25 && C.f1 < 0.055 + 0.03 * m3H(k, 2, 57)) {
      static constexpr double kCol[5][3] = {{150, 82, 34}, {178, 120, 40}, {120, 60, 30}, {196, 160, 60}, {110, 84, 48}};
      const auto& col = kCol[w3TruncI(5 * m3H(k, 3, 57)) % 5];
      const double shade = 0.85 + 0.3 * m3H(X, Y, 58);
      rsDecalPut(p, X, Y, 0.95, col[0] * shade, col[1] * shade, col[2] * shade);
    }
  } else if (c == kRdSlush) {
    const double n = F(4, 59, 6 * fx, 3 * fy, 6, 3, 1), s = S(0.15, 0.9, 0.5 * n + 0.7 * fx);
    rsDecalPut(p, X, Y, 0.85 * s, 150 + 40 * n, 146 + 40 * n, 138 + 40 * n);
  } else if (c == kRdSnow) {
    const double N = F(3, 60, 12 * fx, 3 * fy, 12, 3, 1);
    double L = 0;
    for (double cc : {0.29, 0.71}) L = std::max(L, 1 - S(0.3, 1, std::abs(fx - cc) / 0.12));
    rsDecalPut(p, X, Y, 0.55 * L * S(0.35, 0.8, N), 214, 214, 208);
  } else if (c == kRdScale) {
    const bool dark = fx < 0.04 || fx > 0.96 || fy < 0.04 || fy > 0.96 || rsFrac(6 * fy) < 0.02;
    const double shade = 0.9 + 0.2 * m3H(X, Y, 61);
    rsDecalPut(p, X, Y, 1, (dark ? 50 : 128) * shade, (dark ? 50 : 130) * shade, (dark ? 52 : 132) * shade);
  }
}
}  // namespace

rl3Cell rl3Fill(int i) { return {(i % 8) * 64, (i / 8) * 64, 64, 64}; }

w3UV rlUV(const rl3Cell& c, double u, double v) {
  const float N = (c == kRlOpen || c == kRlClosed) ? 128.0f : 512.0f;
  const float fu = float(std::clamp(u == u ? u : 0.0, 0.0, 1.0)), fv = float(std::clamp(v == v ? v : 0.0, 0.0, 1.0));
  const float U0 = float(c[0] + 1) / N, U1 = float(c[0] + c[2] - 1) / N;
  const float V0 = float(c[1] + 1) / N, V1 = float(c[1] + c[3] - 1) / N;
  return {U0 + fu * (U1 - U0), float(wtMeshV(wtTex::roadLife, V0 + fv * (V1 - V0)))};
}

namespace {
// Row Y of rlFill's rectangle, columns xa..xb (inside the picture).
void rsFillRow(ddsImage& pic, int Y, int xa, int xb, uint8_t r, uint8_t g, uint8_t b, double amplitude, int64_t seed) {
  for (int X = xa; X < xb; ++X) {
    const double k = 1 + amplitude * (m3H(X, Y, seed) - 0.5);
    const auto ch = [k](uint8_t c) { return uint8_t(std::trunc(std::min(255.0, c * k))); };
    rsPut(pic, X, Y, ch(r), ch(g), ch(b));
  }
}
}  // namespace

void rlFill(ddsImage& pic, int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b, double amplitude, int64_t seed) {
  const int xa = std::max(0, x0), xb = std::min(pic.W, x0 + w), ya = std::max(0, y0), yb = std::min(pic.H, y0 + h);
  m3Par(ya, yb, [&](int64_t Y) { rsFillRow(pic, int(Y), xa, xb, r, g, b, amplitude, seed); });  // a row per task
}

namespace {
// Row Y (inside the picture) of rlDiamond3's diamond; each pixel reads only itself.
void rsDiamondRow(ddsImage& pic, int x0, int y0, int x1, int y1, int Y, uint8_t r, uint8_t g, uint8_t b) {
  const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0, R = (x1 - x0) / 2.0 - 2;
  for (int X = std::max(0, x0); X < std::min(pic.W, x1); ++X) {
    const double s = (R - std::abs(X + 0.5 - cx) - std::abs(Y + 0.5 - cy)) / std::sqrt(2.0);
    if (!(s > -0.5)) continue;
    rsBlend(pic, X, Y, r, g, b, std::min(1.0, 0.5 + s));
    const double w = std::min(std::min(1.0, s - 0.025 * R + 0.5), std::min(1.0, 0.06 * R - s + 0.5));
    if (w > 0) rsBlend(pic, X, Y, 22, 22, 22, w);
  }
}
}  // namespace

void rlDiamond3(ddsImage& pic, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
  for (int Y = std::max(0, y0); Y < std::min(pic.H, y1); ++Y) rsDiamondRow(pic, x0, y0, x1, y1, Y, r, g, b);
}

namespace {
// Row Y (inside the picture) of rlStripe3's stripes.
void rsStripeRow(ddsImage& pic, int x0, int x1, int Y) {
  for (int X = std::max(0, x0); X < std::min(pic.W, x1); ++X) {
    const double s = std::fmod((X + Y) / 56.0, 2.0);
    if (s < 1) rsPut(pic, X, Y, 242, 112, 22);
    else rsPut(pic, X, Y, 246, 246, 242);
  }
}
}  // namespace

void rlStripe3(ddsImage& pic, int x0, int y0, int x1, int y1) {
  for (int Y = std::max(0, y0); Y < std::min(pic.H, y1); ++Y) rsStripeRow(pic, x0, x1, Y);
}

void rlBusIcon(ddsImage& pic, int x0, int y0, int x1, int y1) {
  const double W = x1 - x0, H = y1 - y0;
  const uint32_t white = kRsWhite, blue = rsRgba(kRsBlue[0], kRsBlue[1], kRsBlue[2]);
  vfRoundRect(pic, white, x0, y0, x0 + W, y0 + 0.8 * H, 0.12 * H);
  for (int i = 0; i < 3; ++i)
    vfRoundRect(pic, blue, x0 + (0.08 + 0.22 * i) * W, y0 + 0.1 * H, x0 + (0.27 + 0.22 * i) * W, y0 + 0.42 * H, 0.04 * H);
  vfRoundRect(pic, blue, x0 + 0.76 * W, y0 + 0.1 * H, x0 + 0.92 * W, y0 + 0.62 * H, 0.04 * H);
  const double r = 0.15 * H;
  for (double fx : {0.22, 0.74}) {
    const double cx = x0 + fx * W, cy = y0 + 0.8 * H;
    for (int64_t Y = w3TruncI(cy - r - 2); Y < w3TruncI(cy + r + 2); ++Y)
      for (int64_t X = w3TruncI(cx - r - 2); X < w3TruncI(cx + r + 2); ++X) {
        if (X < 0 || Y < 0 || X >= pic.W || Y >= pic.H) continue;
        const double d = std::hypot(X + 0.5 - cx, Y + 0.5 - cy);
        rsBlend(pic, int(X), int(Y), 244, 246, 242, std::clamp(r - d + 0.5, 0.0, 1.0));
        rsBlend(pic, int(X), int(Y), kRsBlue[0], kRsBlue[1], kRsBlue[2], std::clamp(0.45 * r - d + 0.5, 0.0, 1.0));
      }
  }
}

namespace {
// Rows ya..yb of pic, columns x0..x1, painted by paint on a picture of those rows alone
// (its row 0 is pic's row ya, its columns are pic's) and copied in. A painter that clips
// to its picture, places pixels by whole rows and covers every pixel of the rectangle
// paints each band as it would on pic, so the bands of one cell can be painted apart.
void rsInRows(ddsImage& pic, int x0, int x1, int ya, int yb, const std::function<void(ddsImage&, int)>& paint) {
  ddsImage band(x1, yb - ya);
  paint(band, ya);
  for (int Y = ya; Y < yb; ++Y) std::copy(band.at(x0, Y - ya), band.at(x0, Y - ya) + 4 * (x1 - x0), pic.at(x0, Y));
}

// Work and lane signs: the stored work-ahead picture when there is one, else a diamond.
const ddsImage* rsWorkAhead() {
  const auto& pics = ashLoad().pics;
  const auto ahead = pics.find("work_ahead");
  return ahead != pics.end() && ahead->second.W > 0 ? &ahead->second : nullptr;
}
std::vector<const rl3Cell*> rsDiamondSigns(bool pasted) {
  if (pasted) return {&kRlLaneClosedSign};
  return {&kRlLaneClosedSign, &kRlWorksSign};
}

// Row Y of the sign faces made of whole rows of pure pixels, painted in the atlas's row
// pass so that no sign job holds a whole large face: the diamond signs' plates and
// diamonds (under their letters), the road-closed board's plate and striped ends (under
// its letters) and the stripes cell.
void rsSignFacesRow(ddsImage& pic, const std::vector<const rl3Cell*>& diamonds, int Y) {
  for (const rl3Cell* c : diamonds) {
    const auto [x0, y0, x1, y1] = rsPx(*c);
    if (Y < y0 || Y >= y1) continue;
    signRect(pic, {x0, Y}, {x1, Y + 1}, 150, 152, 154, 255);
    rsDiamondRow(pic, x0, y0, x1, y1, Y, 242, 118, 18);
  }
  if (const auto [x0, y0, x1, y1] = rsPx(kRlClosedBoard); y0 <= Y && Y < y1) {
    signRect(pic, {x0, Y}, {x1, Y + 1}, 244, 246, 242, 255);
    rsStripeRow(pic, x0, x0 + 224, Y);
    rsStripeRow(pic, x1 - 224, x1, Y);
  }
  if (const auto [x0, y0, x1, y1] = rsPx(kRlStripes); y0 <= Y && Y < y1) rsStripeRow(pic, x0, x1, Y);
}

// The sign cells as jobs: the cells do not overlap, every painter stays inside its cell
// and the larger cells are cut into bands of rows, so the jobs may run on any workers in
// any order. The larger jobs come first (the boards, then the letters on the faces the
// row pass painted), for the bands and the small panel to fill in around them.
std::vector<std::function<void(ddsImage&)>> rsSignJobs() {
  std::vector<std::function<void(ddsImage&)>> jobs;
  const ddsImage* ahead = rsWorkAhead();
  const bool pasted = ahead != nullptr;
  jobs.push_back([](ddsImage& pic) {  // bus stop
    const auto [x0, y0, x1, y1] = rsPx(kRlBusSign);
    signRect(pic, {x0, y0}, {x1, y1}, kRsBlue[0], kRsBlue[1], kRsBlue[2], 255);
    vfSignBoard(pic, x0, y0, x1, y1, kRsBlue[0], kRsBlue[1], kRsBlue[2], 255, 32, 10, 8, kRsWhite);
    rlBusIcon(pic, x0 + 44, y0 + 64, x1 - 44, y0 + 224);
    vfLinesAlign(pic, {x0 + 28, y0 + 256}, {x1 - 28, y1 - 48}, {"BUS", "STOP"}, 0, 52, "hwyb", kRsWhite);
  });
  struct Board {
    const rl3Cell* c;
    std::array<uint8_t, 3> col;
    std::vector<std::string> lines;
    const char* face;
  };
  for (const Board& b : {Board{&kRlTrailBoard, {104, 66, 36}, {"Trail"}, "hwy"},
                         Board{&kRlRestBoard, {kRsBlue[0], kRsBlue[1], kRsBlue[2]}, {"REST", "AREA"}, "hwyb"},
                         Board{&kRlWeighBoard, {0, 106, 66}, {"WEIGH", "STATION"}, "hwyb"}})
    jobs.push_back([b](ddsImage& pic) {
      const auto [x0, y0, x1, y1] = rsPx(*b.c);
      const double H = y1 - y0;
      signRect(pic, {x0, y0}, {x1, y1}, b.col[0], b.col[1], b.col[2], 255);
      vfSignBoard(pic, x0, y0, x1, y1, b.col[0], b.col[1], b.col[2], 255, 0.12 * H, 0.04 * H, 0.035 * H, kRsWhite);
      const int in = int(std::trunc(0.16 * H));
      vfLinesAlign(pic, {x0 + in, y0 + in}, {x1 - in, y1 - in}, b.lines, 0, 0.36 * H, b.face, kRsWhite);
    });
  for (const rl3Cell* c : rsDiamondSigns(pasted)) {
    const bool works = c == &kRlWorksSign;
    jobs.push_back([c, works](ddsImage& pic) {  // the letters: the face is painted by then
      const auto [x0, y0, x1, y1] = rsPx(*c);
      const int w = x1 - x0, h = y1 - y0, ix = w * 27 / 100, iy = h * 30 / 100;
      const std::vector<std::string> lines = works ? std::vector<std::string>{"ROAD", "WORKS", "AHEAD"}
                                                   : std::vector<std::string>{"LANE", "CLOSED"};
      vfLinesAlign(pic, {x0 + ix, y0 + iy}, {x1 - ix, y1 - iy}, lines, 0, 0.11 * h, "hwyb", kRsBlack);
    });
  }
  jobs.push_back([](ddsImage& pic) {  // road closed: the letters on the face
    const auto [x0, y0, x1, y1] = rsPx(kRlClosedBoard);
    vfLinesAlign(pic, {x0 + 248, y0 + 24}, {x1 - 248, y1 - 24}, {"ROAD CLOSED"}, 0, 0.42 * (y1 - y0), "hwyb", kRsBlack);
  });
  constexpr int kBand = 32;  // rows
  if (pasted)
    for (int ya = rsPx(kRlWorksSign)[1]; ya < rsPx(kRlWorksSign)[3]; ya += kBand)
      jobs.push_back([ya, &ahead = *ahead](ddsImage& pic) {
        const std::array<int, 4> c = rsPx(kRlWorksSign);
        rsInRows(pic, c[0], c[2], ya, std::min(c[3], ya + kBand), [&](ddsImage& band, int dy) {
          signRect(band, {c[0], c[1] - dy}, {c[2], c[3] - dy}, 150, 152, 154, 255);
          ashPaste(band, c[0], c[1] - dy, c[2], c[3] - dy, ahead);
        });
      });
  jobs.push_back([](ddsImage& pic) {  // timetable panel
    const auto [x0, y0, x1, y1] = rsPx(kRlTimetable);
    signRect(pic, {x0, y0}, {x1, y1}, 60, 62, 66, 255);
    const int L = x0 + 16, T = y0 + 16, R = x1 - 16, B = y1 - 16;
    signRect(pic, {L, T}, {R, B}, 228, 232, 234, 255);
    signRect(pic, {L, T}, {R, T + 40}, kRsBlue[0], kRsBlue[1], kRsBlue[2], 255);
    for (int Y = T + 64; Y < B - 16; Y += 24)
      signRect(pic, {L + 20, Y}, {R - 20 - int(std::trunc(160 * m3H(Y, 1, 9))), Y + 8}, 150, 154, 160, 255);
  });
  return jobs;
}

// The sign cells but for the faces of rsSignFacesRow, which the caller has painted.
void rsDrawSignsOnFaces(ddsImage& pic) {
  const auto jobs = rsSignJobs();
  wtPoolRun(int(jobs.size()), wtWorkers() - 1, [&](int i) { jobs[size_t(i)](pic); });
}

// Row y of the atlas's row pass: everything under the signs, each pixel as the layers
// would leave it one after another (the grey ground, the sixteen fills, the light
// lattice on fill 12, the barrel and cone bands), and the large sign faces, so that no
// sign job holds a whole one (the longest job would set the signs' pace).
void rsAtlasRow(ddsImage& p, const std::vector<const rl3Cell*>& signs, int y) {
  for (int X = 0; X < kRsAtlas; ++X) rsPut(p, X, y, 120, 122, 124);
  for (int i = 8 * (y / 256); i < 16 && i < 8 * (y / 256 + 1); ++i) {
    const auto& c = kRsFills[size_t(i)];
    rsFillRow(p, y, (i % 8) * 256, (i % 8) * 256 + 256, c[0], c[1], c[2], 0.12, 300 + i);
  }
  if (256 <= y && y < 512)
    for (int X = 1024; X < 1280; ++X)
      if ((X + y) % 32 < 3 || (X - y + 256) % 32 < 3) rsPut(p, X, y, 190, 194, 196);
  if (1280 <= y && y < 1536) {
    const int64_t band = 5 * (y - 1280) / 256;
    const bool white = band == 1 || band == 3;
    for (int X = 0; X < 512; ++X) rsPut(p, X, y, white ? 244 : 240, white ? 244 : 110, white ? 240 : 22);
    const double t = double(y - 1280) / 256.0;
    const bool w2 = 0.3 < t && t < 0.48;
    for (int X = 512; X < 768; ++X) rsPut(p, X, y, w2 ? 246 : 244, w2 ? 246 : 100, w2 ? 242 : 20);
  }
  rsSignFacesRow(p, signs, y);
}

// Row Y of the decal sheet: one row of every cell it crosses (the rest stays transparent).
void rsDecalRow(ddsImage& p, int Y) {
  static const std::array<rl3Cell, 13> cells{kRdWear,  kRdRumble, kRdPatch,  kRdFaded,  kRdCrack, kRdManhole, kRdDrain,
                                             kRdBrown, kRdOil,    kRdLeaves, kRdSlush, kRdSnow,  kRdScale};
  for (const auto& c : cells) {
    if (Y < c[1] || Y >= c[1] + c[3]) continue;
    for (int X = c[0]; X < c[0] + c[2]; ++X) rsDecalPixel(p, c, X, Y);
  }
}

// Half i of the lit sheet: the two faces lie in the two halves of the rows, their letters
// well inside, so each half is its dark ground and then its face.
void rsLitHalf(ddsImage& p, int i) {
  for (int Y = kRsSmall / 2 * i; Y < kRsSmall / 2 * (i + 1); ++Y)
    for (int X = 0; X < kRsSmall; ++X) rsPut(p, X, Y, 10, 10, 10);
  if (i == 0) vfLinesAlign(p, {56, 56}, {456, 200}, {"OPEN"}, 0, 160, "hwyb", rsRgba(80, 255, 120));
  else vfLinesAlign(p, {56, 312}, {456, 456}, {"CLOSED"}, 0, 160, "hwyb", rsRgba(255, 60, 40));
}
}  // namespace

void rl3DrawSigns(ddsImage& pic) {
  const auto signs = rsDiamondSigns(rsWorkAhead() != nullptr);
  m3Par(0, pic.H, [&](int64_t Y) { rsSignFacesRow(pic, signs, int(Y)); });
  rsDrawSignsOnFaces(pic);
}

ddsImage rl3DrawAtlas() {
  ddsImage p(kRsAtlas, kRsAtlas);
  const auto signs = rsDiamondSigns(rsWorkAhead() != nullptr);
  m3Par(0, kRsAtlas, [&](int64_t Y) { rsAtlasRow(p, signs, int(Y)); });
  rsDrawSignsOnFaces(p);
  return p;
}

ddsImage rl3DrawDecal() {
  ddsImage p(kRsSmall, kRsSmall);  // starts transparent
  m3Par(0, kRsSmall, [&](int64_t Y) { rsDecalRow(p, int(Y)); });
  return p;
}

ddsImage rl3DrawLit() {
  ddsImage p(kRsSmall, kRsSmall);
  // The sheet is too small for its rows to be worth handing out apart.
  wtPoolRun(2, wtWorkers() - 1, [&](int i) { rsLitHalf(p, i); });
  return p;
}

rl3SheetSet rl3DrawSheets() {
  // The three as three passes on the workers, back to back, each pixel painted as the
  // sheets' own painters paint it. The decal and lit sheets need nothing of the atlas,
  // so they fill the first pass around the atlas's fresh 16 MB picture (zeroing it is
  // one thread's work, about a millisecond); then the atlas's rows, then its signs.
  rl3SheetSet s;
  s.decal = ddsImage(kRsSmall, kRsSmall);
  s.lit = ddsImage(kRsSmall, kRsSmall);
  const int workers = wtWorkers(), decalJobs = std::min(kRsSmall, 16 * workers);
  wtPoolRun(3 + decalJobs, workers - 1, [&](int i) {
    if (i == 0) s.atlas = ddsImage(kRsAtlas, kRsAtlas);
    else if (i < 3) rsLitHalf(s.lit, i - 1);
    else
      for (int Y = kRsSmall * (i - 3) / decalJobs, e = kRsSmall * (i - 2) / decalJobs; Y < e; ++Y) rsDecalRow(s.decal, Y);
  });
  const auto signs = rsDiamondSigns(rsWorkAhead() != nullptr);
  m3Par(0, kRsAtlas, [&](int64_t Y) { rsAtlasRow(s.atlas, signs, int(Y)); });
  rsDrawSignsOnFaces(s.atlas);
  return s;
}

const std::map<std::string, ddsImage>& rl3Sheets() {
  static std::once_flag once;
  static std::map<std::string, ddsImage> sheets;
  std::call_once(once, [] {
    rl3SheetSet s = rl3DrawSheets();
    sheets["rl3_atlas"] = std::move(s.atlas);
    sheets["rl3_decal"] = std::move(s.decal);
    sheets["rl3_lit"] = std::move(s.lit);
  });
  return sheets;
}

std::vector<std::string> rl3AddShared(wl3SharedSet& set) {
  std::vector<std::string> names;
  for (const auto& [name, pic] : rl3Sheets()) {  // name order: atlas, decal, lit
    const ddsImage use = wtWrittenRows(name, true, pic);
    set.files[name] = name == "rl3_atlas" ? encodeDDSSign(use) : encodeDDS(use);
    set.src[name] = pic;
    names.push_back(name);
  }
  return names;
}

}  // namespace ov::tile
