/*
 * Drives the ringtone code from raw bytes to HTTP replies: mixing, decoding, peaks, cutting, the
 * WAV header, the upload cache, and last the routes, which use the same functions together. Small
 * inputs are built in memory and compared with values worked out by hand. Real encoded files come
 * from sox and ffmpeg and are compared with ffmpeg's decode or with a plain single pass of the
 * reader, and those tests skip when a tool is missing. The cache and its clock are shared by the
 * whole process, so an id from one upload stays usable in later calls of a test, and a test that
 * moves the clock has to put it back.
 */
#include "media/ringtone.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/audio.h"
#include "base/error.h"
#include "base/files.h"
#include "base/route_test_util.h"
#include "media/test_songs.h"
#include "platform/test_env.h"
#include "shell/config.h"
#include "run_quietly.h"
namespace ov::media {
namespace {
using http::testing::serveCall;
using nlohmann::json;
using testsongs::le16s;
using testsongs::le32s;
using testsongs::wavFile;

// Goes through uint16_t so that a negative sample keeps its two's complement bits: -2 becomes the
// bytes FE FF.
std::string s16(const std::vector<int16_t>& v) {
  std::string b;
  for (int16_t x : v) b += le16s(uint16_t(x));
  return b;
}
// A 16-bit mono WAV of n samples at rate: a ramp, so a cut shows where it read.
std::string monoWav(size_t n, uint32_t rate = 44100) {
  std::string data(n * 2, '\0');
  for (size_t i = 0; i < n; i++) {
    // Climbs by 7 a sample and wraps below 20000, so it never turns negative: index 2857 holds
    // 19999 and index 2858 holds 6.
    const uint16_t v = uint16_t(int16_t((i * 7) % 20000));
    // Low byte first, as WAV stores its samples.
    data[2 * i] = char(v);
    data[2 * i + 1] = char(v >> 8);
  }
  return wavFile(1, 1, rate, 16, data);
}
rtAudio audioOf(std::vector<int16_t> x, int rate) {
  rtAudio a;
  a.rate = rate;
  a.samples = std::move(x);
  return a;
}
std::vector<int16_t> samplesOfWav(const std::string& wav) {
  std::vector<int16_t> out;
  // Skips the 44-byte header and drops an odd last byte. The uint8_t casts matter: where char is
  // signed, a low byte of 0x80 or more would otherwise fill the high byte with ones.
  for (size_t i = 44; i + 1 < wav.size(); i += 2) out.push_back(int16_t(uint16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8)));
  return out;
}
// Creates the missing folders first and replaces the whole of an existing file, which lets a test
// change a ringtone behind the routes' back.
void putBytes(const fs::path& p, const std::string& b) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
}

// A frame is the average of its channels times 32767, rounded and then clamped to 16 bits. It is
// written only when its last channel arrives, so take drops a begun frame.
TEST(RtMono, MixesRoundsAndStopsAtEightMinutes) {
  rtMono st(2, 8000);
  st.add(1.0), st.add(-1.0);     // a stereo frame of +1 and −1
  st.add(0.5), st.add(0.5);      // 16383.5 rounds away from zero
  st.add(1.0);                   // half a frame is never written
  EXPECT_EQ(st.take().samples, (std::vector<int16_t>{0, 16384}));

  // Because the scale is 32767, -1.0 gives -32767 and not -32768. Only input beyond full scale
  // reaches the lower end: -2.0 gives -65534, which is clamped to -32768.
  rtMono mono(1, 8000);
  for (double v : {1.0, -1.0, -32768.0 / 32768, 2.0, -2.0}) mono.add(v);
  EXPECT_EQ(mono.take().samples, (std::vector<int16_t>{32767, -32767, -32767, 32767, -32768}));

  // Whole frames at once give what the samples one by one give, a begun frame included.
  std::vector<float> x;
  // Every seventh value has a peak of 1.2 instead of 0.9, so some go past full scale and the clamp
  // is compared too: index 14 is about -1.07.
  for (int i = 0; i < 3000; i++) x.push_back(float(std::sin(i * 0.37) * (i % 7 ? 0.9 : 1.2)));
  rtMono one(3, 8000), frames(3, 8000);
  for (float v : x) one.add(v);
  // 500 frames of 3 channels use up x[0] to x[1499]. The single add then leaves one channel
  // pending, so the next addFrames has to finish that frame before starting its own. Its 1497
  // values end at x[2997], and the last two adds complete frame 1000.
  frames.addFrames(x.data(), 500);
  frames.add(x[1500]);
  frames.addFrames(x.data() + 1501, 499);  // begins inside a frame
  frames.add(x[2998]);
  frames.add(x[2999]);
  EXPECT_EQ(one.take().samples, frames.take().samples);

  // The channel counts with a mixing path of their own give what add gives too.
  for (int ch : {1, 2, 4, 5, 6, 8}) {
    // Both mixers get the same values, so a difference can only come from the way addFrames sums
    // this channel count.
    rtMono byOne(ch, 8000), whole(ch, 8000);
    for (float v : x) byOne.add(v);
    whole.addFrames(x.data(), x.size() / size_t(ch));
    for (size_t i = x.size() / size_t(ch) * size_t(ch); i < x.size(); i++) whole.add(x[i]);
    EXPECT_EQ(byOne.take().samples, whole.take().samples) << ch << " channels";
  }

  rtMono full(3, 8000);
  // Feeds ten frames more than the limit of 8000 × 480 = 3,840,000. The surplus must be ignored,
  // not appended.
  for (size_t i = 0; i < size_t(3) * 8000 * 480 + 30; i++) full.add(0.25);
  EXPECT_TRUE(full.full());
  rtAudio a = full.take();
  EXPECT_EQ(a.samples.size(), size_t(8000) * 480);
  EXPECT_EQ(a.rate, 8000);
}

