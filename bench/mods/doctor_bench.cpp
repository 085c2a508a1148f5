// Prints figures for the mod doctor's scan: 1,000 mods (600 zips, 400 folders) and a
// 64 MiB log.txt of stamped lines with errors and warnings of the installed mods; the
// first scan (one run: the log is read whole) and a repeat (median of five runs, which
// take the digest of the unchanged log).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/zip.h"
#include "mods/doctor.h"
#include "test_zip.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main() {
  ov::zip::readLocalZoneOnce();
  char tmpl[] = "/tmp/ovdoctorbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path game = fs::path(tmpl) / "game", mods = game / "mods";
  fs::create_directories(mods);
  auto desc = [](int i) {
    return "<modDesc descVersion=\"92\"><author>Maker " + std::to_string(i % 40) + "</author><version>1.0." + std::to_string(i) +
           "</version><title><en>Mod number " + std::to_string(i) + "</en></title></modDesc>";
  };
  for (int i = 0; i < 600; i++) {
    std::vector<testzip::File> files = {{"modDesc.xml", desc(i)}};
    for (int k = 0; k < 20; k++) files.push_back({"data/f" + std::to_string(k) + ".xml", std::string(200, 'x')});
    testzip::makeZip(mods / ("FS25_Zip" + std::to_string(i) + ".zip"), files);
  }
  for (int i = 0; i < 400; i++) {
    const fs::path d = mods / ("FS25_Dir" + std::to_string(i));
    fs::create_directories(d / "data");
    ov::writeFileAtomic(d / "modDesc.xml", desc(1000 + i));
    for (int k = 0; k < 20; k++) ov::writeFileAtomic(d / "data" / ("f" + std::to_string(k) + ".xml"), std::string(200, 'x'));
  }
  {
    std::ofstream log(game / "log.txt", std::ios::binary);
    int64_t written = 0;
    for (int i = 0; written < (64LL << 20); i++) {
      std::string line = "2025-01-02 10:00:" + std::to_string(10 + i % 50) + " ";
      if (i % 7 == 0)
        line += "Error: value " + std::to_string(i) + " out of range in C:/Users/me/Documents/My Games/FarmingSimulator2025/mods/FS25_Zip" +
                std::to_string(i % 600) + "/scripts/a.lua";
      else if (i % 11 == 0)
        line += "Warning: something " + std::to_string(i % 30) + " of mod 'FS25_Dir" + std::to_string(i % 400) + "'";
      else
        line += "Info: loading map piece " + std::to_string(i) + " of the farm, nothing of interest here";
      line += "\n";
      log << line;
      written += int64_t(line.size());
    }
  }
  auto run = [&](int times) {
    std::vector<double> t;
    for (int r = 0; r < times; r++) {
      const auto start = Clock::now();
      auto rep = ov::mods::mdScan(game.string());
      t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (!rep.OK || rep.ModCount != 1000) std::fprintf(stderr, "scan failed\n");
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  };
  // the first scan of a fresh folder: the page cache is warm (the files were just written)
  const double first = run(1);
  const double repeat = run(5);
  std::printf("mdScan, 1000 mods (600 zips, 400 folders) + 64 MiB log: first %.0f ms (one scan), repeat %.0f ms (median of 5)\n", first, repeat);
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  return 0;
}
