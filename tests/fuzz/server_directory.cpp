// The Hub's public server directory on any bytes, asked by a code and by a name: either
// one of the lookup's own errors, or the six reply fields of one usable listing.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "base/error.h"
#include "fuzz_check.h"
#include "pad/server_lookup.h"

namespace {
using namespace ov;
using fuzz::check;

const std::set<std::string> kErrors = {"Public server directory unavailable.", "More than one public server matches.",
                                       "Server code not found on this Hub.", "No matching online public server."};

void ask(std::string_view body, const std::string& code, const std::string& name) {
  std::vector<bridge::Field> f;
  try {
    f = pad::qrPickServer(body, code, name);
  } catch (const Error& e) {
    check(kErrors.count(e.what()) == 1, "one of the lookup's errors");
    return;
  }
  check(f.size() == 6, "six fields");
  const char* names[] = {"code", "name", "map", "online", "players", "maxPlayers"};
  for (size_t i = 0; i < 6; i++) check(f[i].name == names[i], "field order");
  check(code.empty() || f[0].value == code, "the asked code");
  check(!code.empty() || (f[1].value == name && f[3].value == "true"), "the asked name, online");
  check(pad::qrDisplayText(f[1].value) && pad::qrDisplayText(f[2].value), "display texts");
  check(f[3].value == "true" || f[3].value == "false", "online flag");
  check(!f[4].value.empty() && f[4].value[0] != '-' && !f[5].value.empty() && f[5].value[0] != '-', "counts not negative");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body = fuzz::asText(data, size);
  ask(body, "0123456789ab", "");
  ask(body, "", "Farm");
  return 0;
}
