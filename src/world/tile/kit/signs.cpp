// The per-tile sign atlas (place names, speed limits, bridge names, street name poles)
// and the sign plates the sign builders share.
#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "base/pixel_font.h"
#include "world/tile/kit/signs.h"
#include "world/tile/kit/sign_art.h"
namespace ov::tile {

namespace {
// The position is the top left of the text in real picture pixels and alpha is fixed at full, so
// callers do their own centring before the call.
void sgText(ddsImage& im, int x, int y, const std::string& t, int e, uint8_t r, uint8_t g, uint8_t b) {
  drawText(im.Pix.data(), im.W, im.H, x, y, t, e, r, g, b, 255);
}
// The largest text scale of the list whose width fits, else 1.
int sgFitScale(int64_t d, std::initializer_list<int> scales, int64_t room) {
  // The list must run from large to small because the first fit wins. A character takes 6·e pixels
  // and the last one drops its gap of e. With 8 characters and room for 232, scale 5 needs 235 and
  // fails, while scale 4 needs 188 and is returned.
  for (int e : scales)
    if (6 * d * e - e <= room) return e;
  return 1;
}
// Red in the lowest byte, as the sign font's painters read a colour.
uint32_t sgPack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Each byte is widened before its shift, since shifting a promoted int by 24 could run into the
  // sign bit. The board text colour 244, 246, 242, 255 packs to 0xFFF2F6F4.
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}
bool sgEndsWith(const std::string& s, std::string_view e) {
  // The length test has to come first: with a shorter s the unsigned subtraction would wrap.
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}
// "50 KM/H" becomes "50", and a text without that ending is returned whole.
std::string sgNumber(const std::string& t) { return sgEndsWith(t, " KM/H") ? t.substr(0, t.size() - 5) : t; }
}  // namespace

// The cell layout stays in scale-1 pixels whatever s is. Scale 1 gets the plain pixel-font faces,
// larger scales the detailed ones, and the grey laid here remains visible between the cells.
wsgAtlas newSignAtlasS(int s) {
  wsgAtlas a;
  a.s = s;
  a.img = ddsImage(512 * s, 512 * s);
  signRect(a.img, {0, 0}, {a.img.W, a.img.H}, 140, 144, 148, 255);
  return a;
}

void signRect(ddsImage& im, std::array<int, 2> mn, std::array<int, 2> mx, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Clipping both corners lets callers pass boxes that hang over the edge, and an inverted or
  // fully outside box leaves the loops without a turn.
  int x0 = std::max(0, mn[0]), y0 = std::max(0, mn[1]), x1 = std::min(im.W, mx[0]), y1 = std::min(im.H, mx[1]);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      uint8_t* p = im.at(x, y);
      p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
}

// The kind is part of the key because the same text looks different as a place, which gets a
// frame, or as a street, which may use another face.
std::pair<int, bool> wsgAtlas::name(const std::string& kind, const std::string& text) {
  const std::string key = kind + "|" + text;
  // This lookup comes before the capacity test, so boards already painted are still handed out
  // when the atlas is full.
  if (auto it = names.find(key); it != names.end()) return {it->second, true};
  if (names.size() >= 12) return {0, false};
  // Cells are never released here, so the map's size is the next free index. Two columns of 256
  // and six rows of 64 fill the top 384 rows, and the speed cells start below them. Cell 5 lies at
  // (256, 128).
  const int k = int(names.size());
  const int X = 256 * (k % 2), Y = 64 * (k / 2);
  if (s == 1) {
    signRect(img, {X + 2, Y + 2}, {X + 254, Y + 62}, 18, 108, 62, 255);
    if (kind == "place") {
      const uint8_t w[3] = {240, 242, 238};
      signRect(img, {X + 6, Y + 6}, {X + 250, Y + 8}, w[0], w[1], w[2], 255);
      signRect(img, {X + 6, Y + 56}, {X + 250, Y + 58}, w[0], w[1], w[2], 255);
      signRect(img, {X + 6, Y + 6}, {X + 8, Y + 58}, w[0], w[1], w[2], 255);
      signRect(img, {X + 248, Y + 6}, {X + 250, Y + 58}, w[0], w[1], w[2], 255);
    }
    const int64_t d = int64_t(charCount(text));
    // "Main St" has 7 characters, and scale 5 needs 205 of the 232 pixels. The text then starts at
    // X + 2 + 23 and Y + 2 + 12.
    const int e = sgFitScale(d, {5, 4, 3, 2}, 232);
    const int64_t tw = 6 * d * e - e;
    sgText(img, int(X + 2 + (252 - tw) / 2), Y + 2 + (60 - 7 * e) / 2, text, e, 240, 242, 238);
  } else {
    const int x0 = (X + 2) * s, y0 = (Y + 2) * s, x1 = (X + 254) * s, y1 = (Y + 62) * s;
    const double H = 60.0 * s;
    // The whole rectangle is filled first, so a pixel that vfSignBoard leaves alone is board green
    // and not atlas grey.
    signRect(img, {x0, y0}, {x1, y1}, 0, 106, 66, 255);
    if (kind == "place")
      vfSignBoard(img, x0, y0, x1, y1, 0, 106, 66, 255, 0.12 * H, 0.05 * H, std::max(2.0, 0.035 * H),
                  sgPack(244, 246, 242, 255));
    else
      vfSignBoard(img, x0, y0, x1, y1, 0, 106, 66, 255, 0.12 * H, 0, 0, 0);
    // At s = 2 the board is 120 high and the inset 19, which leaves a text box of 466 × 82.
    const int in = int(std::floor(0.16 * H));
    std::array<int, 2> mn{x0 + in, y0 + in}, mx{x1 - in, y1 - in};
    // The glyph sheet refuses characters it lacks, such as "ä", and then has drawn nothing, so the
    // vector font can write on the same board without clearing it.
    if (!ashText(img, mn, mx, text, false, 0.42 * H))
      vfLinesAlign(img, mn, mx, {text}, 0, 0.5 * H, kind == "street" ? "cond" : "hwy", sgPack(244, 246, 242, 255));
  }
  names[key] = k;
  return {k, true};
}

