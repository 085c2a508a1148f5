// The chat app's group and signal requests, poll votes, saved posts, the seasonal
// hunt and "send my log": one Hub call each with the acting player's settings.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>
#include "shell/config.h"
namespace ov::phone {
// One Hub call with the acting settings (a null body sends none); the answer as an
// object, {} when empty. Throws the Hub's error or hub::BadReply for another shape.
nlohmann::json phoneHub(const shell::Config& c, std::string_view method, std::string_view path,
                        const nlohmann::json& body = nullptr);
// A comma-separated list: pieces trimmed, empty ones dropped; JSON null when none is left.
nlohmann::json commaList(std::string_view s);
// A decimal 64-bit integer; 0 when it does not read as one, the nearest limit beyond the range.
int64_t clampedInt(std::string_view s);
inline constexpr int64_t kSendLogBytes = 409600;
inline constexpr const char* kNoBeamFolder = "BeamNG's user folder wasn't found (Ostrevane Vorn > BeamNG.drive)";
inline constexpr const char* kNoBeamLog = "BeamNG's beamng.log wasn't found";
}  // namespace ov::phone
