// Integrated loudness (K-weighting and the two-stage gate of BS.1770 / EBU R 128) and
// the playback gain toward -14 LUFS that only ever raises a song, with the fill of
// songs that have no gain yet.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>
namespace ov::media {

struct Biquad {  // transposed direct form II
  double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
  double step(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};
struct KWeighting {
  Biquad shelf, highPass;
};
KWeighting kWeighting(int rate);

struct Loudness {
  bool ok = false;
  double lufs = 0, peak = 0;
};

class LoudMeter {
 public:
  LoudMeter(int channels, int rate);
  void add(double x);  // the next interleaved sample, full scale ±1
  bool full() const { return full_; }  // 720 s taken: further samples are ignored
  Loudness result() const;

 private:
  int ch_, rate_, hop_;
  std::vector<double> w_;
  std::vector<KWeighting> f_;
  int c_ = 0;
  long k_ = 0;
  long long frames_ = 0;
  double acc_ = 0;
  std::vector<double> subs_;
  double peak_ = 0;
  bool full_ = false;
};

// Ogg Vorbis or WAV in memory; anything else, or a decoder fault, is not measured.
Loudness measureSong(std::string_view bytes);
Loudness measureWav(std::string_view bytes);
double loudGain(const Loudness& l);
struct SongGain {
  double gain = 1, lufs = 0;  // lufs rounded to tenths; 1 and 0 when not measured
};
SongGain songLoudness(std::string_view bytes);

// One fill pass: at most max songs added by this program without a gain are measured.
// Returns how many songs it took up (0: none was waiting).
int musicLoudBackfill(const std::filesystem::path& gameFolder, int max);
// The throttled start of a pass (at most one running, 20 s apart) in a task of its own;
// none while the library is the file a pass that found no song waiting read.
// `now` and `run` are for tests: the clock, and how the pass is started.
void musicLoudTick(const std::filesystem::path& gameFolder);
void musicLoudTick(const std::filesystem::path& gameFolder, std::chrono::system_clock::time_point now,
                   const std::function<void(std::function<void()>)>& run);
}  // namespace ov::media
