// Writes the sign font blob ("OVVF", version "1") from TrueType faces with FreeType:
//   font_gen out.bin name=face.ttf [name=face.ttf ...]
// Every face is scaled so that its capital height is 700 units (1000 per em), holds
// the sign code points, has its curves flattened to at most 127 points per contour
// (TrueType winding kept: outer contours clockwise, y up) and the kerning pairs
// FreeType reports. The bytes depend only on the faces given.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Pt = std::pair<double, double>;
using Contour = std::vector<Pt>;

// Code points come out in ascending order with no repeats: 95 printable ASCII, 2 signs, 62 Latin
// letters (64 less the multiplication and division signs) and 5 punctuation marks, 164 in all.
// writeFace writes this count ahead of the glyphs and walks the same list again for kerning.
std::vector<uint32_t> signCodePoints() {
  std::vector<uint32_t> cps;
  for (uint32_t c = 0x20; c <= 0x7e; c++) cps.push_back(c);
  cps.push_back(0xb0);
  cps.push_back(0xb7);
  for (uint32_t c = 0xc0; c <= 0xff; c++)
    if (c != 0xd7 && c != 0xf7) cps.push_back(c);
  for (uint32_t c : {0x2013u, 0x2014u, 0x2019u, 0x201cu, 0x201du}) cps.push_back(c);
  return cps;
}

// Outline walk: curves split into `steps` straight pieces each.
struct Flatten {
  std::vector<Contour> out;
  // The end of the last segment. FreeType hands the callbacks only control and end points, so a
  // curve has to take its start from here.
  Pt at{0, 0};
  int steps = 8;
};
// Opens a new contour, which the other three callbacks append to through out.back(). Like them it
// returns 0, since any other value makes FT_Outline_Decompose stop with an error.
int moveTo(const FT_Vector* to, void* u) {
  auto* f = static_cast<Flatten*>(u);
  f->out.emplace_back();
  f->at = {double(to->x), double(to->y)};
  f->out.back().push_back(f->at);
  return 0;
}
int lineTo(const FT_Vector* to, void* u) {
  auto* f = static_cast<Flatten*>(u);
  f->at = {double(to->x), double(to->y)};
  f->out.back().push_back(f->at);
  return 0;
}
// The loop starts at 1 because p0 is already in the contour, and ends at t = 1, exactly on p2.
// With 2 steps, (0,0) to (100,0) with control point (50,100) adds (50,50) and (100,0).
int conicTo(const FT_Vector* c, const FT_Vector* to, void* u) {
  auto* f = static_cast<Flatten*>(u);
  Pt p0 = f->at, p1{double(c->x), double(c->y)}, p2{double(to->x), double(to->y)};
  for (int i = 1; i <= f->steps; i++) {
    double t = double(i) / f->steps, s = 1 - t;
    f->out.back().push_back({s * s * p0.first + 2 * s * t * p1.first + t * t * p2.first,
                             s * s * p0.second + 2 * s * t * p1.second + t * t * p2.second});
  }
  f->at = p2;
  return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
  auto* f = static_cast<Flatten*>(u);
  Pt p0 = f->at, p1{double(c1->x), double(c1->y)}, p2{double(c2->x), double(c2->y)}, p3{double(to->x), double(to->y)};
  for (int i = 1; i <= f->steps; i++) {
    double t = double(i) / f->steps, s = 1 - t;
    double a = s * s * s, b = 3 * s * s * t, cc = 3 * s * t * t, d = t * t * t;
    f->out.back().push_back({a * p0.first + b * p1.first + cc * p2.first + d * p3.first,
                             a * p0.second + b * p1.second + cc * p2.second + d * p3.second});
  }
  f->at = p3;
  return 0;
}

// Scaled, rounded points without repeats (and without the closing repeat of the first).
std::vector<std::pair<int16_t, int16_t>> roundContour(const Contour& c, double k) {
  std::vector<std::pair<int16_t, int16_t>> pts;
  for (const auto& p : c) {
    std::pair<int16_t, int16_t> q{int16_t(std::lround(p.first * k)), int16_t(std::lround(p.second * k))};
    // Compared after rounding, because points that differ in font units can land on the same
    // scaled position.
    if (pts.empty() || pts.back() != q) pts.push_back(q);
  }
  while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
  return pts;
}

