// The app list of the in-game browser views: folders and app tiles from the built-in
// list or the override file fs25web_sites.json, as one player sees them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
namespace ov::shell { struct Config; }
namespace ov::browser {
namespace fs = std::filesystem;

struct fwFolder {
  std::string ID, Name, Icon, Color;
  bool operator==(const fwFolder&) const = default;
};

struct fwSite {
  int64_t N = 0;
  std::string ID, Name, Folder, Kind, URL, Icon, Color, NeedsDrm, Note;
  bool Custom = false;
  std::string Open, Hidden;  // filled by fwApps
  bool operator==(const fwSite&) const = default;
};

// The WebView2 runtime's DRM support as probed.
struct fwDRM {
  bool Checked = false;
  std::string Runtime;
  bool Widevine = false, PlayReady = false;
  bool operator==(const fwDRM&) const = default;
};

struct fwSiteFile {
  int64_t Version = 0;
  std::vector<fwFolder> Folders;
  std::vector<fwSite> Sites;
};

fs::path fwSitesOverridePath();
// The document in force (cached by the override file's modification time). Shared with
// the cache: callers must not change it.
std::shared_ptr<const fwSiteFile> fwLoadSites();
// "" when the document may be used, else the first failure naming the offending id.
std::string fwCheckSites(int64_t version, const std::vector<fwFolder>& folders, const std::vector<fwSite>& sites);
// Decodes an app-list document; false (with err) when it is not one.
bool fwDecodeSiteFile(std::string_view text, fwSiteFile& out, std::string* err = nullptr);
std::string fwResolve(std::string_view url, const shell::Config& cfg);
struct fwAppList {
  std::vector<fwFolder> Folders;
  std::vector<fwSite> Sites;
};
fwAppList fwApps(const fwDRM& drm, const std::vector<fwSite>& mine, const shell::Config& cfg);
std::optional<fwSite> fwAppByID(const fwDRM& drm, const std::vector<fwSite>& mine, const shell::Config& cfg,
                                std::string_view id);
// The built-in document's text.
std::string_view fwBuiltinSites();

// Small text checks shared with the own-apps request.
bool fwIsIcon(std::string_view s);   // ^uiL_[A-Za-z0-9]{1,24}$
bool fwIsColor(std::string_view s);  // ^#[0-9A-Fa-f]{6}$
}  // namespace ov::browser

namespace ov::browser {
// JSON forms of an app record (shared with the store file). Reading is strict: a field
// of the wrong type fails; a missing or null field keeps its zero value.
bool fwSiteFromJSON(const nlohmann::json& j, fwSite& out);
nlohmann::ordered_json fwSiteToJSON(const fwSite& s);
}  // namespace ov::browser
