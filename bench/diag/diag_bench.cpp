// Prints figures for the game-log readers:
//  - lrRead over a 64 MiB synthetic log.txt (ordinary lines with a mix of the lines the
//    rules look for), in MB/s, and `grep -E -c` over the same file with the rules'
//    patterns as one alternation (a floor: grep only counts matching lines);
//  - bugScrub over 1 MiB of the same kind of text, and `grep -E -c` with the scrub's
//    patterns.
// Arguments: [log MiB] [scrub MiB]; options of the benchmark runner ("--...") are ignored.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "updates/bug_scrub.h"
#include "mods/doctor.h"
#include "mods/log_reader.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

static std::string synthetic(size_t bytes) {
  const std::vector<std::string> kinds = {
      "Info: loading i3d file 'data/vehicles/tractor.i3d'",
      "  physics: 1.25 ms, render: 6.1 ms",
      "Load mod: FS25_Plow",
      "Error: Running LUA method 'update'.",
      "=[C]:-1",
      "C:/Users/jana/Documents/My Games/FarmingSimulator2025/mods/FS25_Plow/scripts/Plow.lua:42: attempt to index nil",
      "Warning: Texture 'C:/g/mods/FS25_D/a.png' has non-power-of-two dimensions 1000x1000",
      "Error: Missing dds file 'C:/g/mods/FS25_Plow.zip/textures/a_diffuse.dds'",
      "Warning (C:/g/mods/FS25_E/x.xml): Failed to load 12 items",
      "Info: connected to 192.168.1.20:10823 as jana@example.com token=abc123def456ghi",
      "Info: savegame1 written in 0.53 s",
      "Info: game version 1.5.0.1 (b)",
  };
  std::string out;
  out.reserve(bytes + 256);
  const int weights[] = {30, 30, 1, 1, 1, 1, 2, 2, 2, 3, 20, 7};
  size_t i = 0, sec = 0;
  while (out.size() < bytes) {
    size_t k = 0;
    for (int w = int(i++ % 100);; ++k) {
      w -= weights[k];
      if (w < 0 || k + 1 == kinds.size()) break;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2025-03-04 %02zu:%02zu:%02zu ", (sec / 3600) % 24, (sec / 60) % 60, sec % 60);
    if (i % 7 == 0) sec++;
    out += stamp;
    out += kinds[k];
    out += '\n';
  }
  return out;
}

static double grepSeconds(const fs::path& patterns, const fs::path& file) {
  std::string cmd = "grep -E -c -f " + patterns.string() + " " + file.string() + " > /dev/null";
  auto t = Clock::now();
  int rc = std::system(cmd.c_str());
  (void)rc;  // grep answers 1 when nothing matched; the time is what counts
  return secondsSince(t);
}

int main(int argc, char** argv) {
  std::vector<long> nums;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') nums.push_back(std::atol(argv[i]));
  const size_t logMiB = nums.size() > 0 ? size_t(nums[0]) : 64, scrubMiB = nums.size() > 1 ? size_t(nums[1]) : 1;
  char tmpl[] = "/tmp/ovdiagbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;

  // 1. the log reader
  const std::string log = synthetic(logMiB << 20);
  ov::writeFileAtomic(dir / "log.txt", log);
  std::ofstream(dir / "rules.txt") << R"(\.lua:[0-9]+: 
Error: Running LUA method '[^']*'
^Load mod: [A-Za-z][A-Za-z0-9_]*
Error: Missing (dds|png|jpg|tga|ogg|wav) file '[^']+'
Error: Can't load resource '[^']+'
Error: Failed to open xml file '[^']+'
Error: Invalid mod name '[^']+'
Error: [A-Za-z_][A-Za-z0-9_.:]* is not available anymore
Maximum number of configurations are reached for [A-Za-z0-9_]+\. Only [0-9]+ configurations
addDensityMapHeightType "[^"]+": maximum number \([0-9]+\)
Duplicated saveId '[^']+' in '[^']+' configurations
configuration name '[^']+' is already in use
Duplicate l10n entry '[^']+' in mod '[^']+'
Specialization '[^']+' already exists for vehicle type
Function '[^']+' already registered as function in type
Could not register store category( type)? '[^']+'\. Already exists
Tension belt type '[^']+' already exists
Construction tab '[^']+' already exists
Texture '[^']+' has non-power-of-two dimensions [0-9]+x[0-9]+
CPU mip generation code activated for texture '[^']+'
GLS '[^']+' contains raw audio format
contains non-binary indexed triangle sets: 
(Warning|Error)[[:space:]]*(\([^)]*\))?:[[:space:]]*.*Failed to load
)";
  const std::map<std::string, std::string> installed = {{"fs25_plow", "FS25_Plow"}, {"fs25_d", "FS25_D"}};
  (void)ov::mods::lrReadText(log.substr(0, 1 << 20), installed);  // warm up
  auto t = Clock::now();
  // Reads dir/log.txt as the page does: the doctor's one reading for both of its tabs.
  ov::mods::mdLogInfo info;
  auto rep = ov::mods::mdReadGameLog(dir / "log.txt", info, installed).tab;
  double ours = secondsSince(t);
  (void)grepSeconds(dir / "rules.txt", dir / "log.txt");  // warm the page cache
  double theirs = grepSeconds(dir / "rules.txt", dir / "log.txt");
  std::printf("lrRead %zu MiB (%lld lines, %lld findings): %.3f s (%.0f MB/s); grep -E -c: %.3f s (%.0f MB/s)\n",
              logMiB, (long long)rep.lines, (long long)rep.total, ours, double(log.size()) / 1e6 / ours, theirs,
              double(log.size()) / 1e6 / theirs);

  // 2. the scrub
  const std::string text = log.substr(0, scrubMiB << 20);
  ov::writeFileAtomic(dir / "scrub.txt", text);
  std::ofstream(dir / "scrub_patterns.txt") << R"([A-Za-z]:[\/]+(Users|Documents and Settings)[\/]+[^\/"'<>|]+
(/home/|/Users/)[^/"'<>]+
jana
[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}
eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}
(sk|pk|rk|ghp|gho|xoxb|xoxa|xoxp)[-_][A-Za-z0-9_-]{16,}
(token|access[_-]?token|api[_-]?key|apikey|key|password|passwd|pwd|secret|auth|authorization|session|sessionid|cookie|bearer)(["']?[[:space:]]*[=:][[:space:]]*["']?|[[:space:]]+)(bearer[[:space:]]+)?[A-Za-z0-9_.+/=-]{8,}
7656119[0-9]{10}
[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}(:[0-9]{1,5})?
([0-9a-fA-F]{1,4}:){4,7}[0-9a-fA-F]{1,4}
)";
  (void)ov::updates::bugScrub(text.substr(0, 65536), "jana");
  const int reps = 5;
  t = Clock::now();
  size_t outBytes = 0;
  for (int i = 0; i < reps; ++i) outBytes += ov::updates::bugScrub(text, "jana").size();
  ours = secondsSince(t) / reps;
  (void)grepSeconds(dir / "scrub_patterns.txt", dir / "scrub.txt");
  theirs = 0;
  for (int i = 0; i < reps; ++i) theirs += grepSeconds(dir / "scrub_patterns.txt", dir / "scrub.txt");
  theirs /= reps;
  std::printf("bugScrub %zu MiB (%zu bytes out): %.4f s (%.1f MB/s); grep -E -c: %.4f s (%.1f MB/s)\n", scrubMiB,
              outBytes / reps, ours, double(text.size()) / 1e6 / ours, theirs, double(text.size()) / 1e6 / theirs);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
