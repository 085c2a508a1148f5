// Draws the five built-in sign pictures with the sign font and writes them as PNG:
//   ashsign_gen font.bin out_dir
// stop.png (508 × 508 RGB), speed.png (394 × 502 RGB), glyph_white.png and
// glyph_black.png (1024 × 512 RGBA glyph sheets: 16 × 8 cells of 64 pixels, cap line
// 13 pixels below a cell's top, cap band 0.6 of the cell, letters centred across
// their cells) and work_ahead.png (512 × 512 RGBA warning diamond).
#include <png.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "world/tile/kit/vector_font.h"
#include "world/tile/kit/sign_art.h"

namespace {
using namespace ov::tile;

// Draws each sign into an RGBA image, from flat fills, antialiased polygons and text in the vector
// font, and encodes it with libpng. The font source has to be set before any text is drawn, so
// main does that first and checks for a face before drawing. Colours travel as one packed word
// with red in the lowest byte and full alpha, so (190, 24, 30) becomes 0xff1e18be.
uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xff000000u; }

void fill(ddsImage& im, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  for (size_t i = 0; i < im.Pix.size(); i += 4) im.Pix[i] = r, im.Pix[i + 1] = g, im.Pix[i + 2] = b, im.Pix[i + 3] = a;
}

// A filled convex polygon with area coverage from the font's rasteriser; alpha as well
// when `cover` (the picture's ground transparent), else colour only.
void polygon(ddsImage& im, const std::vector<std::array<double, 2>>& pts, uint32_t c, bool cover) {
  vfCov cov(im.W, im.H);
  for (size_t i = 0; i < pts.size(); i++) {
    const auto& a = pts[i];
    // The modulo closes the outline: in a diamond, corner 3 is joined to corner 0.
    const auto& b = pts[(i + 1) % pts.size()];
    cov.line(a[0], a[1], b[0], b[1]);
  }
  auto v = cov.done();
  auto plot = rgbaBlend(im, c);
  for (int y = 0; y < im.H; y++)
    for (int x = 0; x < im.W; x++) {
      double a = v[size_t(y) * size_t(im.W) + size_t(x)];
      if (a <= 0) continue;
      plot(x, y, a);
      if (cover) {
        uint8_t* p = im.at(x, y);
        // Alpha only grows, so the soft edge of a polygon drawn over an opaque one leaves no
        // see-through rim: coverage 0.5 gives 128, but a pixel at 255 stays 255.
        p[3] = uint8_t(std::lround(std::max(double(p[3]), a * 255)));
      }
    }
}

