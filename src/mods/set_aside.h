// The launcher's view of a mods folder: one listed mod read from its modDesc.xml, the
// listing of a folder (cached briefly), the folder of mods set aside ("mods_removed")
// and the one move between the two. Also the small modDesc.xml text helpers that the
// other mod pages share.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/error.h"
namespace ov::mods {
namespace fs = std::filesystem;

// One pass over the text: &amp; &lt; &gt; &quot; &apos; &#39; become their characters;
// what a replacement produces is not looked at again; every other entity stays.
std::string xmlUnescape(std::string_view s);
// The first CDATA section's content (else the text), unescaped and trimmed.
std::string mdText(std::string_view s);
// A user-facing error carrying msg as it stands.
BadErr errBad(std::string msg);

struct listedMod {
  std::string Name, Title, Version, Author;
  bool Map = false, Ostrevane = false, Folder = false;
  int64_t Size = 0;
  std::vector<std::string> Servers;
  // Why the game doesn't load it ("" when it does): its modDesc.xml doesn't read as XML.
  std::string NoLoad;
  std::string File;  // the entry: the folder's name, or the zip's file name as written
  // A zip or folder that isn't a readable mod at all: the doctor's words for why the game
  // doesn't load it (the other texts are then empty).
  std::string Why;
  nlohmann::ordered_json toJSON() const;
};

// One entry of dir (its name, whether it is a folder) as a listed mod; nullopt when
// it is not a readable mod. A zip's texts are its own, also beside a folder of its name.
std::optional<listedMod> readListedMod(const fs::path& dir, const std::string& name, bool folder);
// The zips and folders of a folder: the mods that read, sorted by lower-cased title, and
// those the game doesn't load at all with why, in name order; at most 3000 of each.
struct ModListing {
  std::vector<listedMod> mods, notLoaded;
};
using ModList = std::shared_ptr<const std::vector<listedMod>>;
// The listing of the mods folder. It may be the cached one and is never changed
// afterwards. Throws ov::Error when the folder can't be read.
std::shared_ptr<const ModListing> listModsFolder(const fs::path& modsDir);
// Its mods alone.
ModList listMods(const fs::path& modsDir);
// How many times listMods read a folder (not the cache): for the tests.
int listModsReads();
void listModsForget();  // the cache is stale: the next listing reads the folder

fs::path removedDir(const fs::path& gameFolder);
// The mods set aside, sorted like listMods; empty when the folder is missing.
std::vector<listedMod> modsRemovedList(const fs::path& gameFolder);
// The whole listing of the folder of mods set aside (no cache).
ModListing modsRemovedListing(const fs::path& gameFolder);
// The zip dir/name.zip when it is not a folder, else the folder dir/name; else nullopt.
std::optional<fs::path> modPathIn(const fs::path& dir, const std::string& name);
// Moves the mod `name` from one folder into the other; every failure is a BadErr
// with the words the page shows. Never replaces what is at the target. With `file`, the
// entry of that file name moves (the zip or the folder of a mod that has both, or a zip
// whose name the game refuses), and `name` is not looked at.
void moveMod(const fs::path& fromDir, const fs::path& toDir, const std::string& name, const std::string& file = "");
// Whether the game runs now (replaceable for the tests).
extern std::function<bool()> setAsideGameRunning;

// (file, version) of the mod `mod` in modsDir: its folder's modDesc.xml, else the
// top-level modDesc.xml of mod.zip; ("", "") when neither reads.
std::pair<std::string, std::string> modVersionIn(const fs::path& modsDir, std::string_view mod);
// The first <version> text of a modDesc.xml (1 to 40 characters, trimmed), or "".
std::string modDescVersion(std::string_view text);
}  // namespace ov::mods
