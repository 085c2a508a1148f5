// PC media status lines on any bytes: a line or an error, and the state made from it keeps
// the phone's limits (valid UTF-8 texts within their lengths, a position inside the track).
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "media/pc_media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  const std::string_view text = fuzz::asText(data, size);
  media::pcLine l;
  try {
    l = media::parsePCLine(text);
  } catch (const Error&) {
    return 0;
  }
  const media::pcState s = media::pcStateFrom(1'700'000'000'000, l);
  auto within = [](const std::string& t, size_t n) { return validUTF8(t) && charCount(t) <= n; };
  fuzz::check(within(s.title, 160), "title valid and at most 160 characters");
  fuzz::check(within(s.artist, 120) && within(s.album, 120), "artist and album valid and at most 120 characters");
  fuzz::check(within(s.app, 32), "app name valid and at most 32 characters");
  fuzz::check(charCount(s.err) <= 200, "error at most 200 characters");
  fuzz::check(s.dur >= 0 && s.dur < 172'800'000 && s.pos >= 0 && s.pos <= s.dur, "position inside the track");
  fuzz::check(s.dur > 0 || !s.canSeek, "no seeking without a length");
  fuzz::check(s.active || (s.title.empty() && !s.playing), "nothing shown when not active");
  return 0;
}