TEST(RtDecodeWAV, LayoutsAndRefusals) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<int16_t> want;  // empty: refused
  };
  // Format 0xFFFE is WAVE_FORMAT_EXTENSIBLE, whose real format sits in the subformat field, here 1
  // for PCM. The sample -32768 reads as -1.0 and so comes back as -32767.
  std::string ext16 = wavFile(0xFFFE, 1, 8000, 16, le16s(uint16_t(-32768)) + le16s(16384), 1);
  std::string f32 = wavFile(3, 1, 8000, 32, le32s(0x3F000000) + le32s(0xBF800000));  // 0.5, −1.0
  // The fmt chunk is one byte short of the 16 that plain PCM needs. The extra zero is the pad byte
  // RIFF puts after a chunk of odd size, so the data chunk still begins where a reader looks for
  // it.
  std::string shortFmt = "RIFF" + le32s(0) + "WAVEfmt " + le32s(15) + std::string(15, '\1') + '\0' + "data" + le32s(2) + "ab";
  std::string hugeData = wavFile(1, 1, 8000, 16, le16s(100) + le16s(200));
  // The two samples take the last 4 bytes, so the chunk's size field is the 4 bytes before them.
  hugeData.replace(hugeData.size() - 8, 4, le32s(0xFFFFFFFF));  // data size runs past the end: cut
  // A second data chunk follows the first, and the samples of the later one are expected.
  std::string twoData = wavFile(1, 1, 8000, 16, le16s(5)) + "data" + le32s(2) + le16s(9);
  // Wanted values follow from the mixer's scale. In 8 bits the middle is 128, so 255 is 127/128
  // and gives 32511. In 24 bits 0x400000 is 0.5, which gives 16383.5 and rounds to 16384. The
  // stereo case averages 1000 and 3000 to 2000, and its lone 7 is half a frame and is dropped.
  const Case cases[] = {
      {"8-bit", wavFile(1, 1, 8000, 8, std::string{char(0), char(128), char(255)}), {-32767, 0, 32511}},
      {"16-bit stereo", wavFile(1, 2, 8000, 16, le16s(1000) + le16s(3000) + le16s(7)), {2000}},
      {"24-bit", wavFile(1, 1, 8000, 24, std::string{'\0', '\0', char(0x40)}), {16384}},
      {"32-bit", wavFile(1, 1, 8000, 32, le32s(0xC0000000)), {-16384}},
      {"float", f32, {16384, -32767}},
      {"extensible", ext16, {-32767, 16384}},
      {"data past the end", hugeData, {100, 200}},
      {"float NaN and infinities", wavFile(3, 1, 8000, 32, le32s(0x7FC00000) + le32s(0x7F800000) + le32s(0xFF800000)), {0, 32767, -32768}},
      {"last data chunk", twoData, {9}},
      {"15-byte fmt", shortFmt, {}},
      {"9 channels", wavFile(1, 9, 8000, 16, std::string(36, '\0')), {}},
      {"7999 Hz", wavFile(1, 1, 7999, 16, le16s(1)), {}},
      {"192001 Hz", wavFile(1, 1, 192001, 16, le16s(1)), {}},
      {"64-bit float", wavFile(3, 1, 8000, 64, std::string(8, '\0')), {}},
      {"A-law", wavFile(6, 1, 8000, 8, "a"), {}},
      {"5 bytes a sample", wavFile(1, 1, 8000, 40, std::string(5, '\0')), {}},
      {"no data", wavFile(1, 1, 8000, 16, "").substr(0, 36), {}},
  };
  for (const auto& c : cases) {
    if (c.want.empty()) {
      EXPECT_THROW(rtDecodeWAV(c.file), Error) << c.what;
      continue;
    }
    rtAudio a = rtDecodeWAV(c.file);
    EXPECT_EQ(a.samples, c.want) << c.what;
    EXPECT_EQ(a.rate, 8000) << c.what;
  }
  // The loop has already required this file to throw, so only the text of the error is looked at
  // here.
  try {
    rtDecodeWAV(shortFmt);
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), std::string(kRtNotAudio));
  }
}

