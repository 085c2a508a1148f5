// The Clips and Screenshots pages' test fixture: their routes on a router of the test's
// own, a key-store file and a folder of its own, the opener recorded, and the hooks put
// back when the test ends.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/http.h"
#include "bridge/registry.h"
#include "pad/capture.h"
#include "pad/services.h"
#include "shell/desktop_pages.h"

namespace ov::pad {
namespace {
using nlohmann::json;

struct CapturePage {
  fs::path dir = fs::temp_directory_path() / ("ov_capture_" + std::to_string(::getpid()));
  http::Mux mux;
  CaptureHooks saved = captureHooks();
  shell::OpenFolderFn savedOpen = shell::openFolder;
  std::vector<fs::path> opened;
  CapturePage() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    registry("{}");
    shell::openFolder = [this](const fs::path& p) { opened.push_back(p); };
    clipRoutes(mux);
    shotShareRoutes(mux);
    clipForgetAttempt();
  }
  ~CapturePage() {
    captureHooks() = saved;
    shell::openFolder = savedOpen;
    bridge::setRegistryFile({});
    clipForgetAttempt();
    fs::remove_all(dir);
  }
  void registry(const std::string& text) {
    std::ofstream(dir / "registry.json") << text;
    bridge::setRegistryFile(dir / "registry.json");
  }
  http::Response call(const std::string& method, const std::string& path, const std::string& body = "",
                      const std::string& origin = "") {
    http::Request req;
    req.method = method;
    req.path = req.target = path;
    req.remoteAddr = "127.0.0.1";
    req.headers.emplace("Host", "127.0.0.1:47321");
    if (!origin.empty()) req.headers.emplace("Origin", origin);
    req.body = body;
    http::Response res;
    mux.serve(req, res);
    return res;
  }
  json post(const std::string& path, const json& body = json::object()) {
    auto r = call("POST", path, body.dump());
    return json::parse(r.body, nullptr, false);
  }
  json get(const std::string& path) { return json::parse(call("GET", path).body, nullptr, false); }
};
}  // namespace
}  // namespace ov::pad
