// Sign lettering: the vector font's coverage rasteriser beside FreeType's smooth
// renderer on the same polygons (every glyph of the four faces at cap 34 and 120 px),
// and a full motorway sign atlas painted on one core.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/text.h"
#include "world/tile/streets/markings/hwy_atlas.h"
#include "world/tile/kit/vector_font.h"

namespace ov::tile {
namespace {

// One glyph laid out in its own box: its text, box and pen.
struct SbGlyph {
  const vfFont* face;
  std::string text;
  int64_t w, h;
  double pen, base;
  std::vector<FT_Vector> pts;  // the same polygons in 26.6, y up from the box bottom
  std::vector<unsigned char> tags;
  std::vector<short> ends;
};

std::vector<SbGlyph> sbGlyphs(double S) {
  std::vector<SbGlyph> out;
  for (const char* name : {"hwy", "hwyb", "cond", "condb"}) {
    const vfFont* f = vfFace(name);
    if (!f || !(f->capH > 0)) continue;
    const double k = S / f->capH;
    for (auto& [cp, g] : f->gl) {
      SbGlyph s{f, "", 0, 0, 2, 0, {}, {}, {}};
      appendUTF8(s.text, cp);
      s.w = int64_t(std::ceil(g.adv * k)) + 4;
      s.h = int64_t(std::ceil((f->asc - f->desc) * k)) + 4;
      s.base = f->asc * k + 2;
      for (auto& c : g.cont) {
        for (auto& p : c) {
          const double x = s.pen + p[0] * k, y = s.base - p[1] * k;
          s.pts.push_back({FT_Pos(std::lround(x * 64)), FT_Pos(std::lround((double(s.h) - y) * 64))});
          s.tags.push_back(FT_CURVE_TAG_ON);
        }
        s.ends.push_back(short(s.pts.size() - 1));
      }
      if (s.pts.size() > 32000) continue;
      out.push_back(std::move(s));
    }
  }
  return out;
}

void sbRenderFT(FT_Library lib, SbGlyph& g, std::vector<unsigned char>& buf) {
  buf.assign(size_t(g.w * g.h), 0);
  FT_Outline o{};
  o.n_points = short(g.pts.size());
  o.n_contours = short(g.ends.size());
  o.points = g.pts.data();
  o.tags = reinterpret_cast<char*>(g.tags.data());
  o.contours = g.ends.data();
  o.flags = FT_OUTLINE_NONE;
  FT_Bitmap bm{};
  bm.rows = unsigned(g.h);
  bm.width = unsigned(g.w);
  bm.pitch = int(g.w);
  bm.buffer = buf.data();
  bm.num_grays = 256;
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Outline_Get_Bitmap(lib, &o, &bm);
}

// Megapixels of glyph boxes per second; arg 0 is ours, 1 FreeType's (its coverage is
// checked against ours by VectorFontOracle.CoverageMatchesFreeType).
void BM_SignFontPaint(benchmark::State& bs) {
  const double S = double(bs.range(1));
  auto gs = sbGlyphs(S);
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  std::vector<unsigned char> buf;
  double pixels = 0;
  for (auto& g : gs) pixels += double(g.w * g.h);
  for (auto _ : bs)
    for (auto& g : gs) {
      if (bs.range(0) == 0) {
        auto cov = g.face->raster(g.w, g.h, g.text, g.pen, g.base, S, 1, 0);
        benchmark::DoNotOptimize(cov.data());
      } else {
        sbRenderFT(lib, g, buf);
        benchmark::DoNotOptimize(buf.data());
      }
    }
  FT_Done_FreeType(lib);
  bs.counters["glyphs"] = double(gs.size());
  bs.counters["MPix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SignFontPaint)->ArgNames({"freetype", "cap"})->ArgsProduct({{0, 1}, {34, 120}})->Unit(benchmark::kMillisecond);

// Every slot of the motorway sign atlas: 6 exit boards, 4 mile markers, 3 route
// shields, 4 tabs, 4 gore signs and 4 distance boards, on one core.
void BM_HwyAtlasFull(benchmark::State& bs) {
  vfFace("hwy");  // the blob is read once per process, not per atlas
  const char* places[] = {"SPRINGFIELD", "SHELBYVILLE", "OGDENVILLE", "NORTH HAVERBROOK", "CAPITAL CITY", "BROCKWAY"};
  for (auto _ : bs) {
    whAtlas at = newHwyAtlas();
    int faces = 0;
    for (int i = 0; i < 6; i++)
      faces += at.exit(i % 2 ? "" : "EXIT " + std::to_string(10 + i), std::string("I-5  US 101 / ") + places[i] + " / " + places[(i + 1) % 6]).second;
    for (int i = 0; i < 4; i++) faces += at.mile(i % 2 ? "MILE" : "", std::to_string(100 + 37 * i)).second;
    for (int i = 0; i < 3; i++) faces += at.route("I-" + std::to_string(5 + 10 * i)).second;
    for (int i = 0; i < 4; i++) faces += at.tab("EXIT " + std::to_string(20 + i) + "A").second;
    for (int i = 0; i < 4; i++) faces += at.gore(std::to_string(30 + i), i % 2 == 1).second;
    for (int i = 0; i < 4; i++)
      faces += std::get<2>(at.dist(std::string(places[i]) + "|" + std::to_string(2 + i) + "/" + places[i + 1] + "|" +
                                   std::to_string(9 + i) + "/" + places[i + 2] + "|" + std::to_string(20 + i)));
    if (faces != 25) bs.SkipWithError("an atlas slot was refused");
    benchmark::DoNotOptimize(at.img.Pix.data());
  }
}
BENCHMARK(BM_HwyAtlasFull)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ov::tile