// ffmpeg's own decode of a file, mixed to mono 16-bit: the oracle.
std::vector<int16_t> ffmpegMono(const fs::path& in, const fs::path& out) {
  // Writes headerless little-endian samples. An empty result means that ffmpeg failed, which the
  // caller has to tell apart from a real decode.
  if (!testtools::runQuietly({"ffmpeg", "-nostdin", "-y", "-i", in.string(), "-ac", "1", "-f", "s16le", out.string()}))
    return {};
  const std::string b = *readFile(out);
  std::vector<int16_t> v(b.size() / 2);
  // Copies the bytes as they are, which gives the right samples only on a little-endian machine.
  std::memcpy(v.data(), b.data(), v.size() * 2);
  return v;
}
// Signal to noise in decibels over the length both share; a difference in length has to be checked
// separately. 60 dB means that the error has a millionth of the signal's power. Identical input
// would divide by zero and gets 200 instead.
double snrDB(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
  double sig = 0, err = 0;
  for (size_t i = 0; i < std::min(ref.size(), got.size()); i++) {
    sig += double(ref[i]) * ref[i];
    err += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
  }
  return err == 0 ? 200 : 10 * std::log10(sig / err);
}

// Gives each test a temporary folder of its own, where sources, encoded files and raw decodes lie
// side by side.
struct MadeAudio : ::testing::Test {
  platform::testing::TempDir dir;
  // A 3 s stereo tone of two frequencies made by sox; false when the tools are missing.
  bool make(const std::string& name, std::vector<std::string> encode) {
    // The source is made once per test, and later calls encode the same tone again. That keeps the
    // formats of one test comparable.
    const fs::path src = dir.path() / "src.wav";
    if (!fs::exists(src) &&
        !testtools::runQuietly({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", src.string(), "synth", "3", "sine",
                                "440", "sine", "660", "gain", "-6"}))
      return false;
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-i", src.string()};
    argv.insert(argv.end(), encode.begin(), encode.end());
    argv.push_back((dir.path() / name).string());
    return testtools::runQuietly(argv);
  }
  std::string bytes(const std::string& name) { return *readFile(dir.path() / name); }
};

// Lossless formats must match ffmpeg in length and to within one step, which leaves room for a
// different rounding in the mix. Lossy ones may differ by up to 2000 samples in length and are
// judged by their noise.
TEST_F(MadeAudio, EveryFormatAgainstFfmpeg) {
  struct Case {
    std::string file;
    std::vector<std::string> encode;
    bool lossless;
  };
  const Case cases[] = {
      {"a.wav", {"-c:a", "pcm_s16le"}, true},
      {"a24.wav", {"-c:a", "pcm_s24le"}, true},
      {"af.wav", {"-c:a", "pcm_f32le"}, true},
      {"a.flac", {"-c:a", "flac"}, true},
      {"a.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, false},
      {"a.ogg", {"-c:a", "libvorbis", "-q:a", "6"}, false},
  };
  for (const auto& c : cases) {
    // The skip leaves the whole test, so formats after the first missing encoder aren't checked
    // either.
    if (!make(c.file, c.encode)) GTEST_SKIP() << "sox or ffmpeg with " << c.encode[1] << " is missing";
    const auto ref = ffmpegMono(dir.path() / c.file, dir.path() / (c.file + ".raw"));
    ASSERT_FALSE(ref.empty()) << c.file;
    rtAudio a = rtDecode(bytes(c.file), c.file);
    EXPECT_EQ(a.rate, 44100) << c.file;
    if (c.lossless) {
      // Has to stop the test on a mismatch, because the loop below indexes a.samples by the length
      // of ref.
      ASSERT_EQ(a.samples.size(), ref.size()) << c.file;
      int worst = 0;
      for (size_t i = 0; i < ref.size(); i++) worst = std::max(worst, std::abs(a.samples[i] - ref[i]));
      EXPECT_LE(worst, 1) << c.file;
    } else {
      EXPECT_NEAR(double(a.samples.size()), double(ref.size()), 2000) << c.file;
      EXPECT_GE(snrDB(ref, a.samples), 60) << c.file;
    }
  }
}

TEST_F(MadeAudio, DecoderChoiceAndBrokenFiles) {
  if (!make("a.mp3", {"-c:a", "libmp3lame"}) || !make("a.flac", {"-c:a", "flac"}) ||
      !make("a.ogg", {"-c:a", "libvorbis"}) || !make("a.wav", {"-c:a", "pcm_s16le"}))
    GTEST_SKIP() << "sox or ffmpeg is missing";
  const std::string mp3 = bytes("a.mp3"), flac = bytes("a.flac"), ogg = bytes("a.ogg"), wav = bytes("a.wav");
  // An MP3 with junk in front has no frame sync at its start: only its name says MP3.
  std::string junkMp3 = std::string(300, 'x') + mp3;
  // Where the encoder began the file with an ID3 tag, its mark is spoilt, so that a tag can't give
  // the format away behind the junk.
  if (junkMp3.substr(300, 3) == "ID3") junkMp3[300] = 'y';
  // ID3 in front of FLAC: FLAC only by the name.
  const std::string id3 = std::string("ID3\x04\0\0\0\0\0\0", 10);
  // The choice goes by content first and by name second: WAV and Ogg bytes decode even when called
  // .mp3. The extension counts in any case, but only in the last part of the path, so a folder
  // called dir.mp3 behind either kind of slash doesn't help.
  struct Case {
    const char* name;
    std::string bytes;
    bool decodes;
  } cases[] = {
      {"song.MP3", junkMp3, true},
      {"song", junkMp3, false},
      {"dir.mp3/song", junkMp3, false},
      {"dir.mp3\\song", junkMp3, false},
      {"a.flac", id3 + flac, true},
      {"a.FLAC", flac, true},
      {"misnamed.mp3", wav, true},
      {"misnamed.mp3", ogg, true},
      {"a.ogg", ogg.substr(0, 30), false},
      {"a.flac", flac.substr(0, 30), false},
      {"a.mp3", mp3.substr(0, 3), false},
      {"a.wav", wav.substr(0, 13), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    if (!c.decodes) {
      try {
        rtAudio a = rtDecode(c.bytes, c.name);
        // A decoder may find nothing to play in a cut file rather than refuse it.
        EXPECT_LT(a.samples.size(), size_t(1000)) << c.name;
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), std::string(kRtNotAudio)) << c.name;
      }
      continue;
    }
    // Three seconds at 44.1 kHz are 132,300 samples; the margin of 3000 covers what an MP3 encoder
    // adds around the sound.
    EXPECT_NEAR(double(rtDecode(c.bytes, c.name).samples.size()), 3 * 44100, 3000) << c.name;
  }
  // Cut short anywhere, each format gives what it could read or the one error.
  for (const std::string* f : {&mp3, &flac, &ogg, &wav})
    for (size_t cut : {f->size() / 2, f->size() - 1, size_t(200)}) {
      try {
        EXPECT_LE(rtDecode(f->substr(0, cut), "x").samples.size(), size_t(3 * 44100 + 2000));
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), std::string(kRtNotAudio));
      }
    }
}

