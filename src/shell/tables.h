// Module tables built once before start-up: the base addresses the environment may
// replace. Environment variables are read only then, so a change later has no
// effect until the next start. Each module keeps its own tables in a function-local
// static of its own and adds its builder call to buildTables().
#pragma once
#include <functional>
#include <string>
namespace ov::shell {

inline constexpr const char* kDefaultListenAddr = "127.0.0.1:47321";
inline constexpr const char* kDefaultNWS = "https://api.weather.gov";
inline constexpr const char* kDefaultRadar = "https://radar.weather.gov/ridge/standard/";
inline constexpr const char* kDefaultClaude = "https://api.anthropic.com";
inline constexpr const char* kDefaultOpenAI = "https://api.openai.com";
inline constexpr const char* kDefaultArchive = "https://archive.org";
inline constexpr const char* kDefaultPodSearch = "https://itunes.apple.com/search";
inline constexpr const char* kDefaultLibriVox = "https://librivox.org/api/feed/audiobooks";
inline constexpr const char* kDefaultGeocode = "https://geocoding-api.open-meteo.com/v1/search";

struct ShellTables {
  std::string listenAddr;  // DADERURURARIZ_ADDR
  std::string nwsBase;     // DADERURURARIZ_NWS, used unchanged (no trailing "/")
  std::string radarBase;   // DADERURURARIZ_RADAR; picture names are appended to it
  std::string claudeBase;  // DADERURURARIZ_CLAUDE, request paths appended unchanged
  std::string openaiBase;  // DADERURURARIZ_OPENAI
  std::string archiveBase; // DADERURURARIZ_ARCHIVE
  // The truck phone's outside services: the two media directories only through its
  // guarded GET, the place lookup (like the weather service) with the plain one.
  std::string podSearchBase;  // DADERURURARIZ_PODSEARCH: the podcast directory's search
  std::string librivoxBase;   // DADERURURARIZ_LIBRIVOX: the audiobook catalogue's feed
  std::string geocodeBase;    // DADERURURARIZ_GEOCODE: the place lookup
};

// The tables from an environment lookup (nullptr or "" = unset, the default applies).
ShellTables readShellTables(const std::function<const char*(const char*)>& getenv);
// Built from the process environment at the first call, then fixed.
const ShellTables& shellTables();
const std::string& listenAddr();
const std::string& nwsBase();
const std::string& radarBase();
const std::string& claudeBase();
const std::string& openaiBase();
const std::string& archiveBase();
const std::string& podSearchBase();
const std::string& librivoxBase();
const std::string& geocodeBase();

// Builds every module's tables; start-up calls it first, on one thread.
void buildTables();
}  // namespace ov::shell
