// Prints the median time of the careers list over 100 careers of 1 MiB each with a warm
// file cache, and of a 2048 x 2048 DXT5 picture to PNG by the garage's route code, by
// ImageMagick's convert and by Pillow on the same file (each as a whole process run,
// and ours also in-process).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <pugixml.hpp>
#include "base/files.h"
#include "world/launcher/careers.h"
#include "world/launcher/garage.h"
#include "world/tile/kit/png_writer.h"
#include "world/tile/kit/dds.h"
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

template <class F>
double medianMs(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

int main() {
  fs::path dir = fs::temp_directory_path() / ("ov-launcher-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string filler(1024 * 1024 - 600, ' ');
  for (int i = 1; i <= 100; ++i) {
    fs::create_directories(dir / ("savegame" + std::to_string(i)));
    ov::writeFileAtomic(dir / ("savegame" + std::to_string(i)) / "careerSavegame.xml",
                        "<careerSavegame><settings><savegameName>Farm " + std::to_string(i) +
                            "</savegameName><mapTitle>Riverbend</mapTitle></settings><statistics><money>1</money>"
                            "<playTime>125</playTime></statistics><!--" + filler + "--></careerSavegame>",
                        fs::perms(0644), false);
  }
  ov::world::worldSaves(dir);  // warm the cache
  size_t n = 0;
  double saves = medianMs(15, [&] { n = ov::world::worldSaves(dir).size(); });
  std::printf("worldSaves: %zu careers of 1 MiB: %.2f ms (median of 15; target 40 ms)\n", n, saves);
  // Every career saved since the last call (each file's times set anew, which changes
  // its ctime): all 100 are read and parsed again.
  std::vector<double> changed;
  for (int run = 0; run < 15; ++run) {
    for (int i = 1; i <= 100; ++i) {
      const fs::path f = dir / ("savegame" + std::to_string(i)) / "careerSavegame.xml";
      fs::last_write_time(f, fs::last_write_time(f));
    }
    changed.push_back(medianMs(1, [&] { n = ov::world::worldSaves(dir).size(); }));
  }
  std::sort(changed.begin(), changed.end());
  std::printf("  every career changed since the last call: %.2f ms (median of 15)\n", changed[changed.size() / 2]);
  // The floor under it on this machine: the same files only read, one after the other.
  double readOnly = medianMs(15, [&] {
    for (int i = 1; i <= 100; ++i)
      (void)ov::readRegularFile(dir / ("savegame" + std::to_string(i)) / "careerSavegame.xml", 4u << 20);
  });
  std::printf("  the same 100 files only read, one thread: %.2f ms (median of 15)\n", readOnly);
  // What the list costs on one thread: each file read and parsed in turn.
  double serial = medianMs(15, [&] {
    for (int i = 1; i <= 100; ++i) {
      auto r = ov::readRegularFile(dir / ("savegame" + std::to_string(i)) / "careerSavegame.xml", 4u << 20);
      ov::world::worldSave s;
      (void)ov::world::parseCareer(r.data, std::to_string(i), s);
    }
  });
  std::printf("  the same 100 files read and parsed on one thread: %.2f ms (median of 15)\n", serial);
  // The same with the whole text given to the parser, comments and all (as the list
  // read them before): the parser then scans every comment byte by byte.
  double whole = medianMs(15, [&] {
    for (int i = 1; i <= 100; ++i) {
      auto r = ov::readRegularFile(dir / ("savegame" + std::to_string(i)) / "careerSavegame.xml", 4u << 20);
      pugi::xml_document d;
      (void)d.load_buffer_inplace(r.data.data(), r.data.size(), pugi::parse_default, pugi::encoding_utf8);
    }
  });
  std::printf("  the same 100 files read and parsed whole by pugixml, one thread: %.2f ms (median of 15; ratio %.1fx)\n",
              whole, whole / serial);

  ov::tile::ddsImage im(2048, 2048);
  for (size_t i = 0; i < im.Pix.size(); ++i) im.Pix[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  const std::string dds = ov::tile::encodeDDS(im);
  const fs::path ddsFile = dir / "store.dds";
  ov::writeFileAtomic(ddsFile, dds);
  double ours = medianMs(7, [&] {
    auto bytes = ov::readFile(ddsFile);
    auto pic = ov::tile::decodeDDS(*bytes);
    auto png = ov::tile::rgbaPNG(pic.W, pic.H, pic.Pix.data());
    (void)png;
  });
  std::printf("DXT5 2048x2048 to PNG, ours in-process: %.1f ms (median of 7)\n", ours);
  {
    auto pic = ov::tile::decodeDDS(dds);
    double decode = medianMs(7, [&] { pic = ov::tile::decodeDDS(dds); });
    std::string png;
    double write = medianMs(7, [&] { png = ov::tile::rgbaPNG(pic.W, pic.H, pic.Pix.data()); });
    std::printf("  of which the DXT5 decode %.1f ms and the PNG %.1f ms (%zu bytes)\n", decode, write, png.size());
  }
  const std::string out = (dir / "out.png").string();
  auto run = [&](const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; };
  // Debian's own programs by their paths (a wrapper or another Python on PATH would be
  // measured instead).
  const std::string convert = "/usr/bin/convert " + ddsFile.string() + " " + out;
  if (run(convert)) {
    double im6 = medianMs(5, [&] { run(convert); });
    std::printf("DXT5 2048x2048 to PNG, ImageMagick convert (process): %.1f ms (median of 5; %ju bytes)\n", im6,
                std::uintmax_t(fs::file_size(out)));
  } else {
    std::printf("ImageMagick convert: not available\n");
  }
  const std::string py = "/usr/bin/python3 -c \"from PIL import Image; Image.open('" + ddsFile.string() + "').save('" + out + "')\"";
  if (run(py)) {
    double pil = medianMs(5, [&] { run(py); });
    std::printf("DXT5 2048x2048 to PNG, Pillow (process): %.1f ms (median of 5)\n", pil);
  } else {
    std::printf("Pillow: not available\n");
  }
  fs::remove_all(dir);
  return 0;
}
