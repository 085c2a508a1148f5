// Build-time maker of the program's look icons: the logo scaled to 16..256 pixels,
// tinted per look, written as .ico files (32-bit bitmaps up to 128 pixels and a PNG
// at 256; "classic" holds PNG images at every size).
//   ov_icon_gen <logo.png> <out folder>
#include <png.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
struct Img {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
};

bool readPNG(const char* path, Img& img) {
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&pi, path)) return false;
  pi.format = PNG_FORMAT_RGBA;
  img.w = int(pi.width);
  img.h = int(pi.height);
  img.rgba.resize(PNG_IMAGE_SIZE(pi));
  return png_image_finish_read(&pi, nullptr, img.rgba.data(), 0, nullptr) != 0;
}

std::string writePNG(const Img& img) {
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  pi.width = uint32_t(img.w);
  pi.height = uint32_t(img.h);
  pi.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&pi, nullptr, &size, 0, img.rgba.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&pi, out.data(), &size, 0, img.rgba.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

// Bilinear sampling on premultiplied samples, so transparent edges keep no fringe.
Img scale(const Img& src, int n) {
  Img out{n, n, std::vector<uint8_t>(size_t(n) * n * 4)};
  auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, src.w - 1);
    y = std::clamp(y, 0, src.h - 1);
    const uint8_t* p = &src.rgba[(size_t(y) * src.w + x) * 4];
    return c == 3 ? p[3] / 255.0 : p[c] / 255.0 * (p[3] / 255.0);
  };
  // Box filter when shrinking (averaging the covered source pixels), bilinear when growing.
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      double acc[4] = {0, 0, 0, 0};
      if (n < src.w) {
        int x0 = x * src.w / n, x1 = std::max(x0 + 1, (x + 1) * src.w / n);
        int y0 = y * src.h / n, y1 = std::max(y0 + 1, (y + 1) * src.h / n);
        int cnt = 0;
        for (int yy = y0; yy < y1; yy++)
          for (int xx = x0; xx < x1; xx++, cnt++)
            for (int c = 0; c < 4; c++) acc[c] += at(xx, yy, c);
        for (double& a : acc) a /= cnt;
      } else {
        double fx = (x + 0.5) * src.w / n - 0.5, fy = (y + 0.5) * src.h / n - 0.5;
        int ix = int(std::floor(fx)), iy = int(std::floor(fy));
        double ax = fx - ix, ay = fy - iy;
        for (int c = 0; c < 4; c++)
          acc[c] = (at(ix, iy, c) * (1 - ax) + at(ix + 1, iy, c) * ax) * (1 - ay) +
                   (at(ix, iy + 1, c) * (1 - ax) + at(ix + 1, iy + 1, c) * ax) * ay;
      }
      uint8_t* o = &out.rgba[(size_t(y) * n + x) * 4];
      double a = acc[3];
      for (int c = 0; c < 3; c++) o[c] = uint8_t(std::lround(std::clamp(a > 0 ? acc[c] / a : 0.0, 0.0, 1.0) * 255));
      o[3] = uint8_t(std::lround(std::clamp(a, 0.0, 1.0) * 255));
    }
  return out;
}

// Each look's two gradient colours, the light one first (the page's own colours). The
// logo is drawn in the "ovblue" pair; the other looks move its fill onto their pair.
struct Look {
  const char* key;
  int light, dark;  // 0xRRGGBB
  bool allPNG;
};
const Look kLooks[] = {
    {"ovblue", 0x5b8cff, 0x1d3fa8, false}, {"golden", 0xffb547, 0xff5e3a, false}, {"glacier", 0x8fd3ff, 0x6b7cff, false},
    {"meadow", 0xc6ff7a, 0x19d3a2, false}, {"dusk", 0xff9ad5, 0x9b5bff, false},    {"mono", 0xf1f3f7, 0x9aa3b5, false},
    {"classic", 0x2563eb, 0x0f172a, true},
};

double ch(int rgb, int c) { return (rgb >> (16 - 8 * c)) & 0xff; }

