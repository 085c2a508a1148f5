// Station directory answers on any bytes: a list or an error, and every station taken
// from it has texts that are valid UTF-8 within their lengths.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "media/radio_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  std::vector<media::rbStation> list;
  try {
    list = media::rbDecodeAnswer(fuzz::asText(data, size));
  } catch (const Error&) {
    return 0;
  }
  for (const auto& s : list) {
    (void)media::rbPlayable(s);
    const media::nrStation n = media::rbToStation(s);
    fuzz::check(validUTF8(n.Name) && charCount(n.Name) <= 60, "name valid and at most 60 characters");
    fuzz::check(validUTF8(n.Tags) && charCount(n.Tags) <= 60, "tags valid and at most 60 characters");
    fuzz::check(charCount(n.Country) <= 4, "country at most 4 characters");
    fuzz::checkEq(n.ID, s.UUID, "id kept");
  }
  return 0;
}