std::pair<int, bool> wsgAtlas::speed(const std::string& text) {
  if (auto it = speeds.find(text); it != speeds.end()) return {it->second, true};
  if (speeds.size() >= 8) return {0, false};
  const int k = int(speeds.size());
  speeds[text] = k;
  // Eight cells of 64 share the bottom strip, each with a 2-pixel margin. Cell 3 spans x from 194
  // to 254.
  const int x0 = 64 * k + 2, x1 = 64 * k + 62;
  // speed3 takes these scale-1 coordinates and multiplies them by s itself, so they must not be
  // scaled here.
  if (s > 1) {
    speed3(x0, 386, x1, 510, text);
    return {k, true};
  }
  signRect(img, {x0, 386}, {x1, 510}, 24, 24, 24, 255);
  signRect(img, {x0 + 2, 388}, {x1 - 2, 508}, 244, 244, 240, 255);
  sgText(img, 64 * k + 17, 394, "SPEED", 1, 24, 24, 24);
  sgText(img, 64 * k + 17, 406, "LIMIT", 1, 24, 24, 24);
  const std::string num = sgNumber(text);
  const int64_t d = int64_t(charCount(num));
  // For "50" scale 6 needs 66 and scale 5 needs 55, both over 52, so scale 4 with 44 pixels is
  // used and starts 8 pixels into the face.
  const int e = sgFitScale(d, {6, 5, 4, 3, 2}, 52);
  sgText(img, int(64 * k + 2 + (60 - (6 * d * e - e)) / 2), 424, num, e, 24, 24, 24);
  if (sgEndsWith(text, "KM/H")) sgText(img, 64 * k + 20, 496, "KM/H", 1, 24, 24, 24);
  return {k, true};
}

