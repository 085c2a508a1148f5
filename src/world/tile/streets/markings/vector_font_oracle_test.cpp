// The sign font's coverage rasteriser against FreeType's smooth renderer drawing the
// same polygons (placed on FreeType's 1/64 pixel grid, each glyph inside its box): every
// glyph of the four faces at cap 34 and 120 px, within 2/255.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "world/tile/kit/vector_font.h"
namespace ov::tile {
namespace {

// FreeType's coverage of the glyph laid out at (pen, base) in a w × h box.
// Ours of the same points in `ours`.
std::vector<unsigned char> ftCoverage(FT_Library lib, const vfGlyph& g, double k, int64_t w, int64_t h, double pen,
                                      double base, std::vector<float>& ours) {
  vfCov cov(w, h);
  for (auto& c : g.cont)
    for (size_t i = 0; i < c.size(); i++) {
      auto grid = [&](const std::array<double, 2>& p) {
        return std::array<double, 2>{std::round((pen + p[0] * k) * 64) / 64, std::round((base - p[1] * k) * 64) / 64};
      };
      auto a = grid(c[i]), b = grid(c[(i + 1) % c.size()]);
      cov.line(a[0], a[1], b[0], b[1]);
    }
  ours = cov.done();
  std::vector<FT_Vector> pts;
  std::vector<char> tags;
  std::vector<short> ends;
  for (auto& c : g.cont) {
    for (auto& p : c) {
      // FreeType's y runs up from the bottom row.
      pts.push_back({FT_Pos(std::lround((pen + p[0] * k) * 64)), FT_Pos(h * 64 - std::lround((base - p[1] * k) * 64))});
      tags.push_back(FT_CURVE_TAG_ON);
    }
    ends.push_back(short(pts.size() - 1));
  }
  std::vector<unsigned char> buf(size_t(w * h), 0);
  if (pts.empty()) return buf;
  FT_Outline o{};
  o.n_points = short(pts.size()), o.n_contours = short(ends.size());
  o.points = pts.data(), o.tags = tags.data(), o.contours = ends.data(), o.flags = FT_OUTLINE_NONE;
  FT_Bitmap bm{};
  bm.rows = unsigned(h), bm.width = unsigned(w), bm.pitch = int(w), bm.buffer = buf.data();
  bm.num_grays = 256, bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  EXPECT_EQ(FT_Outline_Get_Bitmap(lib, &o, &bm), 0);
  return buf;
}

TEST(VectorFontOracle, CoverageMatchesFreeType) {
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  int64_t glyphs = 0;
  for (const char* name : {"hwy", "hwyb", "cond", "condb"}) {
    const vfFont* f = vfFace(name);
    ASSERT_NE(f, nullptr) << name;
    ASSERT_GT(f->capH, 0);
    for (double S : {34.0, 120.0}) {
      const double k = S / f->capH;
      for (auto& [cp, g] : f->gl) {
        // Margins wide enough for accents and arms that reach past the advance.
        const int64_t w = int64_t(std::ceil(g.adv * k + 0.8 * S)) + 4, h = int64_t(std::ceil((f->asc - f->desc) * k + 0.8 * S)) + 4;
        const double pen = std::round(0.4 * S) + 2, base = std::round(f->asc * k + 0.4 * S) + 2;
        std::vector<float> ours;
        auto theirs = ftCoverage(lib, g, k, w, h, pen, base, ours);
        double worst = 0;
        for (size_t i = 0; i < theirs.size(); i++)
          worst = std::max(worst, std::fabs(std::clamp(double(ours[i]), 0.0, 1.0) * 255 - theirs[i]));
        EXPECT_LE(worst, 2.0) << name << " U+" << std::hex << cp << std::dec << " at cap " << S;
        glyphs++;
      }
    }
  }
  EXPECT_EQ(glyphs, 4 * 2 * 164);
  FT_Done_FreeType(lib);
}

}  // namespace
}  // namespace ov::tile
