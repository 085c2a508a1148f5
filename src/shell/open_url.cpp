#include "shell/open_url.h"
#include <cctype>
#include <filesystem>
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

bool launchAddress(std::string_view a) {
  if (!startsWithNoCase(a, "steam://")) return false;
  std::string_view rest = a.substr(8);
  for (std::string_view verb : {"rungameid/", "run/"})
    if (rest.substr(0, verb.size()) == verb) return allDigits(rest.substr(verb.size()));
  return false;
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

bool ownPath(std::string_view a) {
  std::filesystem::path p{std::string(a)};
  std::error_code ec;
  return p.is_absolute() && std::filesystem::exists(p, ec);
}

bool allowed(std::string_view a) {
  if (a.empty() || a[0] == '-') return false;
  for (unsigned char c : a)
    if (c < 0x20 || c == 0x7f) return false;
  return webAddress(a) || launchAddress(a) || epicLaunchAddress(a) || ownPath(a);
}
}  // namespace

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