// One pass of a decoder through the mixer, 16,384 frames a read: what a long file split
// into stretches decoded at once must equal, sample for sample.
template <class Reader>
std::vector<int16_t> onePass(const std::string& bytes) {
  Reader r;
  // Channel count and rate are only asked for after a successful open, since the mixer and the
  // buffer are sized by them.
  if (!r.open(bytes)) return {};
  rtMono m(r.channels(), r.rate());
  std::vector<float> buf(size_t(r.channels()) * 16384);
  // Tests full before reading, so nothing more is decoded once 8 minutes exist. A result of zero
  // or less ends the pass.
  for (long n; !m.full() && (n = r.read(buf.data(), 16384)) > 0;) m.addFrames(buf.data(), size_t(n));
  return m.take().samples;
}
// FLAC's header with another total length (36 bits from byte 21), as a lying file has.
std::string withFlacTotal(std::string flac, uint64_t total) {
  // The upper half of byte 21 belongs to the sample size and is kept; the lower half holds the top
  // 4 bits of the total. The other 32 bits follow, high byte first: 2,746,000 is 0x29E690 and is
  // stored as 00 29 E6 90.
  flac[21] = char((uint8_t(flac[21]) & 0xF0) | ((total >> 32) & 0x0F));
  for (int i = 0; i < 4; i++) flac[22 + i] = char(total >> (24 - 8 * i));
  return flac;
}

TEST_F(MadeAudio, LongFilesDecodeInStretchesAsInOnePass) {
  const fs::path noise = dir.path() / "noise.wav", slow = dir.path() / "slow.wav";
  // 60 s of stereo noise at 44.1 kHz; 9 minutes of 5.1 at 8 kHz (the 8-minute cut).
  if (!testtools::runQuietly({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", noise.string(), "synth", "60",
                              "pinknoise", "sine", "440", "gain", "-3"}) ||
      !testtools::runQuietly({"sox", "-n", "-r", "8000", "-b", "16", "-c", "6", slow.string(), "synth", "540",
                              "sine", "300", "pinknoise", "sine", "500", "gain", "-6"}))
    GTEST_SKIP() << "sox is missing";
  // Encodes like make, but from a source given by the caller, as this test has two.
  auto encode = [&](const fs::path& src, const std::string& name, std::vector<std::string> args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-i", src.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back((dir.path() / name).string());
    return testtools::runQuietly(argv);
  };
  if (!encode(noise, "long.ogg", {"-c:a", "libvorbis", "-q:a", "4"}) || !encode(noise, "long.flac", {"-c:a", "flac"}) ||
      !encode(slow, "slow.flac", {"-c:a", "flac"}) || !encode(slow, "slow.ogg", {"-c:a", "libvorbis"}))
    GTEST_SKIP() << "ffmpeg with libvorbis or flac is missing";
  const std::string flac = bytes("long.flac");
  const uint64_t frames = uint64_t(44100) * 60;
  // The 9-minute files hold 4,320,000 frames, of which 3,840,000 are kept. The two changed headers
  // claim 100,000 frames too many or too few, and still the frames really present must come out.
  struct Case {
    const char* what;
    std::string file;
    size_t want;
  } cases[] = {
      {"ogg", bytes("long.ogg"), frames},
      {"flac", flac, frames},
      {"5.1 flac of 9 minutes", bytes("slow.flac"), size_t(8000) * 480},
      {"5.1 ogg of 9 minutes", bytes("slow.ogg"), size_t(8000) * 480},
      {"flac claiming more", withFlacTotal(flac, frames + 100000), frames},
      {"flac claiming less", withFlacTotal(flac, frames - 100000), frames},
  };
  for (const auto& c : cases) {
    const bool ogg = c.file.substr(0, 4) == "OggS";
    const auto want = ogg ? onePass<audio::VorbisReader>(c.file) : onePass<audio::FlacReader>(c.file);
    // Checks the reference first: onePass returns nothing when the file can't be opened, and an
    // empty reference would prove nothing.
    ASSERT_EQ(want.size(), c.want) << c.what;
    const rtAudio got = ogg ? rtDecodeOGG(c.file) : rtDecodeFLAC(c.file);
    EXPECT_TRUE(got.samples == want) << c.what;
  }
}

