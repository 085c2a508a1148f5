#include "world/tile/land/landuse/crop_sheets.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "world/tile/kit/image_kit.h"
namespace ov::tile {
namespace {
struct CropColours {
  w3RGB green, ripe, stubble;
};

CropColours cropColoursOf(std::string_view crop) {
  if (crop == "corn") return {{70, 104, 46}, {188, 160, 96}, {150, 128, 88}};
  if (crop == "soy") return {{62, 96, 44}, {168, 140, 78}, {124, 102, 74}};
  if (crop == "wheat") return {{96, 122, 58}, {212, 180, 104}, {204, 178, 118}};
  if (crop == "cotton") return {{72, 100, 52}, {236, 234, 226}, {128, 110, 90}};
  if (crop == "hay") return {{94, 118, 56}, {150, 146, 82}, {160, 150, 96}};
  return {{66, 110, 52}, {120, 130, 70}, {112, 92, 70}};  // veg, and every crop not listed
}

// Three octaves of value noise, tileable with period p, 0..1.
double cropN(int64_t p, int64_t seed, double u, double v) { return w3Fbm(p, p, 3, seed, u, v); }
double cropRem(double x) { return x - std::trunc(x); }

w3RGB cropSoil(double u, double v) {
  w3RGB c = w3Mul(0.86 + 0.2 * cropN(8, 701, u, v), {104, 84, 64});
  if (cropRem(10 * v) < 0.35) c = w3Mul(0.86, c);  // ten furrows
  return c;
}

struct CropPaint {
  std::string crop, layer, stage;
  CropColours col;
  int64_t seed = 0;
  double rows = 10;
  // The names' tests, made once rather than at every sample.
  bool rowsStage = stage == "rows", greenStage = stage == "green", stubbleStage = stage == "stubble",
       ripe = stage == "ripe", hay = crop == "hay", wheat = crop == "wheat", corn = crop == "corn",
       cotton = crop == "cotton";

  w3RGB ground(double u, double v) const {
    const double d = 2 * std::fabs(cropRem(rows * v) - 0.5);  // 0 mid-row, 1 at its edges
    if (rowsStage) {
      if (d < 0.22 && cropN(6, seed, 6 * u, v) > 0.35) return w3Mul(0.9 + 0.2 * cropN(16, seed + 1, u, v), col.green);
      return cropSoil(u, v);
    }
    if (greenStage) {
      w3RGB c = w3Mul(0.8 + 0.3 * cropN(8, seed + 2, 2 * u, 2 * v), col.green);
      if (!hay && !wheat && d > 0.7) c = w3Mix(0.5, c, cropSoil(u, v));
      return c;
    }
    if (stubbleStage) {
      if (hay) {
        const w3RGB g = w3Mul(0.9 + 0.15 * cropN(10, seed + 4, u, v), col.green);
        return w3Mix(0.45, g, col.stubble);  // regrowth rather than stubble
      }
      w3RGB c = w3Mix(0.65, cropSoil(u, v), w3Mul(0.9 + 0.2 * cropN(12, seed + 3, u, v), col.stubble));
      if (d < 0.25) c = w3Mul(1.05, col.stubble);
      return c;
    }
    return cropSoil(u, v);
  }

  w3RGB top(double u, double v) const {
    w3RGB c = w3Mul(0.75 + 0.4 * cropN(10, seed + 5, 3 * u, 3 * v), ripe ? col.ripe : col.green);
    if (ripe && corn && cropN(16, seed + 6, 8 * u, 8 * v) > 0.62) c = w3Mul(0.8, c);
    if (ripe && cotton) {
      const double t = w3Smooth(0.45, 0.55, cropN(24, seed + 7, 6 * u, 6 * v));
      c = w3Mix(t, w3Mul(0.9, {104, 92, 70}), {240, 240, 234});  // white bolls on brown
    }
    return c;
  }

  w3RGB side(double u, double v) const {
    w3RGB c = w3Mul(0.7 + 0.35 * cropN(12, seed + 8, 4 * u, 2 * v), ripe ? col.ripe : col.green);
    if (cropRem(0.3 * cropN(4, seed + 9, u, v) + 24 * u) < 0.25) c = w3Mul(0.78, c);  // wavy stalks
    c = w3Mul(1 - 0.35 * w3Smooth(0.6, 1, v), c);
    if (v < 0.06) c = w3Mul(0.85, c);
    if (ripe && cotton && v < 0.6 && cropN(24, seed + 10, 8 * u, 8 * v) > 0.55) c = {238, 238, 232};
    return c;
  }
};

// w3Img::fill of the whole picture with the same four samples a pixel, summed in the same
// order, but the samples taken one offset at a time along each row: the samples in a run
// share their row, so each noise's row half and cell corners are worked out once for many
// of them rather than again at every sample (fill alternates between two rows). The
// painters are pure: the same pixels.
template <class Paint>
void cropFill(w3Img& im, const Paint& paint) {
  constexpr double kOff[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
  const int64_t rw = im.w, rh = im.h;
  std::vector<w3RGB> c(size_t(4 * rw));
  for (int64_t i = 0; i < rh; i++) {
    for (size_t o = 0; o < 4; o++)
      for (int64_t j = 0; j < rw; j++)
        c[o * size_t(rw) + size_t(j)] = paint((double(j) + kOff[o][0]) / double(rw), (double(i) + kOff[o][1]) / double(rh));
    for (int64_t j = 0; j < rw; j++) {
      w3RGB s;
      for (size_t o = 0; o < 4; o++) {
        const w3RGB& e = c[o * size_t(rw) + size_t(j)];
        s.r += e.r * 0.25;
        s.g += e.g * 0.25;
        s.b += e.b * 0.25;
      }
      im.set(j, i, s);
    }
  }
}

std::vector<std::string> cropSplit(std::string_view s) {
  std::vector<std::string> parts(1);
  for (char ch : s) {
    if (ch == '_') parts.emplace_back();
    else parts.back() += ch;
  }
  return parts;
}
}  // namespace

ddsImage lx3DrawCrop(std::string_view name) {
  w3Img im = newW3Img(256, 256);
  std::string_view rest = name;
  if (rest.substr(0, 5) == "lx3c_") rest.remove_prefix(5);
  const std::vector<std::string> parts = cropSplit(rest);
  if (name == "lx3c_soil" || parts.size() != 3) {
    cropFill(im, cropSoil);
    return im.nrgba();
  }
  CropPaint cp{parts[0], parts[1], parts[2], cropColoursOf(parts[0]), 13 * int64_t(parts[0].size()) + 710,
               (parts[0] == "wheat" || parts[0] == "hay") ? 40.0 : 10.0};
  if (cp.layer == "g") cropFill(im, [&](double u, double v) { return cp.ground(u, v); });
  else if (cp.layer == "t") cropFill(im, [&](double u, double v) { return cp.top(u, v); });
  else if (cp.layer == "s") cropFill(im, [&](double u, double v) { return cp.side(u, v); });
  return im.nrgba();  // any other layer stays black
}

}  // namespace ov::tile
