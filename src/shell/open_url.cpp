#include "shell/open_url.h"
#include <cctype>
#include <filesystem>
#include <mutex>
#include <utility>
#include "base/error.h"
#include "base/text.h"
#include "platform/platform.h"
namespace ov::shell {
namespace {
bool allDigits(std::string_view s) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && toLowerASCII(s.substr(0, prefix.size())) == prefix;
}

bool webAddress(std::string_view a) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!startsWithNoCase(a, scheme)) continue;
    std::string_view rest = a.substr(scheme.size());
    // A host must follow; "https:///x" would be read as a local path by some handlers.
    return !rest.empty() && rest[0] != '/' && rest[0] != '\\';
  }
  return false;
}

// A career slot as the launcher writes it: 1 to 999, no sign, no leading zero.
bool savegameSlot(std::string_view s) {
  return !s.empty() && s.size() <= 3 && s[0] != '0' && allDigits(s);
}

// The game's plain start address, or the one that skips the intro videos and loads a
// career when Steam's own program is not at hand:
// "steam://run/<app>//-skipStartVideos -autoStartSavegameId <slot>/".
bool launchAddress(std::string_view a) {
  if (!startsWithNoCase(a, "steam://")) return false;
  std::string_view rest = a.substr(8);
  if (rest.starts_with("rungameid/")) return allDigits(rest.substr(10));
  if (!rest.starts_with("run/")) return false;
  rest = rest.substr(4);
  size_t app = rest.find('/');
  if (app == std::string_view::npos) return allDigits(rest);
  if (!allDigits(rest.substr(0, app))) return false;
  constexpr std::string_view autoload = "//-skipStartVideos -autoStartSavegameId ";
  rest = rest.substr(app);
  if (!rest.starts_with(autoload) || !rest.ends_with('/')) return false;
  return savegameSlot(rest.substr(autoload.size(), rest.size() - autoload.size() - 1));
}

// The Epic launcher's start address of an installed game:
// "com.epicgames.launcher://apps/<ids>?action=launch&silent=true".
bool epicLaunchAddress(std::string_view a) {
  constexpr std::string_view head = "com.epicgames.launcher://apps/", tail = "?action=launch&silent=true";
  if (!startsWithNoCase(a, head) || a.size() <= head.size() + tail.size() || !a.ends_with(tail)) return false;
  for (char c : a.substr(head.size(), a.size() - head.size() - tail.size()))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '%' && c != '.' && c != '_' && c != '-') return false;
  return true;
}

std::mutex foldersMu;
std::vector<std::pair<std::string, OpenFolders>>& folderSources() {
  static std::vector<std::pair<std::string, OpenFolders>> s;
  return s;
}

// True when `inner` is `outer` or below it; both canonical.
bool under(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i)
    if (i == inner.end() || *o != *i) return false;
  return true;
}

bool ownPath(std::string_view a) {
  std::filesystem::path p{std::string(a)};
  return p.is_absolute() && !ownFolderOf(p).empty();
}

bool allowed(std::string_view a) {
  if (a.empty() || a[0] == '-') return false;
  for (unsigned char c : a)
    if (c < 0x20 || c == 0x7f) return false;
  return webAddress(a) || launchAddress(a) || epicLaunchAddress(a) || ownPath(a);
}
}  // namespace

void addOpenFolders(std::string feature, OpenFolders folders) {
  std::scoped_lock l(foldersMu);
  folderSources().emplace_back(std::move(feature), std::move(folders));
}

void clearOpenFolders() {
  std::scoped_lock l(foldersMu);
  folderSources().clear();
}

std::filesystem::path ownFolderOf(const std::filesystem::path& path) {
  std::error_code ec;
  // Links resolved first: a link inside our folder that points elsewhere is not ours.
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) return {};
  std::vector<std::pair<std::string, OpenFolders>> sources;
  {
    std::scoped_lock l(foldersMu);
    sources = folderSources();
  }
  for (const auto& [feature, list] : sources) {
    std::vector<std::filesystem::path> roots;
    try {
      roots = list ? list() : roots;
    } catch (const std::exception&) {
      continue;  // a feature that cannot name its folders now opens nothing now
    }
    for (const auto& r : roots) {
      if (r.empty() || !r.is_absolute()) continue;
      std::error_code e2;
      std::filesystem::path root = std::filesystem::canonical(r, e2);
      if (!e2 && under(root, real)) return root;
    }
  }
  return {};
}

void openURLNative(const std::string& address) {
  if (!allowed(address)) throw Error("refusing to open " + clip(address, 80));
  try {
    platform::openURL(address);
  } catch (const std::exception& e) {
    throw Error("couldn't open " + clip(address, 80) + " (" + e.what() + ")");
  }
}

void openBrowser(const std::string& address) { openURLNative(address); }
}  // namespace ov::shell
