/*
 * Turns an uploaded music file into short mono WAV ringtones. The load route picks a decoder,
 * mixes at most 8 minutes down to 16-bit mono and keeps the samples in a small cache under an id.
 * The clip and save routes look that id up and cut the part with the same rtClip. An id can drop
 * out of the cache between the calls, and the page is then told to pick the file again. One mutex
 * guards the cache; the samples are const once stored and are read without it.
 */
#include "media/ringtone.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <nlohmann/json.hpp>

#include "base/audio.h"
#include "base/error.h"
#include "base/files.h"
#include "base/regex.h"
#include "bridge/game_folder.h"
#include "media/services.h"
#include "media/wallpaper.h"
#include "saves/sg_post.h"
#include "saves/slots.h"
#include "shell/config.h"
#include "shell/guards.h"
#include "shell/no_game_folder.h"
#include "shell/reply.h"
namespace ov::media {
using nlohmann::json;
namespace {
// The stem is 1 to 32 letters, digits, underscores or hyphens: no dot or separator fits, so a
// matching name is one plain file directly in its folder. The save route cuts its slug at the same
// 32.
OV_RE(ringRule, R"(^[A-Za-z0-9_\-]{1,32}\.wav$)")

constexpr int kRtOutRate = 44100;
constexpr size_t kRtLoadMax = size_t(200) << 20;
constexpr int64_t kRtUnused = int64_t(30) * 60 * 1'000'000'000;
constexpr std::string_view kRtNoGame = shell::kNoGameFolder;
constexpr std::string_view kRtCantPlay = "That file couldn't be played: use an mp3, wav, ogg or flac music file";

// Rounded half away from zero and clamped; a NaN sample (a float WAV may hold one) is 0.
// Without branches: within the clamp v ± 0.5 is exact, so cutting it toward zero rounds.
inline int16_t rtS16(double v) {
  // NaN is the one value unequal to itself. It has to go before the clamp, which would let it
  // through to a cast that is undefined for it.
  v = v == v ? v : 0.0;
  v = std::min(std::max(v, -32768.0), 32767.0);
  // 2.4 becomes 2.9 and is cut to 2, -2.5 becomes -3.0; the upper limit gives 32767.5, cut to
  // 32767, so the result still fits.
  return int16_t(int(v + (v < 0 ? -0.5 : 0.5)));
}
double rtRound3(double v) { return std::round(v * 1000) / 1000; }

// Whole interleaved frames mixed to mono: the same sums in the same order as
// rtMono::add. Dividing by a power of two is exact, so with 1, 2, 4 or 8 channels the
// division and the scale are one product with the same result.
void rtMix(const float* x, size_t n, int ch, int16_t* o) {
  if (ch == 1) {
    for (size_t f = 0; f < n; f++) o[f] = rtS16(double(x[f]) * 32767);
  } else if (ch == 2) {
    for (size_t f = 0; f < n; f++) o[f] = rtS16((double(x[2 * f]) + double(x[2 * f + 1])) * (32767 / 2.0));
  } else {
    // 4 & 3 is 0, 6 & 5 is 4. For counts like 6 the division has a rounding of its own, so it
    // stays a separate step, as in rtMono::add.
    const bool pow2 = (ch & (ch - 1)) == 0;
    const double scale = 32767.0 / ch;
    for (size_t f = 0; f < n; f++, x += ch) {
      double sum = 0;
      for (int c = 0; c < ch; c++) sum += x[c];
      o[f] = rtS16(pow2 ? sum * scale : sum / ch * 32767);
    }
  }
}

constexpr int kRtReadFrames = 16384;

// Every frame of the opened decoder through the mixer, 16,384 frames a read, until
// 8 minutes are mixed or the stream ends or fails.
rtAudio rtDrain(audio::AudioDecoder& d) {
  if (d.channels() < 1 || d.rate() < 1) throw Error(std::string(kRtNotAudio));
  rtMono m(d.channels(), d.rate());
  std::vector<float> buf(size_t(d.channels()) * kRtReadFrames);
  while (!m.full()) {
    const long n = d.read(buf.data(), kRtReadFrames);
    // An end and a failure are treated alike: what was mixed so far is kept, so a file with a
    // damaged tail still gives its beginning.
    if (n <= 0) break;
    m.addFrames(buf.data(), size_t(n));
  }
  return m.take();
}

// Frames [from, from + count) of a decoder mixed into out; true when exactly those came
// and, with atEnd, the stream ends right after them.
bool rtMixRange(audio::AudioDecoder& d, int64_t from, size_t count, bool atEnd, int16_t* out) {
  if (from > 0 && !d.seek(from)) return false;
  std::vector<float> buf(size_t(d.channels()) * kRtReadFrames);
  for (size_t done = 0; done < count;) {
    const long n = d.read(buf.data(), int(std::min<size_t>(kRtReadFrames, count - done)));
    if (n <= 0) return false;
    rtMix(buf.data(), size_t(n), d.channels(), out + done);
    done += size_t(n);
  }
  // One more frame is asked for to catch a stream longer than its stated length, which would
  // otherwise lose its tail unnoticed.
  return !atEnd || d.read(buf.data(), 1) <= 0;
}

// A stream whose decoder knows its length and seeks exactly is decoded in up to four
// stretches at once, each by a decoder of its own; the samples are the ones a single
// pass gives. Nothing, with first untouched, when the stream is short or has far fewer
// bytes than its length needs (under one for 64 frames: a lying header or silence, so a
// small file never takes 8 minutes of memory at once); nothing, with tried set, when a
// stretch doesn't come out as the length promised (the caller then decodes it anew).
constexpr int64_t kRtPieceMin = int64_t(1) << 20;  // frames; about 24 s at 44.1 kHz
std::optional<rtAudio> rtDrainInPieces(audio::AudioDecoder& first,
                                       const std::function<std::unique_ptr<audio::AudioDecoder>()>& another,
                                       size_t bytes, bool& tried) {
  const int ch = first.channels(), rate = first.rate();
  const int64_t total = first.frames();
  if (ch < 1 || rate < 1 || total <= 0) return std::nullopt;
  const int64_t limit = int64_t(rate) * kRtMaxSeconds;
  const int64_t want = std::min(total, limit);
  const int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
  // Each piece gets at least kRtPieceMin frames: 60 s at 44.1 kHz are 2,646,000 frames and give 2
  // pieces; 4 minutes would give 10 and are held to 4. hardware_concurrency may answer 0, hence
  // the floor of one core.
  const int pieces = int(std::min({int64_t(4), cores, want / kRtPieceMin}));
  if (pieces < 2 || uint64_t(want) / 64 > bytes) return std::nullopt;
  // From here on first gets read, so after a failure it no longer stands at its beginning.
  tried = true;
  rtAudio a;
  a.rate = rate;
  a.samples.resize(size_t(want));
  // char and not bool: vector<bool> packs neighbours into shared storage, and the threads each
  // write their own element without a lock.
  std::vector<char> ok(size_t(pieces), 0);
  auto work = [&](int i) {
    // Neighbours share their bound, so the stretches cover everything once and the threads write
    // into a.samples without a lock. With want 10 and 4 pieces the bounds are 0, 2, 5, 7 and 10.
    const int64_t from = want * i / pieces, to = want * (i + 1) / pieces;
    const bool last = i == pieces - 1;
    try {
      std::unique_ptr<audio::AudioDecoder> own;
      audio::AudioDecoder* d = &first;
      if (i > 0) {
        own = another();
        d = own.get();
      }
      ok[size_t(i)] = d && d->channels() == ch && d->rate() == rate &&
                      rtMixRange(*d, from, size_t(to - from), last && want < limit, a.samples.data() + from);
    } catch (...) {
      ok[size_t(i)] = 0;
    }
  };
  std::vector<std::thread> threads;
  std::vector<int> here{0};
  for (int i = 1; i < pieces; i++) {
    try {
      threads.emplace_back(work, i);
    } catch (const std::system_error&) {
      here.push_back(i);  // no thread to be had: this one does it
    }
  }
  for (int i : here) work(i);
  // work holds references to the locals here, and ok is complete only after the last join.
  for (auto& t : threads) t.join();
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return std::nullopt;
  return a;
}

// One decoder over the bytes: anything it throws is the one decoding error.
template <class Reader, class... Args>
rtAudio rtDecodeWith(std::string_view bytes, Args... args) {
  try {
    auto open = [&]() -> std::unique_ptr<audio::AudioDecoder> {
      auto r = std::make_unique<Reader>(args...);
      if (!r->open(bytes)) return nullptr;
      return r;
    };
    auto r = open();
    if (!r) throw Error(std::string(kRtNotAudio));
    bool tried = false;
    if (auto a = rtDrainInPieces(*r, open, bytes.size(), tried)) return std::move(*a);
    // After a failed try the reader has moved on, so a fresh one starts over. Untried, r is still
    // at its beginning and is used as it is.
    if (tried && !(r = open())) throw Error(std::string(kRtNotAudio));
    return rtDrain(*r);
  } catch (const std::exception&) {
    throw Error(std::string(kRtNotAudio));
  }
}

std::string rtExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const size_t sep = name.find_last_of("/\\");
  // A dot in a folder name isn't an extension: "a.b/song" gives nothing, "Song.MP3" gives ".mp3".
  if (sep != std::string_view::npos && sep > dot) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The cache: entries with the time they were last taken.
struct RtEntry {
  // Shared, so a clip being cut keeps its samples when the entry is dropped meanwhile.
  std::shared_ptr<const rtAudio> audio;
  int64_t used = 0;
};
struct RtCache {
  std::mutex mu;
  std::map<std::string, RtEntry> entries;
  int64_t lastID = 0;
  std::function<int64_t()> clock;
};
RtCache& rtCache() {
  static RtCache c;
  return c;
}
// Call with c.mu held: rtSetClock replaces the clock under that lock.
int64_t rtNow(RtCache& c) {
  if (c.clock) return c.clock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
// Digits come lowest first and are turned round at the end: 36 gives "0", then "1", and so "10".
// The do loop makes 0 come out as "0".
std::string rtBase36(uint64_t v) {
  std::string s;
  do {
    s += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
    v /= 36;
  } while (v);
  return {s.rbegin(), s.rend()};
}

// Anything missing or not a number is 0. A save without an end therefore fails in rtClip as too
// short, while the clip route's rtParams gives NaN and so the other message.
double rtNumber(const json& body, const char* key) {
  if (!body.is_object()) return 0;
  auto it = body.find(key);
  return it != body.end() && it->is_number() ? it->get<double>() : 0;
}
}  // namespace

rtMono::rtMono(int channels, int rate)
    : channels_(std::max(channels, 1)), rate_(rate), limit_(size_t(std::max(rate, 0)) * kRtMaxSeconds) {
  // The whole 8 minutes at once: pages are only taken as samples land in them, and the
  // list is never moved while it grows (that copying cost more than the mixing).
  out_.reserve(limit_);
}

// Gathers one sample a call and writes a mono sample when the frame is complete; a frame broken
// off at the end of the stream is never written.
void rtMono::add(double v) {
  if (full_) return;
  sum_ += v;
  if (++count_ < channels_) return;
  out_.push_back(rtS16(sum_ / channels_ * 32767));
  sum_ = 0;
  count_ = 0;
  if (out_.size() >= limit_) full_ = true;
}

void rtMono::addFrames(const float* x, size_t frames) {
  if (count_ != 0) {  // a frame already begun: one sample at a time
    for (size_t i = 0; i < frames * size_t(channels_); i++) add(x[i]);
    return;
  }
  if (full_) return;
  const size_t n = std::min(frames, limit_ - out_.size());
  const size_t at = out_.size();
  out_.resize(at + n);
  rtMix(x, n, channels_, out_.data() + at);
  if (out_.size() >= limit_) full_ = true;
}

rtAudio rtMono::take() {
  rtAudio a;
  a.rate = rate_;
  a.samples = std::move(out_);
  out_.clear();
  return a;
}

rtAudio rtDecodeMP3(std::string_view b) { return rtDecodeWith<audio::Mp3Reader>(b); }
rtAudio rtDecodeOGG(std::string_view b) { return rtDecodeWith<audio::VorbisReader>(b); }
rtAudio rtDecodeFLAC(std::string_view b) { return rtDecodeWith<audio::FlacReader>(b); }
rtAudio rtDecodeWAV(std::string_view b) { return rtDecodeWith<audio::WavReader>(b, true); }

// The content decides before the name, so a WAV called song.mp3 is read as WAV. An ID3 tag can
// stand before FLAC as well as MP3, so there the .flac ending decides, and that test has to come
// before the MP3 one. Without a tag or an .mp3 ending, MP3 is known by its frame sync, eleven set
// bits, as in FF FB.
rtAudio rtDecode(std::string_view b, std::string_view name) {
  const std::string ext = rtExtension(name);
  auto starts = [&](std::string_view p) { return b.substr(0, p.size()) == p; };
  if (b.size() > 12 && starts("RIFF") && b.substr(8, 4) == "WAVE") return rtDecodeWAV(b);
  if (b.size() > 4 && (starts("fLaC") || (ext == ".flac" && starts("ID3")))) return rtDecodeFLAC(b);
  if (b.size() > 4 && starts("OggS")) return rtDecodeOGG(b);
  if (ext == ".mp3" || (b.size() > 3 && starts("ID3")) ||
      (b.size() > 2 && uint8_t(b[0]) == 0xFF && (uint8_t(b[1]) & 0xE0) == 0xE0))
    return rtDecodeMP3(b);
  throw Error(std::string(kRtNotAudio));
}

std::vector<double> rtPeaksOf(const std::vector<int16_t>& x, int cols) {
  std::vector<double> out(size_t(std::max(cols, 0)), 0.0);
  const size_t n = x.size();
  if (n == 0) return out;
  for (size_t i = 0; i < out.size(); i++) {
    const size_t a = size_t(uint64_t(n) * i / out.size());
    // At least one sample a column, even with more columns than samples: 2 samples over 4 columns
    // are read as 0, 0, 1 and 1.
    const size_t b = std::min(n, std::max(size_t(uint64_t(n) * (i + 1) / out.size()), a + 1));
    int peak = 0;
    for (size_t k = a; k < b; k++) peak = std::max(peak, std::abs(int(x[k])));
    out[i] = rtRound3(peak / 32768.0);
  }
  return out;
}

std::string rtWAV(std::string_view pcm, int rate) {
  std::string w(44, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) w[at + i] = char(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    w[at] = char(v);
    w[at + 1] = char(v >> 8);
  };
  std::memcpy(&w[0], "RIFF", 4);
  put32(4, uint32_t(pcm.size() + 36));
  std::memcpy(&w[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, uint32_t(rate));
  put32(28, uint32_t(rate) * 2);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(&w[36], "data", 4);
  put32(40, uint32_t(pcm.size()));
  w.append(pcm);
  return w;
}

std::string rtClip(const rtAudio& a, double start, double end, double fadeIn, double fadeOut) {
  if (std::isnan(start) || std::isnan(end)) throw BadErr("pick a start and an end");
  const size_t n = a.samples.size();
  const double r = a.rate;
  const double s = std::max(0.0, start);
  // The end is held to the length of the audio, so a part may be asked for past it; d can come out
  // negative and is refused below.
  const double d = std::min(r > 0 ? double(n) / r : 0.0, end) - s;
  if (!(d >= 0.5)) throw BadErr("the part must be at least half a second long");
  // The extra hundredth lets a 30-second part pass when its ends don't subtract to exactly 30.
  if (d > 30.01) throw BadErr("a ringtone can be 30 seconds at most");
  // Each fade gets at most half the part, so the two can't overlap: 10 s asked on a 4 s part
  // becomes 2 s.
  const double fi = std::max(0.0, std::min(std::isnan(fadeIn) ? 0.0 : fadeIn, d / 2));
  const double fo = std::max(0.0, std::min(std::isnan(fadeOut) ? 0.0 : fadeOut, d / 2));
  const size_t N = size_t(std::floor(kRtOutRate * d));
  std::string pcm(N * 2, '\0');
  const double step = r / kRtOutRate, origin = r * s;
  const int16_t* x = a.samples.data();
  for (size_t i = 0; i < N; i++) {
    // The position in the source, multiplied out anew each time so that rounding doesn't build up.
    // For a 22,050 Hz source the step is 0.5, so two output samples are made for each source
    // sample.
    const double p = step * double(i) + origin;
    const double kf = std::floor(p);
    double v = 0;
    if (kf < double(n)) {
      const size_t k = size_t(kf);
      const double f = p - kf;
      // Linear between the neighbours: at 10.25, three quarters of x[10] and one quarter of x[11].
      // The last sample has no right neighbour and stands alone.
      v = k + 1 < n ? (1 - f) * x[k] + f * x[k + 1] : x[k];
    }
    double g = 1;
    const double t = double(i) / kRtOutRate;
    if (fi > 0 && t < fi) g = t / fi;
    const double u = double(N - i) / kRtOutRate;
    if (fo > 0 && u < fo) g = std::min(g, u / fo);
    const uint16_t o = uint16_t(rtS16(v * g));
    pcm[2 * i] = char(o);
    pcm[2 * i + 1] = char(o >> 8);
  }
  return rtWAV(pcm, kRtOutRate);
}

fs::path rtDir(const fs::path& game) { return shell::modDataFolder(game) / "ringtones"; }
fs::path rtRemovedDir(const fs::path& game) { return shell::modDataFolder(game) / "ringtones_removed"; }

std::shared_ptr<const rtAudio> rtGet(const std::string& id) {
  RtCache& c = rtCache();
  std::scoped_lock l(c.mu);
  auto it = c.entries.find(id);
  if (it == c.entries.end()) return nullptr;
  it->second.used = rtNow(c);
  return it->second.audio;
}

std::string rtPut(rtAudio a) {
  auto audio = std::make_shared<const rtAudio>(std::move(a));
  RtCache& c = rtCache();
  std::scoped_lock l(c.mu);
  const int64_t now = rtNow(c);
  // Stale entries go first. The loop after this makes room for the new one, so at most two files
  // are held, and it takes the lowest key; ids come from the time, so that is the oldest upload
  // while they have the same length.
  std::erase_if(c.entries, [&](const auto& e) { return now - e.second.used > kRtUnused; });
  while (c.entries.size() >= 2) c.entries.erase(c.entries.begin());
  // Two uploads within one clock tick still get two ids.
  c.lastID = std::max(now, c.lastID + 1);
  std::string id = rtBase36(uint64_t(c.lastID));
  c.entries[id] = {std::move(audio), now};
  return id;
}

void rtSetClock(std::function<int64_t()> clock) {
  RtCache& c = rtCache();
  std::scoped_lock l(c.mu);
  c.clock = std::move(clock);
}

json rtList(const fs::path& folder) {
  json out = json::array();
  for (const auto& f : studioFiles(folder, ringRule())) {
    std::string shown = f.file.substr(0, f.file.size() - 4);
    std::replace(shown.begin(), shown.end(), '_', ' ');
    // Reckoned from the size alone, for the format rtWAV writes: 441,044 bytes less the 44 of the
    // header, over 88,200 bytes a second, is 5 s.
    const double secs = f.size > 44 ? std::round(double(f.size - 44) / 88200 * 10) / 10 : 0;
    out.push_back({{"file", f.file}, {"name", shown}, {"size", f.size}, {"at", f.at}, {"secs", secs}});
  }
  return out;
}

void rtMove(const fs::path& from, const fs::path& to, std::string_view file) {
  studioMove(from, to, file, ringRule(), "that isn't one of your ringtones");
}

rtCut rtParams(const std::function<std::string(std::string_view)>& value) {
  auto num = [&](std::string_view key) {
    const std::string v = value(key);
    double d = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    // The whole text has to be the number: "1.5x" and an empty value are NaN, which rtClip refuses
    // for start and end and fade turns into 0.
    return v.empty() || ec != std::errc() || p != v.data() + v.size() ? std::nan("") : d;
  };
  auto fade = [&](std::string_view key) {
    const double d = num(key);
    return std::isnan(d) ? 0.0 : d;
  };
  return {num("start"), num("end"), fade("fin"), fade("fout")};
}

// The handlers call gameOf at each request that needs the folder, so a change of game folder takes
// effect without new routes.
void ringtoneRoutesIn(http::Mux& mux, std::function<fs::path()> gameOf) {
  // One byte over the limit may come in, so that a file that is too big can be told from one that
  // just fits.
  http::RouteRule loadRule = shell::postRule(kRtLoadMax + 1);
  loadRule.streamBody = true;  // read here through the limit, so a big file gets the page's answer
  mux.handle(
      "/api/ring/load",
      [](const http::Request& req, http::Response& res) {
        res.setHeader("Content-Type", "application/json");
        std::string body;
        const http::BodyRead got = http::readBody(req, kRtLoadMax + 1, [&](std::string_view piece) {
          body.append(piece);
          return true;
        });
        if (http::bodyFailed(got, res)) return;
        if (got == http::BodyRead::TooLarge || body.size() > kRtLoadMax)
          return shell::writeJSON(res, {{"ok", false}, {"error", "That file is bigger than 200 MB"}});
        if (got != http::BodyRead::Done || body.empty())
          return shell::writeJSON(res, {{"ok", false}, {"error", "The file couldn't be read"}});
        // Only ever a label: anything outside printable ASCII becomes "_".
        std::string name = req.header("X-File-Name");
        for (char& ch : name)
          if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7e) ch = '_';
        if (name.size() > 200) name = name.substr(0, 199) + "…";
        rtAudio a;
        try {
          a = rtDecode(body, name);
        } catch (const std::exception&) {
          // Rate 0 then fails the check below, so a file that can't be decoded gets the same
          // answer as one that is too short.
          a = {};
        }
        // The swap gives the memory back here; clear would keep up to 200 MB through the remaining
        // steps.
        std::string().swap(body);
        if (a.rate < 8000 || a.rate > 192000 || a.samples.size() < size_t(a.rate / 2))
          return shell::writeJSON(res, {{"ok", false}, {"error", std::string(kRtCantPlay)}});
        a.name = std::move(name);
        const double duration = rtRound3(double(a.samples.size()) / a.rate);
        json peaks = rtPeaksOf(a.samples, 1200);
        const int rate = a.rate;
        const std::string id = rtPut(std::move(a));
        shell::writeJSON(res, {{"ok", true},
                               {"id", id},
                               {"duration", duration},
                               {"rate", rate},
                               {"peaks", std::move(peaks)},
                               {"cut", duration >= 479.99}});
      },
      loadRule);
  mux.handle("/api/ring/clip", [](const http::Request& req, http::Response& res) {
    auto a = rtGet(req.queryValue("id"));
    if (!a) return res.text(404, "pick the music file again");
    const rtCut c = rtParams([&](std::string_view k) { return req.queryValue(k); });
    std::string wav;
    try {
      wav = rtClip(*a, c.start, c.end, c.fadeIn, c.fadeOut);
    } catch (const std::exception& e) {
      return res.text(400, e.what());
    }
    res.setHeader("Cache-Control", "no-store");
    res.send("audio/wav", std::move(wav));
  });
  saves::sgPost(mux, "/api/ring/save", [gameOf](const http::Request& req) -> json {
    json b = json::object();
    shell::sgBody(req, b);
    const fs::path game = gameOf();
    if (game.empty()) throw BadErr(std::string(kRtNoGame));
    auto a = rtGet(saves::sgText(b, "id"));
    if (!a) throw BadErr("pick the music file again");
    const std::string slug = wmSlug(saves::sgText(b, "name"), 32);
    if (slug.empty()) throw BadErr("give the ringtone a name (letters and numbers)");
    const std::string wav =
        rtClip(*a, rtNumber(b, "start"), rtNumber(b, "end"), rtNumber(b, "fin"), rtNumber(b, "fout"));
    const fs::path dir = rtDir(game);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !dirExists(dir)) throw BadErr("the ringtones folder couldn't be made");
    const std::string file = slug + ".wav";
    const json exists = {{"ok", false}, {"exists", true}, {"error", "You already have a ringtone with that name"}};
    std::error_code sec;
    const bool overwrite = saves::sgBool(b, "overwrite");
    // symlink_status looks at the link itself, so a link to nowhere also counts as taken.
    if (!overwrite && fs::exists(fs::symlink_status(dir / file, sec))) return exists;
    try {
      if (overwrite) saves::sgWriteAtomic(dir / file, wav);
      else studioPutNew(dir / file, [&](const fs::path& tmp) { writeFileAtomic(tmp, wav); });
    } catch (const BadErr& e) {
      // A name taken after the check above gets the same answer as one found by it.
      if (std::string_view(e.what()) == "exists") return exists;
      throw BadErr("the ringtone couldn't be saved");
    } catch (const std::exception&) {
      throw BadErr("the ringtone couldn't be saved");
    }
    std::string shown = slug;
    std::replace(shown.begin(), shown.end(), '_', ' ');
    return {{"ok", true}, {"file", file}, {"name", shown}};
  });
  mux.handle("/api/ring/mine", [gameOf](const http::Request&, http::Response& res) {
    saves::sgJSONHeaders(res);
    const fs::path game = gameOf();
    if (game.empty()) return shell::writeJSON(res, {{"ok", false}, {"error", std::string(kRtNoGame)}});
    shell::writeJSON(res, {{"ok", true}, {"mine", rtList(rtDir(game))}, {"removed", rtList(rtRemovedDir(game))}});
  });
  mux.handle("/api/ring/file", [gameOf](const http::Request& req, http::Response& res) {
    const fs::path game = gameOf();
    const std::string f = req.queryValue("f");
    // The name is matched before it becomes part of a path; a missing game folder gets the same
    // 404.
    if (game.empty() || !RE2::FullMatch(f, ringRule())) return res.text(404, "404 page not found");
    studioServe(res, rtDir(game) / f, "audio/wav", "no-store");
  });
  studioMoveRoutes(mux, "/api/ring", gameOf, rtDir, rtRemovedDir, rtMove);
}

void ringtoneRoutes(http::Mux& mux) {
  ringtoneRoutesIn(mux, [] { return bridge::sgGame(); });
}
}  // namespace ov::media
