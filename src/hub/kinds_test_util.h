// Test set-up of the dispatcher's own kinds: a fake Hub, a game folder, the real
// dispatcher with the phone handlers standing aside, and a guest "anna_2" known
// from an earlier game, so its requests make no registration call.
#pragma once
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "base/files.h"
#include "fake_hub.h"
#include "hub/hub_kinds.h"
#include "hub/hub_request.h"
#include "hub/hub_test_util.h"
#include "shell/reply.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::hub::testing {
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

inline HubRoutes phoneAside() {
  HubRoutes r;
  r.phone2 = [](const fs::path&, const fs::path&, bridge::Response&, const Config&, const bridge::Request&) { return false; };
  r.phone3 = [](const fs::path&, bool, bridge::Response&, const Config&, const bridge::Request&) { return false; };
  r.calls9 = [](bool, bridge::Response&, const Config&, const bridge::Request&) { return false; };
  r.calls2 = [](bool, bridge::Response&, const Config&, const bridge::Request&) { return false; };
  r.party = [](bool, bridge::Response&, const Config&, const bridge::Request&) { return false; };
  return r;
}

struct Outcome {
  std::string error;  // "" for success
  bridge::Response reply;
  std::string field(const std::string& name) const {
    for (auto& f : reply.Fields)
      if (f.name == name) return f.value;
    return "";
  }
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    for (auto& f : reply.Fields) v.push_back(f.name);
    return v;
  }
};

struct KindTest : ::testing::Test {
  shell::testing::ShellEnv env;
  FakeHub hub;
  Config c;
  fs::path G;
  void SetUp() override {
    G = env.dir.path() / "game";
    fs::create_directories(G);
    c = shell::defaultConfig();
    c.HubURL = hub.url();
    c.HubToken = "host-token";
    c.HubFor = hub.url();
    c.HubCode = "HOST1";
    c.Ids["anna_2"] = Ident{"a-tok", "g1", "ANNA", "Anna", "", hub.url(), ""};
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = c;
    forgetPictureFolders();
  }
  // The host's exchange folder and a guest's.
  fs::path hostDir() const { return shell::vornFolder(G); }
  fs::path guestDir() const { return shell::vornFolder(G) / "p" / "anna_2"; }
  static std::vector<bridge::Field> asGuest(std::vector<bridge::Field> f) {
    f.push_back({"as", "anna_2"});
    f.push_back({"asName", "Anna"});
    return f;
  }
  Outcome run(const std::string& kind, std::vector<bridge::Field> f = {}) {
    static const HubRoutes routes = phoneAside();
    return runWith(routes, kind, std::move(f));
  }
  // The request through the dispatcher with these handlers.
  Outcome runWith(const HubRoutes& routes, const std::string& kind, std::vector<bridge::Field> f) {
    bridge::Request req;
    req.ID = "q1";
    req.Kind = kind;
    req.Fields = std::move(f);
    Outcome o;
    try {
      handleHubWith(routes, G, o.reply, c, req);
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    return o;
  }
  // A picture file in the game folder, named as the phone names it.
  std::string gameFile(const std::string& name, size_t bytes = 64) {
    touch(G / name, std::string(bytes, 'p'));
    return name;
  }
  // The Hub serves a small picture under this id.
  void servePicture(const std::string& id) {
    static std::string png;
    if (png.empty()) {
      shell::Picture p;
      p.width = p.height = 2;
      p.rgba.assign(16, 200);
      fs::path tmp = env.dir.path() / "pic.png";
      shell::writePNG(tmp, p);
      png = *readFile(tmp);
    }
    hub.on("GET", "/img/" + id + "_small.jpg", Reply::make(200, png, "image/png"));
  }
  size_t hubCalls() const { return hub.requests().size(); }
  std::string readDoc(const fs::path& p) const {
    auto t = readFile(p);
    return t ? *t : std::string("(missing)");
  }
};
}  // namespace ov::hub::testing
