// Prints figures for the music library: songLoudness of a 12-minute stereo Ogg Vorbis
// song beside `ffmpeg -af ebur128 -f null -` and libebur128 fed the same decoded
// samples, in one run; then a sync of 600 unchanged songs of a watched folder.
#include <ebur128.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/audio.h"
#include "base/files.h"
#include "media/library.h"
#include "media/loudness.h"
#include "media/watched.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

static int runQuiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

int main() {
  char tmpl[] = "/tmp/ovmediabench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  const std::string ogg = (dir / "song.ogg").string();
  if (runQuiet("ffmpeg -nostdin -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=720' -f lavfi -i "
               "'anoisesrc=color=pink:sample_rate=44100:duration=720:amplitude=0.2' -filter_complex "
               "'[0][1]amerge=inputs=2' -ac 2 -c:a libvorbis -q:a 5 " + ogg) != 0) {
    std::fprintf(stderr, "ffmpeg with libvorbis is needed\n");
    return 1;
  }
  const std::string bytes = *ov::readFile(ogg);
  std::printf("12-minute stereo Ogg Vorbis, %.1f MiB\n", double(bytes.size()) / 1048576);

  const int rounds = 3;
  double best = 1e9;
  ov::media::SongGain g;
  for (int i = 0; i < rounds; i++) {
    auto t = Clock::now();
    g = ov::media::songLoudness(bytes);
    best = std::min(best, secondsSince(t));
  }
  std::printf("songLoudness:           %.3f s  (%.1f LUFS, gain %.2f)\n", best, g.lufs, g.gain);

  double ff = 1e9;
  for (int i = 0; i < rounds; i++) {
    auto t = Clock::now();
    runQuiet("ffmpeg -nostdin -hide_banner -i " + ogg + " -af ebur128 -f null -");
    ff = std::min(ff, secondsSince(t));
  }
  std::printf("ffmpeg -af ebur128:     %.3f s  (ratio ours/ffmpeg %.2f)\n", ff, best / ff);

  // libebur128 on the same samples: decode time plus its measurement
  double lib = 1e9, lufs = 0;
  for (int i = 0; i < rounds; i++) {
    auto t = Clock::now();
    ov::audio::VorbisReader r;
    r.open(bytes);
    ebur128_state* st = ebur128_init(unsigned(r.channels()), unsigned(r.rate()), EBUR128_MODE_I);
    std::vector<float> buf(size_t(r.channels()) * 8192);
    for (long n; (n = r.read(buf.data(), 8192)) > 0;) ebur128_add_frames_float(st, buf.data(), size_t(n));
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    lib = std::min(lib, secondsSince(t));
  }
  std::printf("decode + libebur128:    %.3f s  (%.1f LUFS)\n", lib, lufs);

  // 600 unchanged watched songs: one sync to import, then the measured ones
  ::setenv("APPDATA", (dir / "appdata").c_str(), 1);
  const fs::path W = dir / "watched", G = dir / "game";
  fs::create_directories(W);
  const std::string small = bytes.substr(0, 8192);  // a head is enough for the tags
  for (int i = 0; i < 600; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "Band - Song %03d.ogg", i);
    ov::writeFileAtomic(W / name, small);
  }
  auto first = ov::media::syncMusicFolder(G, W.string());
  double sync = 1e9;
  for (int i = 0; i < 5; i++) {
    auto t = Clock::now();
    auto r = ov::media::syncMusicFolder(G, W.string());
    sync = std::min(sync, secondsSince(t));
    if (r.added != 0) std::fprintf(stderr, "unexpected: %d added\n", r.added);
  }
  std::printf("sync of 600 unchanged:  %.1f ms  (first sync added %d)\n", sync * 1000, first.added);
  fs::remove_all(dir);
  return 0;
}
