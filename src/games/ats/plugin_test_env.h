// Test set-up of the plugin release and install tests: the truck-game environment, a
// fake Hub that serves a signed plugin, and the update state put back afterwards.
#pragma once
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include "fake_hub.h"
#include "games/ats/ats_test_env.h"
#include "games/ats/plugin_release.h"
#include "pe_files.h"
#include "release_signer.h"
#include "unwritable.h"
#include "updates/release.h"
#include "updates/updates_test_env.h"
namespace ov::ats::testing {

using updates::testing::errorOf;

using ::testtools::Locked;

struct PluginFixture : ::testing::Test {
  AtsEnv env;
  fakehub::FakeHub hub;
  testsign::KeyPair key;
  shell::Config cfg = shell::defaultConfig();
  std::mutex waitsMu;
  std::vector<int> waits;  // seconds between download tries

  void SetUp() override {
    cfg.HubURL = hub.url();
    cfg.HubToken = "tok-123";
    cfg.HubFor = hub.url();
    updates::setPinnedKeyTexts(std::vector<std::string>{key.publicB64()});
    atsUpdHooks h;
    h.sleep = [this](std::chrono::seconds s) {
      std::scoped_lock l(waitsMu);
      waits.push_back(int(s.count()));
    };
    h.fetch.bytesPerSecond = 0;
    atsSetUpdHooks(h);
    atsResetUpd();
  }
  void TearDown() override {
    updates::setPinnedKeyTexts(std::nullopt);
    atsSetUpdHooks({});
    atsResetUpd();
  }
  // A signed release of these bytes at /dl/ats.dll; the record as served.
  nlohmann::json serve(const std::string& version, const std::string& bytes, fakehub::Download d = {}) {
    auto rec = testsign::record(key, testsign::kAtsTag, version, bytes, "/dl/ats.dll");
    hub.on("GET", "/api/ats/latest", fakehub::Reply::json(rec));
    d.content = bytes;
    hub.on("GET", "/dl/ats.dll", fakehub::Reply::file(d));
    return rec;
  }
  atsRelease release(const nlohmann::json& rec) { return atsDecodeRelease(rec); }
  std::string state(const char* k = "state") { return atsUpdState()[k].get<std::string>(); }
  size_t downloads() { return hub.count("GET", "/dl/ats.dll"); }
};
}  // namespace ov::ats::testing
