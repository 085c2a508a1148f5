// The truck phone's web-app tiles: the in-game browser's folders and sites, opened in
// the player's own browser, with the DRM facts the phone hides tiles by.
#pragma once
#include <nlohmann/json.hpp>
namespace ov::ats {
// "atsWebApps": {"folders", "apps", "drm", "note"}; never fails.
nlohmann::json atsXWebApps();
}  // namespace ov::ats
