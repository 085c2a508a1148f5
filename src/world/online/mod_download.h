// A mod fetched from its creator's own link, only after the player said yes: https all
// the way, a zip with a modDesc.xml, then the mod's name plus ".zip" in the mods folder.
#pragma once
#include <filesystem>
#include <string>
#include "bridge/bus.h"
#include "base/http.h"
#include "shell/config.h"
namespace ov::world {
namespace fs = std::filesystem;

inline constexpr int64_t kWmgMaxBytes = int64_t(2) * 1024 * 1024 * 1024;
// worldModGet: starts a download, or answers its progress ("op" "status").
void handleWorldModGet(const fs::path& game, bridge::Response& reply, const shell::Config& settings,
                       const bridge::Request& req);
// The file name a response names: Content-Disposition's filename (last path element),
// else the last element of the address's path, unescaped.
std::string wmgServedName(const http::Headers& headers, const std::string& finalURL);
// Downloads the link into the mods folder as mod + ".zip": "done" or "same"; throws.
std::string wmgDownload(const std::string& mod, const std::string& link, const fs::path& modsFolder, bool replace);
// Every job forgotten (tests; none may be running).
void resetWorldModGets();
// Waits until the mod's job is no longer "downloading" (tests).
void waitWorldModGet(const std::string& mod);
}  // namespace ov::world
