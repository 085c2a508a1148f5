/*
 * Turns a request's identity fields into the settings a Hub call is made with, and checks short
 * hex ids by length and lower-case digits.
 */
#include "phone/creators/creators_common.h"
#include <string>
#include "hub/identity.h"
namespace ov::phone::creators {
shell::Config actingPlayer(const shell::Config& settings, const bridge::Request& req) {
  std::string as = req.get("as");
  return hub::identCfg(as.empty() ? "host" : as, req.get("asName"), req.get("asFarm"), settings);
}

bool isShortHexID(std::string_view s) {
  if (s.size() < 6 || s.size() > 16) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
}  // namespace ov::phone::creators