TEST(RtDecode, TenMinutesStopAtEight) {
  // 600 s go in, and 44100 × 480 = 21,168,000 samples may come out.
  rtAudio a = rtDecode(monoWav(size_t(44100) * 600), "long.wav");
  EXPECT_EQ(a.samples.size(), size_t(21'168'000));
}

TEST(RtPeaksOf, Columns) {
  EXPECT_EQ(rtPeaksOf({}, 3), (std::vector<double>{0, 0, 0}));
  // Each column covers two samples and keeps the largest magnitude. -32768 counts as exactly 1,
  // though its positive value doesn't fit 16 bits, and 3277/32768 = 0.100006 becomes 0.1.
  EXPECT_EQ(rtPeaksOf({-32768, 16384, 100, -3277}, 2), (std::vector<double>{1, 0.1}));
  EXPECT_EQ(rtPeaksOf({16, 0, 32767}, 3), (std::vector<double>{0, 0, 1}));  // 16/32768 = 0.00049 → 0
  std::vector<int16_t> five(500);
  for (size_t i = 0; i < five.size(); i++) five[i] = int16_t(i * 60);
  // With more columns than samples, neighbouring columns repeat a sample. Column c shows sample c
  // × 500 / 1200 rounded down: column 2 shows sample 0, and column 3 shows sample 1, whose value
  // 60 gives 0.002.
  auto p = rtPeaksOf(five, 1200);
  ASSERT_EQ(p.size(), 1200u);
  for (size_t c = 0; c < p.size(); c++) ASSERT_EQ(p[c], std::round(double(c * 500 / 1200 * 60) / 32768 * 1000) / 1000) << c;
}

TEST(RtClip, LengthsAndRefusals) {
  const rtAudio ten = audioOf(std::vector<int16_t>(size_t(44100) * 40, 1000), 44100);
  // Limits are applied before the length is judged: a start of -3 becomes 0, and an end of 99
  // becomes 40, which leaves 5 s or 220,500 samples. An end before the start gets the same text as
  // a part that is too short. The 30 s maximum has a little slack, so 30.005 s passes and 30.02 s
  // doesn't.
  struct Case {
    double start, end;
    size_t samples;  // 0: refused with err
    const char* err;
  } cases[] = {
      {NAN, 3, 0, "pick a start and an end"},
      {1, NAN, 0, "pick a start and an end"},
      {2, 2.4, 0, "the part must be at least half a second long"},
      {5, 1, 0, "the part must be at least half a second long"},
      {-3, 0.5, 22050, nullptr},
      {35, 99, 220500, nullptr},  // the end is cut to the length
      {0, 30.005, 1323220, nullptr},
      {0, 30, 1323000, nullptr},
      {0, 30.02, 0, "a ringtone can be 30 seconds at most"},
  };
  for (const auto& c : cases) {
    if (c.err) {
      try {
        rtClip(ten, c.start, c.end, 0, 0);
        // Reached only when rtClip accepts a cut it should have refused.
        ADD_FAILURE() << c.start << ".." << c.end;
      } catch (const BadErr& e) {
        EXPECT_EQ(e.what(), std::string(c.err)) << c.start << ".." << c.end;
      }
      continue;
    }
    const std::string wav = rtClip(ten, c.start, c.end, 0, 0);
    EXPECT_EQ(wav.size(), 44 + 2 * c.samples) << c.start << ".." << c.end;
  }
  EXPECT_EQ(rtClip(ten, 0, 30, 0, 0).size(), 2'646'044u);
}

