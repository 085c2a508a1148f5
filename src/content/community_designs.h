// The Community uploads on disk: designs/community/community.xml that the mod reads,
// its backup, and the icons and textures of community designs, kept in step with the
// list and within a size limit. The callers hold the community lock around them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/xml.h"
#include "shell/config.h"
namespace ov::content {
namespace fs = std::filesystem;

struct cwCommEntry {
  std::string tag = "design";  // "design" (a listed design) or "have" (fetched to wear)
  std::string id, name, by, kind, mode, placement, color, ver;
  int64_t uses = 0;
  bool mine = false, saved = false;
  std::string icon, teeM, teeF, hoodM, hat, full;
};
struct cwCommList {
  bool online = false, gallery = false, more = false;
  std::string sort, kind, err;
  int64_t page = 0, pages = 0, total = 0;
  std::vector<cwCommEntry> entries;
};

inline constexpr uint64_t kCwCommLimit = 167772160;  // bytes of textures in the folder
inline constexpr size_t kCwKeepMax = 32;
inline constexpr std::string_view kCwCommPrefix = "designs/community/";

// The entry of a listed design, when it may be listed: a garment, approved, with a
// valid id and version. Throws hub::BadReply for fields of the wrong type.
bool cwCommEntryOf(const nlohmann::json& design, cwCommEntry* out);
cwCommList cwCommRead(const fs::path& folder);
// Backs up the present list when it reads well, then writes the new one. Throws ov::Error.
void cwCommWrite(const fs::path& folder, const cwCommList& list);
std::set<std::string> cwKeepIDs(std::string_view text);
std::vector<cwCommEntry> cwCommHaves(const fs::path& folder, const cwCommList& old);
std::string cwCommIcon(const fs::path& folder, const shell::Config& c, const cwCommEntry& e);
void cwCommTouch(const fs::path& folder, const std::set<std::string>& keep);
void cwCommPrune(const fs::path& folder, const std::set<std::string>& keep, uint64_t limit);
std::vector<cwCommEntry> cwCommFilterGone(const fs::path& folder, std::vector<cwCommEntry> entries);
}  // namespace ov::content
