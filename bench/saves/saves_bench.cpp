// Prints figures for savegame sharing: sgZip of a 60 MB save (XML, incompressible density
// maps, a smooth 16-bit height map) beside `zip -r -6 -q`, and sgUnzipTo of the share zip
// beside `unzip -q` of it, in one run. Best of three each, the page cache warm.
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
#include "saves/share.h"

namespace fs = std::filesystem;
using benchtools::best3;
using benchtools::runQuiet;

int main() {
  char tmpl[] = "/tmp/ovsavesbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl, save = dir / "savegame";
  fs::create_directories(save / "sub");
  std::mt19937_64 rng(11);
  // XML: about 12 MB of element rows.
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<items>\n";
  for (int i = 0; xml.size() < 12'000'000; i++)
    xml += fmt::format("  <item id=\"{}\" class=\"Vehicle\" position=\"{:.3f} {:.3f} {:.3f}\" farm=\"1\" age=\"{}\"/>\n", i,
                       double(rng() % 200000) / 100, double(rng() % 5000) / 100, double(rng() % 200000) / 100, rng() % 900);
  xml += "</items>\n";
  ov::writeFileAtomic(save / "items.xml", xml);
  ov::writeFileAtomic(save / "careerSavegame.xml", "<careerSavegame><settings><savegameName>Bench</savegameName></settings></careerSavegame>");
  // Density maps: 4 × 10 MB of random bytes.
  for (int m = 0; m < 4; m++) {
    std::string noise(10'000'000, '\0');
    for (size_t i = 0; i + 8 <= noise.size(); i += 8) {
      const uint64_t v = rng();
      std::memcpy(&noise[i], &v, 8);
    }
    ov::writeFileAtomic(save / "sub" / fmt::format("density{}.gdm", m), noise);
  }
  // A 2048 × 2048 16-bit height map of gentle slopes: 8 MB.
  std::string height(size_t(2048) * 2048 * 2, '\0');
  for (size_t y = 0; y < 2048; y++)
    for (size_t x = 0; x < 2048; x++) {
      const uint16_t v = uint16_t(20000 + x * 3 + y * 2 + rng() % 4);
      height[(y * 2048 + x) * 2] = char(v), height[(y * 2048 + x) * 2 + 1] = char(v >> 8);
    }
  ov::writeFileAtomic(save / "terrain.heightmap.png", height);
  uint64_t total = 0;
  for (auto& e : fs::recursive_directory_iterator(save))
    if (e.is_regular_file()) total += e.file_size();
  std::printf("save of %.1f MB; best of 3\n", double(total) / 1e6);

  const fs::path ours = dir / "ours.zip", theirs = dir / "theirs.zip", outA = dir / "outA", outB = dir / "outB";
  std::error_code ec;
  const double z = best3([&] { ov::saves::sgZip(save, ours, ov::saves::kShareLimit); }, [&] { fs::remove(ours, ec); });
  const double zz = best3([&] { runQuiet(fmt::format("cd {} && zip -r -6 -q {} savegame", dir.string(), theirs.string())); },
                          [&] { fs::remove(theirs, ec); });
  std::printf("sgZip      %8.3fs  %6.1f MB   zip -r -6 -q %8.3fs  %6.1f MB   ratio %.2f\n", z, double(fs::file_size(ours)) / 1e6,
              zz, double(fs::file_size(theirs)) / 1e6, z / zz);
  const double u = best3([&] { ov::saves::sgUnzipTo(ours, outA); }, [&] { fs::remove_all(outA, ec); fs::create_directories(outA); });
  const double uu = best3([&] { runQuiet(fmt::format("unzip -q {} -d {}", ours.string(), outB.string())); },
                          [&] { fs::remove_all(outB, ec); fs::create_directories(outB); });
  std::printf("sgUnzipTo  %8.3fs               unzip -q     %8.3fs               ratio %.2f\n", u, uu, u / uu);
  fs::remove_all(dir, ec);
  return 0;
}