void put8(std::string& b, uint32_t v) { b.push_back(char(v & 0xff)); }
// Low byte first. Negative values go out in two's complement, so -2 becomes FE FF; descenders,
// coordinates and kerning depend on that.
void put16(std::string& b, int64_t v) {
  put8(b, uint32_t(v));
  put8(b, uint32_t(v) >> 8);
}
void put32(std::string& b, uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

// Appends one face: name, metrics, glyphs, then kerning. On failure the blob keeps a partial
// record, but main returns before it opens the output file, so none of it is written.
bool writeFace(FT_Library lib, const std::string& name, const std::string& path, std::string& blob) {
  FT_Face face;
  if (FT_New_Face(lib, path.c_str(), 0, &face)) {
    std::fprintf(stderr, "font_gen: cannot open %s\n", path.c_str());
    return false;
  }
  // With FT_LOAD_NO_SCALE outlines and metrics arrive in font units, so no pixel size is set and k
  // does all the scaling.
  const FT_Int32 load = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
  double cap = 0;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // The OS/2 table has the capital and x-height fields from version 2 on, so the version is tested
  // before they are read.
  if (os2 && os2->version >= 2 && os2->sCapHeight > 0) cap = os2->sCapHeight;
  // FreeType calls return 0 on success, hence the negation. The top of the H stands in for a
  // missing capital height.
  if (!(cap > 0) && !FT_Load_Char(face, 'H', load)) {
    FT_BBox bb;
    FT_Outline_Get_CBox(&face->glyph->outline, &bb);
    cap = double(bb.yMax);
  }
  if (!(cap > 0)) {
    std::fprintf(stderr, "font_gen: %s has no capital height\n", path.c_str());
    return false;
  }
  // A capital height of 1400 units gives k = 0.5, so a stem 200 units wide becomes 100. cap is
  // above zero by now, which the division needs.
  const double k = 700.0 / cap;
  double xh = os2 && os2->version >= 2 && os2->sxHeight > 0 ? os2->sxHeight * k : 0;
  if (!(xh > 0) && !FT_Load_Char(face, 'x', load)) {
    FT_BBox bb;
    FT_Outline_Get_CBox(&face->glyph->outline, &bb);
    xh = double(bb.yMax) * k;
  }
  // The length takes a single byte; main refuses names longer than 255 bytes.
  put8(blob, uint32_t(name.size()));
  blob += name;
  put16(blob, 1000);
  put16(blob, 700);
  put16(blob, std::lround(xh));
  put16(blob, std::lround(face->ascender * k));
  put16(blob, std::lround(face->descender * k));
  const auto cps = signCodePoints();
  put16(blob, int64_t(cps.size()));
  for (uint32_t cp : cps) {
    // Index 0 is the missing-glyph shape, which would load without an error, so the index is
    // tested first.
    if (FT_Get_Char_Index(face, cp) == 0 || FT_Load_Char(face, cp, load)) {
      std::fprintf(stderr, "font_gen: %s lacks U+%04X\n", path.c_str(), cp);
      return false;
    }
    FT_Outline* ol = &face->glyph->outline;
    FT_Outline_Funcs fns{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    std::vector<std::vector<std::pair<int16_t, int16_t>>> conts;
    // Fewer pieces per curve until every contour holds at most 127 points.
    for (int steps = 8; steps >= 1; steps--) {
      Flatten fl;
      fl.steps = steps;
      if (FT_Outline_Decompose(ol, &fns, &fl)) return false;
      // Drops the contours of the previous, finer attempt, which had one that was too long.
      conts.clear();
      bool fits = true;
      for (const auto& c : fl.out) {
        auto pts = roundContour(c, k);
        // Fewer than three points enclose no area. Such contours count neither toward the limit of
        // 127 points nor toward the limit of 5 contours.
        if (pts.size() < 3) continue;
        fits = fits && pts.size() <= 127;
        conts.push_back(std::move(pts));
      }
      if (fits) break;
      // With one step a curve adds just its end point, so no coarser attempt is left.
      if (steps == 1) {
        std::fprintf(stderr, "font_gen: U+%04X of %s has a contour past 127 points\n", cp, path.c_str());
        return false;
      }
    }
    if (conts.size() > 5) {
      std::fprintf(stderr, "font_gen: U+%04X of %s has %zu contours (at most 5)\n", cp, path.c_str(), conts.size());
      return false;
    }
    // A glyph without contours, such as the space, is still written with its advance and a contour
    // count of 0.
    put32(blob, cp);
    put16(blob, std::lround(double(face->glyph->metrics.horiAdvance) * k));
    put16(blob, int64_t(conts.size()));
    for (const auto& c : conts) {
      put16(blob, int64_t(c.size()));
      for (const auto& p : c) {
        put16(blob, p.first);
        put16(blob, p.second);
      }
    }
  }
  // Collected apart from the blob because the pair count stands before the pairs and is known only
  // after the loops.
  std::string kern;
  uint32_t pairs = 0;
  if (FT_HAS_KERNING(face)) {
    for (uint32_t a : cps)
      for (uint32_t b : cps) {
        FT_Vector v;
        if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_UNSCALED, &v))
          continue;
        long val = std::lround(double(v.x) * k);
        // Tested after scaling: with k = 0.35 a kerning of 1 unit rounds to 0 and is left out.
        if (val == 0) continue;
        put32(kern, a);
        put32(kern, b);
        put16(kern, val);
        pairs++;
      }
  }
  put32(blob, pairs);
  blob += kern;
  FT_Done_Face(face);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: font_gen out.bin name=face.ttf ...\n");
    return 2;
  }
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return 1;
  std::string blob = "OVVF1";
  // The number of faces, one per argument after the output path, in one byte.
  put8(blob, uint32_t(argc - 2));
  for (int i = 2; i < argc; i++) {
    std::string arg = argv[i];
    auto eq = arg.find('=');
    // The first '=' ends the name, so the path may hold further ones.
    if (eq == std::string::npos || eq == 0 || eq > 255) return 2;
    if (!writeFace(lib, arg.substr(0, eq), arg.substr(eq + 1), blob)) return 1;
  }
  FT_Done_FreeType(lib);
  std::ofstream out(argv[1], std::ios::binary);
  out << blob;
  return out ? 0 : 1;
}
