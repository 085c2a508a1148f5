// The ringtone decoders on any bytes, under every name form that picks a decoder: each
// gives mono samples at a rate it read (at most 8 minutes of them) or the one decoding
// error; the wave overview and a cut of what was decoded keep their shapes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fuzz_check.h"
#include "media/ringtone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  const std::string_view in = fuzz::asText(data, size);
  for (const char* name : {"x", "x.mp3", "x.flac"}) {
    media::rtAudio a;
    try {
      a = media::rtDecode(in, name);
    } catch (const Error& e) {
      fuzz::checkEq(std::string(e.what()), std::string(media::kRtNotAudio), "one decoding error");
      continue;
    }
    fuzz::check(a.rate > 0, "a decoded file has its rate");
    fuzz::check(a.samples.size() <= size_t(a.rate) * 480, "at most 8 minutes");
    const auto peaks = media::rtPeaksOf(a.samples, 64);
    fuzz::check(peaks.size() == 64, "one peak a column");
    for (double p : peaks) fuzz::check(p >= 0 && p <= 1, "peaks within 0..1");
    try {
      const std::string wav = media::rtClip(a, 0, 0.6, 0.1, 0.1);
      fuzz::check(wav.size() % 2 == 0 && wav.size() >= 44 + 2 * 22050 && wav.size() <= 44 + 2 * 26460,
                  "0.5 to 0.6 s at 44.1 kHz");
    } catch (const BadErr&) {
      fuzz::check(double(a.samples.size()) / a.rate < 0.6, "only a short file refuses the cut");
    }
  }
  return 0;
}
