// Phone requests from the BeamNG phone: built into the bus request the farm game's mod
// sends, checked against the BeamNG kinds, run by the dispatcher in the background and
// kept as answers the phone collects.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <chrono>
#include <functional>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::beamng {
namespace fs = std::filesystem;

// Kinds only the farm game may send (letter case ignored); shared with the truck phone.
bool beamDenied(std::string_view kind);
const std::set<std::string, std::less<>>& beamWhitelist();
const std::set<std::string, std::less<>>& beamPhotoKinds();
// "bn_" (or another prefix), the time in base-36 milliseconds, "_", 16 random hex digits.
std::string newBeamID(std::string_view prefix = "bn_");

// A refused build: `denied` when the kind is not available in BeamNG (403), else 400.
struct BuildError {
  std::string message;
  bool denied = false;
};
// fields: the phone's JSON list of [name, value] pairs.
bridge::Request buildBeamRequest(const fs::path& exchange, const std::string& kind, const nlohmann::json& fields,
                                 const shell::Config& settings, BuildError& err, bool& ok);
// The full path of a BeamNG screenshot, or throws ov::Error with the phone's message.
fs::path shotPath(std::string_view name, const shell::Config& settings);
fs::path stageShot(const fs::path& exchange, std::string_view name, const shell::Config& settings);

// Applies a picture look and a sticker text to a staged screenshot in place.
void beamEditShot(const fs::path& shot, const std::string& look, const std::string& sticker);

struct BeamAnswer;
// Files a pending answer and runs the request in the background.
std::shared_ptr<BeamAnswer> runBeam(const fs::path& game, const fs::path& exchange, const shell::Config& settings,
                                    const bridge::Request& req);
// The answer for an id: nullopt when unknown or swept; else (ready, JSON when ready).
std::optional<std::pair<bool, nlohmann::json>> beamAnswerOf(const std::string& id);
// Waits for an answer until ready, the time-out, or stop() says the phone went away.
bool waitAnswer(const std::shared_ptr<BeamAnswer>& a, std::chrono::milliseconds limit,
                const std::function<bool()>& gone);
nlohmann::json answerJSON(const bridge::Response& r);
nlohmann::json pendingJSON(const std::string& id);
// The dispatcher (tests replace it) and the answer age limit.
extern std::function<bridge::Response(const fs::path&, const fs::path&, const shell::Config&, const bridge::Request&)>
    beamDispatch;
// Request counter and last kind, for the status.
std::pair<int64_t, std::string> beamRequestStats();
}  // namespace ov::beamng
