// Prints figures for the ringtone maker's decoding: rtDecode of an 8-minute stereo
// 44.1 kHz song as MP3, Ogg Vorbis and FLAC, beside `ffmpeg -ac 1 -f s16le -` and
// `sox <file> -c 1 -t s16 -` decoding the same file to mono 16-bit (output thrown away),
// in one run. Best of three each; the tools' times include their start. Long Ogg Vorbis
// and FLAC files decode in stretches on several cores, so the CPU time of the three runs
// (ours: this process; the tools: their processes) is printed too, per run.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "../bench_tools.h"
#include "base/files.h"
#include "media/ringtone.h"

namespace fs = std::filesystem;

// The CPU seconds of this process and of its waited-for children so far.
double cpuSeconds() {
  double t = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    t += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return t;
}
// best3 of f, and the CPU seconds one run took on average.
std::pair<double, double> timed(const std::function<void()>& f) {
  const double cpu = cpuSeconds();
  const double wall = benchtools::best3(f);
  return {wall, (cpuSeconds() - cpu) / 3};
}
using benchtools::best3;
using benchtools::runQuiet;

int main() {
  char tmpl[] = "/tmp/ovringbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  const std::string src = (dir / "song.wav").string();
  if (runQuiet("ffmpeg -nostdin -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=480' -f lavfi -i "
               "'anoisesrc=color=pink:sample_rate=44100:duration=480:amplitude=0.2' -filter_complex "
               "'[0][1]amerge=inputs=2' -ac 2 -c:a pcm_s16le " + src) != 0) {
    std::fprintf(stderr, "ffmpeg is needed\n");
    return 1;
  }
  struct Format {
    const char* name;
    const char* file;
    const char* encode;
  } formats[] = {
      {"MP3 (192 kbit/s)", "song.mp3", "-c:a libmp3lame -b:a 192k"},
      {"Ogg Vorbis (q5)", "song.ogg", "-c:a libvorbis -q:a 5"},
      {"FLAC", "song.flac", "-c:a flac"},
  };
  std::printf("8-minute stereo 44.1 kHz song (sine and pink noise); best of 3 (wall), CPU per run\n");
  std::printf("%-18s %6s %9s %9s %9s %8s %8s %8s %12s %9s\n", "format", "MiB", "rtDecode", "ffmpeg", "sox", "our CPU",
              "ff CPU", "sox CPU", "ffmpeg/ours", "sox/ours");
  for (const auto& f : formats) {
    const std::string path = (dir / f.file).string();
    if (runQuiet("ffmpeg -nostdin -y -i " + src + " " + f.encode + " " + path) != 0) {
      std::fprintf(stderr, "ffmpeg could not make %s\n", f.file);
      return 1;
    }
    const std::string bytes = *ov::readFile(path);
    size_t samples = 0;
    const auto ours = timed([&] { samples = ov::media::rtDecode(bytes, f.file).samples.size(); });
    const auto ff = timed([&] { runQuiet("ffmpeg -nostdin -hide_banner -i " + path + " -ac 1 -f s16le -"); });
    const auto sx = timed([&] { runQuiet("sox " + path + " -c 1 -t s16 -"); });
    std::printf("%-18s %6.1f %8.3fs %8.3fs %8.3fs %7.3fs %7.3fs %7.3fs %12.2f %9.2f   (%zu samples)\n", f.name,
                double(bytes.size()) / 1048576, ours.first, ff.first, sx.first, ours.second, ff.second, sx.second,
                ff.first / ours.first, sx.first / ours.first, samples);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
