// Prints figures for the ringtone maker's decoding: rtDecode of an 8-minute stereo
// 44.1 kHz song as MP3, Ogg Vorbis and FLAC, beside `ffmpeg -ac 1 -f s16le -` and
// `sox <file> -c 1 -t s16 -` decoding the same file to mono 16-bit (output thrown away),
// in one run. Best of three each; the tools' times include their start.
#include <stdlib.h>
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
  std::printf("8-minute stereo 44.1 kHz song (sine and pink noise); best of 3\n");
  std::printf("%-18s %9s %10s %10s %10s %12s %12s\n", "format", "MiB", "rtDecode", "ffmpeg", "sox", "ffmpeg/ours",
              "sox/ours");
  for (const auto& f : formats) {
    const std::string path = (dir / f.file).string();
    if (runQuiet("ffmpeg -nostdin -y -i " + src + " " + f.encode + " " + path) != 0) {
      std::fprintf(stderr, "ffmpeg could not make %s\n", f.file);
      return 1;
    }
    const std::string bytes = *ov::readFile(path);
    size_t samples = 0;
    const double ours = best3([&] { samples = ov::media::rtDecode(bytes, f.file).samples.size(); });
    const double ff = best3([&] { runQuiet("ffmpeg -nostdin -hide_banner -i " + path + " -ac 1 -f s16le -"); });
    const double sx = best3([&] { runQuiet("sox " + path + " -c 1 -t s16 -"); });
    std::printf("%-18s %9.1f %9.3fs %9.3fs %9.3fs %12.2f %12.2f   (%zu samples)\n", f.name,
                double(bytes.size()) / 1048576, ours, ff, sx, ff / ours, sx / ours, samples);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
