// The two outside inputs of the add-on engine on any bytes: the Hub's mod list and the
// saved add-on state. A cleaned list holds at most 200 entries, each with a good slug,
// and download fields only as a whole set of good names; the add-ons taken from it
// name distinct zips. The state read back from any file keeps only records whose
// names pass their patterns, so no name from the file ever points outside its folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "mods/addons.h"
#include "mods/catalogue.h"

namespace {
using namespace ov;
using fuzz::check;
namespace fs = std::filesystem;

const fs::path& configDir() {
  static const fs::path dir = [] {
    fs::path d = fuzz::scratchPath("ov_fuzz_addons_");
    fs::create_directories(d);
    mods::AddonHooks& h = mods::addonHooks();
    h = mods::AddonHooks{};
    h.configDir = [d] { return d; };
    h.startLoop = [] {};
    return d;
  }();
  return dir;
}

void checkList(std::string_view bytes) {
  std::vector<mods::moreModsItem> items;
  try {
    items = mods::cleanMoreMods(bytes);
  } catch (const Error&) {
    return;
  }
  check(items.size() <= mods::kMaxCatalogue, "at most 200 entries");
  for (const auto& m : items) {
    check(mods::validSlug(m.Slug), "slug pattern");
    check(!m.Title.empty(), "a title");
    check(m.ID.empty() || mods::validHexID(m.ID), "id pattern");
    check(m.ThemeIcon.empty() || mods::validThemeIcon(m.ThemeIcon), "theme icon pattern");
    check(!(m.Soon && m.Download), "a soon entry has no download");
    const bool whole = mods::validZipName(m.File) && mods::validHexID(m.FileID) && mods::validSHA256(m.SHA256) && m.Size > 0;
    const bool none = m.File.empty() && m.FileID.empty() && m.SHA256.empty() && m.Size == 0;
    check(whole || none, "download fields whole or absent");
  }
  std::set<std::string> files;
  for (const auto& s : mods::addonSiteFrom(items)) {
    check(mods::validZipName(s.File), "add-on zip pattern");
    check(files.insert(toLowerASCII(s.File)).second, "one add-on per zip");
    check(toLowerASCII(s.File) != mods::kMainModZip, "the main mod is no add-on");
  }
}

void checkState(std::string_view bytes) {
  const fs::path dir = configDir();
  {
    std::ofstream f(dir / "addon_updates.json", std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  mods::addonReset();
  mods::addonWithState([&](mods::addonSaved& st) {
    for (const auto& s : st.Site) {
      check(mods::validSlug(s.Slug) && mods::validZipName(s.File), "site names");
      check(s.FileID.empty() || mods::validHexID(s.FileID), "site file id");
      check(s.SHA256.empty() || mods::validSHA256(s.SHA256), "site checksum");
    }
    for (const auto& [k, p] : st.Pending) {
      check(mods::validZipName(p.File) && toLowerASCII(p.File) == k, "pending name");
      check(fs::path(p.Staged) == dir / "pending_addons" / p.File, "staged file in the staging folder");
      check(mods::validSHA256(p.SHA256) && p.Size > 0, "pending checksum and size");
    }
    for (const auto& [k, s] : st.Swapped) {
      check(fs::path(s.Backup).parent_path() == dir / "addon_backups", "backup in the backups folder");
      check(mods::validZipName(fs::path(s.Target).filename().string()), "swapped zip name");
      check(fs::path(s.Target).is_absolute() && fs::path(s.Target).lexically_normal() == fs::path(s.Target),
            "swapped zip path plain");
    }
    for (const auto& [k, on] : st.Auto) check(on, "only switched-on add-ons kept");
  });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::asText(data, size);
  checkList(bytes);
  checkState(bytes);
  return 0;
}
