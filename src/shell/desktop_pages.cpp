/*
 * Sets up JSON answers, decides whether a path lies inside a folder and finds the Documents
 * folder. documentsDir collects what the platform knows and leaves the choice to documentsDirFrom,
 * which can be tested with made-up folders.
 */
#include "shell/desktop_pages.h"
#include <system_error>
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "platform/platform.h"
#include "shell/reply.h"
namespace ov::shell {
namespace fs = std::filesystem;

void b3JSON(http::Response& res, const nlohmann::json& v) {
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
  writeJSON(res, v);
}

bool b3Under(const fs::path& folder, const fs::path& path) {
  if (folder.empty() || path.empty()) return false;
  std::error_code ec;
  // The weak form accepts a path whose last parts don't exist yet, so a file about to be created
  // can be tested too.
  fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return false;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  std::string fs_ = f.string(), ps = p.string();
  if (fs_.empty() || ps.empty()) return false;
  // The closing slash stops a sibling from matching: "/a/Shots/" is no prefix of "/a/ShotsMore/x".
  if (fs_.back() != '/') fs_ += '/';
  return ps.size() > fs_.size() && ps.compare(0, fs_.size(), fs_) == 0;
}

fs::path documentsDirFrom(const std::vector<std::string>& known, const fs::path& home) {
  for (const auto& d : known) {
    std::error_code ec;
    // With ec given, a folder that can't be examined counts as absent and the next one is tried.
    if (!d.empty() && fs::is_directory(d, ec)) return d;
  }
  if (home.empty()) return {};
  return home / "Documents";
}

OpenFolderFn openFolder = [](const fs::path& p) { platform::openURL(p.string()); };

DocumentsDirFn documentsDir = [] {
  std::vector<std::string> known;
  if (fs::path d = platform::knownFolder(platform::Folder::Documents); !d.empty()) known.push_back(d.string());
  return documentsDirFrom(known, platform::knownFolder(platform::Folder::Home));
};
}  // namespace ov::shell