// The radius reaches the corners. The 22.5 degree offset makes the top, bottom and sides flat, at
// r * cos(22.5°) from the centre: about 231 pixels for r = 250.
std::vector<std::array<double, 2>> octagon(double cx, double cy, double r) {
  std::vector<std::array<double, 2>> p;
  for (int k = 0; k < 8; k++) {
    double t = (22.5 + 45.0 * k) * M_PI / 180;
    p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
  return p;
}

ddsImage stopSign() {
  ddsImage im(508, 508);
  fill(im, 128, 130, 132, 255);
  polygon(im, octagon(254, 254, 250), rgb(244, 244, 240), false);
  // Drawn over the larger octagon, leaving a light border about 16.6 pixels wide along the flat
  // sides (18 * 0.924).
  polygon(im, octagon(254, 254, 232), rgb(190, 24, 30), false);
  vfLinesAlign(im, {66, 170}, {442, 338}, {"STOP"}, 0, 150, "hwyb", rgb(244, 244, 240));
  return im;
}

ddsImage speedPlate() {
  ddsImage im(394, 502);
  fill(im, 128, 130, 132, 255);
  vfSignBoard(im, 0, 0, 394, 502, 244, 244, 240, 255, 28, 10, 8, rgb(20, 20, 20));
  // The box is centred across the plate (40 and 354 average 197) and ends at y 214, so the area
  // below stays free of text.
  vfLinesAlign(im, {40, 34}, {354, 214}, {"SPEED", "LIMIT"}, 0, 64, "hwyb", rgb(20, 20, 20));
  return im;
}

ddsImage workAhead() {
  ddsImage im(512, 512);
  fill(im, 0, 0, 0, 0);
  std::vector<std::array<double, 2>> outer{{256, 4}, {508, 256}, {256, 508}, {4, 256}};
  // Corners 20 pixels further in than the outer ones leave a dark band about 14 pixels wide,
  // measured across the edge.
  std::vector<std::array<double, 2>> inner{{256, 24}, {488, 256}, {256, 488}, {24, 256}};
  polygon(im, outer, rgb(20, 20, 20), true);
  polygon(im, inner, rgb(246, 136, 30), true);
  // The box corners are 110 + 106 = 216 from the centre, inside the inner diamond's 232, so the
  // box lies wholly on opaque orange.
  vfLinesAlign(im, {146, 150}, {366, 362}, {"ROAD", "WORK", "AHEAD"}, 0, 48, "hwyb", rgb(20, 20, 20));
  return im;
}

// The glyph table's characters in cell order.
const char* const kSheetChars[] = {" ", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
                                   "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "a", "b", "c", "d", "e",
                                   "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u",
                                   "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".",
                                   ",", "'", "-", "/", ":", "!", "?", "(", ")", "#", "+", "\""};

ddsImage glyphSheet(uint8_t r, uint8_t g, uint8_t b) {
  ddsImage im(1024, 512);
  // The colour goes into every pixel with alpha 0 and the letters change alpha only, so soft edges
  // never mix with another colour.
  fill(im, r, g, b, 0);
  const vfFont* face = vfFace("hwy");  // its advances are those of the glyph table
  // Without this face the sheet stays fully transparent.
  if (!face) return im;
  // The cap height is 38.4 pixels, and the baseline lies 13 + 38.4 = 51.4 below the cell's top.
  const double S = 0.6 * 64, base = 51.4;
  int k = 0;
  for (const char* ch : kSheetChars) {
    const int cx = 64 * (k % 16), cy = 64 * (k / 16);
    // Counted before the skip below, so a character without ink, such as the space, still takes up
    // its cell.
    k++;
    auto [lo, hi] = face->inkBox(ch, S, 1, 0);
    if (hi <= lo) continue;
    // Ink 64 pixels wide is narrowed by 58 / 64 = 0.906, leaving 3 pixels free on each side.
    const double X = std::min(1.0, 58.0 / (hi - lo));  // a wide letter stays inside its cell
    auto [l2, h2] = face->inkBox(ch, S, X, 0);
    // Centres the ink rather than the advance: ink from 2 to 32 has its middle at 17, so the pen
    // starts at cx + 15.
    const double pen = cx + 32 - (l2 + h2) / 2;
    vfPaint(face, {cx, cy}, {cx + 64, cy + 64}, ch, [&](int64_t x, int64_t y, double a) {
      im.at(int(x), int(y))[3] = uint8_t(std::lround(std::min(1.0, a) * 255));
    }, pen, cy + base, S, X, 0);
  }
  return im;
}

bool writePNG(const std::string& path, const ddsImage& im, bool alpha) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a failure in any later png call releases the
  // structs, closes the file and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, png_uint_32(im.W), png_uint_32(im.H), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Sized for four channels; an RGB picture fills only the first three quarters and drops alpha.
  std::vector<uint8_t> row(size_t(im.W) * 4);
  for (int y = 0; y < im.H; y++) {
    size_t n = 0;
    for (int x = 0; x < im.W; x++) {
      const uint8_t* p = im.at(x, y);
      for (int c = 0; c < (alpha ? 4 : 3); c++) row[n++] = p[c];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only at close, so a full disk can first show here.
  return std::fclose(f) == 0;
}

}  // namespace

// The generator is not linked with the embedded files: the font comes from its argument.
namespace ov {
std::optional<std::string_view> embeddedFile(std::string_view) { return std::nullopt; }
}  // namespace ov

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ashsign_gen font.bin out_dir\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that
  // cannot be opened gives an empty blob, which the face check below has to catch.
  std::string blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  vfSetBlobSource([blob] { return blob; });
  if (!vfFace("hwyb")) {
    std::fprintf(stderr, "ashsign_gen: no faces in %s\n", argv[1]);
    return 1;
  }
  const std::string dir = argv[2];
  // Stops at the first picture that fails, leaving the earlier ones on disk. The output folder
  // must already exist, since fopen does not create it.
  bool ok = writePNG(dir + "/stop.png", stopSign(), false) && writePNG(dir + "/speed.png", speedPlate(), false) &&
            writePNG(dir + "/glyph_white.png", glyphSheet(240, 240, 233), true) &&
            writePNG(dir + "/glyph_black.png", glyphSheet(19, 16, 19), true) &&
            writePNG(dir + "/work_ahead.png", workAhead(), true);
  return ok ? 0 : 1;
}