TEST(RtClip, ReadsTheSourceWithFadesAndResampling) {
  // A ramp at 22,050 Hz: output sample i reads source position i/2.
  std::vector<int16_t> ramp(22050 * 4);
  // Alternating 100 and 300 makes the read position visible: a whole index gives one of the two,
  // and a half index gives 200.
  for (size_t i = 0; i < ramp.size(); i++) ramp[i] = int16_t(i % 2 ? 300 : 100);
  auto x = samplesOfWav(rtClip(audioOf(ramp, 22050), 1, 3, 0, 0));
  ASSERT_EQ(x.size(), 88200u);
  EXPECT_EQ(x[0], 100);  // source index 22050 (even)
  EXPECT_EQ(x[1], 200);  // halfway between 100 and 300
  EXPECT_EQ(x[2], 300);

  // Fades of 20 s on 10 s become 5 s each; a 1 s fade-in starts at 0, halves at 0.5 s.
  const rtAudio flat = audioOf(std::vector<int16_t>(size_t(44100) * 12, 10000), 44100);
  auto f = samplesOfWav(rtClip(flat, 0, 10, 20, 20));
  EXPECT_EQ(f[0], 0);
  // 2.5 s is half of the shortened 5 s fade-in. At 5 s the fade-in has ended and the fade-out is
  // just beginning, so the level is full there.
  EXPECT_EQ(f[size_t(44100 * 2.5)], 5000);
  EXPECT_EQ(f[size_t(44100 * 5)], 10000);
  EXPECT_EQ(f[size_t(44100 * 7.5)], 5000);
  // The last sample is one step from the end, 1/220500 of the fade-out. 10000 times that is 0.045,
  // which rounds to 0.
  EXPECT_EQ(f.back(), int16_t(std::round(10000.0 / 44100 / 5)));
  auto g = samplesOfWav(rtClip(flat, 0, 2, 1, NAN));
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[22050], 5000);
  EXPECT_EQ(g.back(), 10000);  // a NaN fade-out is none
  // Past the source's end the output is silence; the last sample is held, not read beyond.
  const rtAudio shortOne = audioOf({1000, 2000, 3000}, 8000);
  // Three samples at 8000 Hz last 0.000375 s. The end is cut to that length, and the part is then
  // under the half-second minimum.
  EXPECT_THROW(rtClip(shortOne, 0, 1, 0, 0), BadErr);
}

TEST(RtWAV, Header) {
  const std::string w = rtWAV(s16({1, -2}), 44100);
  // The RIFF size counts all that follows it: 36 bytes of header and 4 of samples make 40. The
  // byte rate is 44100 × 2 = 88200.
  const std::string want = "RIFF" + le32s(40) + "WAVEfmt " + le32s(16) + le16s(1) + le16s(1) + le32s(44100) +
                           le32s(88200) + le16s(2) + le16s(16) + "data" + le32s(4) + le16s(1) + le16s(uint16_t(-2));
  EXPECT_EQ(w, want);
}

TEST(RtCache, KeepsTheNewestAndOneEarlier) {
  int64_t now = int64_t(1'700'000'000) * 1'000'000'000;
  // The cache's clock now reads this local by reference, so changing it moves time. Use EXPECT and
  // not ASSERT in this test: leaving before rtSetClock(nullptr) would keep a clock that refers to
  // a dead variable.
  rtSetClock([&] { return now; });
  const std::string a = rtPut(audioOf({1}, 8000));
  const std::string b = rtPut(audioOf({2}, 8000));  // the same clock tick: still another id
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_TRUE(rtGet(a) && rtGet(b));
  const std::string c = rtPut(audioOf({3}, 8000));
  EXPECT_TRUE(rtGet(c));
  // Exactly one of the two earlier uploads is left. Which one is left open, because both carry the
  // same time.
  EXPECT_EQ(bool(rtGet(a)) + bool(rtGet(b)), 1);
  EXPECT_EQ(rtGet(c)->samples, std::vector<int16_t>{3});
  // Unused for more than 30 minutes: gone with the next upload.
  now += int64_t(31) * 60 * 1'000'000'000;
  const std::string d = rtPut(audioOf({4}, 8000));
  EXPECT_FALSE(rtGet(c));
  EXPECT_TRUE(rtGet(d));
  rtSetClock(nullptr);
}

TEST(RtParams, Query) {
  auto of = [](std::map<std::string, std::string, std::less<>> m) {
    // A missing key reads as an empty text, so rtParams can't tell it from a parameter sent
    // without a value.
    return rtParams([&](std::string_view k) {
      auto it = m.find(k);
      return it == m.end() ? std::string() : it->second;
    });
  };
  rtCut c = of({{"start", "1.5"}, {"end", "3"}, {"fin", "NaN"}, {"fout", "x"}});
  EXPECT_EQ(c.start, 1.5);
  EXPECT_EQ(c.end, 3);
  EXPECT_EQ(c.fadeIn, 0);
  EXPECT_EQ(c.fadeOut, 0);
  // Text after the digits spoils the whole number: "2abc" is not taken as 2 but gives NaN, as the
  // missing end does.
  c = of({{"start", "2abc"}, {"fin", "0.25"}});
  EXPECT_TRUE(std::isnan(c.start) && std::isnan(c.end));
  EXPECT_EQ(c.fadeIn, 0.25);
}

// Runs the routes over a temporary game folder. They ask for the folder through the lambda, so a
// test that clears game later puts them in the state where no game was found.
struct Rings : ::testing::Test {
  platform::testing::TempDir dir;
  fs::path game;
  http::Mux mux;
  void SetUp() override {
    game = dir.path() / "game";
    fs::create_directories(game);
    ringtoneRoutesIn(mux, [this] { return game; });
  }
  // Sends a file as the raw body, with its name in a header. The body is moved along, which spares
  // a copy of the 200 MiB upload.
  json load(std::string body, const std::string& name = "song.wav") {
    http::Request r;
    r.method = "POST";
    r.path = r.target = "/api/ring/load";
    r.remoteAddr = "127.0.0.1";
    r.headers.emplace("Host", "127.0.0.1:47321");
    r.headers.emplace("X-File-Name", name);
    r.body = std::move(body);
    http::Response res;
    mux.serve(r, res);
    // A refused upload is answered with 200 as well; whether it worked is told by the JSON.
    EXPECT_EQ(res.status, 200);
    return json::parse(res.body, nullptr, false);
  }
  json call(const std::string& path, const json& body) {
    return json::parse(serveCall(mux, "POST", path, body.dump()).body, nullptr, false);
  }
};

TEST_F(Rings, LoadSizesLengthsAndRefusals) {
  // Exactly 200 MiB loads; one byte more is refused before decoding.
  std::string big = monoWav(0, 8000);
  // The header alone is 44 bytes, so growing the string adds silence. The data size at offset 40
  // is then set to match: 209,715,200 - 44 = 209,715,156 bytes, which is over three and a half
  // hours at 8 kHz and therefore cut to 480 s.
  big.resize(size_t(200) << 20, '\0');
  big.replace(40, 4, le32s(uint32_t(big.size() - 44)));
  json r = load(big);
  EXPECT_EQ(r["ok"], true) << r.dump().substr(0, 200);
  EXPECT_EQ(r["cut"], true);
  EXPECT_EQ(r["duration"], 480);
  big += 'x';
  EXPECT_EQ(load(std::move(big))["error"], "That file is bigger than 200 MB");
  // Gives the big buffer back before the other uploads, whatever state the move left the string
  // in.
  std::string().swap(big);

  const std::string cantPlay = "That file couldn't be played: use an mp3, wav, ogg or flac music file";
  EXPECT_EQ(load(monoWav(17640))["error"], cantPlay);  // 0.4 s
  EXPECT_EQ(load("not music at all")["error"], cantPlay);
  EXPECT_EQ(load("")["error"], "The file couldn't be read");
  r = load(monoWav(22050), std::string(300, '\x7f'));  // 0.5 s; a long odd name is only a label
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["duration"], 0.5);
  EXPECT_EQ(r["rate"], 44100);
  EXPECT_EQ(r["cut"], false);
  ASSERT_EQ(r["peaks"].size(), 1200u);
  // 300 characters are shortened to 199 and an ellipsis, and each control character has become an
  // underscore.
  EXPECT_EQ(rtGet(r["id"])->name, std::string(199, '_') + "…");

  r = load(monoWav(size_t(44100) * 600));  // 10 minutes
  EXPECT_EQ(r["cut"], true);
  EXPECT_EQ(r["duration"], 480);

  EXPECT_EQ(serveCall(mux, "GET", "/api/ring/load").status, 403);
  EXPECT_EQ(serveCall(mux, "POST", "/api/ring/load", monoWav(22050), "http://evil.example").status, 403);
}

