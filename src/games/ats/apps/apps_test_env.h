// Test set-up of the truck phone's Hub apps: the logbook's set-up plus a fake Hub the
// shared settings point at, signed in or not.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <mutex>
#include <string>
#include "fake_hub.h"
#include "base/error.h"
#include "base/image.h"
#include "games/ats/hub_call.h"
#include "games/ats/apps/screenshots.h"
#include "games/ats/logbook/logbook_test_env.h"
#include "games/ats/more_kinds.h"
#include "games/ats/neighbours.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "games/ats/apps/register.h"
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
// The text of the ov::Error f throws, "" when it throws none.
inline std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}
// A kind's answer as the tests compare it: its record as plain json, keys in any order.
struct Answer {
  nlohmann::json data;
  std::string error;
  bool handled = false;
};
// The apps' kinds registered as at start and asked as the phone asks; every Hub route
// without a script answers {"ok":true}.
struct KindsEnv : AppsEnv {
  explicit KindsEnv(bool signedIn = true) : AppsEnv(signedIn) {
    atsMoreResetForTest();
    atsPhoneAppsReg();
    hub.fallback(fakehub::Reply::json({{"ok", true}}));
  }
  ~KindsEnv() { atsMoreResetForTest(); }
  Answer ask(const std::string& kind, const KV& kv) {
    atsKindAnswer a = atsMoreReq(kind, fields(kv));
    return {std::move(a.data), std::move(a.error), a.handled};
  }
};
inline std::string shotPNG(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(size_t(w) * size_t(h) * 4, 200);
  return shell::pngBytes(p);
}

// A fake Documents folder with the truck game's screenshot folder.
struct ShotsEnv : AppsEnv {
  fs::path shots = root() / "Documents" / "American Truck Simulator" / "screenshot";
  ShotsEnv() {
    disc.documents = {(root() / "Documents").string()};
    fs::create_directories(shots);
    std::scoped_lock l(atsShotNoticeMu());
    atsShotNoticeLocked() = {};
  }
  // A file whose modification time is `ms` Unix milliseconds.
  void shot(const std::string& name, int64_t ms, const std::string& bytes = "x") {
    testing::put(shots / name, bytes);
    struct timespec t[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, (shots / name).c_str(), t, 0);
  }
};

}  // namespace ov::ats::testing
