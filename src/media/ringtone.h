// The ringtone maker: a music file of the user's decoded to mono 16-bit samples (the
// first 8 minutes), a coarse wave for the page, a cut of 0.5 to 30 s as a mono 44.1 kHz
// WAV with fades, and the ringtones kept in the mod's folders (moved aside and back,
// never replaced).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/http.h"
namespace ov::media {
namespace fs = std::filesystem;

// The one text of every decoding failure.
inline constexpr std::string_view kRtNotAudio = "that file isn't an mp3, wav, ogg or flac file this can read";
inline constexpr int kRtMaxSeconds = 480;

struct rtAudio {
  int rate = 0;
  std::vector<int16_t> samples;
  std::string name;
};

// Interleaved samples of any channel count mixed to mono 16-bit, until 8 minutes exist.
class rtMono {
 public:
  rtMono(int channels, int rate);
  void add(double v);
  // Whole interleaved frames, as add of each sample in turn.
  void addFrames(const float* x, size_t frames);
  bool full() const { return full_; }
  rtAudio take();

 private:
  int channels_, rate_;
  std::vector<int16_t> out_;
  double sum_ = 0;
  int count_ = 0;
  bool full_ = false;
  size_t limit_;
};

// Each throws ov::Error(kRtNotAudio) for bytes it cannot decode.
rtAudio rtDecode(std::string_view bytes, std::string_view name);
rtAudio rtDecodeMP3(std::string_view bytes);
rtAudio rtDecodeOGG(std::string_view bytes);
rtAudio rtDecodeFLAC(std::string_view bytes);
rtAudio rtDecodeWAV(std::string_view bytes);

// cols peak values between 0 and 1 (three decimals).
std::vector<double> rtPeaksOf(const std::vector<int16_t>& samples, int cols);
// The stretch as a whole mono 44.1 kHz WAV; BadErr with the text for the user.
std::string rtClip(const rtAudio& a, double start, double end, double fadeIn, double fadeOut);
// 16-bit mono little-endian samples behind a 44-byte header.
std::string rtWAV(std::string_view pcm, int rate);

fs::path rtDir(const fs::path& game);
fs::path rtRemovedDir(const fs::path& game);

// The upload cache: the newest upload and at most one earlier one, each dropped after
// 30 minutes unused.
std::shared_ptr<const rtAudio> rtGet(const std::string& id);
std::string rtPut(rtAudio a);
// Tests move the cache's clock (nanoseconds since the Unix epoch); nullptr restores it.
void rtSetClock(std::function<int64_t()> nowNanos);

// The ringtone rows of a folder, newest first; empty when it is missing.
nlohmann::json rtList(const fs::path& folder);
void rtMove(const fs::path& from, const fs::path& to, std::string_view file);

struct rtCut {
  double start, end, fadeIn, fadeOut;
};
// start/end NaN when missing or not a number; the fades 0 then.
rtCut rtParams(const std::function<std::string(std::string_view)>& value);

// The routes over a chosen game folder (tests pass their own).
void ringtoneRoutesIn(http::Mux& mux, std::function<fs::path()> gameOf);
}  // namespace ov::media