TEST_F(Rings, ClipThroughTheQuery) {
  const std::string id = load(monoWav(44100 * 5))["id"];
  auto res = serveCall(mux, "GET", "/api/ring/clip?id=" + id + "&start=1&end=3&fin=NaN&fout=0.5&t=123");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(http::testing::header(res, "Content-Type"), "audio/wav");
  EXPECT_EQ(http::testing::header(res, "Cache-Control"), "no-store");
  EXPECT_EQ(res.body.size(), 44u + 2 * 88200);
  // The cut begins at source sample 44100, whose ramp value is 308700 mod 20000 = 8700. A zero
  // here could only come from a fade.
  EXPECT_NE(samplesOfWav(res.body)[0], 0);  // no fade-in
  res = serveCall(mux, "GET", "/api/ring/clip?id=" + id + "&start=1");
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(res.body, "pick a start and an end\n");
  // An unknown id is a 404 that asks for the file again, apart from the 400 for a bad cut.
  res = serveCall(mux, "GET", "/api/ring/clip?id=zzz&start=1&end=3");
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.body, "pick the music file again\n");
}

TEST_F(Rings, SaveListPlayRemoveAndBack) {
  const std::string id = load(monoWav(44100 * 5))["id"];
  // The file name is made from the given name: the space turns into an underscore and the "!" is
  // dropped. The shown name has the space back.
  json r = call("/api/ring/save", {{"id", id}, {"start", 0}, {"end", 2}, {"fin", 0.5}, {"name", "My Song!"}});
  EXPECT_EQ(r, (json{{"ok", true}, {"file", "My_Song.wav"}, {"name", "My Song"}}));
  const fs::path file = rtDir(game) / "My_Song.wav";
  EXPECT_EQ(fs::file_size(file), 44u + 2 * 88200);

  // Another spelling leads to the same file name and counts as taken. The reply marks this with
  // exists, and the unchanged size shows that nothing was written; only overwrite replaces the
  // file.
  r = call("/api/ring/save", {{"id", id}, {"start", 0}, {"end", 1}, {"name", "My_Song"}});
  EXPECT_EQ(r, (json{{"ok", false}, {"exists", true}, {"error", "You already have a ringtone with that name"}}));
  EXPECT_EQ(fs::file_size(file), 44u + 2 * 88200);
  r = call("/api/ring/save", {{"id", id}, {"start", 0}, {"end", 1}, {"name", "My_Song"}, {"overwrite", true}});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(fs::file_size(file), 44u + 2 * 44100);

  // The name and the id are judged before the part, since the first two bodies have no start
  // either. Unlike in the query, a missing number or one sent as text isn't reported as such here
  // but ends in the half-second refusal.
  struct Refusal {
    json body;
    const char* error;
  } refusals[] = {
      {{{"id", id}, {"end", 2}, {"name", "?!"}}, "Give the ringtone a name (letters and numbers)"},
      {{{"id", "nope"}, {"end", 2}, {"name", "a"}}, "Pick the music file again"},
      {{{"id", id}, {"name", "a"}}, "The part must be at least half a second long"},
      {{{"id", id}, {"start", 0}, {"end", "2"}, {"name", "a"}}, "The part must be at least half a second long"},
  };
  for (const auto& c : refusals) EXPECT_EQ(call("/api/ring/save", c.body)["error"], c.error) << c.body.dump();

  // The listed seconds come from the file's size, as these zeros are no valid header: 44 bytes
  // give 0 s, and 286,650 more give 286650 / 88200 = 3.25 s.
  putBytes(rtDir(game) / "empty.wav", std::string(44, '\0'));
  putBytes(rtDir(game) / "not one.wav", "x");
  putBytes(rtRemovedDir(game) / "old.wav", std::string(44 + 286650, '\0'));
  auto mine = json::parse(serveCall(mux, "GET", "/api/ring/mine").body);
  ASSERT_EQ(mine["mine"].size(), 2u);
  for (const auto& row : mine["mine"]) {
    // The time of the row is compared with itself, since its value depends on when the test runs.
    if (row["file"] == "empty.wav") EXPECT_EQ(row["secs"], 0);
    else EXPECT_EQ(row, (json{{"file", "My_Song.wav"}, {"name", "My Song"}, {"size", 88244}, {"at", row["at"]}, {"secs", 1}}));
  }
  ASSERT_EQ(mine["removed"].size(), 1u);
  EXPECT_EQ(mine["removed"][0]["secs"], 3.3);  // 3.25 s: a half rounds up

  auto play = serveCall(mux, "GET", "/api/ring/file?f=My_Song.wav&t=1");
  EXPECT_EQ(play.status, 200);
  EXPECT_EQ(http::testing::header(play, "Content-Type"), "audio/wav");
  EXPECT_EQ(play.body, *readFile(file));
  fs::create_symlink(file, rtDir(game) / "link.wav");
  // Refused alike with 404: both kinds of path separator, an overlong name, a link even though it
  // points to a real ringtone, a missing file and an empty name.
  for (const std::string& f : std::vector<std::string>{"..\\x.wav", "../x.wav", std::string(33, 'a') + ".wav", "link.wav", "gone.wav", ""})
    EXPECT_EQ(serveCall(mux, "GET", "/api/ring/file?f=" + f).status, 404) << f;

  EXPECT_EQ(call("/api/ring/remove", {{"f", "My_Song.wav"}}), json({{"ok", true}}));
  EXPECT_TRUE(fs::exists(rtRemovedDir(game) / "My_Song.wav"));
  // Now both folders hold a file of this name, so neither direction may move. The untouched
  // content shows that the newer file survived.
  putBytes(file, "newer");
  EXPECT_EQ(call("/api/ring/back", {{"f", "My_Song.wav"}})["error"], "One with that name is already there");
  EXPECT_EQ(*readFile(file), "newer");
  EXPECT_EQ(call("/api/ring/remove", {{"f", "My_Song.wav"}})["error"], "One with that name is already there");
  EXPECT_EQ(call("/api/ring/back", {{"f", "x/../My_Song.wav"}})["error"], "That isn't one of your ringtones");
  EXPECT_EQ(call("/api/ring/back", {{"f", "gone.wav"}})["error"], "It isn't there any more");
  // With the name free again, the same call that was refused succeeds.
  fs::remove(file);
  EXPECT_EQ(call("/api/ring/back", {{"f", "My_Song.wav"}}), json({{"ok", true}}));
  EXPECT_EQ(serveCall(mux, "GET", "/api/ring/remove").status, 403);
  EXPECT_EQ(serveCall(mux, "POST", "/api/ring/save", "{}", "http://evil.example").status, 403);

  // From here on the lambda returns an empty path. The id is still in the cache, so the refusal to
  // save comes from the missing folder. The file route answers 404, the others a JSON error.
  game.clear();
  const std::string noGame = "Ostrevane Vorn hasn't found your game folder yet";
  EXPECT_EQ(json::parse(serveCall(mux, "GET", "/api/ring/mine").body)["error"], noGame);
  EXPECT_EQ(call("/api/ring/save", {{"id", id}, {"end", 2}, {"name", "a"}})["error"], noGame);
  EXPECT_EQ(call("/api/ring/remove", {{"f", "a.wav"}})["error"], noGame);
  EXPECT_EQ(serveCall(mux, "GET", "/api/ring/file?f=My_Song.wav").status, 404);
}
}  // namespace
}  // namespace ov::media
