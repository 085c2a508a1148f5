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
#include "base/hooks.h"
#include "bridge/bus.h"
#include "games/ats/more_kinds.h"
#include "games/ats/session.h"
namespace ov::ats {
// The logbook's part: every event the plugin sends and their count, the drafts (list,
// take one off, post one), its own phone kinds, the chat auto reply, the apps' pass of
// every second and the drive file's background job.
struct atsLogbookOps {
  static constexpr const char* kFilledBy = "atsLogbookReg";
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

  // The members above that nobody filled, listed by hand: a member added above goes
  // into this list too (the program's wiring test asks every record for its missing()).
  std::vector<std::string> missing() const {
    return hooksMissing("onEvent", onEvent, "eventCount", eventCount, "draftList", draftList, "takeDraft", takeDraft,
                        "draftPost", draftPost, "appsReq", appsReq, "autoReply", autoReply, "appsTick", appsTick,
                        "driveTick", driveTick);
  }
};
// The phone apps' part: the screenshots (all, for the phone, by name, staged in the
// exchange folder, and the pass of every fifth second), the music files, the dating
// chat's kind and photos, and the sharing, radio and send-queue jobs.
struct atsPhoneAppsOps {
  static constexpr const char* kFilledBy = "atsPhoneAppsReg";
  std::function<nlohmann::json()> shotsAll;
  std::function<nlohmann::json(int n)> shotsForPhone;
  std::function<std::string(const std::string& name)> shotPath;
  std::function<std::string(const std::filesystem::path& exchange, const std::string& name)> stageShot;
  std::function<void()> shotsTick;
  std::function<std::pair<std::string, std::vector<std::string>>()> musicFiles;
  std::function<nlohmann::json(const std::vector<bridge::Field>& fields)> brambReq;
  std::function<std::string(const std::string& name)> brambPhoto;
  std::function<void()> shareTick, radioTick, queueTick;

  // The members above that nobody filled, listed by hand: a member added above goes
  // into this list too (the program's wiring test asks every record for its missing()).
  std::vector<std::string> missing() const {
    return hooksMissing("shotsAll", shotsAll, "shotsForPhone", shotsForPhone, "shotPath", shotPath, "stageShot",
                        stageShot, "shotsTick", shotsTick, "musicFiles", musicFiles, "brambReq", brambReq,
                        "brambPhoto", brambPhoto, "shareTick", shareTick, "radioTick", radioTick, "queueTick",
                        queueTick);
  }
};
struct atsNeighbourHooks : atsLogbookOps, atsPhoneAppsOps {};
atsNeighbourHooks& atsNeighbours();

// An operation nobody filled fails through hookNeed (base/hooks.h), naming it and the
// registration of its part: "truck game: draftList is not filled (atsLogbookReg)".
}  // namespace ov::ats
