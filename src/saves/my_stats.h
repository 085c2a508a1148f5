// The odometer total and the Hub block of the My stats page.
#pragma once
#include <filesystem>
#include <string_view>
#include <nlohmann/json_fwd.hpp>
#include "shell/config.h"
namespace ov::saves {

struct OdoTotal {
  int count = 0;      // vehicles counted
  bool read = false;  // the file was read
  double meters = 0;
};
inline constexpr size_t kOdometerCap = 4 * 1024 * 1024;
// "odometer.xml" of the folder: the `total` of every vehicle start tag that lies
// strictly between 0 and 1e10, summed. Matched as text, not parsed as XML.
OdoTotal odoMeters(const std::filesystem::path& folder);
// The same over a text already read.
OdoTotal odoMetersText(std::string_view text);

// {"signedIn": false} when not signed in; else the profile from GET /api/me (or
// "error") and the badge counts from GET /api/me/badges when it lists any.
nlohmann::json myStatsHub(const shell::Config& c);
}  // namespace ov::saves
