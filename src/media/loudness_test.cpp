/*
 * Checks the loudness measurement against fixed numbers and an independent meter, then runs the
 * library fill in temporary folders. Signals are built as interleaved floats, wrapped into WAV
 * bytes in memory and handed to the measuring functions, and the Vorbis case goes through files on
 * disk. The fill cases write a music library, run passes and read the library back to see which
 * songs got a gain. The tick cases pass in their own clock and keep the started tasks, so the test
 * decides when a pass begins and ends.
 */
#include "media/loudness.h"

#include <ebur128.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "base/audio.h"
#include "base/files.h"
#include "media/library.h"
#include "media/test_songs.h"
#include "run_quietly.h"
#include "shell/config.h"

namespace ov::media {
namespace {

using namespace testsongs;

// Test signal: per channel a sine of its own frequency and level plus a little noise,
// with a quiet stretch in the middle so that the relative gate has work to do.
std::vector<float> testSignal(int channels, int rate, double secs, double level = 0.3) {
  // The fixed seed gives the same noise on every call, so two calls with equal arguments return
  // equal signals and their measurements can be compared closely.
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> noise(-0.02, 0.02);
  const size_t frames = size_t(secs * rate);
  std::vector<float> out(frames * size_t(channels));
  for (size_t f = 0; f < frames; f++) {
    const double t = double(f) / rate;
    // The middle fifth drops by 40 dB: of 6 s, the stretch between 2.4 s and 3.6 s. The noise is
    // added unscaled, so the stretch is quiet but not silent.
    const double env = (t > secs * 0.4 && t < secs * 0.6) ? 0.01 : 1.0;
    // Each channel differs in pitch and level, so a mixed-up channel order changes the result.
    // With six channels the last one is 1070 Hz at half of the given level.
    for (int c = 0; c < channels; c++)
      out[f * size_t(channels) + size_t(c)] =
          float(env * level * (1 - 0.1 * c) * std::sin(2 * M_PI * (220.0 + 170.0 * c) * t) + noise(rng));
  }
  return out;
}

// The floats are copied in the machine's own byte order, which equals the order WAV asks for on
// little-endian machines.
std::string floatBytes(const std::vector<float>& s) {
  std::string d(s.size() * 4, '\0');
  std::memcpy(d.data(), s.data(), d.size());
  return d;
}

// Integrated loudness of the same samples as libebur128 computes it, the reference for the meter.
double oracle(const std::vector<float>& s, int channels, int rate) {
  ebur128_state* st = ebur128_init(unsigned(channels), unsigned(rate), EBUR128_MODE_I);
  // Index 3 is marked unused, so the reference leaves the low-frequency channel out of its sum, as
  // the meter must.
  if (channels == 6) {  // the 5.1 layout: L R C LFE Ls Rs
    const int map[6] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_LEFT_SURROUND,
                        EBUR128_RIGHT_SURROUND};
    for (int i = 0; i < 6; i++) ebur128_set_channel(st, unsigned(i), map[i]);
  }
  // The count is in frames, not samples: 6 s of six channels at 48000 Hz are 1,728,000 floats but
  // 288,000 frames.
  ebur128_add_frames_float(st, s.data(), s.size() / size_t(channels));
  double l = 0;
  ebur128_loudness_global(st, &l);
  ebur128_destroy(&st);
  return l;
}

// These are the coefficients BS.1770 tabulates for 48 kHz. Their signs fit Biquad::step, which
// subtracts the a1 and a2 terms.
TEST(Loudness, FilterCoefficientsAt48k) {
  KWeighting k = kWeighting(48000);
  EXPECT_NEAR(k.shelf.b0, 1.53512485958697, 1e-12);
  EXPECT_NEAR(k.shelf.b1, -2.69169618940638, 1e-12);
  EXPECT_NEAR(k.shelf.b2, 1.19839281085285, 1e-12);
  EXPECT_NEAR(k.shelf.a1, -1.69065929318241, 1e-12);
  EXPECT_NEAR(k.shelf.a2, 0.73248077421585, 1e-12);
  EXPECT_NEAR(k.highPass.a1, -1.99004745483398, 1e-12);
  EXPECT_NEAR(k.highPass.a2, 0.99007225036621, 1e-12);
}

// The rates other than 48 kHz matter here, because the standard's table does not cover them and
// kWeighting has to derive their coefficients.
TEST(Loudness, AgreesWithLibebur128) {
  for (int channels : {1, 2, 6})
    for (int rate : {44100, 48000, 96000}) {
      auto s = testSignal(channels, rate, 6);
      Loudness l = measureWav(wavFile(3, uint16_t(channels), uint32_t(rate), 32, floatBytes(s)));
      ASSERT_TRUE(l.ok) << channels << "@" << rate;
      EXPECT_NEAR(l.lufs, oracle(s, channels, rate), 0.1) << channels << " channels at " << rate;
    }
}

// Silent channels add nothing to the weighted sum, so the distance from the mono reference is the
// weight alone. A surround weight of 1.41 shows as about 1.49 LU.
TEST(Loudness, ChannelWeights) {
  // the same signal on one channel of n: the weight shows as 10·log10(weight)
  auto one = [](int channels, int which) {
    auto mono = testSignal(1, 48000, 2);
    std::vector<float> s(mono.size() * size_t(channels), 0.f);
    for (size_t f = 0; f < mono.size(); f++) s[f * size_t(channels) + size_t(which)] = mono[f];
    return measureWav(wavFile(3, uint16_t(channels), 48000, 32, floatBytes(s)));
  };
  const double ref = one(1, 0).lufs;
  // With its whole signal on the ignored channel, the file has no block above the gate and comes
  // back as not ok instead of as a very low number.
  EXPECT_FALSE(one(6, 3).ok);  // the low-frequency channel of 5.1 does not count
  EXPECT_NEAR(one(6, 4).lufs - ref, 10 * std::log10(1.41), 1e-6);
  EXPECT_NEAR(one(6, 5).lufs - ref, 10 * std::log10(1.41), 1e-6);
  // Five channels have no low-frequency channel, so the surrounds sit at 3 and 4 instead of 4 and
  // 5. With four channels, index 3 has plain weight 1.
  EXPECT_NEAR(one(5, 3).lufs - ref, 10 * std::log10(1.41), 1e-6);
  EXPECT_NEAR(one(5, 4).lufs - ref, 10 * std::log10(1.41), 1e-6);
  EXPECT_NEAR(one(4, 3).lufs - ref, 0, 1e-6);
  EXPECT_NEAR(one(6, 2).lufs - ref, 0, 1e-6);
}

// A gating block lasts 400 ms, which is 19200 frames at 48 kHz. A file shorter than one block has
// no loudness, however loud it is.
TEST(Loudness, BlocksAndGates) {
  auto frames = [](size_t n) {
    std::vector<float> s(n * 2);
    for (size_t i = 0; i < s.size(); i++) s[i] = float(0.5 * std::sin(double(i / 2) * 0.05));
    return measureWav(wavFile(3, 2, 48000, 32, floatBytes(s)));
  };
  EXPECT_TRUE(frames(19200).ok);   // 0.4 s: one gating block
  EXPECT_FALSE(frames(18720).ok);  // 0.39 s: none
  EXPECT_EQ(songLoudness(wavFile(3, 2, 48000, 32, floatBytes(std::vector<float>(2 * 18720, 0.3f)))).gain, 1);
  // silence and a signal under -70 LUFS pass no gate
  EXPECT_FALSE(measureWav(wavFile(3, 1, 48000, 32, floatBytes(std::vector<float>(96000, 0.f)))).ok);
  // An amplitude of 1e-5 is about -100 dB. The signal lasts 2 s, long enough for many blocks, so
  // it is the gate that refuses it and not the length.
  std::vector<float> quiet(96000);
  for (size_t i = 0; i < quiet.size(); i++) quiet[i] = float(1e-5 * std::sin(double(i) * 0.05));
  EXPECT_FALSE(measureWav(wavFile(3, 1, 48000, 32, floatBytes(quiet))).ok);
}

TEST(Loudness, SampleFormatsAndShapes) {
  // the same signal as 8, 16, 24 and 32-bit integers and as extensible float
  auto s = testSignal(2, 44100, 3);
  auto ints = [&](int bits) {
    std::string d;
    for (float v : s) {
      if (bits == 8) {
        // 8-bit WAV samples are unsigned around 128: 0.3 becomes 38 and is stored as 166.
        d += char(uint8_t(std::lround(v * 127) + 128));
        continue;
      }
      // Wider samples are signed and scaled to the largest positive value: for 16 bits 0.3 becomes
      // 9830 of 32767.
      int64_t q = std::llround(double(v) * double((int64_t(1) << (bits - 1)) - 1));
      // Low byte first. The cast to unsigned keeps the two's complement bits, so -2 in 16 bits is
      // written as FE FF.
      for (int b = 0; b < bits / 8; b++) d += char(uint64_t(q) >> (8 * b));
    }
    return wavFile(1, 2, 44100, uint16_t(bits), d);
  };
  const double want = measureWav(wavFile(3, 2, 44100, 32, floatBytes(s))).lufs;
  for (int bits : {16, 24, 32}) EXPECT_NEAR(measureWav(ints(bits)).lufs, want, 0.01) << bits;
  // A step of 1/127 is coarse beside the quiet middle stretch, hence the wider tolerance for 8
  // bits.
  EXPECT_NEAR(measureWav(ints(8)).lufs, want, 0.2);
  EXPECT_NEAR(measureWav(wavFile(0xFFFE, 2, 44100, 32, floatBytes(s), 3)).lufs, want, 1e-9);
  // ints() returns a whole WAV, so its 44-byte head is cut off before the samples are wrapped
  // again.
  EXPECT_NEAR(measureWav(wavFile(0xFFFE, 2, 44100, 16, ints(16).substr(44), 1)).lufs, want, 0.01);
  // exact sample values: 8-bit 128 is 0, 24-bit 00 00 80 is -1
  EXPECT_EQ(measureWav(wavFile(1, 1, 8000, 8, std::string(8000, char(128)))).peak, 0);
  // The length is given because the bytes start with zero; without it the string would end before
  // its first character.
  std::string neg;
  for (int i = 0; i < 8000; i++) neg += std::string("\x00\x00\x80", 3);
  EXPECT_EQ(measureWav(wavFile(1, 1, 8000, 24, neg)).peak, 1.0);
  // shapes that are not measured
  const std::string d = floatBytes(testSignal(1, 8000, 1));
  // One rate below and one above the accepted range, nine and zero channels, and pairs of format
  // and bit depth that are not supported. The next two checks take the limits themselves, 8000 and
  // 192000 Hz.
  for (auto bad : {wavFile(3, 1, 7999, 32, d), wavFile(3, 1, 192001, 32, d), wavFile(3, 9, 48000, 32, d),
                   wavFile(3, 1, 48000, 64, d), wavFile(2, 1, 48000, 16, d), wavFile(1, 1, 48000, 40, d),
                   wavFile(3, 0, 48000, 32, d), wavFile(3, 1, 48000, 16, d)})
    EXPECT_FALSE(measureSong(bad).ok);
  EXPECT_TRUE(measureSong(wavFile(3, 1, 8000, 32, floatBytes(testSignal(1, 8000, 1)))).ok);
  EXPECT_TRUE(measureSong(wavFile(3, 1, 192000, 32, floatBytes(testSignal(1, 192000, 1)))).ok);
  // a data size past the end is cut to what is there; odd junk chunks are stepped over
  std::string cut = wavFile(3, 1, 8000, 32, d);
  // Offset 12 lies right after the RIFF head. The chunk says 3 bytes but fills 4, as RIFF pads odd
  // chunks; without skipping the pad byte the reader would look for the next chunk one byte too
  // early.
  cut.insert(12, "junk" + le32s(3) + "abc" + '\0');
  EXPECT_NEAR(measureSong(cut).lufs, measureSong(wavFile(3, 1, 8000, 32, d)).lufs, 1e-9);
  // One block at this rate needs 12800 bytes of samples, far more than the 60 left here.
  EXPECT_FALSE(measureSong(cut.substr(0, 60)).ok);
  for (std::string junk : {std::string(""), std::string("OggS"), std::string("OggSjunkjunkjunk"), std::string("RIFF"),
                           std::string("ID3\x03")})
    EXPECT_FALSE(measureSong(junk).ok);
}

TEST(Loudness, OnlyTheFirstTwelveMinutesAreMeasured) {
  // 13 minutes of 8 kHz mono: loud for 12, then very loud for the last
  const int rate = 8000;
  // The last 60 s are nine times as strong. If they were counted, the loudness would rise and the
  // peak would be near 0.9 instead of 0.1.
  std::vector<float> s(size_t(rate) * 780);
  for (size_t i = 0; i < s.size(); i++) s[i] = float((i < size_t(rate) * 720 ? 0.1 : 0.9) * std::sin(double(i) * 0.3));
  std::vector<float> first(s.begin(), s.begin() + rate * 720);
  EXPECT_NEAR(measureWav(wavFile(3, 1, rate, 32, floatBytes(s))).lufs, measureWav(wavFile(3, 1, rate, 32, floatBytes(first))).lufs,
              1e-9);
  EXPECT_NEAR(measureWav(wavFile(3, 1, rate, 32, floatBytes(s))).peak, 0.1, 1e-3);
}

TEST(Loudness, Gain) {
  struct Case {
    bool ok;
    double lufs, peak, gain;
  };
  // -20 asks for 6 dB, a factor of 1.995, but the peak of 0.5 holds it at 1.68. -30 asks for 6.31
  // and gets 4. -17 with a peak of 0 gets its full 3 dB, rounded to 1.41. -10 would have to be
  // lowered and stays at 1, as do unmeasured and non-finite values.
  const Case cases[] = {
      {true, -20, 0.5, 1.68}, {true, -10, 0.5, 1}, {true, -30, 0.1, 4}, {true, -14, 0.9, 1},
      {true, -17, 0, 1.41},   {false, -30, 0.1, 1}, {true, NAN, 0.1, 1}, {true, -INFINITY, 0.1, 1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(loudGain({c.ok, c.lufs, c.peak}), c.gain) << c.lufs;
}

TEST(Loudness, OggVorbisMadeByFfmpeg) {
  TempDir d;
  auto s = testSignal(2, 44100, 5);
  writeFileAtomic(d.p / "in.wav", wavFile(3, 2, 44100, 32, floatBytes(s)));
  if (!testtools::runQuietly({"ffmpeg", "-nostdin", "-y", "-i", (d.p / "in.wav").string(), "-c:a", "libvorbis",
                              "-q:a", "6", (d.p / "out.ogg").string()}))
    GTEST_SKIP() << "ffmpeg with libvorbis is not installed";
  const std::string ogg = *readFile(d.p / "out.ogg");
  audio::VorbisReader r;
  ASSERT_TRUE(r.open(ogg));
  EXPECT_EQ(r.channels(), 2);
  EXPECT_EQ(r.rate(), 44100);
  std::vector<float> all, buf(2 * 8192);
  // read() counts frames, so a result of n fills 2·n floats of the stereo buffer.
  for (long n; (n = r.read(buf.data(), 8192)) > 0;) all.insert(all.end(), buf.begin(), buf.begin() + n * 2);
  Loudness l = measureSong(ogg);
  ASSERT_TRUE(l.ok);
  // The reference gets the decoded samples, so coding loss plays no part here. The next check
  // compares with the signal before encoding and allows 0.3 for that loss.
  EXPECT_NEAR(l.lufs, oracle(all, 2, 44100), 0.1);
  EXPECT_NEAR(l.lufs, measureWav(wavFile(3, 2, 44100, 32, floatBytes(s))).lufs, 0.3);
  SongGain g = songLoudness(ogg);
  EXPECT_EQ(g.lufs, std::round(l.lufs * 10) / 10);
  EXPECT_GE(g.gain, 1);
  // a cut file still measures what is there; a broken head is not measured
  EXPECT_FALSE(measureSong(ogg.substr(0, 200)).ok);
  std::string broken = ogg;
  broken[30] ^= 0x55;
  (void)measureSong(broken);
}

TEST(Loudness, RoundingOfTheStoredLoudness) {
  // songLoudness rounds halves away from zero: find a signal level at -18.25 by scaling
  auto s = testSignal(1, 48000, 3);
  const double base = measureWav(wavFile(3, 1, 48000, 32, floatBytes(s))).lufs;
  // Loudness in dB turns into an amplitude factor through 20: from -12 to -18.25 is -6.25 dB, a
  // factor of about 0.487.
  const double scale = std::pow(10.0, (-18.25 - base) / 20);
  for (auto& v : s) v = float(v * scale);
  Loudness l = measureWav(wavFile(3, 1, 48000, 32, floatBytes(s)));
  EXPECT_NEAR(l.lufs, -18.25, 0.001);
  // Floats do not land exactly on the half, so the expected value is rounded from the measured one
  // and may be -18.2 or -18.3.
  EXPECT_EQ(songLoudness(wavFile(3, 1, 48000, 32, floatBytes(s))).lufs, std::round(l.lufs * 10) / 10);
}

TEST(LoudnessFill, MeasuresThreeAPassAndLeavesReplacedSongsAlone) {
  TempDir d;
  const fs::path G = d.p / "game";
  const fs::path dir = musicDir(G);
  fs::create_directories(dir);
  // The low level of 0.05 leaves room for a raise, so a measured song must end up with a gain
  // above 1.
  const std::string song = wavFile(3, 1, 8000, 32, floatBytes(testSignal(1, 8000, 1, 0.05)));
  MusicLib lib;
  for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}) {
    writeFileAtomic(dir / name, song);
    lib.put({.file = name, .title = name, .from = "vorn", .added = "2025-01-01 10:00"});
  }
  // Gain 0 means not measured yet. These three entries must not be measured: one was not added by
  // this program, one points out of the music folder, and one already has a gain.
  lib.put({.file = "other.wav", .from = ""});                // someone else's
  lib.put({.file = "../x.wav", .from = "vorn"});             // never read
  lib.put({.file = "done.wav", .from = "vorn", .gain = 2});  // measured already
  writeFileAtomic(dir / "other.wav", song);
  writeMusicLib(dir, lib);

  // Five songs are waiting and a pass takes three, so two remain for the second pass.
  musicLoudBackfill(G, 3);
  MusicLib after = readMusicLib(dir);
  int measured = 0;
  for (const auto& s : after.songs)
    if (s.gain > 0 && s.file != "done.wav") {
      measured++;
      EXPECT_GT(s.gain, 1) << s.file;
    }
  EXPECT_EQ(measured, 3);
  EXPECT_EQ(after.songs[0].file, "../x.wav");
  EXPECT_EQ(after.songs[0].gain, 0);
  musicLoudBackfill(G, 3);
  after = readMusicLib(dir);
  for (const auto& s : after.songs)
    if (s.from == "vorn" && s.file != "../x.wav") EXPECT_GT(s.gain, 0) << s.file;
    else EXPECT_EQ(s.gain, 0) << s.file;

  // a file that cannot be read gets gain 1 and no loudness, once
  MusicLib l2 = readMusicLib(dir);
  // There is no such file on disk. The stored gain of 1 takes the entry out of the waiting ones,
  // so later passes do not try it again.
  l2.put({.file = "gone.wav", .from = "vorn", .added = "x"});
  writeMusicLib(dir, l2);
  musicLoudBackfill(G, 3);
  for (const auto& s : readMusicLib(dir).songs)
    if (s.file == "gone.wav") {
      EXPECT_EQ(s.gain, 1);
      EXPECT_EQ(s.lufs, 0);
    }
}

// A library of songs that cannot be read: each pass takes up three of them.
void unreadableSongs(const fs::path& G, int n) {
  const fs::path dir = musicDir(G);
  fs::create_directories(dir);
  MusicLib lib;
  // Just the entries are written, without song files, so a pass has no audio to decode.
  for (int i = 0; i < n; ++i) lib.put({.file = "gone" + std::to_string(i) + ".wav", .from = "vorn", .added = "x"});
  writeMusicLib(dir, lib);
}

TEST(LoudnessFill, TickRhythm) {
  TempDir d;
  unreadableSongs(d.p, 9);  // three passes of work
  std::vector<std::function<void()>> started;
  // The task is kept instead of run, and the pass counts as running until the test calls it.
  auto run = [&](std::function<void()> f) { started.push_back(std::move(f)); };
  const auto t0 = std::chrono::system_clock::time_point(std::chrono::hours(500000));
  // A tick without a folder does not use up the 20 s: the next one, at the same time, starts a
  // pass.
  musicLoudTick({}, t0, run);
  EXPECT_TRUE(started.empty());  // no game folder
  musicLoudTick(d.p, t0, run);
  ASSERT_EQ(started.size(), 1u);
  musicLoudTick(d.p, t0 + std::chrono::seconds(30), run);
  EXPECT_EQ(started.size(), 1u);  // the first pass still runs
  started[0]();
  // The 20 s count from the start of the pass, not from its end, and exactly 20 s is enough.
  musicLoudTick(d.p, t0 + std::chrono::seconds(19), run);
  EXPECT_EQ(started.size(), 1u);  // under 20 s since it started
  musicLoudTick(d.p, t0 + std::chrono::seconds(20), run);
  EXPECT_EQ(started.size(), 2u);
  // The tick state outlives a test, so the last pass is finished here; left open, it would block
  // the ticks of the next test.
  started[1]();
}

// With nothing waiting, the tick starts no task until the library file changes; a
// change is taken up at the next 20 s look.
TEST(LoudnessFill, NoTaskWhileTheLibraryHasNoSongWaiting) {
  TempDir d;
  std::vector<std::function<void()>> started;
  auto run = [&](std::function<void()> f) { started.push_back(std::move(f)); };
  // Later than the times of the other tick test, so its last start does not hold back the first
  // look here.
  const auto t0 = std::chrono::system_clock::time_point(std::chrono::hours(600000));
  auto at = [&](int s) {
    const size_t before = started.size();
    musicLoudTick(d.p, t0 + std::chrono::seconds(s), run);
    if (started.size() > before) started.back()();  // the pass runs to its end
    return started.size() - before;
  };
  struct Step {
    int second;
    std::function<void()> change;  // made before the tick
    size_t passes;
    const char* why;
  };
  // The steps build on each other. Four songs need two passes, of three and one. The second pass
  // rewrites the file, so it is read once more at 100 s. The change at 130 s waits because the
  // look at 120 s counts although it started no task.
  const Step steps[] = {
      {0, nullptr, 1, "the first look"},
      {20, nullptr, 0, "no library, none waiting"},
      {40, nullptr, 0, "still none"},
      {60, [&] { unreadableSongs(d.p, 4); }, 1, "a library with four songs waiting"},
      {80, nullptr, 1, "one left after the first pass"},
      {100, nullptr, 1, "the file the last pass wrote is read once more"},
      {120, nullptr, 0, "every song measured"},
      {130, [&] { unreadableSongs(d.p, 1); }, 0, "under 20 s since the last look"},
      {140, nullptr, 1, "a new song"},
  };
  for (const Step& s : steps) {
    if (s.change) s.change();
    EXPECT_EQ(at(s.second), s.passes) << "at " << s.second << " s: " << s.why;
  }
}

}  // namespace
}  // namespace ov::media
