// One whole map export of a 4 km save (a 4097² height map, 120 MiB of density maps,
// 2,000 placed objects, 50 roads in roadBuilder.xml) from a small stand-in install.
// Prints the time of each stage of the export, which stages are copying, hashing and
// zipping, the share of everything else (target <= 20 %), and the peak memory of the
// process that ran the export. The export runs in a child process, so the figure is
// not the fixture's. Usage: bench_map_export_whole [work folder] [runs]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "road_mod.h"
#include "../bench_tools.h"
#include "saves/export/export_map.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Stages whose work is copying, hashing or zipping bytes.
bool bulk(const std::string& stage) {
  return stage == "snapshot" || stage == "terrain files" || stage == "zip" || stage == "check" ||
         stage == "outside copies";
}

int exportOnce(const fs::path& work, int run) {
  auto t0 = Clock::now(), last = t0;
  std::vector<std::pair<std::string, double>> stages;
  ov::saves::exportHooks h;
  h.step = [&](std::string_view s) {
    auto now = Clock::now();
    stages.emplace_back(std::string(s), std::chrono::duration<double>(now - last).count());
    last = now;
  };
  try {
    ov::saves::exportMap(work / "profile/savegame1", work / "install", work / "profile/mods",
                         work / "profile/OstrevaneMapExports", "FS25_Bench_" + std::to_string(run), "Bench map", h);
  } catch (const std::exception& e) {
    std::printf("export failed: %s\n", e.what());
    return 1;
  }
  double total = std::chrono::duration<double>(Clock::now() - t0).count(), other = 0;
  for (const auto& [s, t] : stages) {
    std::printf("  %-18s %8.3f s%s\n", s.c_str(), t, bulk(s) ? "   (copy/hash/zip)" : "");
    if (!bulk(s)) other += t;
  }
  std::printf("  total %.3f s; everything but copying, hashing and zipping %.3f s = %.1f %% (target <= 20 %%)\n", total,
              other, 100 * other / total);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("whole_export_bench_" + std::to_string(::getpid()));
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  fs::remove_all(work);
  std::string files;
  for (int i = 0; i < 6; ++i)
    files += "\n    <File fileId=\"" + std::to_string(100 + i) + "\" filename=\"data/densityMap_layer" + std::to_string(i) +
             ".gdm\"/>";
  testmap::Install inst;
  inst.extraFiles = files;
  testmap::buildInstall(work / "install", inst);
  const fs::path save = work / "profile/savegame1";
  testmap::Save sv;
  sv.placeables = 2000;
  sv.cacheSide = 4097;
  sv.heightmapSide = 2;  // rewritten below with noise
  testmap::buildSave(save, sv);
  testmap::writeGrey16(save / "terrain.heightmap.png", 4097, 4097, 20000, 7);
  for (int i = 0; i < 6; ++i) benchtools::writeMapLike(save / ("densityMap_layer" + std::to_string(i) + ".gdm"), 20u << 20, 10 + i);
  {
    std::ofstream r(save / "roadBuilder.xml");
    r << "<roadBuilder>";
    for (int i = 0; i < 50; ++i) {
      r << "<road width=\"6\">";
      for (int k = 0; k < 20; ++k) r << "<p x=\"" << (i * 30 - 700) << "\" z=\"" << (k * 25 - 250) << "\"/>";
      r << "</road>";
    }
    r << "</roadBuilder>";
  }
  testmap::buildMods(work / "profile/mods");
  testroad::buildRoadMod(work / "profile/mods" / std::string(testroad::kZipName));
  if (std::system("sync") != 0) return 1;
  uint64_t bytes = 0;
  for (const auto& e : fs::directory_iterator(save)) bytes += e.file_size();
  std::printf("save: %.1f MB in %d files\n", double(bytes) / 1e6, int(std::distance(fs::directory_iterator(save), {})));

  for (int run = 0; run < runs; ++run) {
    std::printf("run %d:\n", run + 1);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      int rc = exportOnce(work, run);
      std::fflush(stdout);
      _exit(rc);
    }
    int st = 0;
    struct rusage ru {};
    wait4(pid, &st, 0, &ru);
    std::printf("  peak memory of the export %.1f MB\n", double(ru.ru_maxrss) / 1024);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return 1;
  }
  for (const auto& e : fs::directory_iterator(work / "profile/OstrevaneMapExports"))
    if (e.path().extension() == ".zip") std::printf("zip %s: %.1f MB\n", e.path().filename().c_str(), double(e.file_size()) / 1e6);
  fs::remove_all(work);
  return 0;
}
