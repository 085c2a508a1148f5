// The bus kinds that exist for the BeamNG phone: drag-run scores and boards, the social
// feed's game, Hub pictures, and the guarded pass-through to the Hub's BeamNG paths.
#pragma once
#include <string>
#include <string_view>
#include "hub/hub_request.h"
#include "shell/config.h"
namespace ov::beamng {

// The pass-through's path form: lower-case paths below /api/beam/ with a short query.
bool beamApiPathOK(std::string_view path);
// hubDo with an already-encoded JSON body sent unchanged; returns the reply's bytes.
std::string hubDoJSON(std::string_view method, std::string_view path, const std::string* body,
                      const shell::Config& settings);
// The picture as standard Base64 JPEG, at most 960 pixels wide. Throws ov::Error
// ("picture not found", "that picture can't be read").
std::string beamPicB64(const std::filesystem::path& path);
// The name of the Hub friend with exactly this id; "" when unknown or the call fails.
std::string beamFriendName(const std::string& id, const shell::Config& settings);

}  // namespace ov::beamng
