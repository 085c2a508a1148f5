// The XMLTV guide reader on a synthetic guide of 3,000 channels over 7 days (about
// 256 MiB, made here) and its gzip form, 200 wanted ids: MB/s and peak resident size of
// ltvParseXMLTV beside `xmllint --stream --noout` and Python's ElementTree.iterparse
// with clear(), on the same file in the same run. Each reader runs in a child process,
// so its peak resident size and its CPU time are its own.
//
//   bench_xmltv [--mib 256] [--dir /tmp] [--keep 1]   (--keep leaves the guide files, for a profiler)
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "livetv/guide.h"
#include "livetv/loader.h"
#include "livetv/mine.h"
namespace fs = std::filesystem;
using namespace ov::livetv;

namespace {
constexpr int64_t kStart = 1704067200;  // 2024-01-01 00:00 UTC
constexpr int kChannels = 3000;

std::string stamp(int64_t t) {
  const time_t tt = time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S +0000", &tm);
  return buf;
}

// Writes the guide with programmes of a length that brings it to about `mib` MiB.
void makeGuide(const fs::path& plain, const fs::path& packed, size_t mib) {
  std::ofstream out(plain, std::ios::binary);
  gzFile gz = gzopen(packed.c_str(), "wb6");
  auto put = [&](const std::string& s) {
    out << s;
    gzwrite(gz, s.data(), unsigned(s.size()));
  };
  put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator-info-name=\"bench\">\n");
  for (int c = 0; c < kChannels; ++c)
    put("  <channel id=\"ch" + std::to_string(c) + ".tv\"><display-name>Channel " + std::to_string(c) +
        "</display-name></channel>\n");
  // One programme is about 330 bytes; the length follows from the wanted size.
  const double perChannel = double(mib) * 1048576.0 / 330.0 / kChannels;
  const int64_t len = std::max<int64_t>(60, int64_t(7 * 86400 / perChannel));
  std::string chunk;
  for (int c = 0; c < kChannels; ++c) {
    const std::string id = "ch" + std::to_string(c) + ".tv";
    for (int64_t t = kStart; t < kStart + 7 * 86400; t += len) {
      chunk += "  <programme start=\"" + stamp(t) + "\" stop=\"" + stamp(t + len) + "\" channel=\"" + id +
               "\">\n    <title lang=\"en\">Programme " + std::to_string(t % 9973) + " &amp; friends</title>\n"
               "    <desc lang=\"en\">A description of the programme that runs for a while.</desc>\n"
               "    <category lang=\"en\">News</category>\n  </programme>\n";
      if (chunk.size() > (1 << 20)) {
        put(chunk);
        chunk.clear();
      }
    }
  }
  put(chunk + "</tv>\n");
  gzclose(gz);
}

// A fingerprint of a result, so two builds of the reader can be seen to agree.
uint64_t fingerprint(const ltvGuide& g) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::string_view b) {
    for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  };
  for (const auto& [id, ps] : g) {
    mix(id);
    for (const auto& p : ps) mix(p.Title + "|" + std::to_string(p.Start) + "|" + std::to_string(p.Stop));
  }
  return h;
}

long peakKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

struct Run {
  double seconds = 0, cpu = 0;  // wall and CPU (user + system) seconds
  long peakKiB = 0;
  int status = 0;
};

// Runs f in a child process; its wall time and peak resident size.
template <class F>
Run inChild(F f) {
  std::fflush(stdout);  // the child must not print the parent's buffer again
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int rc = f();
    std::fflush(stdout);
    _exit(rc);
  }
  int st = 0;
  rusage ru{};
  wait4(pid, &st, 0, &ru);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peakKiB = ru.ru_maxrss;
  r.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  r.status = st;
  return r;
}

Run command(std::vector<std::string> argv) {
  return inChild([&] {
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    execvp(a[0], a.data());
    return 127;
  });
}

void report(const char* what, const Run& r, double mib, long extraKiB = -1) {
  // MB/s by CPU time: on a shared machine the wall time says more about the others.
  std::printf("%-40s wall %6.2f s  cpu %6.2f s  %7.1f MB/s (cpu)  %7.1f MB/s (wall)  peak %6.1f MiB", what,
              r.seconds, r.cpu, mib * 1.048576 / r.cpu, mib * 1.048576 / r.seconds, double(r.peakKiB) / 1024.0);
  if (extraKiB >= 0) std::printf("  (%.1f MiB above the result)", double(extraKiB) / 1024.0);
  std::printf("%s\n", r.status == 0 ? "" : "  FAILED");
}
}  // namespace

