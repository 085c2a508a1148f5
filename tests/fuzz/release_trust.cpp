// Release records and the trust file: parseTrust either refuses with the damage error
// or gives a table that, written the way saveTrust writes it, reads back the same; the
// record decoders take any JSON without crashing and give the same record for the
// same text, and a decoded record encoded again decodes to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/json.h"
#include "fuzz_check.h"
#include "updates/release.h"

namespace {
using namespace ov;
using namespace ov::updates;
using fuzz::check;

std::string trustText(const TrustTable& t) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  for (const auto& [hub, e] : t) o[hub] = nlohmann::ordered_json{{"key", e.key}, {"keyId", e.keyId}, {"since", e.since}};
  return o.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool same(const TrustTable& a, const TrustTable& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
    if (ia->first != ib->first || ia->second.key != ib->second.key || ia->second.keyId != ib->second.keyId ||
        ia->second.since != ib->second.since)
      return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  try {
    TrustTable t = parseTrust(text);
    if (validUTF8(trustText(t))) check(same(parseTrust(trustText(t)), t), "trust table round trip");
  } catch (const Error&) {
    // refused: the damage error
  }
  nlohmann::json j = parseJSON(text);
  if (j.is_discarded()) return 0;
  try {
    ModRelease r = decodeModRelease(j);
    nlohmann::json again = {{"version", r.version}, {"size", r.size},   {"sha256", r.sha256}, {"notes", r.notes},
                            {"date", r.date},       {"url", r.url},     {"sig", r.sig},       {"keyId", r.keyId}};
    ModRelease r2 = decodeModRelease(again);
    check(r2.version == r.version && r2.size == r.size && r2.sha256 == r.sha256 && r2.sig == r.sig &&
              r2.url == r.url && r2.date == r.date && r2.keyId == r.keyId && r2.notes == r.notes,
          "mod record round trip");
    (void)releaseComplete(r.version, r.sha256, r.size);
  } catch (const Error&) {
  }
  try {
    VornRelease v = decodeVornRelease(j);
    VornRelease v2 = decodeVornRelease(nlohmann::json{{"version", v.version}, {"size", v.size}, {"sha256", v.sha256},
                                                      {"url", v.url}, {"sig", v.sig}, {"keyId", v.keyId}});
    check(v2.version == v.version && v2.size == v.size && v2.sha256 == v.sha256 && v2.url == v.url && v2.sig == v.sig,
          "program record round trip");
  } catch (const Error&) {
  }
  return 0;
}
