// Prints figures for two whole-folder jobs of the mod pages, each beside the usual tool
// on the same files in the same run:
// - the clean-up's duplicate detection over 2 GiB of zips of one size (16 × 128 MiB,
//   eight byte-identical pairs): the first scan (no hashes kept yet) and a second scan,
//   beside `jdupes -r`;
// - the profile copy of a 2 GiB mod tree (64 folders of 32 files of 1 MiB) beside `cp -r`.
// The files are written just before, so both sides read from the page cache.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/zip.h"
#include "mods/clean.h"
#include "mods/profiles.h"
#include "shell/state.h"
#include "test_zip.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::string noise(size_t n, uint64_t seed) {
  std::string s(n, '\0');
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i + 8 <= n; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&s[i], &x, 8);
  }
  return s;
}

double timed(const std::string& cmd) {
  const auto t = Clock::now();
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  return msSince(t);
}
}  // namespace

int main() {
  ov::zip::readLocalZoneOnce();
  char tmpl[] = "/tmp/ovcleanbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path root(tmpl), game = root / "game", mods = game / "mods";
  fs::create_directories(mods);

  // 16 zips of one size; zip i+8 is a byte copy of zip i.
  constexpr size_t kEntry = 128u << 20;
  for (int i = 0; i < 8; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "FS25_Big%02d.zip", i);
    const std::string desc = "<modDesc descVersion=\"92\"><version>1.0.0." + std::to_string(i) + "</version></modDesc>";
    testzip::makeZip(mods / name, {{"modDesc.xml", desc, true}, {"data.bin", noise(kEntry, uint64_t(i) + 1), true}});
    char twin[32];
    std::snprintf(twin, sizeof twin, "FS25_Twin%02d.zip", i);
    fs::copy_file(mods / name, mods / twin);
  }
  {
    std::lock_guard l(ov::shell::state().mu);
    ov::shell::state().game = game.string();
    ov::shell::state().gameOK = true;
  }
  auto t = Clock::now();
  auto cold = ov::mods::clnScan(game.string());
  const double coldMs = msSince(t);
  t = Clock::now();
  auto warm = ov::mods::clnScan(game.string());
  const double warmMs = msSince(t);
  const double jd = timed("jdupes -r -q '" + mods.string() + "' > /dev/null");
  size_t sameFile = 0;
  for (const auto& g : warm.Groups)
    for (const auto& r : g.Reasons) sameFile += r == "same file";
  std::printf("clnScan, 16 zips x 128 MiB (8 identical pairs): first %.0f ms, second %.0f ms (%.1f %% of the first); "
              "jdupes -r %.0f ms; first/jdupes %.2f; groups %zu (same file %zu), rows %d/%d\n",
              coldMs, warmMs, 100.0 * warmMs / coldMs, jd, coldMs / jd, warm.Groups.size(), sameFile, cold.Count, warm.Count);
  std::error_code ec;
  fs::remove_all(mods, ec);

  // A 2 GiB mod tree, copied three times each way, the order swapped each round and the
  // disk flushed between copies; the median counts.
  const fs::path tree = root / "tree" / "FS25_Tree";
  const std::string mib = noise(1u << 20, 99);
  for (int d = 0; d < 64; d++)
    for (int f = 0; f < 32; f++) {
      const fs::path p = tree / ("d" + std::to_string(d)) / ("f" + std::to_string(f) + ".bin");
      fs::create_directories(p.parent_path());
      ov::writeFileAtomic(p, mib, fs::perms(0644), false);
    }
  std::vector<double> ours, cp;
  ::sync();
  for (int r = 0; r < 3; r++) {
    const fs::path a = root / "copyA", b = root / "copyB";
    auto oursOnce = [&] {
      t = Clock::now();
      ov::mods::mpCopyTree(tree, a, nullptr);
      ours.push_back(msSince(t));
      fs::remove_all(a, ec);
      ::sync();
    };
    auto cpOnce = [&] {
      cp.push_back(timed("cp -r '" + tree.string() + "' '" + b.string() + "'"));
      fs::remove_all(b, ec);
      ::sync();
    };
    if (r % 2) {
      cpOnce();
      oursOnce();
    } else {
      oursOnce();
      cpOnce();
    }
  }
  std::sort(ours.begin(), ours.end());
  std::sort(cp.begin(), cp.end());
  std::printf("mpCopyTree, 2 GiB in 2048 files: %.0f ms; cp -r %.0f ms; ratio %.2f (median of 3)\n", ours[1], cp[1],
              ours[1] / cp[1]);
  fs::remove_all(root, ec);
  return 0;
}
