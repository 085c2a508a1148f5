// The phone controller's test fixture: a fresh record with a pad folder of its own,
// the server on a free loopback port, and requests straight to the phone server's routes.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "free_port.h"
#include "pad/controller.h"
#include "platform/fake_platform.h"

namespace ov::pad {
namespace {
using nlohmann::json;

std::string hdr(const http::Response& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

struct Pad {
  fs::path dir = fs::temp_directory_path() / ("ov_pad_" + std::to_string(::getpid()));
  platform::FakeBackend fake{dir / "home"};  // the code's seal stays readable
  platform::ScopedBackend useFake{fake};
  PadClock::time_point t = PadClock::now();
  std::string appData;  // the settings file goes to a folder of the test's own
  Pad(bool on = true) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (const char* was = std::getenv("APPDATA")) appData = was;
    ::setenv("APPDATA", (dir / "cfg").c_str(), 1);
    ::setenv("DADERURURARIZ_PAD_HOST", "127.0.0.1", 1);
    padReset();
    padHooks().now = [this] { return t; };
    padHooks().hostName = [] { return std::string("farm-pc-") + std::string(40, 'x'); };
    padHooks().padDir = [this] { return dir / "pad"; };
    padCtl& c = padControl();
    std::scoped_lock l(c.mu);
    c.loaded = true;
    c.settings.on = on;
    c.settings.code = "ABCD2345";
    c.settings.port = testtools::freePort();
    if (on) padStartLocked();
  }
  ~Pad() {
    {
      padCtl& c = padControl();
      std::scoped_lock l(c.mu);
      padStopLocked();
    }
    padHooks() = PadHooks{};
    appData.empty() ? ::unsetenv("APPDATA") : ::setenv("APPDATA", appData.c_str(), 1);
    fs::remove_all(dir);
  }
  http::Response call(const std::string& path, const std::string& body = "", const std::string& token = "",
                      const std::string& method = "POST", const std::string& host = "192.168.1.20:47330") {
    http::Request req;
    req.method = method;
    req.path = req.target = path;
    req.body = body;
    req.remoteAddr = "192.168.1.40";
    req.headers.emplace("Host", host);
    if (!token.empty()) req.headers.emplace("X-Pad-Token", token);
    http::Response res;
    padMux()(req, res);
    return res;
  }
  json hello(const std::string& code) { return json::parse(call("/pad/hello", json{{"code", code}}.dump()).body); }
  std::string inXML() { return readFile(dir / "pad" / "in.xml").value_or(""); }
};
}  // namespace
}  // namespace ov::pad
