/*
 * Recolours a screenshot and puts a caption band on it, then writes it back as JPEG under the same
 * path. beamEditShot drives the work: it reads and measures the file, decodes it, then runs
 * applyLook before drawSticker, so the caption keeps its own colours. Both work in place on the
 * same RGBA buffer. A picture that is refused leaves the file as it was, because the write is the
 * last step.
 */
#include "games/beamng/looks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/jpeg_writer.h"
#include "base/text.h"
#include "base/pixel_font.h"
#include "games/beamng/requests.h"
namespace ov::beamng {
namespace {
constexpr int kEditMaxSide = 8000;

uint8_t clampByte(double v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v > 255) return 255;
  // Rounds halves up, so 97.76 gives 98. A value such as 254.7 passes 255 once 0.5 is added and is
  // caught here.
  return uint8_t(v + 0.5 > 255 ? 255 : int(v + 0.5));
}

std::vector<std::string> stickerLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (out.size() < 3) {
    size_t bar = text.find('|', start);
    std::string part = trimSpace(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    // A blank part takes none of the three places: "one| |two|three|four" gives "one", "two",
    // "three".
    if (!part.empty()) out.push_back(part.substr(0, 40));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}
}  // namespace

std::string lookName(std::string_view look) {
  std::string l = toLowerASCII(trimSpace(look));
  for (const char* n : {"bw", "warm", "cool", "vivid", "film"})
    if (l == n) return l;
  return "";
}

void applyLook(Picture& pic, std::string_view look) {
  const std::string l = lookName(look);
  if (l.empty() || pic.width <= 0 || pic.height <= 0) return;
  // D2 is the squared distance from the centre to a corner, which keeps the film vignette's ratio
  // between 0 and 1.
  const double cx = pic.width / 2.0, cy = pic.height / 2.0, D2 = cx * cx + cy * cy;
  for (int y = 0; y < pic.height; y++)
    for (int x = 0; x < pic.width; x++) {
      uint8_t* p = pic.rgba.data() + (size_t(y) * size_t(pic.width) + size_t(x)) * 4;
      // All three channels are read before any is written, since every look except warm and cool
      // mixes them through Y.
      const double R = p[0], G = p[1], B = p[2], Y = 0.299 * R + 0.587 * G + 0.114 * B;
      double nr, ng, nb;
      if (l == "bw") {
        nr = ng = nb = (Y - 128) * 1.15 + 128;
      } else if (l == "warm") {
        nr = R * 1.08 + 6, ng = G * 1.02 + 2, nb = B * 0.88;
      } else if (l == "cool") {
        nr = R * 0.92, ng = G + 2, nb = B * 1.1 + 8;
      } else if (l == "vivid") {
        // Spreads the channel away from the pixel's brightness, then adds contrast around 128. A
        // grey pixel has c equal to Y, so just the contrast shows.
        auto v = [Y](double c) { return ((c - Y) * 1.35 + Y - 128) * 1.08 + 128; };
        nr = v(R), ng = v(G), nb = v(B);
      } else {  // film
        // V falls from 1 at the centre to 0.65 at the corner (0, 0).
        const double dx = x - cx, dy = y - cy, V = 1 - 0.35 * ((dx * dx + dy * dy) / D2);
        auto f = [Y](double c) { return (c - Y) * 0.75 + Y; };
        nr = (f(R) * 0.9 + 22) * V, ng = (f(G) * 0.88 + 18) * V, nb = (f(B) * 0.8 + 14) * V;
      }
      p[0] = clampByte(nr), p[1] = clampByte(ng), p[2] = clampByte(nb);
    }
}

void drawSticker(Picture& pic, std::string_view text) {
  const auto lines = stickerLines(text);
  if (lines.empty()) return;
  const int W = pic.width, H = pic.height;
  // Every measure below is a multiple of u, so the layout grows with the width: 1920 gives 7.
  const int u = std::max(2, W / 260);
  const int band = 26 * u + 11 * u * int(lines.size() - 1);
  if (band > H / 2) return;
  const int top = H - band;
  for (int r = 0; r < band; r++) {
    // The darkening fades in over the first 3u rows. With u = 7, row 1 has a = 0.72 / 21, which
    // turns 200 into 193.
    const double a = r < 3 * u ? 0.72 * r / (3.0 * u) : 0.72;
    uint8_t* row = pic.rgba.data() + size_t(top + r) * size_t(W) * 4;
    for (int x = 0; x < W; x++)
      for (int c = 0; c < 3; c++) row[size_t(x) * 4 + size_t(c)] = uint8_t(row[size_t(x) * 4 + size_t(c)] * (1 - a));
  }
  const uint8_t ar = 47, ag = 191, ab = 113;
  for (int y = top + 6 * u; y < H - 6 * u; y++)
    for (int x = 6 * u; x < std::min(W, 8 * u); x++) {
      uint8_t* p = pic.rgba.data() + (size_t(y) * size_t(W) + size_t(x)) * 4;
      p[0] = ar, p[1] = ag, p[2] = ab, p[3] = 255;
    }
  uint8_t* px = pic.rgba.data();
  drawText(px, W, H, 12 * u, top + 6 * u, lines[0], 2 * u, 255, 255, 255, 255);
  for (size_t i = 1; i < lines.size(); i++)
    drawText(px, W, H, 12 * u, top + 24 * u + 11 * u * int(i - 1), lines[i], u, 200, 210, 220, 255);
  drawText(px, W, H, W - 54 * u, H - 13 * u, "OV PHONE", u, ar, ag, ab, 255);
}

void beamEditShot(const fs::path& shot, const std::string& look, const std::string& sticker) {
  const std::string l = lookName(look);
  const std::string text = trimSpace(sticker);
  if (l.empty() && text.empty()) return;
  auto bytes = readFile(shot);
  if (!bytes) throw Error("cannot read " + shot.filename().string());
  // The declared size is judged before any pixel memory is taken.
  PictureInfo info = pictureInfo(*bytes);
  if (info.format == PictureFormat::None) throw Error("that picture can't be edited");
  if (info.width > kEditMaxSide || info.height > kEditMaxSide) throw Error("that picture is too big");
  Picture pic;
  try {
    pic = decodePicture(*bytes, int64_t(kEditMaxSide) * kEditMaxSide);
  } catch (const std::exception&) {
    throw Error("that picture can't be edited");
  }
  // The limit is checked again on the decoded size, since the first check saw just what the header
  // declares.
  if (pic.width > kEditMaxSide || pic.height > kEditMaxSide) throw Error("that picture is too big");
  bytes.reset();
  if (!l.empty()) applyLook(pic, l);
  if (!text.empty()) drawSticker(pic, text);
  writeFileAtomic(shot, encodeJPEG(pic.width, pic.height, pic.rgba, 90), fs::perms(0644), false);
}

}  // namespace ov::beamng
