// Prints figures for the wallpaper maker: a 4000 × 8000 photo and a 1920 × 1080 screenshot
// (PNG files) cropped to the phone's shape and scaled to 780 × 1600 — ours decodes, runs
// wmFit and writes the PNG — beside ImageMagick `convert <in> -crop … -resize 780x1600!
// <out.png>` doing the same, in one run. Best of three each.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <random>
#include <string>

#include "../bench_tools.h"
#include "base/files.h"
#include "base/image.h"
#include "media/wallpaper.h"
#include "shell/reply.h"
#include "world/tile/kit/png_writer.h"

namespace fs = std::filesystem;
using benchtools::best3;
using benchtools::runQuiet;

namespace {
// Smooth colour fields with a little grain, like a photo or a game picture.
ov::Picture picture(int w, int h) {
  ov::Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  std::mt19937 rng(3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* px = &p.rgba[(size_t(y) * w + x) * 4];
      const int g = int(rng() % 9);
      px[0] = uint8_t((x * 255 / w + g) & 255);
      px[1] = uint8_t((y * 255 / h + g) & 255);
      px[2] = uint8_t(((x + y) * 127 / (w + h) + 60 + g) & 255);
      px[3] = 255;
    }
  return p;
}
}  // namespace

int main() {
  char tmpl[] = "/tmp/ovwallbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  std::printf("wallpaper: PNG in, 780 × 1600 PNG out; best of 3\n");
  std::printf("%-12s %10s %10s %10s %14s\n", "source", "ours", "wmFit", "convert", "ours/convert");
  for (auto [w, h] : {std::pair{4000, 8000}, std::pair{1920, 1080}}) {
    const ov::Picture src = picture(w, h);
    const fs::path in = dir / fmt::format("in{}x{}.png", w, h), out = dir / "out.png";
    ov::writeFileAtomic(in, ov::tile::rgbaPNG(w, h, src.rgba.data()));
    const std::string bytes = *ov::readFile(in);
    const double ours = best3([&] { ov::shell::writePNG(out, ov::media::wmFit(ov::decodePicture(bytes, int64_t(12000) * 12000))); });
    const double fit = best3([&] { (void)ov::media::wmFit(src); });
    // The same crop as wmFit: the largest 780:1600 box, centred.
    int cw = w, ch = int(int64_t(w) * 1600 / 780);
    if (ch > h) ch = h, cw = int(int64_t(h) * 780 / 1600);
    const std::string cmd = fmt::format("/usr/bin/convert {} -crop {}x{}+{}+{} +repage -resize '780x1600!' {}", in.string(),
                                        cw, ch, (w - cw) / 2, (h - ch) / 2, out.string());
    if (runQuiet(cmd) != 0) {
      std::fprintf(stderr, "ImageMagick's convert is needed\n");
      return 1;
    }
    const double im = best3([&] { runQuiet(cmd); });
    std::printf("%5d × %-5d %9.3fs %9.3fs %9.3fs %14.2f\n", w, h, ours, fit, im, ours / im);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
