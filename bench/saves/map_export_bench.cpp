// Prints, for a save of a 4 km map (a 4097² 16-bit height map, 120 MB of density maps and
// a placeables file of 2,000 objects):
//   stableSnapshot            beside  cp + sha256sum of the save + sha256sum of the copy
//   zipFolder + checkZip      beside  zip -r -6 -q + unzip -tq
// Each pair runs three times in alternation; the best time of each is printed with the
// ratio. Usage: bench_map_export [work folder]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../bench_tools.h"
#include "saves/export/export_zip.h"
#include "saves/export/snapshot.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {


// Builds an artificial save, then times the snapshot and zip functions against shell tools and
// prints best times and ratios. The snapshot comes first because its copy is the input for both
// zip programs. Each step is wrapped in a lambda and timed on a steady clock, while clean-up
// between runs stays outside the timing.
double seconds(const std::function<void()>& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A failed tool ends the whole program, because its time would mean nothing. The exit skips the
// clean-up in main, so the work folder stays behind.
void sh(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("map_export_bench_" + std::to_string(::getpid()));
  // Everything in the work folder is deleted here and again at the end, so a folder given as
  // argument must hold nothing worth keeping.
  fs::remove_all(work);
  fs::path save = work / "savegame1";
  fs::create_directories(save);
  std::ofstream(save / "careerSavegame.xml") << "<careerSavegame><settings><mapId>MapUS</mapId></settings></careerSavegame>";
  // 4097 * 4097 samples of two bytes make 33,570,818 bytes.
  benchtools::writeMapLike(save / "terrain.heightmap.png", size_t(4097) * 4097 * 2, 1);
  for (int i = 0; i < 6; ++i) benchtools::writeMapLike(save / ("densityMap_" + std::to_string(i) + ".gdm"), 20u << 20, 10 + i);
  {
    std::ofstream p(save / "placeables.xml");
    p << "<placeables>";
    for (int i = 0; i < 2000; ++i)
      p << "<placeable id=\"" << i << "\" filename=\"data/placeables/shed.xml\" position=\"" << i << " 0 " << i
        << "\" farmId=\"1\"/>";
    p << "</placeables>";
  }
  // Writes the new files out to disk first, so that pending writes from the setup do not slow the
  // first timed run.
  sh("sync");

  // The start values are far above any real time, so the first run always replaces them.
  double snapBest = 1e9, toolsBest = 1e9;
  for (int run = 0; run < 3; ++run) {
    fs::remove_all(work / "snap");
    snapBest = std::min(snapBest, seconds([&] { ov::saves::stableSnapshot(save, work / "snap"); }));
    fs::remove_all(work / "cp");
    toolsBest = std::min(toolsBest, seconds([&] {
      sh("cp -p -r " + save.string() + " " + (work / "cp").string() + " && sha256sum " + save.string() +
         "/* >/dev/null && sha256sum " + (work / "cp").string() + "/* >/dev/null");
    }));
  }
  std::printf("stableSnapshot      %.3f s   cp + 2x sha256sum %.3f s   ratio %.2f (target <= 1.2)\n", snapBest,
              toolsBest, snapBest / toolsBest);

  // The loop above clears snap before each run but not after, so the third snapshot is still there
  // to be packed.
  fs::path root = work / "snap";
  double zipBest = 1e9, zipTool = 1e9, checkBest = 1e9, checkTool = 1e9;
  for (int run = 0; run < 3; ++run) {
    fs::remove(work / "ours.zip");
    zipBest = std::min(zipBest, seconds([&] { ov::saves::zipFolder(root, work / "ours.zip"); }));
    checkBest = std::min(checkBest, seconds([&] { ov::saves::checkZip(work / "ours.zip"); }));
    // zip updates an archive that already exists, so the old one must go for each run to pack from
    // nothing.
    fs::remove(work / "tool.zip");
    zipTool = std::min(zipTool, seconds([&] { sh("cd " + root.string() + " && zip -r -6 -q " + (work / "tool.zip").string() + " ."); }));
    checkTool = std::min(checkTool, seconds([&] { sh("unzip -tq " + (work / "tool.zip").string() + " >/dev/null"); }));
  }
  // A ratio below 1 means the project's function was faster; 1.2 s against 1.0 s prints 1.20. The
  // targets are only printed and do not affect the exit code.
  std::printf("zipFolder           %.3f s   zip -r -6 -q      %.3f s   ratio %.2f (target <= 1.2)\n", zipBest, zipTool,
              zipBest / zipTool);
  std::printf("checkZip            %.3f s   unzip -tq         %.3f s   ratio %.2f (target <= 1.5)\n", checkBest,
              checkTool, checkBest / checkTool);
  std::printf("archive sizes: ours %.1f MB, zip %.1f MB\n", double(fs::file_size(work / "ours.zip")) / 1e6,
              double(fs::file_size(work / "tool.zip")) / 1e6);
  fs::remove_all(work);
  return 0;
}
