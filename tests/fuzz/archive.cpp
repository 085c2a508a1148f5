// The video archive's search and metadata replies: any bytes give items within their
// caps or a clear error, and a picked copy is always a listed ".ogv" within the limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "bridge/videos.h"
#include "fuzz_check.h"

namespace {
using namespace ov;
using fuzz::check;

void search(std::string_view body) {
  try {
    auto items = bridge::searchItems(body);
    check(items.size() <= 12, "twelve items");
    for (const auto& it : items) {
      check(!it.id.empty() && !bridge::blockedVideo(it.id), "id kept only when named and not blocked");
      check(charCount(it.title) <= 80, "title cap");
      check(it.minutes >= 0, "minutes");
    }
  } catch (const std::exception&) {
  }
}

void metadata(std::string_view body, int64_t maxMB) {
  try {
    auto pick = bridge::pickCopy(body, maxMB);
    const std::string lower = toLowerASCII(pick.name);
    check(lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".ogv") == 0, "an .ogv copy");
    check(maxMB <= 0 || pick.size <= maxMB * (int64_t(1) << 20), "within the limit");
  } catch (const std::exception&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::asText(data + 1, size - 1);
  if (data[0] % 2) metadata(rest, int64_t(data[0] % 7) * 100 - 100);
  else search(rest);
  return 0;
}
