// The phone controller's test fixture: a fresh record with a pad folder of its own,
// the server on a free loopback port, and requests straight to the phone server's routes.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/http.h"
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
    // The PC has no IPv6 address of its own: a device of any network is its /64, whatever
    // network the machine running the test is on.
    http::testing::machineV6AddressesAre([] { return std::vector<std::string>{}; });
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
    http::testing::machineV6AddressesAre(nullptr);
    appData.empty() ? ::unsetenv("APPDATA") : ::setenv("APPDATA", appData.c_str(), 1);
    fs::remove_all(dir);
  }
  http::Response call(const std::string& path, const std::string& body = "", const std::string& token = "",
                      const std::string& method = "POST", const std::string& host = "192.168.1.20:47330") {
    http::Headers h{{"Host", host}};
    if (!token.empty()) h.emplace("X-Pad-Token", token);
    return ask(path, body, h, "192.168.1.40", method);
  }
  // A request with these headers from this peer.
  http::Response ask(const std::string& path, const std::string& body, const http::Headers& headers,
                     const std::string& peer, const std::string& method = "POST") {
    http::Request req;
    req.method = method;
    req.path = req.target = path;
    req.body = body;
    req.remoteAddr = peer;
    req.headers = headers;
    http::Response res;
    padMux()(req, res);
    return res;
  }
  // A pairing from this peer, with these Origin headers and a Host on this server's port
  // unless one is given.
  int helloFrom(const std::string& peer, const std::string& code, const std::vector<std::string>& origins = {},
                std::string host = "") {
    if (host.empty()) host = "192.168.1.20:" + std::to_string(padControl().port);
    http::Headers h{{"Host", host}};
    for (const auto& o : origins) h.emplace("Origin", o);
    return ask("/pad/hello", json{{"code", code}}.dump(), h, peer).status;
  }
  // Switches a Pad made off on, its server with these limits; false when it did not start.
  bool startWith(std::function<void(http::ServerOptions&)> limits) {
    padHooks().serverOptions = std::move(limits);
    padCtl& c = padControl();
    std::scoped_lock l(c.mu);
    c.settings.on = true;
    padStartLocked();
    return c.server != nullptr;
  }
  // The head of a POST to the running server on loopback, with the phone's token when given.
  std::string postHead(const std::string& path, const std::string& token, size_t length) const {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(padControl().port) +
           "\r\nContent-Type: text/plain\r\n" + (token.empty() ? "" : "X-Pad-Token: " + token + "\r\n") +
           "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
  }
  json hello(const std::string& code) { return json::parse(call("/pad/hello", json{{"code", code}}.dump()).body); }
  std::string inXML() { return readFile(dir / "pad" / "in.xml").value_or(""); }
};
}  // namespace
}  // namespace ov::pad
