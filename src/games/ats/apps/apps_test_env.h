// Test set-up of the truck phone's Hub apps: the logbook's set-up plus a fake Hub the
// shared settings point at, signed in or not.
#pragma once
#include <mutex>
#include <string>
#include "fake_hub.h"
#include "games/ats/apps/hub_call.h"
#include "games/ats/logbook/logbook_test_env.h"
#include "games/ats/more_kinds.h"
#include "games/ats/neighbours.h"
#include "shell/state.h"
namespace ov::ats::testing {
struct AppsEnv : LogbookEnv {
  fakehub::FakeHub hub;
  explicit AppsEnv(bool signedIn = true) {
    std::scoped_lock l(shell::state().mu);
    auto& c = shell::state().cfg;
    c.HubURL = hub.url();
    c.HubFor = hub.url();
    c.HubToken = signedIn ? "tok-ats" : "";
  }
  void setGame(const std::string& game, const std::string& level) {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.ClientGame = game;
    shell::state().cfg.ClientLevel = level;
  }
};

using KV = std::vector<std::pair<std::string, std::string>>;
// The apps' kinds registered as at start and asked as the phone asks; every Hub route
// without a script answers {"ok":true}.
struct KindsEnv : AppsEnv {
  explicit KindsEnv(bool signedIn = true) : AppsEnv(signedIn) {
    atsMoreResetForTest();
    atsPhoneAppsReg();
    hub.fallback(fakehub::Reply::json({{"ok", true}}));
  }
  ~KindsEnv() { atsMoreResetForTest(); }
  atsKindAnswer ask(const std::string& kind, const KV& kv) { return atsMoreReq(kind, fields(kv)); }
};
}  // namespace ov::ats::testing
