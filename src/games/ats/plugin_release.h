// The truck-game plugin as the Hub publishes it: the signed release record, its check,
// the resumable download into the configuration folder, the file and DLL checks, and
// the small update state the truck-game page shows.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <nlohmann/json_fwd.hpp>
#include "shell/config.h"
#include "updates/download.h"
namespace ov::ats {
namespace fs = std::filesystem;

inline constexpr std::string_view kAtsPluginName = "OVOstrevaneATS.dll";
inline constexpr int64_t kAtsPluginMax = 67108864;  // 64 MiB

struct atsRelease {
  std::string version;
  int64_t size = 0;
  std::string sha256, url, sig, keyId, notes;
};
// Members matched by name without regard to case; a member of the wrong type, or a
// value that is not an object, throws ov::Error.
atsRelease atsDecodeRelease(const nlohmann::json& j);

std::string atsReleaseMessage(std::string_view version, std::string_view sha256, int64_t size);
// Complete and signed (a pinned key, or the given Hub key). Throws ov::Error.
void atsCheckRelease(const atsRelease& r, const std::optional<std::string>& key);
// Asks the Hub for its record, checks it and keeps the update state. Throws ov::Error.
atsRelease atsFetchRelease(const shell::Config& settings);
// The verified file in the download folder (reused when it still matches). Throws.
fs::path atsDownload(const atsRelease& r, const shell::Config& settings);
// Size, SHA-256 and the DLL check. Throws ov::Error.
void atsVerifyFile(const fs::path& path, const atsRelease& r);
// A 64-bit Windows DLL, judged on the first 4096 bytes. Throws ov::Error.
void atsIsDLL(const fs::path& path);
// The same test on the bytes themselves: "" when they pass, else the reason.
std::string atsDLLProblem(std::string_view head);
fs::path atsUpdateDir();  // "atsupdate" in the configuration folder

nlohmann::json atsUpdState();
void atsUpdSet(const std::string& state, const std::string& error);
std::string atsUpdLatest();
// The install's busy flag: false when an install already runs (nothing changed).
bool atsUpdTakeBusy();
void atsUpdDropBusy();

// What the tests replace; {} restores the defaults.
struct atsUpdHooks {
  std::function<void(std::chrono::seconds)> sleep;  // the pause between download tries
  updates::FetchPartOptions fetch;
};
void atsSetUpdHooks(atsUpdHooks h);
void atsResetUpd();  // the state as at program start

// The latest plugin release's version; throws with the check's text.
std::string atsFetchReleaseVersion();
}  // namespace ov::ats
