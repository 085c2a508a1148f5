// Prints figures for the mod reader: openMod + read of modDesc.xml + Close over N mod
// zips (default 500, each with a modDesc.xml and 40 other entries), then the same
// reads by Python's zipfile in one process and by one `unzip -p` per zip, in one run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mod_builder.h"
#include "base/zip.h"
#include "mods/mod_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int main(int argc, char** argv) {
  ov::zip::readLocalZoneOnce();  // as the program does at start
  const int n = argc > 1 ? std::atoi(argv[1]) : 500;
  const int rounds = 5;
  char tmpl[] = "/tmp/ovmodbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  for (int i = 0; i < n; i++) {
    testmod::Mod m{.version = "1.0." + std::to_string(i)};
    // The sizes run from 2,000 bytes to 2,000 + 39 * 37 = 3,443, each entry filled with one
    // letter; at k = 26 the letters start again at 'a'.
    for (int k = 0; k < 40; k++)
      m.files.push_back({"xml/part" + std::to_string(k) + ".xml", std::string(2000 + k * 37, char('a' + k % 26))});
    testmod::buildZip(dir / ("FS25_Mod" + std::to_string(i) + ".zip"), m);
  }
  size_t bytes = 0;
  // One pass over all the zips. The sum of the bytes read gives the reads a visible result and
  // decides the exit code.
  auto once = [&] {
    for (int i = 0; i < n; i++) {
      ov::mods::modFS f = ov::mods::openMod(dir, "FS25_Mod" + std::to_string(i));
      bytes += f.read("modDesc.xml", 4 << 20).size();
      f.Close();
    }
  };
  once();  // warm the page cache
  auto t = Clock::now();
  for (int r = 0; r < rounds; r++) once();
  // The mean time of one pass over all n zips, not of one zip.
  double ours = secondsSince(t) / rounds;

  // The script does the same as the loop above: one untimed pass, then the mean of `rounds` timed
  // ones. It takes the time itself, so the start of Python is not in the figure. The shell's
  // double quotes enclose the code, which is why the Python strings use single quotes.
  std::string py = "/usr/bin/python3 -c \"import zipfile,time,sys\nd=sys.argv[1]\nn=int(sys.argv[2])\n"
                   "def once():\n for i in range(n):\n  z=zipfile.ZipFile(d+'/FS25_Mod%d.zip'%i)\n"
                   "  z.read('modDesc.xml'); z.close()\nonce()\nt=time.perf_counter()\n"
                   "for r in range(" + std::to_string(rounds) + "): once()\n"
                   "print((time.perf_counter()-t)/" + std::to_string(rounds) + ")\" " + dir.string() + " " +
                   std::to_string(n);
  FILE* p = ::popen(py.c_str(), "r");
  // -1 stands for no figure: the process could not be started or did not print a number.
  double zipfile = -1;
  if (p) {
    if (std::fscanf(p, "%lf", &zipfile) != 1) zipfile = -1;
    ::pclose(p);
  }
  // One pass only, with a new process for each zip; 500 zips give the numbers 0 to 499. The
  // redirect after `done` covers the whole loop.
  std::string sh = "for i in $(seq 0 " + std::to_string(n - 1) + "); do unzip -p " + dir.string() +
                   "/FS25_Mod$i.zip modDesc.xml; done > /dev/null";
  t = Clock::now();
  int rc = std::system(sh.c_str());
  double unzip = secondsSince(t);
  std::printf("openMod+read modDesc.xml+Close, %d zips: %.2f ms (%.1f us each)\n", n, ours * 1e3, ours * 1e6 / n);
  std::printf("python zipfile, one process:       %.2f ms (%.1f us each); ours is %.2fx its speed\n", zipfile * 1e3,
              zipfile * 1e6 / n, zipfile / ours);
  std::printf("unzip -p, one process per zip:     %.2f ms (%.1f us each)%s\n", unzip * 1e3, unzip * 1e6 / n,
              rc == 0 ? "" : " (unzip failed)");
  fs::remove_all(dir);
  // Fails when not one byte of a modDesc.xml was read, as the timings would then mean nothing.
  return bytes > 0 ? 0 : 1;
}
