/*
 * Produces the picture of a save's card and the rows of its mods. sgPicture reads the save, asks a
 * mutex-guarded cache and on a miss takes the bytes of the save's own preview, or without them
 * those of its map, then decodes, fits and encodes them as PNG. A map id with a dot leads to a
 * mod, one without to the game's data/maps. Bytes that don't decode give no picture instead of an
 * exception, and that answer is cached too. The mod rows are separate work: trimmed, freed of
 * duplicates, flagged and sorted.
 */
#include "saves/save_pictures.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/glob.h"
#include "base/regex.h"
#include "base/text.h"
#include "bridge/launch.h"
#include "mods/mod_files.h"
#include "mods/set_aside.h"
#include "shell/picture_fit.h"
#include "shell/state.h"
#include "updates/mods_folder.h"
#include "world/tile/kit/png_writer.h"
#include "world/tile/kit/dds.h"
namespace ov::saves {
namespace {
// The two "Below" limits are exclusive: the reads get the value minus one, 33554431 bytes for a
// preview. The two caps are passed as they stand.
constexpr size_t kPreviewBelow = 32 * 1024 * 1024;
constexpr size_t kMapPicBelow = 64 * 1024 * 1024;
constexpr size_t kModDescCap = 2 * 1024 * 1024;
constexpr size_t kIconCap = 32 * 1024 * 1024;
constexpr size_t kPicCacheMax = 100;

// Latin-1 makes RE2 take each byte as a character, so a modDesc.xml that isn't valid UTF-8 can
// still be searched. dot_nl lets the content of a map element run over line breaks.
RE2::Options latin1() {
  RE2::Options o = quietRE2();
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_dot_nl(true);
  return o;
}
// Captures the id and the shortest content up to the next end tag. The \s keeps <maps> from
// matching, and the \b keeps an attribute such as guid from passing as id.
const RE2& mapElementRule() {
  static const RE2 r(R"re(<map\s[^>]*\bid="([^"]+)"[^>]*>(.*?)</map>)re", latin1());
  return r;
}
// The blanks around the path stay outside the group: " maps/icon_map.png " gives
// "maps/icon_map.png".
const RE2& iconRule() {
  static const RE2 r(R"(<iconFilename>\s*([^<]+?)\s*</iconFilename>)", latin1());
  return r;
}

// Does the whole decoding and drops the result, so that sgBaseMapPicIn can pass over a broken file
// and try the next.
bool decodes(std::string_view bytes) {
  try {
    sgDecodeImage(bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// entries is read and changed only while mu is held.
struct PicCache {
  std::mutex mu;
  std::map<std::string, std::optional<std::string>> entries;  // nullopt: no picture
};
PicCache& picCache() {
  static PicCache c;
  return c;
}

// The map is asked only when the preview gave no bytes, because it is missing, unreadable or too
// large. A preview that was read but doesn't decode ends in nullopt, without a second try at the
// map.
std::optional<std::string> buildPicture(const fs::path& game, const fs::path& own, const std::string& mapID) {
  std::optional<std::string> bytes;
  if (!own.empty()) {
    RegularRead r = readRegularFile(own, kPreviewBelow - 1);
    if (r.outcome == ReadOutcome::ok) bytes = std::move(r.data);
  }
  if (!bytes && !mapID.empty()) {
    if (mapID.find('.') == std::string::npos) bytes = sgBaseMapPic(mapID);
    else bytes = sgModMapPic(updates::modsFolder(game.string()), mapID);
  }
  if (!bytes) return std::nullopt;
  try {
    // 1920 × 1080 becomes 640 × 360, while 300 × 150 keeps its size.
    Picture pic = shell::sgFit(sgDecodeImage(*bytes), 640);
    return tile::rgbaPNG(pic.width, pic.height, pic.rgba.data());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
}  // namespace

Picture sgDecodeImage(std::string_view bytes) {
  if (bytes.size() > 3 && bytes.substr(0, 4) == "DDS ") {
    tile::ddsImage d = tile::decodeDDS(bytes);
    Picture p;
    p.width = d.W;
    p.height = d.H;
    p.rgba = std::move(d.Pix);
    return p;
  }
  // Measured from the header before any pixel memory is taken.
  PictureInfo info = pictureInfo(bytes.substr(0, std::min<size_t>(bytes.size(), 1 << 20)));
  // A side of 8192 passes, 8193 doesn't. An unknown format isn't refused here but left to
  // decodePicture, which gets a limit of 8192 × 8192 pixels.
  if (info.format != PictureFormat::None && (info.width > kMaxPictureSide || info.height > kMaxPictureSide))
    throw Error("picture too large");
  return decodePicture(bytes, int64_t(kMaxPictureSide) * kMaxPictureSide);
}

std::optional<std::string> sgModMapPic(const fs::path& modsFolder, std::string_view mapID) {
  // The first dot splits mod from map: "FS25_SomeMap.SomeMap" is map SomeMap of mod FS25_SomeMap,
  // and later dots stay in the map's id. A leading dot leaves no mod name, so there is no picture.
  size_t dot = mapID.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string modName(mapID.substr(0, dot)), own(mapID.substr(dot + 1));
  mods::modFS mod;
  try {
    mod = mods::openMod(modsFolder, modName);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Closes the mod on each of the returns below. It is declared after the open, so a failed open
  // has nothing to close.
  struct Closer {
    mods::modFS& m;
    ~Closer() { m.Close(); }
  } closer{mod};
  std::string desc;
  try {
    desc = mod.read("modDesc.xml", kModDescCap);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // rest only points into desc, which must stay unchanged during the loop; FindAndConsume moves
  // rest past each match.
  re2::StringPiece rest(desc);
  std::string id, content;
  const std::string ownLower = mods::foldCase(own);
  while (RE2::FindAndConsume(&rest, mapElementRule(), &id, &content)) {
    if (mods::foldCase(id) != ownLower) continue;
    std::string icon;
    // An element without an icon doesn't end the search, as a later one may have the same id.
    if (!RE2::PartialMatch(content, iconRule(), &icon)) continue;
    try {
      return mod.read(icon, kIconCap);
    } catch (const std::exception&) {
    }
    // A .png the mod holds only as .dds (the game converts them) is found by that name.
    size_t slash = icon.rfind('/');
    size_t ext = icon.rfind('.');
    // The last dot starts an extension only when it comes after the last slash; a dot in a
    // folder's name doesn't count.
    if (ext != std::string::npos && (slash == std::string::npos || ext > slash) &&
        toLowerASCII(icon.substr(ext)) == ".png") {
      try {
        return mod.read(icon.substr(0, ext) + ".dds", kIconCap);
      } catch (const std::exception&) {
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> sgBaseMapPicIn(const fs::path& mapsDir, std::string_view mapID) {
  static constexpr std::string_view kPatterns[] = {"*preview*.dds", "*preview*.png", "icon*.dds", "overview.dds",
                                                   "*overview*.dds"};
  const std::string id = toLowerASCII(mapID);
  for (const std::string& name : sgSortedNames(mapsDir)) {
    const std::string n = toLowerASCII(name);
    // Names match without regard to case, and either side may have an extra leading "map": id "AS"
    // finds mapAS, and id "MapEU" finds eu.
    if (!(n == id || "map" + n == id || n == "map" + id)) continue;
    const fs::path dir = mapsDir / name;
    if (!dirExists(dir)) continue;
    const std::vector<std::string> files = sgSortedNames(dir);
    // Pattern order goes before name order: a *preview*.dds that decodes wins over any
    // *preview*.png, whatever their names.
    for (std::string_view pat : kPatterns) {
      std::vector<fs::path> hits;
      // A pattern without a star is a file name, tried directly; if it doesn't exist the read
      // fails and the search goes on.
      if (pat.find('*') == std::string_view::npos) hits.push_back(dir / std::string(pat));
      else
        for (const std::string& f : files)
          if (starMatch(pat, f)) hits.push_back(dir / f);
      for (const fs::path& f : hits) {
        RegularRead r = readRegularFile(f, kMapPicBelow - 1);
        if (r.outcome == ReadOutcome::ok && decodes(r.data)) return std::move(r.data);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> sgBaseMapPic(std::string_view mapID) {
  bridge::LaunchEnv env = bridge::systemLaunchEnv();
  env.fileTest = [](const fs::path& p) { return fileExists(p); };
  env.readFile = [](const fs::path& p) { return readFile(p); };
  std::string icon;
  try {
    // The plan is made only for its icon path, since data/maps is looked for beside that file.
    // Without a plan or an icon there is no place to search.
    icon = bridge::planLaunch(shell::c0(), env).Icon;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (icon.empty()) return std::nullopt;
  return sgBaseMapPicIn(fs::path(icon).parent_path() / "data" / "maps", mapID);
}

std::optional<std::string> sgPicture(const fs::path& game, int slot) {
  const fs::path dir = sgDir(game, slot);
  auto [save, career] = sgRead(dir);
  if (!save) return std::nullopt;
  const fs::path own = sgOwnPreview(dir);
  // The preview's path and time are part of the key, so a replaced preview gets a new entry, while
  // one rewritten with its old time is still answered from the cache.
  std::string key = fmt::format("{}|{}|{}|{}", game.string(), slot, own.string(), save->MapID);
  if (!own.empty()) key += fmt::format("|{}", sgModSeconds(own));
  PicCache& c = picCache();
  {
    std::scoped_lock l(c.mu);
    if (auto it = c.entries.find(key); it != c.entries.end()) return it->second;
  }
  // Built without the lock, so that a slow decode doesn't hold up other cards. Two callers may
  // build the same picture; the later one overwrites the entry.
  std::optional<std::string> png = buildPicture(game, own, save->MapID);
  std::scoped_lock l(c.mu);
  // Checked before the insert, so the map can reach 101 entries; the next insert then empties it
  // first.
  if (c.entries.size() > kPicCacheMax) c.entries.clear();
  c.entries[key] = png;
  return png;
}

void sgPictureCacheReset() {
  std::scoped_lock l(picCache().mu);
  picCache().entries.clear();
}

nlohmann::ordered_json sgModRow::toJSON() const {
  // These four keys are present in every row; the ones below are left out when empty or false.
  nlohmann::ordered_json j{{"name", Name}, {"title", Title}, {"version", Version}, {"have", Have}};
  if (!HaveVer.empty()) j["haveVersion"] = HaveVer;
  if (DLC) j["dlc"] = true;
  if (Ostrevane) j["ostrevane"] = true;
  return j;
}

std::set<std::string> sgInstalled(const fs::path& game) {
  std::set<std::string> out;
  const std::string mods = updates::modsFolder(game.string());
  if (mods.empty()) return out;
  std::error_code ec;
  fs::directory_iterator it(mods, ec), end;
  // An error ends the loop with the names found so far; a folder that can't be opened gives an
  // empty set.
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code st;
    // Names are folded as in sgModRows, which looks them up here. "FS25_B.Zip" gives "fs25_b", and
    // a file named just ".zip" is too short to count.
    if (it->is_directory(st)) out.insert(mods::foldCase(name));
    else if (name.size() > 4 && toLowerASCII(name.substr(name.size() - 4)) == ".zip")
      out.insert(mods::foldCase(name.substr(0, name.size() - 4)));
  }
  return out;
}

std::vector<sgModRow> sgModRows(const std::vector<sgMod>& mods, const std::set<std::string>& installed,
                                const std::string& modsFolder) {
  std::vector<sgModRow> rows;
  std::set<std::string> seen;
  for (const sgMod& m : mods) {
    sgModRow r;
    r.Name = clip(trimSpace(m.Name), 120);
    r.Title = clip(trimSpace(m.Title), 120);
    r.Version = clip(trimSpace(m.Version), 40);
    const std::string lower = mods::foldCase(r.Name);
    // The first row of a name wins, whatever the case of later ones. The empty test comes first,
    // so nameless rows never enter seen.
    if (r.Name.empty() || !seen.insert(lower).second) continue;
    r.DLC = lower.starts_with("pdlc_");
    r.Ostrevane = lower.starts_with("qm25_") || lower.starts_with("fs25_ov");
    r.Have = installed.count(lower) > 0;
    if (r.Have && !modsFolder.empty()) r.HaveVer = mods::modVersionIn(modsFolder, r.Name).second;
    rows.push_back(std::move(r));
  }
  // Missing mods come first, then missing DLCs, then all that is installed, DLC or not.
  auto rank = [](const sgModRow& r) { return r.Have ? 2 : r.DLC ? 1 : 0; };
  std::stable_sort(rows.begin(), rows.end(), [&](const sgModRow& a, const sgModRow& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    // The name follows the title in the key, so rows with equal titles are ordered by name.
    return mods::foldCase(a.Title) + mods::foldCase(a.Name) < mods::foldCase(b.Title) + mods::foldCase(b.Name);
  });
  return rows;
}

nlohmann::ordered_json sgModRowsJSON(const std::vector<sgModRow>& rows) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& r : rows) out.push_back(r.toJSON());
  return out;
}
}  // namespace ov::saves
