// The family's mod catalogue as the Hub publishes it: fetched and cleaned (kept five
// minutes per Hub address), entry icons fetched and cached (themed icons follow the UI
// look), a mod's page opened in the browser, and the routes of the Mods page.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "shell/config.h"
namespace ov::http { class Mux; }
namespace ov::mods {

// One catalogue entry after cleaning.
struct moreModsItem {
  std::string ID, Slug, Title, Tagline, Category;
  bool Soon = false;
  std::string Version;
  bool Download = false;
  std::string Builtin;
  bool Icon = false;
  std::string ThemeIcon, File, FileID, SHA256;
  int64_t Size = 0;
  nlohmann::ordered_json toJSON() const;  // the page's keys; empty optional fields left out
};

// Patterns of the names the Hub sends, checked before a name is used for a file or an
// address: a slug ([a-z0-9][a-z0-9-]{1,47}), an entry or file id (12 lower-case hex
// digits), a themed icon name ([a-z0-9][a-z0-9_-]{0,47}), a download's zip name
// ([A-Za-z0-9][A-Za-z0-9_.()+-]{0,95}\.zip), a SHA-256 (64 hex digits, either case).
bool validSlug(std::string_view s);
bool validHexID(std::string_view s);
bool validThemeIcon(std::string_view s);
bool validZipName(std::string_view s);
bool validSHA256(std::string_view s);

inline constexpr size_t kMaxCatalogue = 200;
// The cleaned entries of a {"pages": [...]} reply: bad entries dropped, bad fields
// emptied, at most 200 entries. Throws ov::Error when the reply is not JSON.
std::vector<moreModsItem> cleanMoreMods(std::string_view body);

// The cleaned catalogue of the Hub that cfg names, from the cache when it is younger
// than five minutes and from the same Hub. Throws ov::Error "no server set" or the
// Hub request's error (the cache then stays as it was).
std::vector<moreModsItem> moreModsList(const shell::Config& cfg);
// The Hub path of an entry's icon, "" when it has none.
std::string moreModsIconPath(std::string_view id, std::string_view themeIcon, std::string_view look);
// The icon's bytes (JPEG or PNG, at most 1 MiB). Throws ov::Error "no icon", "bad icon"
// or the request's error.
std::string moreModsIcon(std::string_view id, std::string_view themeIcon, std::string_view look,
                         const shell::Config& cfg);
// A copy of the current settings (the state lock's).
shell::Config curCfg();
// Drops both caches (tests).
void moreModsReset();
// The clock of the list cache (tests replace it).
extern std::function<std::chrono::steady_clock::time_point()> moreModsClock;
}  // namespace ov::mods
