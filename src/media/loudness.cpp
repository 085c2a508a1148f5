// Loudness of songs and their gain.
#include "media/loudness.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "base/audio.h"
#include "base/files.h"
#include "games/beamng/services.h"
#include "base/text.h"
#include "media/library.h"

namespace ov::media {

// The coefficients are computed from the rate instead of taken from a table for one rate, so songs
// at 44100 and 48000 Hz are weighted alike.
KWeighting kWeighting(int rate) {
  const double fs = rate;
  KWeighting k;
  {
    const double K = std::tan(5284.078578647628 / fs), Q = 0.7071752369554196;
    const double Vh = std::pow(10.0, 0.19999219269866736), Vb = std::pow(Vh, 0.4996667741545416);
    const double a0 = 1 + K / Q + K * K;
    k.shelf = {(Vh + Vb * K / Q + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
               2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
  }
  {
    const double K = std::tan(119.8061151453059 / fs), Q = 0.5003270373238773;
    const double d = 1 + K / Q + K * K;
    k.highPass = {1, -2, 1, 2 * (K * K - 1) / d, (1 - K / Q + K * K) / d};
  }
  return k;
}

// hop_ is a tenth of a second in frames, 4800 at 48000 Hz, and at least 1. Each channel has its
// own filters, since they carry state from sample to sample.
LoudMeter::LoudMeter(int channels, int rate)
    : ch_(channels), rate_(rate), hop_(std::max(1, rate / 10)), f_(size_t(channels), kWeighting(rate)) {
  for (int i = 0; i < channels; i++)
    w_.push_back(channels < 5 || i < 3 ? 1.0 : (channels == 6 && i == 3) ? 0.0 : 1.41);
}

// Takes interleaved samples one by one; c_ says whose turn it is, and a frame counts once its last
// channel is in. The peak is taken before filtering. Each finished tenth goes to subs_ as a sum,
// not a mean, and after 720 seconds of audio further samples are ignored.
void LoudMeter::add(double x) {
  if (full_) return;
  if (std::isfinite(x) && std::fabs(x) > peak_) peak_ = std::fabs(x);
  KWeighting& f = f_[size_t(c_)];
  const double y = f.highPass.step(f.shelf.step(x));
  acc_ += w_[size_t(c_)] * y * y;
  if (++c_ < ch_) return;
  c_ = 0;
  k_++;
  frames_++;
  if (k_ == hop_) {
    subs_.push_back(acc_);
    acc_ = 0;
    k_ = 0;
  }
  if (frames_ >= (long long)rate_ * 720) full_ = true;
}

Loudness LoudMeter::result() const {
  Loudness r;
  r.peak = peak_;
  // Each block spans four tenths and starts one tenth after the last, so ten tenths give 7 blocks;
  // fewer than four tenths give no loudness, only the peak.
  const long n = long(subs_.size()) - 3;
  if (n <= 0) return r;
  auto L = [](double z) { return -0.691 + 10 * std::log10(z); };
  std::vector<double> z(static_cast<size_t>(n));
  for (long i = 0; i < n; i++)
    z[size_t(i)] = (subs_[size_t(i)] + subs_[size_t(i) + 1] + subs_[size_t(i) + 2] + subs_[size_t(i) + 3]) / (4.0 * hop_);
  double sum = 0;
  long cnt = 0;
  for (double v : z)
    if (v > 0 && L(v) > -70) sum += v, cnt++;
  if (cnt == 0) return r;
  // Energies are averaged, not decibels. Blocks at or below the mean less 10 are left out, so
  // quiet passages don't pull the result down: with a mean of -20, only blocks above -30 count.
  const double T = std::max(-70.0, L(sum / double(cnt)) - 10);
  sum = 0, cnt = 0;
  for (double v : z)
    if (v > 0 && L(v) > T) sum += v, cnt++;
  if (cnt == 0) return r;
  r.ok = true;
  r.lufs = L(sum / double(cnt));
  return r;
}

namespace {
// Every sample of the decoder's stream (at most the meter's length) through the meter.
Loudness measureWith(audio::AudioDecoder& r) {
  LoudMeter m(r.channels(), r.rate());
  std::vector<float> buf(size_t(r.channels()) * 8192);
  while (!m.full()) {
    long n = r.read(buf.data(), 8192);
    if (n <= 0) break;
    const size_t samples = size_t(n) * size_t(r.channels());
    for (size_t i = 0; i < samples && !m.full(); i++) m.add(buf[i]);
  }
  return m.result();
}
}  // namespace

Loudness measureWav(std::string_view b) {
  audio::WavReader r;
  if (!r.open(b)) return {};
  return measureWith(r);
}

namespace {
Loudness measureVorbis(std::string_view b) {
  audio::VorbisReader r;
  if (!r.open(b) || r.channels() < 1 || r.channels() > 8 || r.rate() < 8000) return {};
  return measureWith(r);
}
}  // namespace

// Goes by the first bytes, not by a file name. A reader that throws counts as a song that can't be
// measured, like an unknown format.
Loudness measureSong(std::string_view b) {
  try {
    if (b.size() < 4) return {};
    if (b.substr(0, 4) == "OggS") return measureVorbis(b);
    if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WAVE") return measureWav(b);
  } catch (const std::exception&) {
  }
  return {};
}

// Raises a song towards -14 LUFS but never lowers one. At -20 the gain is 10^0.3 = 1.995; a peak
// of 0.5 caps it at 0.841 / 0.5 = 1.682, and rounding down gives 1.68. The result stays within 1
// to 4, never the 0 that musicLoudBackfill takes as not measured.
double loudGain(const Loudness& l) {
  if (!l.ok || !std::isfinite(l.lufs)) return 1;
  double g = std::pow(10.0, (-14 - l.lufs) / 20);
  if (l.peak > 0) g = std::min(g, std::pow(10.0, -0.075) / l.peak);
  g = std::max(1.0, std::min(4.0, g));
  return std::floor(g * 100) / 100;
}

SongGain songLoudness(std::string_view bytes) {
  Loudness l = measureSong(bytes);
  if (!l.ok) return {};
  return {loudGain(l), std::round(l.lufs * 10) / 10};
}

// Tries up to max songs that have no gain yet and returns how many, failures included; 0 tells
// musicLoudTick that none was left to measure. Decoding is slow, so the lock is taken only to read
// the list and again to store each result.
int musicLoudBackfill(const fs::path& gameFolder, int max) {
  const fs::path dir = musicDir(gameFolder);
  MusicLib copy;
  {
    std::scoped_lock l(musicLibMu());
    copy = readMusicLib(dir);
  }
  int handled = 0;
  for (const MusicSong& s : copy.songs) {
    if (handled >= max) break;
    if (s.from != "vorn" || s.gain > 0 || !plainMusicFile(s.file)) continue;
    handled++;
    SongGain g;
    std::error_code ec;
    auto size = fs::file_size(dir / s.file, ec);
    if (!ec && size <= 314572800)
      if (auto bytes = readFile(dir / s.file)) g = songLoudness(*bytes);
    std::scoped_lock l(musicLibMu());
    MusicLib now = readMusicLib(dir);
    const std::string key = lowerText(s.file);
    for (MusicSong& n : now.songs) {
      if (lowerText(n.file) != key) continue;
      // The library may have changed during the measuring, so it was read again. A gain set
      // meanwhile is kept, and a song with another added value is a different one, which must not
      // get this result.
      if (n.gain <= 0 && n.added == s.added) {
        n.gain = g.gain;
        n.lufs = g.lufs;
        try {
          writeMusicLib(dir, now);
        } catch (const std::exception&) {
          // the next pass measures it again
        }
      }
      break;
    }
  }
  return handled;
}

namespace {
std::atomic<int64_t> lastLoudPass{0};
std::atomic<int> loudRunning{0};

// The library file as one look saw it (missing is a look too).
struct LibLook {
  fs::path dir;
  bool there = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const LibLook&) const = default;
};
LibLook lookAtLib(const fs::path& dir) {
  LibLook l{.dir = dir};
  struct stat st {};
  if (::stat((dir / "tags.xml").c_str(), &st) != 0) return l;
  l.there = true;
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.size = st.st_size;
  l.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return l;
}
// The library as a pass that found no song to measure saw it before reading it: while it
// is still that file, a pass would find none again, and the tick starts no task for it.
std::mutex settledMu;
std::optional<LibLook> settled;
}  // namespace

void musicLoudTick(const fs::path& gameFolder, std::chrono::system_clock::time_point now,
                   const std::function<void(std::function<void()>)>& run) {
  if (gameFolder.empty() || beamng::isBeamFallback(gameFolder)) return;
  const int64_t t = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const int64_t last = lastLoudPass.load();
  if (last != 0 && t - last < int64_t(20e9)) return;
  const fs::path dir = musicDir(gameFolder);
  {
    std::scoped_lock l(settledMu);
    if (settled && *settled == lookAtLib(dir)) {
      lastLoudPass.store(t);  // looked at again in 20 s
      return;
    }
  }
  int expect = 0;
  // Lets one pass run at a time. A tick that finds one running leaves lastLoudPass alone, so the
  // next tick may try again at once.
  if (!loudRunning.compare_exchange_strong(expect, 1)) return;
  lastLoudPass.store(t);
  // gameFolder and dir are copied, as the task can outlive the call. Clear's destructor frees the
  // slot on an exception too.
  run([gameFolder, dir] {
    struct Clear {
      ~Clear() { loudRunning.store(0); }
    } clear;
    // Looked at before the pass reads the file: a change made meanwhile then differs from settled
    // and gets a pass, while a look taken afterwards would hide it.
    const LibLook before = lookAtLib(dir);
    const bool none = musicLoudBackfill(gameFolder, 3) == 0;
    std::scoped_lock l(settledMu);
    if (none) settled = before;
    else settled.reset();
  });
}

void musicLoudTick(const fs::path& gameFolder) {
  musicLoudTick(gameFolder, std::chrono::system_clock::now(), [](std::function<void()> pass) {
    std::thread([p = std::move(pass)] { p(); }).detach();
  });
}

}  // namespace ov::media
