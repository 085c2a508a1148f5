/*
 * Checks the decoders on real files and the WAV chunk walk on hand-made bytes. ffmpeg encodes the
 * same sine as FLAC, Ogg Vorbis and MP3, and each result goes through openDecoder and is read to
 * its end. The lossless FLAC supplies the loudness against which the lossy formats are measured.
 * Damaged input is covered by cutting the files short and by bytes that only begin like a known
 * format.
 */
#include "base/audio.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "run_quietly.h"

namespace ov::audio {
namespace {
namespace fs = std::filesystem;

using testtools::runQuietly;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Decoded {
  int channels = 0, rate = 0;
  std::vector<float> samples;
};

// A fault (-1) ends the loop just as the end (0) does, so what was decoded up to then is returned
// in both cases.
Decoded decodeAll(AudioDecoder& d) {
  Decoded out{d.channels(), d.rate(), {}};
  std::vector<float> buf(size_t(d.channels()) * 4096);
  for (long n; (n = d.read(buf.data(), 4096)) > 0;)
    out.samples.insert(out.samples.end(), buf.begin(), buf.begin() + n * d.channels());
  return out;
}

double rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

TEST(AudioDecoders, VorbisMp3AndFlacMadeByFfmpeg) {
  char tmpl[] = "/tmp/ovaudioXXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  // 2 s of a 440 Hz sine, stereo 44.1 kHz
  const std::string src = "sine=frequency=440:sample_rate=44100:duration=2";
  struct Case {
    const char *ext, *codec;
    double frameSlack;
  };
  // FLAC has to stay first: the later rows are compared with the loudness it leaves in
  // `reference`.
  const Case cases[] = {{"flac", "flac", 0}, {"ogg", "libvorbis", 0.01}, {"mp3", "libmp3lame", 0.05}};
  int made = 0;
  double reference = 0;  // the RMS of the lossless FLAC, decoded first
  for (const auto& c : cases) {
    const fs::path f = dir / (std::string("s.") + c.ext);
    // A file that cannot be made, for want of ffmpeg or of one codec, is passed over; the other
    // formats are still tested.
    if (!runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", src, "-af", "volume=0.5", "-ac", "2", "-c:a", c.codec,
                     f.string()}))
      continue;
    made++;
    const std::string bytes = slurp(f);
    auto d = openDecoder(bytes);
    ASSERT_TRUE(d) << c.ext;
    Decoded all = decodeAll(*d);
    EXPECT_EQ(all.channels, 2) << c.ext;
    EXPECT_EQ(all.rate, 44100) << c.ext;
    const double frames = double(all.samples.size()) / 2;
    // For MP3 the tolerance is 88200 × 0.05 + 2500 = 6910 frames. FLAC is held to the exact count
    // just below.
    EXPECT_NEAR(frames, 88200, 88200 * c.frameSlack + 2500) << c.ext;  // encoder delay and padding
    if (reference == 0) {
      EXPECT_EQ(frames, 88200);
      reference = rms(all.samples);
      // Guards the comparison itself: against a silent reference, silent output from the other
      // decoders would pass.
      EXPECT_GT(reference, 0.01);
    } else {
      EXPECT_NEAR(rms(all.samples), reference, reference * 0.08) << c.ext;  // lossy, with padding
    }
    // cut files end early without a fault that reaches past the bytes
    for (size_t cut : {size_t(0), size_t(10), bytes.size() / 2}) {
      // The decoder reads from these bytes without owning them, so `head` is declared first and
      // outlives `part`.
      const std::string head = bytes.substr(0, cut);
      auto part = openDecoder(head);
      if (part) (void)decodeAll(*part);
    }
  }
  fs::remove_all(dir);
  // Placed after the folder is removed, as the skip leaves the test at once.
  if (made == 0) GTEST_SKIP() << "ffmpeg is not installed";
  EXPECT_FALSE(openDecoder("hello"));
  // The right first four bytes choose a decoder, but its open() fails, which must also give
  // nullptr.
  EXPECT_FALSE(openDecoder("OggS not really"));
  // The length is given because the text holds zero bytes, at which a plain literal would be cut
  // to "fLaC".
  EXPECT_FALSE(openDecoder(std::string("fLaC\0\0\0\0", 8)));
}

TEST(AudioDecoders, WavChunkWalk) {
  auto le32s = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // Three cases in a row: an odd size with its pad byte, an even size without one, and a declared
  // 1000 bytes of which only 3 exist. The RIFF size of 0 does not matter, as the walk never reads
  // it.
  const std::string riff = "RIFF" + le32s(0) + "WAVE" + "odd " + le32s(3) + "abc" + '\0' + "next" + le32s(2) + "xy" +
                           "long" + le32s(1000) + "cut";
  std::vector<std::string> seen;
  walkWavChunks(riff, [&](std::string_view id, std::string_view body, uint32_t size) {
    seen.push_back(std::string(id) + ":" + std::string(body) + ":" + std::to_string(size));
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"odd :abc:3", "next:xy:2", "long:cut:1000"}));
  seen.clear();
  walkWavChunks(riff, [&](std::string_view id, std::string_view, uint32_t) {
    seen.push_back(std::string(id));
    return false;
  });
  // The callback's false must stop the walk after the first of the three chunks.
  EXPECT_EQ(seen.size(), 1u);
  walkWavChunks("RIFF", [&](std::string_view, std::string_view, uint32_t) { return ADD_FAILURE(), true; });
  // 19 bytes leave 7 after the 12-byte head, one too few for a chunk head, so the callback must
  // not run.
  walkWavChunks(riff.substr(0, 19), [&](std::string_view, std::string_view, uint32_t) { return ADD_FAILURE(), true; });
}

}  // namespace
}  // namespace ov::audio