void wsgAtlas::speed3(int x0, int y0, int x1, int y1, const std::string& text) {
  x0 *= s, y0 *= s, x1 *= s, y1 *= s;
  signRect(img, {x0, y0}, {x1, y1}, 244, 244, 240, 255);
  const int W = x1 - x0;
  // The face is 1.25 times as tall as wide, which is shorter than the cell. At s = 2 it takes 150
  // of 248 rows, and the rows below keep the plain fill from above.
  const int fy1 = y0 + int(std::floor(1.25 * W));
  const int in = int(std::floor(0.1 * W));
  const int ix0 = x0 + in, iy0 = y0 + in, ix1 = x1 - in, iy1 = fy1 - in;
  const std::string num = sgNumber(text);
  const bool kmh = sgEndsWith(text, "KM/H");
  const auto& pics = ashLoad().pics;
  if (auto sp = pics.find("speed"); sp != pics.end()) {
    ashPaste(img, x0, y0, x1, fy1, sp->second);
    const int H = fy1 - y0;
    // The number goes into the lower part of the pasted picture. At s = 2 the face is 150 high, so
    // the number's box runs from row 72 to 140, and with a unit it ends at 122 with the unit below
    // it.
    const int top = y0 + int(std::floor(0.48 * H));
    int bottom = fy1 - int(std::floor(0.07 * H));
    bool ok = true;
    if (kmh) {
      const int line = bottom - int(std::floor(0.12 * H));
      ok = ashText(img, {ix0, line}, {ix1, bottom}, "KM/H", true, 0.08 * W);
      bottom = line;
    }
    // A unit that could not be drawn skips the number too, so one face never mixes sheet text with
    // vector text.
    ok = ok && ashText(img, {ix0, top}, {ix1, bottom}, num, true, 0.34 * W);
    if (ok) return;
    signRect(img, {x0, y0}, {x1, y1}, 244, 244, 240, 255);  // no trace of the pasted picture
  }
  // This path serves both a missing picture and text the sheet cannot write, so it draws the
  // board, the heading, the number and the unit from nothing.
  vfSignBoard(img, x0, y0, x1, fy1, 244, 244, 240, 255, 0.06 * W, 0.025 * W, 0.035 * W, sgPack(20, 20, 20, 255));
  const int Hi = iy1 - iy0;
  const uint32_t ink = sgPack(20, 20, 20, 255);
  vfLinesAlign(img, {ix0, iy0}, {ix1, iy0 + int(std::floor(0.36 * Hi))}, {"SPEED", "LIMIT"}, 0, 0.15 * W, "condb", ink);
  int bottom = iy1;
  if (kmh) {
    const int line = iy1 - int(std::floor(0.14 * Hi));
    vfLinesAlign(img, {ix0, line}, {ix1, iy1}, {"KM/H"}, 0, 0.09 * W, "cond", ink);
    bottom = line;
  }
  // The heading ends at 0.36 of the inner height and the number starts at 0.42, so the two boxes
  // never touch. Its lower edge is the top of the unit line when there is one.
  vfLinesAlign(img, {ix0, iy0 + int(std::floor(0.42 * Hi))}, {ix1, bottom}, {num}, 0, 0.5 * W, "condb", ink);
}

void signPlate(wsMesh& front, wsMesh& back, bool two, double x, double y, double z, double nx, double nz, double w,
               double h, float u0, float v0, float u1, float v1) {
  // (nx, nz) must have length 1, because it scales both the thickness and the half width. Half the
  // thickness forward here and 0.11 back below keep a two-sided plate centred on (x, z), while a
  // one-sided plate has its front exactly there.
  if (two) x += 0.055 * nx, z += 0.055 * nz;
  const double hw = w / 2, yb = y - h / 2, yt = y + h / 2;
  // For a plate facing (0, 1), A is at x − w/2 and B at x + w/2. A carries u0 and B carries u1,
  // and v1 belongs to the lower edge.
  const wl2P A{x - hw * nz, z + hw * nx}, B{x + hw * nz, z - hw * nx};
  auto quad = [](wsMesh& m, std::array<std::array<double, 3>, 4> p, std::array<std::array<float, 2>, 4> uv, float fx,
                 float fz) {
    uint32_t ix[4];
    for (int k = 0; k < 4; k++)
      ix[k] = uint32_t(m.addVert({float(p[k][0]), float(p[k][1]), float(p[k][2])}, {fx, 0, fz}, uv[k]));
    wl2Face(m, ix[0], ix[1], ix[2], ix[3], fx, 0, fz);
  };
  const float fnx = float(nx), fnz = float(nz);
  quad(front, {{{A[0], yb, A[1]}, {B[0], yb, B[1]}, {B[0], yt, B[1]}, {A[0], yt, A[1]}}},
       {{{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}}}, fnx, fnz);
  const double F = two ? 0.11 : 0.01;
  const wl2P A2{A[0] - F * nx, A[1] - F * nz}, B2{B[0] - F * nx, B[1] - F * nz};
  // The back starts from B2 instead of A2, so u runs the other way along the plate and the picture
  // is not mirrored when seen from behind.
  const std::array<std::array<double, 3>, 4> bp{{{B2[0], yb, B2[1]}, {A2[0], yb, A2[1]}, {A2[0], yt, A2[1]}, {B2[0], yt, B2[1]}}};
  // A two-sided plate shows the same atlas cell on both faces and so stays in one mesh. The plain
  // back takes the full 0 to 1 range, as its mesh does not use the cell.
  if (two) quad(front, bp, {{{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}}}, -fnx, -fnz);
  else quad(back, bp, {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}}, -fnx, -fnz);
}

}  // namespace ov::tile