// Every logo pixel is read as white over a point of the ovblue gradient: p - white =
// u (dark - white) + v (light - dark), solved for u (how much gradient) and v / u (where
// on it) by least squares, and drawn again with the look's own pair. The white letter
// and the anti-aliased edges keep their share of white; alpha stays.
Img tint(const Img& src, const Look& l) {
  Img out = src;
  if (l.light == kLooks[0].light && l.dark == kLooks[0].dark) return out;
  const int L0 = kLooks[0].light, D0 = kLooks[0].dark;
  double a[3], b[3];
  for (int c = 0; c < 3; c++) a[c] = ch(D0, c) - 255, b[c] = ch(L0, c) - ch(D0, c);
  double aa = 0, ab = 0, bb = 0;
  for (int c = 0; c < 3; c++) aa += a[c] * a[c], ab += a[c] * b[c], bb += b[c] * b[c];
  const double det = aa * bb - ab * ab;
  for (size_t i = 0; i < out.rgba.size(); i += 4) {
    double pa = 0, pb = 0;
    for (int c = 0; c < 3; c++) {
      const double d = src.rgba[i + c] - 255.0;
      pa += d * a[c], pb += d * b[c];
    }
    const double u = std::clamp((pa * bb - pb * ab) / det, 0.0, 1.0);
    const double v = (aa * pb - ab * pa) / det;
    const double t = u > 1e-6 ? std::clamp(v / u, 0.0, 1.0) : 0.0;
    for (int c = 0; c < 3; c++) {
      const double g = ch(l.dark, c) + t * (ch(l.light, c) - ch(l.dark, c));
      out.rgba[i + c] = uint8_t(std::lround(std::clamp(u * g + (1 - u) * 255, 0.0, 255.0)));
    }
  }
  return out;
}

void put16(std::string& s, uint32_t v) { s += char(v & 0xff), s += char((v >> 8) & 0xff); }
void put32(std::string& s, uint32_t v) { put16(s, v & 0xffff), put16(s, v >> 16); }

std::string bitmap(const Img& img) {
  std::string s;
  int n = img.w;
  put32(s, 40);
  put32(s, uint32_t(n));
  put32(s, uint32_t(2 * n));
  put16(s, 1);
  put16(s, 32);
  put32(s, 0);
  uint32_t mask = uint32_t(n) * uint32_t((n + 31) / 32 * 4);
  put32(s, uint32_t(n) * n * 4 + mask);
  for (int i = 0; i < 4; i++) put32(s, 0);
  for (int y = n - 1; y >= 0; y--)  // rows bottom-up, BGRA
    for (int x = 0; x < n; x++) {
      const uint8_t* p = &img.rgba[(size_t(y) * n + x) * 4];
      s += char(p[2]), s += char(p[1]), s += char(p[0]), s += char(p[3]);
    }
  s.append(mask, '\0');  // the alpha channel decides; the mask shows everything
  return s;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  Img logo;
  if (!readPNG(argv[1], logo)) {
    std::fprintf(stderr, "icon_gen: can't read %s\n", argv[1]);
    return 1;
  }
  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  for (const Look& l : kLooks) {
    Img base = tint(logo, l);
    std::vector<std::string> images;
    for (int n : sizes) {
      Img s = scale(base, n);
      images.push_back(l.allPNG || n == 256 ? writePNG(s) : bitmap(s));
      if (images.back().empty()) return 1;
    }
    std::string ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, uint32_t(images.size()));
    uint32_t off = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); i++) {
      int n = sizes[i];
      ico += char(n >= 256 ? 0 : n);
      ico += char(n >= 256 ? 0 : n);
      ico += char(0);
      ico += char(0);
      put16(ico, 1);
      put16(ico, 32);
      put32(ico, uint32_t(images[i].size()));
      put32(ico, off);
      off += uint32_t(images[i].size());
    }
    for (const auto& im : images) ico += im;
    std::ofstream out(std::string(argv[2]) + "/vorn_" + l.key + ".ico", std::ios::binary);
    out << ico;
    if (!out) return 1;
  }
  return 0;
}
