// The in-game browser's readers of outside input: the store file, the app-list override
// file, addresses typed or sent by the mod, the mod's browser requests and DevTools
// replies. The first byte picks the reader; the rest is the input.
// Properties: nothing crashes; a store that decodes encodes to a text that decodes to the
// same text again; an allowed address never names this PC; a normalised address is ""
// or parses; every request either answers or fails with a message.
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "browser/bus_handlers.h"
#include "browser/engine.h"
#include "browser/input.h"
#include "browser/live_tv.h"
#include "browser/placement.h"
#include "browser/policy.h"
#include "browser/requests.h"
#include "browser/sites.h"
#include "browser/state.h"
#include "fuzz_check.h"
#include "shell/config.h"

namespace {
using namespace ov;
using namespace ov::browser;
using fuzz::check;
using fuzz::checkEq;

void store(std::string_view in) {
  fwStoreData s;
  if (!fwDecodeStore(in, s)) return;
  std::string once = fwEncodeStore(s);
  check(validUTF8(once), "store text is UTF-8");
  fwStoreData again;
  check(fwDecodeStore(once, again), "encoded store decodes");
  checkEq(fwEncodeStore(again), once, "store round trip");
}

void sites(std::string_view in) {
  fwSiteFile f;
  if (!fwDecodeSiteFile(in, f)) return;
  std::string err = fwCheckSites(f.Version, f.Folders, f.Sites);
  if (!err.empty()) return;
  for (const auto& s : f.Sites)
    if (s.URL.rfind("hub:", 0) != 0) check(fwURLAllowed(s.URL), "a checked site address is allowed");
}

void address(std::string_view in) {
  std::string u(in);
  if (fwURLAllowed(u) && toLowerASCII(trimSpace(u)) != "about:blank")
    check(!fwLoopback(fwHost(u)), "an allowed address is not this PC");
  std::string n = fwNormalize(u);
  if (!n.empty() && n != "about:blank") check(!fwHost(n).empty() || n.find("://") != std::string::npos, "normalised address parses");
  std::array<uint8_t, 4> b;
  (void)fwInetAton(u, b);
  (void)fwTVEvent(u);
}

void devtools(std::string_view in) {
  (void)fwParseProbe(in);
  (void)fwProbeTrue(in);
  auto sz = fwParseSize(in);
  if (sz.ok) check(sz.w >= 50 && sz.w <= 10000 && sz.h >= 50 && sz.h <= 10000, "page size in range");
  size_t nl = in.find('\n');
  std::string_view a = in.substr(0, nl), rest = nl == std::string_view::npos ? "" : in.substr(nl + 1);
  if (auto m = fwParseMouse("wheel", a, a, rest, rest, rest)) {
    check(m->X >= 0 && m->X <= 1, "mouse x clamped");
    for (const auto& p : fwMouseParams(*m, 800, 600)) check(validUTF8(p), "mouse params UTF-8");
  }
  for (const auto& k : fwKeyEvents(a)) check(validUTF8(k), "key events UTF-8");
  check(validUTF8(cutBytes(fixUTF8(in), 2000)), "typed text cut stays UTF-8");
}

// "kind\nname=value\n..." as one browser request.
void request(std::string_view in) {
  bridge::Request r;
  size_t start = 0;
  bool first = true;
  while (start <= in.size()) {
    size_t nl = in.find('\n', start);
    std::string_view line = in.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (first) {
      r.Kind = std::string(line);
      first = false;
    } else {
      size_t eq = line.find('=');
      r.Fields.push_back({std::string(line.substr(0, eq)), eq == std::string_view::npos ? "" : std::string(line.substr(eq + 1))});
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  bridge::Response res;
  try {
    handleWebOp(res, shell::defaultConfig(), r);
  } catch (const Error& e) {
    check(std::string_view(e.what()).size() > 0, "a failure has a message");
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string dir = fuzz::scratchPath("ov-fuzz-browser-").string();
  setenv("APPDATA", dir.c_str(), 1);
  setPollLengthForTests(std::chrono::milliseconds(0));
  // Live TV stands above the browser and is not linked here: its hooks stand in for a
  // Live TV with no page, app or row, as the program's without a list would answer.
  auto& tv = browser::fwLiveTV();
  tv.localURL = [](std::string_view) { return false; };
  tv.appSite = [](std::string_view) { return std::optional<browser::fwSite>(); };
  tv.forTV = [](std::string_view address, std::string_view) { return std::string(address); };
  tv.liveRow = tv.livePage = [] { return std::string(); };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in = fuzz::asText(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: store(in); break;
    case 1: sites(in); break;
    case 2: address(in); break;
    case 3: devtools(in); break;
    default: request(in); break;
  }
  return 0;
}
