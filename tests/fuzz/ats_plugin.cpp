// The truck-game plugin's release record and DLL checks: the record decoder takes any
// JSON and gives the same record when it is encoded again, the record check never
// passes an unsigned record, and the DLL header check and version scan take any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/json.h"
#include "fuzz_check.h"
#include "games/ats/plugin_install.h"
#include "games/ats/plugin_release.h"

using namespace ov;
using namespace ov::ats;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  std::string head(text.substr(0, 4096));
  std::string problem = atsDLLProblem(head);
  check(problem.empty() || problem == "not a Windows DLL" || problem == "not a 64-bit plugin" || problem == "not a DLL",
        "DLL check answer");
  std::string v = atsDLLVersionIn(text);
  check(v.empty() || text.find("OVATSVERSION=" + v + ";") != std::string_view::npos, "version found in the bytes");
  nlohmann::json j = parseJSON(text);
  if (j.is_discarded()) return 0;
  try {
    atsRelease r = atsDecodeRelease(j);
    atsRelease r2 = atsDecodeRelease(nlohmann::json{{"version", r.version}, {"size", r.size}, {"sha256", r.sha256},
                                                    {"url", r.url}, {"sig", r.sig}, {"keyId", r.keyId},
                                                    {"notes", r.notes}});
    check(r2.version == r.version && r2.size == r.size && r2.sha256 == r.sha256 && r2.url == r.url &&
              r2.sig == r.sig && r2.keyId == r.keyId && r2.notes == r.notes,
          "plugin record round trip");
    bool passed = true;
    try {
      atsCheckRelease(r, std::nullopt);  // no key is built in here: nothing may pass
    } catch (const Error&) {
      passed = false;
    }
    check(!passed, "an unsigned record passed");
  } catch (const Error&) {
  }
  return 0;
}