int main(int argc, char** argv) {
  size_t mib = 256;
  fs::path dir = fs::temp_directory_path();
  bool keep = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mib")) mib = std::stoul(argv[i + 1]);
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--keep")) keep = std::strcmp(argv[i + 1], "0") != 0;
  }
  const fs::path plain = dir / "bench_guide.xml", packed = dir / "bench_guide.xml.gz";
  makeGuide(plain, packed, mib);
  const double size = double(fs::file_size(plain)) / 1048576.0;
  std::printf("guide: %.1f MiB plain, %.1f MiB gzip, %d channels, 7 days, 200 wanted ids\n", size,
              double(fs::file_size(packed)) / 1048576.0, kChannels);
  std::set<std::string> wanted;
  for (int c = 0; c < kChannels; c += kChannels / 200) wanted.insert("ch" + std::to_string(c) + ".tv");
  const int64_t now = kStart + 3 * 86400 + 43200;
  ltvHook().now = [now] { return ltvClockTime(std::chrono::seconds(now)); };

  // The result's own size, to tell the reader's memory from what it returns.
  long resultKiB = 0;
  auto parsePlain = [&](bool measureResult) {
    const long before = peakKiB();
    FILE* f = std::fopen(plain.c_str(), "rb");
    std::string buf(size_t(1) << 20, '\0');
    const ltvGuide g = ltvParseXMLTV(
        [&](std::string& piece) {
          const size_t n = std::fread(buf.data(), 1, buf.size(), f);
          piece.assign(buf, 0, n);
          return n > 0;
        },
        wanted, now);
    std::fclose(f);
    size_t progs = 0, bytes = 0;
    for (const auto& [id, ps] : g) {
      progs += ps.size();
      for (const auto& p : ps) bytes += sizeof(p) + p.Title.capacity();
    }
    if (measureResult)
      std::printf("result: %zu channels, %zu programmes, about %zu KiB, fingerprint %016llx\n", g.size(), progs,
                  bytes / 1024, static_cast<unsigned long long>(fingerprint(g)));
    (void)before;
    return progs > 0 ? 0 : 1;
  };
  {
    // Baseline peak of a child that only starts: the program's own size.
    const Run idle = inChild([] { return 0; });
    resultKiB = idle.peakKiB;
  }
  // The readers' children are named, so a profiler can tell them from making the guide.
  const Run ours = inChild([&] {
    prctl(PR_SET_NAME, "xmltv_plain");
    return parsePlain(true);
  });
  report("ltvParseXMLTV (plain, 1 MiB pieces)", ours, size, ours.peakKiB - resultKiB);
  const Run oursGz = inChild([&] {
    prctl(PR_SET_NAME, "xmltv_gzip");
    std::ifstream in(packed, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ltvMineGetHook() = [&](const std::string&, size_t) { return body; };
    const ltvGuide g = ltvFetchXMLTV("https://guide.example/g", wanted);
    std::printf("gzip result fingerprint %016llx\n", static_cast<unsigned long long>(fingerprint(g)));
    return g.empty() ? 1 : 0;
  });
  report("ltvFetchXMLTV (gzip body in memory)", oursGz, size, oursGz.peakKiB - resultKiB);
  report("xmllint --stream --noout", command({"xmllint", "--stream", "--noout", plain.string()}), size);
  const std::string py =
      "import sys, xml.etree.ElementTree as ET\n"
      "n = 0\n"
      "for ev, el in ET.iterparse(sys.argv[1]):\n"
      "    if el.tag == 'programme': n += 1; el.clear()\n"
      "print(n)\n";
  report("python ElementTree.iterparse + clear()", command({"/usr/bin/python3", "-c", py, plain.string()}), size);
  std::printf("(peak of a child that does nothing: %.1f MiB)\n", double(resultKiB) / 1024.0);
  if (!keep) {
    fs::remove(plain);
    fs::remove(packed);
  }
  return ours.status == 0 && oursGz.status == 0 ? 0 : 1;
}
