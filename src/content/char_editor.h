// The character editor bridge: the wardrobe, looks and outfits carried between the
// game mod and the Hub's character editor, for the player at this PC in the farming
// game; and the pending look and picture request fetched when a host poll reports a
// new character revision.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <nlohmann/json_fwd.hpp>
#include "base/xml.h"
#include "shell/config.h"
namespace ov::content {
namespace fs = std::filesystem;

fs::path ceDir(const fs::path& G);
// Absolute Windows paths into a mods folder become "mods/…" in JSON text.
std::string ceScrubPaths(std::string_view text);
// A Hub look as the mod's look element of the given name.
XmlElem ceLookXML(const nlohmann::json& look, const std::string& tag);
// charedit/outfits.xml from the Hub's outfit list. Throws ov::Error.
void ceWriteOutfits(const fs::path& G, int64_t rev, const nlohmann::json& outfits);
// GET the pending state, write pending.xml, and the outfit list when its revision
// moved. Returns the outfit revision now written. Throws ov::Error.
int64_t charFetch(const fs::path& G, int64_t outRev, const shell::Config& c);
// After every poll of the player at this PC, with the poll's "char" revision.
void charPollHook(const fs::path& G, int64_t charRev, const shell::Config& c);
// The poll hook's record back to its start (tests).
void charPollReset();
// The clock of the hook's two seconds between fetches (tests hold it still);
// steady_clock when empty.
extern std::function<std::chrono::steady_clock::time_point()> charPollClock;
}  // namespace ov::content
