// The truck phone's Hub call on any reply body: the answer is always one object (a list
// under "list", nothing as {}), or an error with a text; an object reply comes back as it
// was; the answer can always be encoded for the phone. The same bytes as a hashtag text
// give a word of lower-case letters, digits and "_" only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "games/ats/hub_call.h"
#include "games/ats/apps/photo_post.h"

namespace {
using namespace ov;
using fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  ats::atsXHubDo = [&in](const std::string&, const std::string&, const hub::Body&) { return in; };
  try {
    json r = ats::atsXHubJSON("GET", "/api/x");
    check(r.is_object(), "the answer is an object");
    (void)r.dump();
    json d = parseJSON(in);
    if (d.is_object()) check(r == d, "an object reply comes back as it was");
    if (d.is_array()) check(r.size() == 1 && r["list"] == d, "a list reply sits under list");
  } catch (const Error& e) {
    check(std::string(e.what()).size() > 0, "a failure has a text");
  }
  std::string w = ats::atsXTagWord(in);
  check(charCount(w) <= 30, "a tag word has 30 characters at most");
  for (unsigned char c : w.substr(0, w.size() >= 3 && w.compare(w.size() - 3, 3, "\u2026") == 0 ? w.size() - 3 : w.size()))
    check((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_', "a tag word has only a-z, 0-9 and _");
  check(w.empty() || (w.front() != '_' && w.size() >= 2), "a tag word is two characters or none, no leading _");
  return 0;
}
