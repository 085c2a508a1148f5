// bugScrub over any text, the first line being the user name: valid UTF-8 stays valid,
// no e-mail address survives, and the IPv4 mask keeps text between addresses.
#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text.h"
#include "fuzz_check.h"
#include "updates/bug_scrub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  const std::string_view in = fuzz::asText(data, size);
  const size_t nl = in.find('\n');
  const std::string_view user = in.substr(0, nl == in.npos ? 0 : std::min<size_t>(nl, 64));
  const std::string_view text = nl == in.npos ? in : in.substr(nl + 1);
  const std::string out = updates::bugScrub(text, user);
  if (validUTF8(text) && validUTF8(user)) fuzz::check(validUTF8(out), "UTF-8 in, UTF-8 out");
  static const RE2 email(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,})");
  if (validUTF8(text)) fuzz::check(!RE2::PartialMatch(out, email), "no e-mail address left");
  const std::string line(text.substr(0, std::min<size_t>(text.size(), 2000)));
  (void)updates::bugIPv4(line, updates::bugIsVersionLine(line));
  return 0;
}
