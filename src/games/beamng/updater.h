// Keeps the phone mod's zip in BeamNG's mods folder up to date: the installed copy, the
// Hub's signed release, the download into the update folder and the swap while BeamNG
// is closed, keeping the two newest replaced copies.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include "shell/config.h"
#include "updates/download.h"
#include "updates/release.h"
namespace ov::beamng {
namespace fs = std::filesystem;

inline constexpr std::string_view kBeamModZip = "OV_Phone_BeamNG.zip";
inline constexpr std::string_view kBeamVersionEntry = "ui/modules/apps/OVPhone/version.json";
inline constexpr int64_t kBeamReleaseMax = 536870912;  // 512 MiB

// The installed copy: kind "zip" (path and version, "" when unreadable), "folder" (an
// unpacked copy only) or "none".
struct BeamMod {
  std::string kind = "none";
  fs::path path;
  std::string version;
};
BeamMod findBeamMod(const fs::path& userFolder);
// The version in the zip's version.json. Throws ov::Error ("not an OV Phone for BeamNG
// zip", "no version in the zip", or the zip's own open/read failure).
std::string beamZipVersion(const fs::path& zip);
fs::path beamUpdateDir();  // "beamupdate" in the configuration folder

std::string beamReleaseMessage(std::string_view version, std::string_view sha256, int64_t size);
// Ed25519 over text; false for a signature that is not Base64 of 64 bytes or a key
// that is not 32 bytes. Never throws.
bool verifySig(std::string_view key, std::string_view text, std::string_view sigText);
// The Hub's release, complete and verified. Throws ov::Error.
updates::ModRelease fetchBeamRelease(const shell::Config& settings);

// Swaps the staged zip in for the installed one (see the code for the outcomes).
void applyBeamUpdate(const fs::path& staged, const fs::path& installed, const std::string& installedVersion,
                     const std::string& newVersion);
// Keeps the two newest "OV_Phone_BeamNG_v…" entries of the folder.
void pruneBeamBackups(const fs::path& folder);
// One pass of the updater (the bridge loop calls it every 10 s).
void beamUpdateTick(const shell::Config& settings);

// What the tests replace; {} restores the defaults.
struct BeamUpdateHooks {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<std::chrono::system_clock::time_point()> wall;  // the backup names' time
  std::function<double()> random;                              // in [0, 1)
  std::function<bool()> hold;                                  // the idle watch's hold
  std::function<void()> release;
  updates::FetchPartOptions fetch;
};
void setBeamUpdateHooks(BeamUpdateHooks h);
void resetBeamUpdate();  // the state back to "idle", the next check due
}  // namespace ov::beamng
