// The online World's kinds over any Hub answer and status: fields carry no line break,
// the cleaned records keep their number of parts, the lists stay within their caps, and
// the voice summary is always on|mode|window.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/json.h"
#include "bridge/bus.h"
#include "fuzz_check.h"
#include "world/bus_handlers.h"
#include "world/online/hub_call.h"

namespace {
using namespace ov;
using fuzz::check;

size_t woBars(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '|')); }
}  // namespace

// The first byte picks the request kind, the second the Hub's status, and the rest is the Hub's
// JSON answer. Bytes 6 and 11 give "worldMv" with 11 % 8 = 3, a 401.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const int statuses[] = {200, 200, 200, 401, 403, 404, 409, 410};
  const int status = statuses[data[1] % 8];
  const json answer = parseJSON(fuzz::asText(data + 2, size - 2));
  // This hook outlives the call but refers to this run's status and answer, so it must be set anew
  // before a handler runs.
  world::worldHubCall = [&](std::string_view, std::string_view, const std::optional<json>&, const shell::Config&) {
    world::HubAnswer a;
    a.status = status;
    // An answer that is an array, a number or discarded text leaves obj as constructed, so the
    // handler sees the status alone.
    if (answer.is_object()) a.obj = answer;
    return a;
  };
  static const char* kinds[] = {"worldPos", "worldJoin", "worldLive", "worldRadio", "worldStats",
                                "worldPlaces", "worldMv", "worldSoc"};
  bridge::Request req;
  req.Kind = kinds[data[0] % 8];
  req.Fields = {{"op", "state"}, {"map", "m"}, {"q", "q"}};
  bridge::Response r;
  shell::Config c;
  c.HubURL = "http://hub.invalid";
  try {
    if (req.Kind == "worldMv")
      world::handleWorldMv(r, c, req);
    else if (req.Kind == "worldSoc")
      world::handleWorldSoc(r, c, req);
    else
      world::handleWorldOnline(r, c, req);
  } catch (const std::exception&) {
    // After a throw the response must still be empty, so the checks below have no field to look at
    // and the counts stay 0.
    check(r.Fields.empty(), "a failed request adds nothing");
  }
  std::map<std::string, size_t> count;
  for (auto& f : r.Fields) {
    check(f.value.find('\n') == std::string::npos && f.value.find('\r') == std::string::npos, "no line break");
    count[f.name]++;
    if (f.name == "where") check(woBars(f.value) == 6, "where has seven parts");
    // These are lower bounds, unlike "where": an "m" needs at least six bars, an "odo" at least
    // four.
    if (f.name == "m" || f.name == "odo") check(woBars(f.value) >= (f.name == "m" ? 6u : 4u), "record parts");
    if (f.name == "vox") {
      check(woBars(f.value) == 2, "vox summary parts");
      check(f.value.rfind("true|", 0) == 0 || f.value.rfind("false|", 0) == 0, "vox on first");
    }
  }
  // A name that never came up counts as 0 here, since operator[] adds it with that value.
  check(count["rr"] <= 120 && count["town"] <= 50 && count["state"] <= 51, "list caps");
  if (req.Kind == "worldSoc") check(r.Fields.size() <= 600, "pairs cap");
  return 0;
}
