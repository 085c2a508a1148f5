// The social mirror of one identity and the pictures it needs, as the Hub loop and
// the dispatcher call them. Until the social sync lands they are neutral
// (hub/pending.cpp).
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <nlohmann/json_fwd.hpp>
#include "shell/config.h"
namespace ov::hub {
namespace fs = std::filesystem;
struct IdRun;
// One full sync of an identity into its exchange folder; throws ov::Error.
void runSync(const fs::path& D, IdRun& run, bool feeds, bool boards, bool pictures, const shell::Config& c);
// The host's dealer list; throws ov::Error.
void dealerSync(const fs::path& D, const shell::Config& c);
// The poll's calls into calls.xml when they changed.
void writeCalls(const fs::path& D, const nlohmann::json& calls, IdRun& run, bool pictures, const shell::Config& c);
// Cached chat messages of an identity into its run (called under the run table's lock).
void loadMessages(IdRun& run);
// A picture's bytes for an upload, cut out when crop is given; throws
// "picture not found: %s" for a missing file.
std::string readPicture(const std::string& path, const std::string& crop);
// The cut-out of readPicture over bytes already read: "x,y,w,h" in fractions of the
// picture (y from the bottom), as PNG; the bytes themselves when there is nothing to cut.
std::string cropPicture(std::string data, const std::string& crop);
// The local file of a game picture named by the phone; throws ov::Error.
std::string gamePicture(const fs::path& G, const std::string& name);
}  // namespace ov::hub
