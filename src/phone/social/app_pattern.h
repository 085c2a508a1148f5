// What the Hub-backed social apps (pet pages, photo tags, post insights, saved-post
// folders, story highlights and stickers) share: the Hub's feature switches asked
// anew, the echoed nonce, documents written under the player's lock, strict readers
// of the Hub's confirmations and of request numbers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>
#include "base/xml.h"
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::hub { struct IdRun; }
namespace ov::phone::social {
namespace fs = std::filesystem;
using nlohmann::json;

// Photos uploaded with pet pages and story stickers.
inline constexpr uintmax_t kAppPhotoBytes = 8 * 1024 * 1024;
// Counts the Hub sends must stay exact in a double.
inline constexpr int64_t kMaxCount = 9007199254740991;

// GET /api/info: its "features" object ({} without one).
json hubFeatures(const shell::Config& c);
// True only for a feature switched on (the value true).
bool featureOn(const json& features, std::string_view name);
// An info kind: the reply field named like the feature with "1" when it is on.
void infoReply(bridge::Response& reply, const shell::Config& c, std::string_view feature);
// The request's nonce when it is 1 to 48 ASCII letters and digits, else "".
std::string nonceOf(const bridge::Request& req);
// writeDoc while holding the player's run lock.
void writeLocked(const fs::path& D, hub::IdRun& run, std::string_view name, const XmlElem& doc,
                 bridge::Response& reply);

// Readers of a Hub answer, keys without regard to letter case. A value of another
// type reads as missing, so a confirmation of the wrong shape is not a confirmation.
std::string jStr(const json& o, std::string_view key);
std::optional<int64_t> jOptInt(const json& o, std::string_view key);
bool jTrue(const json& o, std::string_view key);          // present and true
bool jHasBool(const json& o, std::string_view key);       // present as a flag
const json* jArray(const json& o, std::string_view key);  // present as a list, else null
// A request field as a decimal 64-bit integer (strict); nullopt when it is not one.
std::optional<int64_t> fieldInt64(const bridge::Request& req, std::string_view name);
// Whether the picture at path exists and holds at most kAppPhotoBytes.
bool photoFits(const std::string& path);
}  // namespace ov::phone::social
