// What the truck-game connector asks of the logbook and the phone apps, which stand
// above it (LAYERS): each fills its part when it registers (atsLogbookReg, then
// atsPhoneAppsReg; the program's wiring calls them at start, before the truck loop and
// the pipe server run). A request or page that needs an operation nobody filled fails
// with the name of the registration it lacks; the truck loop runs the jobs that are
// filled.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "games/ats/more_kinds.h"
#include "games/ats/session.h"
namespace ov::ats {
struct atsNeighbourHooks {
  // The logbook (atsLogbookReg): every event the plugin sends and their count, the drafts
  // (list, take one off, post one), its own phone kinds, the chat auto reply, the apps'
  // pass of every second and the drive file's background job.
  std::function<void(const SessionPtr& s, const std::string& game, const std::string& kind, const std::string& data,
                     const std::optional<atsJob>& job)>
      onEvent;
  std::function<int64_t()> eventCount;
  std::function<nlohmann::json()> draftList;
  std::function<std::pair<nlohmann::json, bool>(const std::string& id)> takeDraft;
  std::function<std::string(const std::string& id, const std::string& text, const std::string& audience)> draftPost;
  std::function<atsKindAnswer(const std::string& kind, const std::vector<bridge::Field>& fields)> appsReq;
  std::function<bool(const std::string& senderID, const std::string& chatID)> autoReply;
  std::function<void()> appsTick, driveTick;
  // The phone apps (atsPhoneAppsReg): the screenshots (all, for the phone, by name, staged
  // in the exchange folder, and the pass of every fifth second), the music files, the
  // dating chat's kind and photos, and the sharing, radio and send-queue jobs.
  std::function<nlohmann::json()> shotsAll;
  std::function<nlohmann::json(int n)> shotsForPhone;
  std::function<std::string(const std::string& name)> shotPath;
  std::function<std::string(const std::filesystem::path& exchange, const std::string& name)> stageShot;
  std::function<void()> shotsTick;
  std::function<std::pair<std::string, std::vector<std::string>>()> musicFiles;
  std::function<nlohmann::json(const std::vector<bridge::Field>& fields)> brambReq;
  std::function<std::string(const std::string& name)> brambPhoto;
  std::function<void()> shareTick, radioTick, queueTick;
};
atsNeighbourHooks& atsNeighbours();

// Throws ov::Error: "truck game: <registration> has not run".
[[noreturn]] void atsNotRegistered(const char* registration);
// The hook, or that error when it is not filled.
template <class Fn>
const Fn& atsNeed(const Fn& hook, const char* registration) {
  if (!hook) atsNotRegistered(registration);
  return hook;
}
}  // namespace ov::ats
