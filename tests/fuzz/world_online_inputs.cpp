// Outside inputs of online play other than Hub answers: a game log's lines (at most 300
// lines of at most 300 bytes, none with a line break), a download's served name (one path
// element), creator codes (the form OV-XXXX-XXXX, digests of 64 hex characters) and the
// voice window's bodies (answered 200 or 400, the plan still well formed).
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/http.h"
#include "base/json.h"
#include "base/route_test_util.h"
#include "fuzz_check.h"
#include "world/online/creators.h"
#include "world/online/mod_download.h"
#include "world/online/online_hooks.h"
#include "world/online/problem_reports.h"
#include "world/online/vox_state.h"
#include "world/services.h"

namespace {
using namespace ov;
using fuzz::check;

const http::Mux& woVoxMux() {
  static http::Mux* m = [] {
    auto* mux = new http::Mux;
    world::voxRoutes(*mux);
    return mux;
  }();
  return *m;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The wiring fills the voice setting and the party from the phone; here voice is off
  // and nobody is in a party.
  auto& h = world::onlineHooks();
  h.voiceCallsOn = [] { return false; };
  h.partySet = [] { return std::set<std::string>(); };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::asText(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      auto lines = world::wprKeepLines(rest);
      check(lines.size() <= world::kWprLinesMax, "300 lines at most");
      for (auto& l : lines) check(l.size() <= 300 && l.find('\n') == std::string::npos && !l.empty(), "line shape");
      break;
    }
    case 1: {
      const size_t cut = rest.find('\n');
      http::Headers h;
      h.emplace("Content-Disposition", std::string(rest.substr(0, cut)));
      std::string url = cut == std::string_view::npos ? "https://a/" : "https://a/" + std::string(rest.substr(cut + 1));
      std::string name = world::wmgServedName(h, url);
      // A "/" only comes from an escaped one in the address; a disposition's path is cut.
      const bool escapedSlash = url.find("%2F") != std::string::npos || url.find("%2f") != std::string::npos;
      check(name.find('/') == std::string::npos || escapedSlash, "one path element");
      break;
    }
    case 2: {
      std::string code = world::wcFindCode(rest);
      check(code.empty() || (code.size() == 12 && (code[0] | 0x20) == 'o' && (code[1] | 0x20) == 'v' && code[2] == '-'),
            "code form");
      check(world::wcCodeHash(rest).size() == 64, "digest length");
      break;
    }
    case 3: {
      static const char* routes[] = {"/api/vox/vstate", "/api/vox/set"};
      auto r = http::testing::serveCall(woVoxMux(), "POST", routes[data[1 % size] % 2], std::string(rest));
      check(r.status == 200 || r.status == 400, "200 or 400");
      auto plan = http::testing::serveCall(woVoxMux(), "GET", "/api/vox/state?cur=" + std::string(rest.substr(0, 64)));
      check(plan.status == 200 && parseJSON(plan.body).is_object(), "the plan stays an object");
      break;
    }
  }
  return 0;
}
