// The phone server's inputs on any bytes: the first byte picks "/pad/in" (with the
// paired token), "/pad/hello" or the mod's pad/state.xml, the rest is the body or the
// file. The answers are the routes' own and what goes to pad/in.xml stays in range.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include <pugixml.hpp>

#include "base/files.h"
#include "base/http.h"
#include "fuzz_check.h"
#include "pad/controller.h"

namespace {
using namespace ov;
using fuzz::check;
namespace fs = std::filesystem;

// The path is made once per process, so the hooks, the seeded state.xml and the in.xml check all
// use the same folder.
const fs::path& padFuzzDir() {
  static const fs::path d = fuzz::scratchPath("ov_fuzz_pad_");
  return d;
}

// Folder and hooks are set up once, but the controller's fields are put back for every input, so
// that a token, closed flag or peer lock left by one input does not carry into the next. The lock
// is released on return, before a route is called.
void padFuzzSetup() {
  static std::once_flag once;
  std::call_once(once, [] {
    fs::create_directories(padFuzzDir() / "pad");
    pad::padHooks().padDir = [] { return padFuzzDir() / "pad"; };
    pad::padHooks().hostName = [] { return std::string("pc"); };
  });
  pad::padCtl& c = pad::padControl();
  std::scoped_lock l(c.mu);
  c.loaded = true;
  c.settings.on = true;
  c.settings.code = "ABCD2345";
  // A server that never listens: the routes only ask whether one is open.
  if (!c.server) c.server = std::make_shared<http::Server>([](const http::Request&, http::Response&) {});
  // Must equal the X-Pad-Token header in padFuzzCall, or "/pad/in" would not see a paired phone.
  c.token = std::string(32, 'a');
  c.closed = false;
  c.peerLocks.clear();
  c.stateReadOnce = false;
}

// Calls the route handler directly in this process, with no socket. Needs padFuzzSetup to have run
// first.
http::Response padFuzzCall(const std::string& path, std::string body) {
  http::Request req;
  req.method = "POST";
  req.path = req.target = path;
  req.body = std::move(body);
  req.headers.emplace("Host", "127.0.0.1:47330");
  req.headers.emplace("X-Pad-Token", std::string(32, 'a'));
  http::Response res;
  pad::padMux()(req, res);
  return res;
}

void inXMLInRange() {
  auto text = readFile(padFuzzDir() / "pad" / "in.xml");
  check(text.has_value(), "in.xml written");
  pugi::xml_document doc;
  check(bool(doc.load_string(text->c_str())), "in.xml is XML");
  const pugi::xml_node pad = doc.child("pad");
  // The fallback 9 lies outside each range, so a missing axis fails the check below instead of
  // passing as 0. The counters use -1 the same way.
  const double s = pad.attribute("s").as_double(9), g = pad.attribute("g").as_double(9), b = pad.attribute("b").as_double(9);
  check(s >= -1 && s <= 1 && g >= 0 && g <= 1 && b >= 0 && b <= 1, "axes in range");
  for (const char* name : pad::kPadCounters) {
    const long long n = pad.attribute(name).as_llong(-1);
    check(n >= 0 && n <= 1000000, "counter in range");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no route to pick, and size - 1 below would wrap round.
  if (size == 0) return 0;
  padFuzzSetup();
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A first byte of 7 gives 1 and goes to "/pad/hello".
  switch (data[0] % 3) {
    case 0: {
      const http::Response r = padFuzzCall("/pad/in", rest);
      // 401 is not accepted here, because the request carries the token just set.
      check(r.status == 200 || r.status == 400, "an input is taken or refused");
      if (r.status == 200) inXMLInRange();
      break;
    }
    case 1: {
      const int st = padFuzzCall("/pad/hello", rest).status;
      check(st == 200 || st == 401 || st == 429, "a pairing answer");
      break;
    }
    default: {
      writeFileAtomic(padFuzzDir() / "pad" / "state.xml", rest);
      pad::padCtl& c = pad::padControl();
      // Held through the read and the checks on its result.
      std::scoped_lock l(c.mu);
      auto [state, fresh] = pad::padStateLocked();
      // size() counts bytes and a UTF-8 character takes up to 4, so 60 characters may fill 240
      // bytes and 120 may fill 480.
      check(state.veh.size() <= 60 * 4 && state.why.size() <= 120 * 4, "texts cut");
      (void)fresh;
    }
  }
  return 0;
}
