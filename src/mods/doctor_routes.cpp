// The doctor behind the local page: one scan at a time, the last report kept for the
// life of the process, and opening the game's log or mods folder on the desktop.
#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/text.h"
#include "mods/doctor.h"
#include "mods/log_helpers.h"
#include "mods/one_scan.h"
#include "mods/services.h"
#include "platform/platform.h"
#include "shell/guards.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "shell/no_game_folder.h"
namespace ov::mods {
std::function<mdReport(const std::string& gameFolder)> modDoctorScan = mdScan;

namespace {
constexpr size_t kOpenBodyLimit = 1024;

OneScan<mdReport>& doctor() {
  static OneScan<mdReport> s;
  return s;
}

// Names and log lines are whatever bytes the disk holds: invalid UTF-8 is shown as U+FFFD.
void writeReport(http::Response& res, const std::optional<mdReport>& r) {
  res.setHeader("Content-Type", "application/json");
  res.body = r ? r->toJSON().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) : "null";
}

void doctorOpenRoute(const http::Request& req, http::Response& res) {
  std::string what;
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_object())
    if (auto it = body.find("what"); it != body.end() && it->is_string()) what = it->get<std::string>();
  res.setHeader("Content-Type", "application/json");
  const std::string game = modDoctorGame();
  if (game.empty()) return shell::writeJSON(res, {{"ok", false}, {"error", shell::kNoGameFolder}});
  fs::path target;
  if (what == "log")
    target = fs::path(game) / "log.txt";
  else if (what == "mods")
    target = fs::path(game) / "mods";  // the game's own folder, whatever a pick says
  else
    return shell::writeJSON(res, {{"ok", false}, {"error", "unknown"}});
  try {
    platform::openURL(target.string());
  } catch (const std::exception& e) {
    shell::logf("mod doctor: open {}: {}", what, oneLine(e.what()));
    return shell::writeJSON(res, {{"ok", false}});
  }
  shell::writeJSON(res, {{"ok", true}});
}
}  // namespace

std::optional<mdReport> modDoctorRun() {
  return doctor().run([] { return modDoctorScan(modDoctorGame()); }).first;
}

std::optional<mdReport> modDoctorLast() { return doctor().last(); }

void modDoctorForget() { doctor().forget(); }

void modDoctorRoutes(http::Mux& mux) {
  mux.handle("/api/moddoctor", [](const http::Request&, http::Response& res) {
    std::optional<mdReport> r = modDoctorLast();
    if (!r) r = modDoctorRun();
    res.setHeader("Cache-Control", "no-store");
    writeReport(res, r);
  });
  mux.handle("/api/moddoctor/scan", [](const http::Request&, http::Response& res) { writeReport(res, modDoctorRun()); },
             shell::postRule(kOpenBodyLimit));
  mux.handle("/api/moddoctor/open", doctorOpenRoute, shell::postRule(kOpenBodyLimit));
}
}  // namespace ov::mods
