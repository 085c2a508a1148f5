// The truck phone's media inputs on any bytes: as a podcast feed, at most 60 episodes,
// newest first, each with a public web address; as an address, the web-address test
// passes only what the guard's own parts accept on a public host within 500 bytes; as
// a duration or a date, a number without a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text.h"
#include "fuzz_check.h"
#include "games/ats/apps/pod_feed.h"
#include "games/ats/apps/tv.h"
#include "games/ats/apps/web_guard.h"

namespace {
using namespace ov;
using fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  ats::atsPodFeed f = ats::atsPodParse(in);
  check(f.episodes.size() <= ats::kPodEpisodes, "at most 60 episodes");
  for (size_t i = 0; i < f.episodes.size(); i++) {
    check(ats::atsWebURL(f.episodes[i].url), "an episode plays from a public web address");
    if (i) check(f.episodes[i - 1].date >= f.episodes[i].date, "newest first");
    check(charCount(f.episodes[i].title) <= 160, "titles are cut");
  }
  if (ats::atsWebURL(in)) {
    check(in.size() <= ats::kWebURLMax, "a web address is 500 bytes at most");
    auto p = ats::atsURLOf(trimSpace(in));
    check(p && !ats::atsPrivateHost(p->host), "a web address names a public host");
  }
  (void)ats::atsDurSecs(in);
  (void)ats::atsPodDate(in);
  std::string t = ats::atsTvSearchText(in);
  check(t.find_first_of("\"():*\\") == std::string::npos, "the search text holds no query marks");
  check(validUTF8(t), "the search text is UTF-8");
  return 0;
}
